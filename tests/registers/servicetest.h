#pragma once
// The register services started for one test, with their endpoints and test CA taken into this
// process's environment.
#include "platform/environment.h"
#include "support/registerservices.h"

#include <gtest/gtest.h>

class ServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { use(services_); }
    void TearDown() override
    {
        for (const char *name : {"TESSVAR_VIES_URL", "TESSVAR_DPH_URL", "TESSVAR_ISIR_URL", "SSL_CERT_FILE"})
            qunsetenv(name);
        platform::environment::load();
    }
    static void use(const RegisterServices &Services)
    {
        for (const QString &entry : Services.environment())
            qputenv(entry.section(QLatin1Char('='), 0, 0).toUtf8().constData(),
                    entry.section(QLatin1Char('='), 1).toUtf8());
        platform::environment::load();
    }
    RegisterServices services_;
};
