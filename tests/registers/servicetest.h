#pragma once
// The register services started for one test, with their endpoints and test CA taken into this
// process's environment.
#include "support/registerservices.h"

#include <gtest/gtest.h>

class ServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { services_.use(); }
    void TearDown() override { RegisterServices::forget(); }
    static void use(const RegisterServices &Services) { Services.use(); }
    RegisterServices services_;
};
