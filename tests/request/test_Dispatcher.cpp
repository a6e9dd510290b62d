// The dispatcher without a window: a stand-in host records what reaches the error list.
#include "inhouse/Exception.h"
#include "request/Dispatcher.h"
#include "support/testdir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

// RunChooser runs the routine at once. ShowError records "Text|Detail" as one row. AppDir is a
// fixed path, so that expected results can spell it out.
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
// ECHO records its TEXT parameter, then '@' and the request's folder, into Ran. FAIL throws. Any
// other command gives nullptr, which the dispatcher reports as unknown.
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
    // Ran is shared by the whole file, so it is emptied before each test.
    void SetUp() override { Ran.clear(); }
    RecordingHost host_;
    // This must be declared after host_, because it is built with a reference to the host.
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
        // An Exception and a std::exception both give one row, "Chyba ve funkci <command>
        // <message>", with the message as its detail. A routine that returns normally gives no
        // row. A null routine gives an unknown-parameter row naming the command, even an empty
        // one, with an empty detail.
        EXPECT_EQ(host_.Rows, *c.row ? QStringList{QString::fromUtf8(c.row)} : QStringList()) << c.command;
    }
}

// The routine reads "{APPDIR}" as the host's work folder.
TEST_F(Dispatcher, ARequestFileIsRunByItsCommandAndDeleted)
{
    TestDir dir;
    // The key and the value are trimmed and matched without regard to case, so "command= echo "
    // finds ECHO. "{APPDIR}/ahoj" becomes "/home/u/zavex/ahoj", because the slash after the
    // placeholder merges with the one that ends AppDir.
    dir.write(QStringLiteral("A.PAR"), "command= echo \r\nTEXT={APPDIR}/ahoj\r\n");
    dir.write(QStringLiteral("B.PAR"), "COMMAND=FAIL\r\n");
    dir.write(QStringLiteral("C.PAR"), "COMMAND=NIC\r\n");
    dir.write(QStringLiteral("D.PAR"), "");
    for (const char *name : {"A.PAR", "B.PAR", "C.PAR", "D.PAR"}) {
        // Every file is deleted: the one that ran, the one whose routine threw, the one with an
        // unknown command, and the empty one.
        dispatcher_.ExecuteRequestFile(dir.file(QString::fromUtf8(name)));
        EXPECT_FALSE(dir.exists(QString::fromUtf8(name))) << name;
    }
    EXPECT_EQ(Ran, QStringList{QStringLiteral("/home/u/zavex/ahoj@") + dir.path() + QLatin1Char('/')});
    // The empty D.PAR adds no row and runs no routine.
    EXPECT_EQ(host_.Rows, (QStringList{QStringLiteral("Chyba ve funkci FAIL boom|boom"),
                                       QString::fromUtf8("Neznámý parametr pro TESSVAR64.EXE: NIC|")}));
}

TEST_F(Dispatcher, AMissingRequestIsNoError)
{
    TestDir dir;
    // A request file that does not exist adds no row and throws nothing.
    dispatcher_.ExecuteRequestFile(dir.file(QStringLiteral("GONE.PAR")));
    EXPECT_TRUE(host_.Rows.isEmpty());
}

} // namespace

// Within a run of requests, the handled ones are deleted on a thread of their own. The thread is
// held in its first report to the owner, so that a request stays on its way out meanwhile.
class Removals : public Dispatcher
{
protected:
    ~Removals() override
    {
        // Without this, the thread would wait in its first report forever and removals_.reset()
        // would not return. The released_ flag keeps the promise from being set twice.
        if (!released_)
            release_.set_value(); // a test that stopped early does not leave the thread waiting
        // The queue is reset here, after the release, and before the promise it waits on is
        // destroyed.
        removals_.reset();
    }
    void Release()
    {
        released_ = true;
        release_.set_value();
    }

    using ExclusiveFile = platform::exclusivefile::ExclusiveFile;

    // Polls up to 10000 times, 1 ms apart, and returns the condition's final value.
    static bool Eventually(const std::function<bool()> &Condition)
    {
        for (int i = 0; i < 10000 && !Condition(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Condition();
    }
    // Runs one request from folder_ through the shared queue. MoreFollow is true while more
    // requests of the same run are still to come.
    TRequestOutcome Run(const QString &Name, bool MoreFollow)
    {
        return dispatcher_.ExecuteRequestFile(
            {dir_.file(Name), Name, false, folder_, removals_.get(), MoreFollow});
    }

    TestDir dir_;
    // The handle is shared, so queued removals can keep the folder open after the test drops its
    // own reference.
    std::shared_ptr<const platform::UniqueFd> folder_ =
        std::make_shared<const platform::UniqueFd>(platform::exclusivefile::openFolder(dir_.path()));
    std::promise<void> release_;
    bool released_ = false;
    std::atomic<int> wakes_{0};
    // The callback counts reports to the owner. The first one blocks until Release, which holds
    // the thread while the test queues more. It is declared last, so it is destroyed before
    // release_ and wakes_, which it uses.
    std::unique_ptr<TRequestRemovals> removals_ = std::make_unique<TRequestRemovals>([this] {
        if (++wakes_ == 1)
            release_.get_future().wait();
    });
};

TEST_F(Removals, ARequestOnItsWayOutIsNotRunAgainAndOneItsWriterRewroteIsKept)
{
    // X is rewritten by its writer after it was read: it must stay, and be reported.
    dir_.write(QStringLiteral("X.PAR"), "COMMAND=ECHO\r\nTEXT=x\r\n");
    ExclusiveFile x;
    // X is opened exclusively and shared. It is then rewritten on disk before being handed over,
    // so the removal thread must find that it changed.
    ASSERT_EQ(x.openIn(*folder_, QStringLiteral("X.PAR")), platform::exclusivefile::OpenStatus::Opened);
    x.share();
    dir_.write(QStringLiteral("X.PAR"), "COMMAND=ECHO\r\nTEXT=znovu\r\n");
    ASSERT_TRUE(removals_->Hand(x, folder_, QStringLiteral("X.PAR"), true));
    ASSERT_TRUE(Eventually([this] { return wakes_ == 1; })); // the thread now waits in its report

    dir_.write(QStringLiteral("Y.PAR"), "COMMAND=ECHO\r\nTEXT=y\r\n");
    // While more requests follow, a handled Y is queued for removal instead of being deleted, so
    // it is still on disk.
    EXPECT_EQ(Run(QStringLiteral("Y.PAR"), true), TRequestOutcome::Done);
    EXPECT_TRUE(removals_->Leaving(QStringLiteral("Y.PAR")));
    // Asking for Y again while it is leaving returns Kept, and its routine is not run a second
    // time.
    EXPECT_EQ(Run(QStringLiteral("Y.PAR"), false), TRequestOutcome::Kept); // not read a second time
    EXPECT_EQ(Ran.size(), 1);
    EXPECT_TRUE(dir_.exists(QStringLiteral("Y.PAR")));

    // The queue is bounded: beyond it, the caller deletes in place.
    for (std::size_t i = 1; i < TRequestRemovals::MaxQueued; ++i) {
        const QString name = QStringLiteral("Z%1.PAR").arg(i);
        dir_.write(name, "COMMAND=ECHO\r\n");
        ASSERT_EQ(Run(name, true), TRequestOutcome::Done);
        ASSERT_TRUE(dir_.exists(name));
    }
    dir_.write(QStringLiteral("LAST.PAR"), "COMMAND=ECHO\r\n");
    // The queue is full, so LAST is deleted at once by the caller.
    EXPECT_EQ(Run(QStringLiteral("LAST.PAR"), true), TRequestOutcome::Done);
    EXPECT_FALSE(dir_.exists(QStringLiteral("LAST.PAR")));

    Release();
    // Y was asked for while it was leaving: the owner hears once the queue is empty.
    EXPECT_TRUE(Eventually([this] { return wakes_ == 2; }));
    EXPECT_FALSE(removals_->Leaving(QStringLiteral("Y.PAR")));
    EXPECT_FALSE(dir_.exists(QStringLiteral("Y.PAR")));
    EXPECT_FALSE(dir_.exists(QStringLiteral("Z1.PAR")));
    // Only X is kept, found through the folder's listing, with its rewritten content on disk.
    const QList<TRequestRemovals::TKept> kept = removals_->TakeKept();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].Name, QStringLiteral("X.PAR"));
    EXPECT_TRUE(kept[0].FoundByListing);
    EXPECT_EQ(dir_.read(QStringLiteral("X.PAR")), "COMMAND=ECHO\r\nTEXT=znovu\r\n");
}

TEST_F(Removals, WhatIsQueuedIsDeletedInTheFolderItWasReadInBeforeTheOwnerGoes)
{
    // The release comes first, so no report blocks in this test.
    Release();
    const QString folder = dir_.write(QStringLiteral("REQ/A.PAR"), "COMMAND=ECHO\r\n");
    // The requests are read from the REQ subfolder, and folder_ is reopened on it.
    const QString requests = QFileInfo(folder).path();
    folder_ = std::make_shared<const platform::UniqueFd>(platform::exclusivefile::openFolder(requests));
    for (int i = 0; i < 40; ++i)
        dir_.write(QStringLiteral("REQ/R%1.PAR").arg(i), "COMMAND=ECHO\r\n");
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("R%1.PAR").arg(i);
        ASSERT_EQ(dispatcher_.ExecuteRequestFile(
                      {requests + QLatin1Char('/') + name, name, false, folder_, removals_.get(), true}),
                  TRequestOutcome::Done);
    }
    folder_.reset(); // the run is over: only the queue holds the folder now
    // The queue holds a handle to the folder itself, not its path. So after the rename, the queued
    // files are still deleted, in MOVED.
    ASSERT_TRUE(QDir().rename(requests, dir_.file(QStringLiteral("MOVED"))));
    // Resetting the queue waits for the removals still queued, so the checks below see them done.
    removals_.reset();
    EXPECT_EQ(Ran.size(), 40);
    EXPECT_EQ(QDir(dir_.file(QStringLiteral("MOVED"))).entryList({QStringLiteral("R*.PAR")}, QDir::Files),
              QStringList());
    // A.PAR was never run, so it stays.
    EXPECT_TRUE(dir_.exists(QStringLiteral("MOVED/A.PAR")));
}
