// The dispatcher without a window: a stand-in host records what reaches the error list.
#include "inhouse/Exception.h"
#include "request/Dispatcher.h"
#include "support/testdir.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class RecordingHost : public TRequestHost
{
public:
    void RunChooser(const QString &, const std::function<void()> &Routine) override { Routine(); }
    void ShowDosBox() override {}
    void ShowError(const QString &Text, const QString &Detail) override
    {
        Rows << Text + QLatin1Char('|') + Detail;
    }
    [[nodiscard]] QString AppDir() const override { return QStringLiteral("/home/u/zavex/"); }
    QStringList Rows;
};

// The routines the table below stands for.
QStringList Ran;
TCommandRoutine FindTestRoutine(const QString &Command)
{
    if (Command == QLatin1String("ECHO"))
        return [](const TRequest &R) {
            Ran << GetParametr(R.List, QStringLiteral("TEXT")) + QLatin1Char('@') + R.RequestDir;
        };
    if (Command == QLatin1String("FAIL"))
        return [](const TRequest &) { throw Exception(QStringLiteral("boom")); };
    return nullptr;
}

class Dispatcher : public ::testing::Test
{
protected:
    void SetUp() override { Ran.clear(); }
    RecordingHost host_;
    TRequestDispatcher dispatcher_{host_, FindTestRoutine};
};

TEST_F(Dispatcher, WhatEscapesARoutineBecomesOneRow)
{
    TStringList list;
    const TRequest request{list, QStringLiteral("/tmp/R.PAR"), QStringLiteral("/tmp/"), host_};
    const struct
    {
        const char *command;
        TCommandRoutine routine;
        const char *row;
    } cases[] = {
        {"MD5", [](const TRequest &) { throw Exception(QStringLiteral("boom")); },
         "Chyba ve funkci MD5 boom|boom"},
        {"ZIP", [](const TRequest &) { throw std::runtime_error("no space"); },
         "Chyba ve funkci ZIP no space|no space"},
        {"WWW", [](const TRequest &) {}, ""},
        {"NESMYSL", nullptr, "Neznámý parametr pro TESSVAR64.EXE: NESMYSL|"},
        {"", nullptr, "Neznámý parametr pro TESSVAR64.EXE: |"},
    };
    for (const auto &c : cases) {
        host_.Rows.clear();
        dispatcher_.RunCommand(QString::fromUtf8(c.command), c.routine, request);
        EXPECT_EQ(host_.Rows, *c.row ? QStringList{QString::fromUtf8(c.row)} : QStringList()) << c.command;
    }
}

// The routine reads "{APPDIR}" as the host's work folder.
TEST_F(Dispatcher, ARequestFileIsRunByItsCommandAndDeleted)
{
    TestDir dir;
    dir.write(QStringLiteral("A.PAR"), "command= echo \r\nTEXT={APPDIR}/ahoj\r\n");
    dir.write(QStringLiteral("B.PAR"), "COMMAND=FAIL\r\n");
    dir.write(QStringLiteral("C.PAR"), "COMMAND=NIC\r\n");
    dir.write(QStringLiteral("D.PAR"), "");
    for (const char *name : {"A.PAR", "B.PAR", "C.PAR", "D.PAR"}) {
        dispatcher_.ExecuteRequestFile(dir.file(QString::fromUtf8(name)));
        EXPECT_FALSE(dir.exists(QString::fromUtf8(name))) << name;
    }
    EXPECT_EQ(Ran, QStringList{QStringLiteral("/home/u/zavex/ahoj@") + dir.path() + QLatin1Char('/')});
    EXPECT_EQ(host_.Rows, (QStringList{QStringLiteral("Chyba ve funkci FAIL boom|boom"),
                                       QString::fromUtf8("Neznámý parametr pro TESSVAR64.EXE: NIC|")}));
}

TEST_F(Dispatcher, AMissingRequestIsNoError)
{
    TestDir dir;
    dispatcher_.ExecuteRequestFile(dir.file(QStringLiteral("GONE.PAR")));
    EXPECT_TRUE(host_.Rows.isEmpty());
}

} // namespace
