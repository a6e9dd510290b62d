#include "inhouse/uZStrUtils.h"

#include <gtest/gtest.h>

TEST(uZStrUtils, Smoke)
{
    EXPECT_EQ(SLeft(QStringLiteral("abc"), 0), QString());
}
