// The command library's error routine in front of the report dialog.
#include "commands/ErrorMessage.h"
#include "errors/reportfixture.h"

#include <stdexcept>

namespace {

TEST_F(ReportTest, ErrorMessageNamesTheRoutineOnTheFirstLine)
{
    const struct
    {
        const char *text;
        const char *shown;
    } cases[] = {
        {"RunExe", "Chyba ve funkci: RunExe\r\nSoubor nenalezen."},
        {"  FileCopy \t", "Chyba ve funkci: FileCopy\r\nSoubor nenalezen."},
        {"", "Soubor nenalezen."},
        {"   ", "   \r\nSoubor nenalezen."}, // a blank name is passed on as it is
    };
    answerWith();
    const std::runtime_error e("Soubor nenalezen");
    int shown = 0;
    for (const auto &c : cases) {
        ErrorMessage(QString::fromUtf8(c.text), &e);
        EXPECT_EQ(seen().shown, ++shown) << c.text;
        EXPECT_EQ(seen().message, QString::fromUtf8(c.shown)) << c.text;
    }
}

TEST_F(ReportTest, ErrorMessageWithoutAnExceptionShowsAndLogsNothing)
{
    answerWith();
    ErrorMessage(QStringLiteral("RunExe"), nullptr);
    EXPECT_EQ(seen().shown, 0);
    EXPECT_TRUE(logBytes().isEmpty());
}

} // namespace
