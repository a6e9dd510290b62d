// Which separator a path's form takes: one rule for the path helpers, hostfs, the program's
// folders and the archive's shown names.
#include "platform/pathform.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

using platform::pathform::separatorFor;

TEST(PathForm, APathFromTheRootOrWithSlashesOnlyIsPosixEveryOtherOneZavexs)
{
    const struct
    {
        const char *path;
        char separator;
    } cases[] = {
        {"/home/u", '/'},
        {"/", '/'},
        {"/home/u/zavex\\DATA", '/'}, // from the root: a backslash is then part of a name
        {"data/sub", '/'},
        {"data/sub/", '/'},
        {"C:\\ZAVEX", '\\'},
        {"C:/tmp", '\\'}, // a drive letter makes it Zavex's, however it is written
        {"c:/tmp/", '\\'},
        {"C:", '\\'},
        {"D", '\\'},
        {"abc", '\\'}, // a bare name
        {"..", '\\'},
        {"data\\sub/x", '\\'},
        {"\\\\srv\\share", '\\'},
        {"", '\\'},
        {"1:/x/y", '/'}, // no drive: a POSIX name may hold a colon
    };
    for (const auto &c : cases)
        EXPECT_EQ(separatorFor(QString::fromUtf8(c.path)), QLatin1Char(c.separator)) << c.path;
}

} // namespace
