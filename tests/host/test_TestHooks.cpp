// The hooks that the built program under test takes from its environment at start.
#include "errors/frmExceptionDialog.h"
#include "host/TestHooks.h"
#include "host/frmErrMessages.h"
#include "platform/environment.h"
#include "platform/gui/msgbox.h"
#include "support/testdir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

namespace mb = platform::msgbox;

// Sets the variables, loads the environment and installs the hooks; takes all of it back at the end.
class Hooked
{
public:
    explicit Hooked(std::initializer_list<std::pair<const char *, QByteArray>> Variables)
    {
        for (const auto &[name, value] : Variables) {
            qputenv(name, value);
            names_ << name;
        }
        platform::environment::load();
        InstallTestHooks();
    }
    ~Hooked()
    {
        for (const char *name : names_)
            qunsetenv(name);
        platform::environment::load();
        mb::setHook({});
        TfrmErrors::SetRowHook({});
        TExceptionDialog::SetShownHook({});
    }

private:
    QList<const char *> names_;
};

TEST(TestHooks, MessageBoxesAreLoggedAndAnsweredFromTheEnvironmentTakenAtStart)
{
    TestDir dir;
    const struct
    {
        unsigned flags;
        const char *answer; // TESSVAR_MSGBOX_ANSWER, "" for none
        int result;
    } cases[] = {
        {mb::MB_OK, "", mb::IDOK},
        {mb::MB_YESNO | mb::MB_ICONERROR | mb::MB_DEFBUTTON2, "", mb::IDYES},
        {mb::MB_YESNO, "7", mb::IDNO},
        {mb::MB_RETRYCANCEL, "", mb::IDRETRY},
        {mb::MB_OKCANCEL, "2", mb::IDCANCEL},
    };
    for (const auto &c : cases) {
        const Hooked hooked{{"TESSVAR_MSGBOX_LOG", QFile::encodeName(dir.file(QStringLiteral("boxes.log")))},
                            {"TESSVAR_MSGBOX_ANSWER", QByteArray(c.answer)}};
        qputenv("TESSVAR_MSGBOX_ANSWER", "6"); // read at start only: a later change counts for nothing
        EXPECT_EQ(mb::show(QString::fromUtf8("Příliš\r\nžluťoučký"), QString(), c.flags), c.result)
            << c.flags;
    }
    const QStringList lines =
        QString::fromUtf8(dir.read(QStringLiteral("boxes.log"))).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6); // five lines and the end of the last
    EXPECT_EQ(lines[1], QString::fromUtf8("\t276\tPříliš\\nžluťoučký"));
}

TEST(TestHooks, ErrorRowsAreLoggedOnOneLineEach)
{
    TestDir dir;
    const Hooked hooked{{"TESSVAR_ERRORLIST_LOG", QFile::encodeName(dir.file(QStringLiteral("rows.log")))}};
    TfrmErrors list;
    list.AddError(QStringLiteral("Chyba ve funkci MD5 x"), QStringLiteral("řádek 1\r\nřádek 2"));
    EXPECT_EQ(QString::fromUtf8(dir.read(QStringLiteral("rows.log"))),
              QString::fromUtf8("Chyba ve funkci MD5 x\třádek 1\\nřádek 2\n"));
}

TEST(TestHooks, WithoutTheVariablesNothingIsInstalled)
{
    const Hooked hooked{};
    bool asked = false;
    mb::setHook([&asked](const mb::Call &) {
        asked = true;
        return int(mb::IDOK);
    });
    InstallTestHooks(); // leaves the test's own hook in place
    (void)mb::show(QStringLiteral("x"), QString());
    EXPECT_TRUE(asked);
}

} // namespace
