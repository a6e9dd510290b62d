// The main form in one process: the error list, the dispatcher's reports, chooser mode, the tray
// menu and the request scan.
#include "HostTesting.h"
#include "dosbox/DosBox.h"
#include "dosbox/gui/frmSetSizeForm.h"
#include "eet/EETCertificateCache.h"
#include "host/DirectorySpy.h"
#include "host/frmErrMessages.h"
#include "host/frmMain.h"
#include "inhouse/controls/ZStdCtrl.h"
#include "platform/gui/msgbox.h"
#include "support/testdir.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

const QString Unknown = QString::fromUtf8("Neznámý parametr pro TESSVAR64.EXE: ");

// A form of its own and an error list that starts empty.
class MainForm : public ::testing::Test
{
protected:
    void SetUp() override { form_.SetAppPath(QStringLiteral("/home/u/zavex/")); }

    [[nodiscard]] QStringList Rows() const
    {
        QStringList rows;
        const TfrmErrors *list = session_.ErrorListForm.get();
        for (int i = 0; list && i < list->lstErrors->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = list->lstErrors->topLevelItem(i);
            rows << item->text(1) + QLatin1Char('|') + item->text(2);
        }
        return rows;
    }

    TSession session_;
    TfrmTessvar64MainForm form_{session_};
};

TEST(MainFormCertificateCache, LivesAsLongAsTheForm)
{
    TSession session;
    {
        TfrmTessvar64MainForm form(session);
        ASSERT_NE(session.EETCertificatesCache, nullptr);
        EXPECT_EQ(form.EETCertificatesCache(), session.EETCertificatesCache.get());
    }
    EXPECT_EQ(session.EETCertificatesCache, nullptr);
}

TEST_F(MainForm, TheFirstReportCreatesTheErrorListWhichStaysForLaterOnes)
{
    form_.ShowError(QStringLiteral("první"), QString());
    ASSERT_NE(session_.ErrorListForm, nullptr);
    TfrmErrors *list = session_.ErrorListForm.get();
    EXPECT_EQ(list->windowTitle(), QString::fromUtf8("Knihovna pro Zavex v režimu DOSBOX - /home/u/zavex/"));
    EXPECT_TRUE(list->isVisible());
    list->actCloseExecute();
    EXPECT_FALSE(list->isVisible());
    form_.ShowError(QStringLiteral("druhá"), QStringLiteral("detail"));
    EXPECT_EQ(session_.ErrorListForm.get(), list);
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(Rows(), (QStringList{QString::fromUtf8("první|"), QString::fromUtf8("druhá|detail")}));
    EXPECT_EQ(list->lstErrors->currentItem(), list->lstErrors->topLevelItem(1));
    EXPECT_FALSE(list->lstErrors->topLevelItem(1)->text(0).isEmpty()) << "a time stamp";
}

TEST_F(MainForm, ClearedAndClosedTheListShowsOnlyNewRows)
{
    form_.ShowError(QStringLiteral("a"), QString());
    session_.ErrorListForm->actClearMessagesExecute();
    session_.ErrorListForm->actCloseExecute();
    form_.ShowError(QStringLiteral("b"), QString());
    EXPECT_EQ(Rows(), QStringList{QStringLiteral("b|")});
}

TEST_F(MainForm, TheButtonsRunTheirActions)
{
    form_.ShowError(QStringLiteral("a"), QString());
    EXPECT_EQ(session_.ErrorListForm->btnDeleteMessages->text(), QStringLiteral("&Vymazat zprávy"));
    EXPECT_EQ(session_.ErrorListForm->btnCancel->text(), QString::fromUtf8("&Zavřít"));
    session_.ErrorListForm->btnDeleteMessages->click();
    EXPECT_EQ(Rows(), QStringList());
    session_.ErrorListForm->btnCancel->click();
    EXPECT_FALSE(session_.ErrorListForm->isVisible());
}

TEST(BaseDialog, ShownOnTopWhenAskedWithoutTakingTheFocus)
{
    for (const bool onTop : {false, true}) {
        TBaseDialog dialog;
        dialog.EnableFormTopShowing = onTop;
        dialog.show();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
        EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::Window));
    }
}

TEST_F(MainForm, ChooserModeShowsTheFormAroundTheRoutineAndHidesItInAnyCase)
{
    bool visibleInside = false;
    QString title;
    form_.RunChooser(QString::fromUtf8("Výběr souboru"), [&] {
        visibleInside = form_.isVisible();
        title = form_.ChooserTitle();
    });
    EXPECT_TRUE(visibleInside);
    EXPECT_EQ(title, QString::fromUtf8("Výběr souboru"));
    EXPECT_FALSE(form_.isVisible());
    EXPECT_THROW(form_.RunChooser(QString::fromUtf8("Výběr adresáře"),
                                  [] { throw Exception(QStringLiteral("zrušeno")); }),
                 Exception);
    EXPECT_FALSE(form_.isVisible());
}

TEST_F(MainForm, TheTrayMenuGreysTheSettingsForGoodWhenTheConfigurationIsMissing)
{
    TestDir dir;
    session_.DosBox.DosBoxCfgPath = dir.file(QStringLiteral("dosbox.cfg"));
    form_.mnuTrayIconPopup();
    EXPECT_FALSE(form_.SettingsItem()->isEnabled());
    EXPECT_EQ(form_.EndItem()->text(), QStringLiteral("Ukončit podporu Zavex pro DOSBOX"));
    dir.write(QStringLiteral("dosbox.cfg"), "[sdl]\n");
    form_.mnuTrayIconPopup();
    EXPECT_FALSE(form_.SettingsItem()->isEnabled());
}

TEST_F(MainForm, TheTraySettingsItemOpensTheDialogOverTheConfiguration)
{
    TestDir dir;
    session_.DosBox.DosBoxCfgPath =
        dir.write(QStringLiteral("dosbox.cfg"), "[sdl]\nwindowresolution=640x480\n");
    QString title;
    QString size;
    for (const bool ok : {false, true}) {
        QTimer::singleShot(0, [&] {
            auto *form = qobject_cast<TformSizeForm *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            title = form->windowTitle();
            size = form->cbFormResolutions->currentText();
            (ok ? form->btnOK : form->btnCancel)->click();
        });
        form_.SettingsItem()->trigger();
        EXPECT_EQ(title, QStringLiteral("Zavex v režimu DOSBOX - nastavení"));
        EXPECT_EQ(size, QStringLiteral("640x480"));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(
            dir.read(QStringLiteral("dosbox.cfg")),
            ok ? QByteArray("[sdl]\nwindowresolution=640x480\nfullscreen=false\noutput=overlay\n\n[cpu]\n"
                            "cycles=auto\n")
               : QByteArray("[sdl]\nwindowresolution=640x480\n"));
    }
}

TEST_F(MainForm, EndingWithoutDosBoxAsksNothing)
{
    int boxes = 0;
    platform::msgbox::setHook([&boxes](const platform::msgbox::Call &) {
        ++boxes;
        return int(platform::msgbox::IDNO);
    });
    form_.actCancelApplicationExecute();
    platform::msgbox::setHook({});
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(form_.Mode(), womCancel);
}

// The tray's end item chosen while a command waits in a message loop of its own: that loop goes
// on (the test's timer still ticks in it and lets the program end), and the program ends once
// the request is done.
TEST_F(MainForm, TheTraysEndItemLetsTheRequestInHandFinish)
{
    TestDir dir;
    const QString script =
        dir.write(QStringLiteral("WAIT.SH"),
                  "#!/bin/sh\ncd \"$(dirname \"$0\")\" || exit 1\n: > STARTED\n"
                  "for i in $(seq 200); do [ -e GO ] && { : > DONE; exit 0; }; sleep 0.05; done\n");
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    dir.write(QStringLiteral("W.PAR"), "COMMAND=RUNEXEANDWAIT\r\nFILE=" + script.toUtf8() + "\r\n");
    bool chosen = false;
    QTimer tick; // runs in whichever loop turns: the program's, or the command's
    QObject::connect(&tick, &QTimer::timeout, &form_, [&] {
        if (!chosen && dir.exists(QStringLiteral("STARTED"))) {
            chosen = true;
            form_.EndItem()->trigger();
        } else if (chosen) {
            dir.write(QStringLiteral("GO"), "");
        }
    });
    tick.start(10);
    QTimer::singleShot(0, &form_, [&] {
        form_.LoadSpyDirectory(dir.path(), QStringLiteral("*.PAR"));
        form_.OnSpyChange(form_.Spy());
    });
    QTimer::singleShot(60000, &form_, [] { QCoreApplication::exit(1); }); // bounds a wrong end
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(chosen);
    EXPECT_TRUE(dir.exists(QStringLiteral("DONE"))) << "the command's wait was cut short";
    EXPECT_FALSE(dir.exists(QStringLiteral("W.PAR")));
}

TEST_F(MainForm, APassRunsEveryRequestWithTheBusyIcon)
{
    TestDir dir;
    dir.write(QStringLiteral("A.PAR"), "COMMAND=PRVNI\r\n");
    dir.write(QStringLiteral("b.par"), "COMMAND=DRUHY\r\n");
    dir.write(QStringLiteral(".C.PAR"), "COMMAND=SKRYTY\r\n");
    dir.write(QStringLiteral("D.TXT"), "COMMAND=JINY\r\n");
    form_.ShowError(QStringLiteral("start"), QString());
    QList<int> icons;
    QObject::connect(session_.ErrorListForm->lstErrors->model(), &QAbstractItemModel::rowsInserted, &form_,
                     [&] { icons << form_.IconIndex(); });
    session_.ErrorListForm->actClearMessagesExecute();
    form_.LoadSpyDirectory(dir.path(), QStringLiteral("*.PAR"));
    form_.OnSpyChange(form_.Spy());
    QStringList rows = Rows();
    rows.sort();
    EXPECT_EQ(rows, (QStringList{Unknown + QStringLiteral("DRUHY|"), Unknown + QStringLiteral("PRVNI|"),
                                 Unknown + QStringLiteral("SKRYTY|")}));
    EXPECT_EQ(icons, (QList<int>{1, 1, 1}));
    EXPECT_EQ(form_.IconIndex(), 0);
    EXPECT_EQ(form_.Mode(), womIdle);
    // All but the last one of the pass are deleted beside the next ones, a moment later.
    EXPECT_TRUE(RunEventsUntil([&] {
        return !dir.exists(QStringLiteral("A.PAR")) && !dir.exists(QStringLiteral("b.par")) &&
               !dir.exists(QStringLiteral(".C.PAR"));
    }));
    EXPECT_TRUE(dir.exists(QStringLiteral("D.TXT")));
}

TEST_F(MainForm, AWatchedFolderDrivesPassesUntilItIsQuiet)
{
    TestDir dir;
    form_.LoadSpyDirectory(dir.path(), QStringLiteral("*.PAR"));
    EXPECT_EQ(form_.Spy()->Directory(), dir.path());
    EXPECT_TRUE(form_.Spy()->Active());
    EXPECT_EQ(form_.Spy()->objectName(), QStringLiteral("JvDirectorySpy0"));
    form_.LoadSpyDirectory(dir.path(), QStringLiteral("*.PAR")); // replaces the watcher
    ASSERT_NE(form_.Spy(), nullptr);
    int round = 0;
    EXPECT_TRUE(RunEventsUntil([&] {
        dir.write(QStringLiteral("R%1.PAR").arg(++round), "COMMAND=STATISTIKA\r\n");
        return !dir.exists(QStringLiteral("R1.PAR"));
    }));
    EXPECT_TRUE(RunEventsUntil([&] { return !dir.exists(QStringLiteral("R%1.PAR").arg(round)); }));
    EXPECT_EQ(Rows(), QStringList());
}

// Written before the watch started and never touched again: only a look at the folder once the
// watch is armed finds it.
TEST_F(MainForm, ARequestWaitingWhenTheWatchStartsIsServed)
{
    TestDir dir;
    dir.write(QStringLiteral("EARLY.PAR"), "COMMAND=STATISTIKA\r\n");
    form_.LoadSpyDirectory(dir.path(), QStringLiteral("*.PAR"));
    EXPECT_TRUE(RunEventsUntil([&] { return !dir.exists(QStringLiteral("EARLY.PAR")); }));
    EXPECT_EQ(Rows(), QStringList());
}

// A listing shows a file the moment an open makes it, before that open holds it: an empty file
// that nobody holds is left for a moment, and then taken as its writer finished it, or as an
// empty request when nobody wrote it.
TEST_F(MainForm, AListedEmptyFileIsLeftToItsWriterForAMoment)
{
    TestDir dir;
    const QString made = dir.write(QStringLiteral("MADE.PAR"), "");
    dir.write(QStringLiteral("EMPTY.PAR"), "");
    form_.LoadSpyDirectory(dir.path(), QStringLiteral("*.PAR"));
    form_.OnSpyChange(form_.Spy()); // lists the folder
    ASSERT_TRUE(dir.exists(QStringLiteral("MADE.PAR")));
    QFile writer(made);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Append)); // the writer's open counts now
    writer.write("COMMAND=ZAPSANY\r\n");
    writer.close();
    EXPECT_TRUE(RunEventsUntil([&] { return !dir.exists(QStringLiteral("MADE.PAR")); }));
    EXPECT_TRUE(RunEventsUntil([&] { return !dir.exists(QStringLiteral("EMPTY.PAR")); }));
    EXPECT_EQ(Rows(), QStringList{Unknown + QStringLiteral("ZAPSANY|")});
}

// Within a long pass the handled requests are deleted beside the next ones. One that a later
// request of the pass replaces must not be deleted in its stead: the new one runs, once.
TEST_F(MainForm, ARequestReplacedWhileItsDeletionWaitsRunsOnce)
{
    TestDir dir;
    dir.write(QStringLiteral("NOVY.TXT"), "COMMAND=ZNOVU\r\n");
    form_.LoadSpyDirectory(dir.path(), QStringLiteral("*.PAR"));
    QCoreApplication::processEvents(); // the first listing: nothing yet
    dir.write(QStringLiteral("A.PAR"), "COMMAND=PRVNI\r\n");
    for (qsizetype i = 0; i < TRequestRemovals::MinFollowing - 1; ++i)
        dir.write(QStringLiteral("F%1.PAR").arg(i), "COMMAND=STATISTIKA\r\n");
    dir.write(QStringLiteral("B.PAR"), "COMMAND=RENAMEFILE\r\nFROM=NOVY.TXT\r\nTO=A.PAR\r\n");
    EXPECT_TRUE(RunEventsUntil([&] {
        return Rows().size() >= 2 && !dir.exists(QStringLiteral("A.PAR")) &&
               !dir.exists(QStringLiteral("B.PAR"));
    }));
    QStringList rows = Rows();
    rows.sort();
    EXPECT_EQ(rows, (QStringList{Unknown + QStringLiteral("PRVNI|"), Unknown + QStringLiteral("ZNOVU|")}))
        << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(dir.exists(QStringLiteral("NOVY.TXT")));
}

// A form that hears change signals in the middle of its first pass: one from something that is
// not a watcher, then its watcher's.
class SignalledDuringPassForm : public TfrmTessvar64MainForm
{
public:
    explicit SignalledDuringPassForm(TSession &ASession) : TfrmTessvar64MainForm(ASession) {}

    TWorkingMode ModeInPass = womIdle;
    bool NotedFromOther = true;
    bool NotedFromWatcher = false;
    int Passes = 0;

protected:
    void GetAndExecuteFiles(TJvDirectorySpy *Spy) override
    {
        if (Passes++ == 0) {
            ModeInPass = Mode();
            OnSpyChange(this); // not a watcher: ignored
            NotedFromOther = ChangeNoted();
            OnSpyChange(Spy);
            NotedFromWatcher = ChangeNoted();
        }
        TfrmTessvar64MainForm::GetAndExecuteFiles(Spy);
    }
};

TEST(MainFormPass, ASignalDuringAPassIsOnlyNoted)
{
    TestDir dir;
    TSession session;
    SignalledDuringPassForm form(session);
    form.LoadSpyDirectory(dir.path(), QStringLiteral("*.PAR"));
    ASSERT_NE(form.Spy(), nullptr);
    form.OnSpyChange(form.Spy());
    EXPECT_EQ(form.ModeInPass, womWorking);
    EXPECT_FALSE(form.NotedFromOther);
    EXPECT_TRUE(form.NotedFromWatcher);
    EXPECT_EQ(form.Passes, 2) << "the noted change gives one more pass";
    EXPECT_FALSE(form.ChangeNoted());
    EXPECT_EQ(form.Mode(), womIdle);
}

// A form whose first pass fails outside any request, as a failed folder listing would.
class FailingFirstPassForm : public TfrmTessvar64MainForm
{
public:
    explicit FailingFirstPassForm(TSession &ASession) : TfrmTessvar64MainForm(ASession) {}

protected:
    void GetAndExecuteFiles(TJvDirectorySpy *Spy) override
    {
        if (passes_++ == 0)
            throw std::runtime_error("listing failed");
        TfrmTessvar64MainForm::GetAndExecuteFiles(Spy);
    }

private:
    int passes_ = 0;
};

// A test of its own: the program has one main form at a time.
TEST(MainFormPass, ARequestAfterAFailedPassIsStillServed)
{
    TestDir dir;
    TSession session;
    FailingFirstPassForm form(session);
    form.LoadSpyDirectory(dir.path(), QStringLiteral("*.PAR"));
    dir.write(QStringLiteral("A.PAR"), "COMMAND=STATISTIKA\r\n");
    EXPECT_THROW(form.OnSpyChange(form.Spy()), std::runtime_error);
    EXPECT_EQ(form.Mode(), womIdle);
    EXPECT_EQ(form.IconIndex(), 0);
    EXPECT_TRUE(dir.exists(QStringLiteral("A.PAR")));
    form.OnSpyChange(form.Spy());
    EXPECT_FALSE(dir.exists(QStringLiteral("A.PAR")));
    EXPECT_EQ(form.Mode(), womIdle);
}

} // namespace
