#pragma once
// Command tests of the register checks: the local register services answer, list files are
// written in code page 1250.
#include "commandtest.h"
#include "support/registerservices.h"

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

class RegisterCommandTest : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        qputenv("TESSVAR_ANSI_CODEPAGE", "1250");
        services_.use();
    }
    void TearDown() override
    {
        qunsetenv("TESSVAR_ANSI_CODEPAGE");
        RegisterServices::forget();
        CommandTest::TearDown();
    }
    // The services that were asked, in order.
    [[nodiscard]] QStringList asked() const
    {
        QStringList services;
        for (const RegisterServices::Received &r : services_.received(nullptr))
            services.append(r.service);
        return services;
    }
    // How many numbers each request to the Czech register held.
    [[nodiscard]] QList<int> registerRuns() const
    {
        QList<int> runs;
        for (const RegisterServices::Received &r : services_.received("dph"))
            runs.append(static_cast<int>(r.body.count("<dic>")));
        return runs;
    }
    [[nodiscard]] QString fileParam(const char *Name) const { return QStringLiteral("FILE=") + path(Name); }

    RegisterServices services_;
};
