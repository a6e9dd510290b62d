#pragma once
// A test that cannot run here because a tool or a right is missing. On a developer's machine it
// is skipped; in CI (CI=true), where scripts/install-deps.sh installs every tool the tests need,
// it fails, so a missing install step cannot pass unseen.
#include <QString>

#include <gtest/gtest.h>

#define TESSVAR_SKIP_FOR_MISSING(why)                                                                        \
    do {                                                                                                     \
        if (qEnvironmentVariable("CI") == QLatin1String("true"))                                             \
            GTEST_FAIL() << "CI must have: " << why;                                                         \
        else                                                                                                 \
            GTEST_SKIP() << why;                                                                             \
    } while (false)
