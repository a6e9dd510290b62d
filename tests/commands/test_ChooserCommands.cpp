// GETDIR and GETFILE with Qt's own dialogs answered as a user would (choose, type a new name,
// cancel), in a work folder mounted as C:, so the names come back in their DOS forms.
#include "commands/ChooserCommands.h"
#include "commandtest.h"
#include "platform/gui/filedialogs.h"
#include "platform/hostfs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>

namespace hostfs = platform::hostfs;

namespace {

// Fixture for the in-process chooser tests: it builds a small tree under the test folder and
// mounts its "c" folder as drive C:, so the commands see DOS paths such as C:\DLOUHY~1 while the
// dialogs work on host paths.
class Choosers : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        // Forces Qt's widget-based QFileDialog instead of a platform dialog. The tests find its
        // parts by object name ("fileNameEdit", "listView", "fileTypeCombo") and reach it through
        // activeModalWidget, which needs that form.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        put({{"c/Dlouhy nazev/soubor dlouhe jmeno.txt", "s"}, {"c/DATA/X.TXT", "x"}, {"venku/a.txt", "a"}});
        // Keeps the drive table that was in force so that TearDown can put it back. Without this,
        // the C: mapping would carry over into later tests.
        previous_ = hostfs::driveTable();
        hostfs::setDriveTable({{QLatin1Char('C'), path("c")}});
    }
    void TearDown() override
    {
        hostfs::setDriveTable(previous_);
        CommandTest::TearDown();
    }

    // Does Act to the chooser once it is up; a chooser Act left open is cancelled. A message box
    // that no test answered fails the test and is closed, so nothing waits for a user.
    void Answer(const std::function<void(QFileDialog *)> &Act)
    {
        // Replacing the pointer destroys any guard timer from an earlier Answer call, so only one
        // guard polls at a time.
        unexpected_ = std::make_unique<QTimer>();
        QObject::connect(unexpected_.get(), &QTimer::timeout, [] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "unexpected box: " << box->text().toStdString();
                box->reject();
            }
        });
        // The guard repeats every 200 ms for as long as the fixture lives. It closes any stray box
        // that would otherwise block the command's modal loop forever.
        unexpected_->start(200);
        // With a zero timeout, the call runs only once an event loop spins, which is the chooser's
        // own modal loop started by GetDir or GetFile. Act is copied into the lambda because
        // Answer returns before the chooser opens.
        QTimer::singleShot(0, [Act] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                ADD_FAILURE() << "no chooser";
                return;
            }
            Act(dialog);
            // Rejecting a chooser that Act left open lets the command return, and it then takes
            // the cancelled path.
            if (dialog->isVisible())
                dialog->reject();
        });
    }
    // Types Name into the chooser's name box and presses Enter.
    static void Type(QFileDialog *Dialog, const QString &Name)
    {
        auto *edit = Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // Focus can only be set in the active window, and the Return key press below goes to the
        // focused edit.
        QApplication::setActiveWindow(Dialog);
        edit->setFocus();
        // ASSERT here returns only from Type, not from the test. The failure is still recorded.
        ASSERT_TRUE(edit->hasFocus());
        edit->setText(Name); // as typed, without the completer's list that typing may open
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Answers the next message box with Button and keeps its text.
    static void AnswerBox(QString &Text, QMessageBox::StandardButton Button)
    {
        // Call this before the action that opens the box: the box's modal loop blocks the caller,
        // and this queued call is what answers it from inside that loop. Text is captured by
        // reference, so it must outlive the box.
        QTimer::singleShot(0, [&Text, Button] { // before the guard of Answer looks
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box == nullptr) {
                Text = QStringLiteral("(no box)");
                return;
            }
            Text = box->text();
            box->button(Button)->click();
        });
    }

    hostfs::DriveTable previous_;
    std::unique_ptr<QTimer> unexpected_;
};

TEST_F(Choosers, GetDirWritesTheChosenFolderInItsDosForm)
{
    // Each case gives the DIR key, an optional name typed into the chooser, and the exact bytes
    // expected in RESULT, CRLF included.
    const struct
    {
        const char *dir;
        const char *typed;    // typed into the name box; nullptr: the preselection is confirmed
        const char *expected; // RESULT's content, '@' the request folder
    } cases[] = {
        {"C:\\DLOUHY~1", nullptr, "C:\\DLOUHY~1\\\r\n"},
        {"c:\\dlouhy nazev\\", nullptr, "C:\\DLOUHY~1\\\r\n"},
        {"C:\\DATA\\NENI\\NIC", "@/c/Dlouhy nazev", "C:\\DLOUHY~1\\\r\n"},
        {"", "@/c/DATA", "C:\\DATA\\\r\n"},
        {"C:\\DATA", "@/venku", "@/venku\r\n"}, // outside every mount: the host path
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dir);
        QString title;
        QString shown;
        Answer([&](QFileDialog *dialog) {
            title = dialog->windowTitle();
            shown = dialog->directory().absolutePath();
            if (c.typed == nullptr)
                QTest::keyClick(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")),
                                Qt::Key_Return);
            else
                Type(dialog, expand(c.typed));
        });
        // request builds the command list from these key lines. GetDir blocks in the chooser until
        // the lambda given to Answer has acted.
        GetDir(request({QStringLiteral("DIR=") + QString::fromUtf8(c.dir),
                        QStringLiteral("RESULT=") + path("VYSL.TXT")}));
        EXPECT_EQ(title, QStringLiteral("Vyberte složku"));
        // expand turns '@' into the host path of the test folder. The folder outside the mount
        // therefore comes back as a host path, not a DOS name.
        EXPECT_EQ(read("VYSL.TXT"), expand(c.expected).toUtf8());
        // Only the case whose DIR names missing subfolders checks where the chooser opened. It
        // should open at the deepest folder that exists.
        if (QString::fromUtf8(c.dir).startsWith(QLatin1String("C:\\DATA\\NENI"))) {
            EXPECT_EQ(shown, path("c/DATA")) << "the longest existing part of DIR";
        }
    }
}

TEST_F(Choosers, GetDirCancelledWritesNothingAndKeepsAnOldResult)
{
    write("VYSL.TXT", "stary\r\n");
    QString title;
    Answer([&](QFileDialog *dialog) {
        title = dialog->windowTitle();
        // Escape cancels the chooser, so the old content of VYSL.TXT must survive.
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // Lines without keys are read by position: folder, result file, then the title. The title
    // check below shows that the third line sets the window title.
    GetDir(request({QStringLiteral("C:\\DATA"), path("VYSL.TXT"), QStringLiteral("Adresář pro export")}));
    EXPECT_EQ(title, QStringLiteral("Adresář pro export"));
    EXPECT_EQ(read("VYSL.TXT"), QByteArray("stary\r\n"));
}

// A name typed without an extension takes one from EXT, or else from the preset file. For example,
// "nova" with FILE=C:\DATA\X.TXT gives C:\DATA\nova.TXT, and with EXT=csv it gives nova.csv.
TEST_F(Choosers, GetFileWritesTheChosenFileShortOrLong)
{
    const struct
    {
        const char *lines;    // the request's keys, '|' between lines
        const char *typed;    // nullptr: the preset name is confirmed
        const char *expected; // RESULT's content, in the result's code page (ASCII here)
    } cases[] = {
        {"FILE=C:\\DLOUHY~1\\SOUBOR~1.TXT", nullptr, "C:\\DLOUHY~1\\SOUBOR~1.TXT\r\n"},
        // With LONGNAME the preset name stays as the request gave it, and comes back so.
        {"FILE=C:\\DLOUHY~1\\SOUBOR~1.TXT|LONGNAME=1", nullptr, "C:\\Dlouhy nazev\\SOUBOR~1.TXT\r\n"},
        {"FILE=C:\\DLOUHY~1\\SOUBOR~1.TXT|LONGNAME=1", "soubor dlouhe jmeno.txt",
         "C:\\Dlouhy nazev\\soubor dlouhe jmeno.txt\r\n"},
        {"FILE=C:\\DATA\\X.TXT|LONGNAME=1", "soubor dlouhe jmeno.txt",
         "C:\\DATA\\soubor dlouhe jmeno.txt\r\n"},
        {"FILE=C:\\Dlouhy nazev\\|FILESAVE=1", "novy soubor.txt", "C:\\Dlouhy nazev\\novy soubor.txt\r\n"},
        {"FILE=C:\\DATA\\X.TXT|FILESAVE=1", "nova", "C:\\DATA\\nova.TXT\r\n"},
        {"FILE=C:\\DATA\\X.TXT|FILESAVE=1|EXT=csv", "nova", "C:\\DATA\\nova.csv\r\n"},
        {"FILE=C:\\DATA\\X.TXT|FILESAVE=1", "X.TXT", "C:\\DATA\\X.TXT\r\n"}, // no overwrite question
        {"FILE=C:\\DATA\\X.TXT", "@/venku/a.txt", "@/venku/a.txt\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        QStringList lines = QString::fromUtf8(c.lines).split(QLatin1Char('|'));
        lines << QStringLiteral("RESULT=") + path("VYSL.TXT");
        // The list is built by hand, with COMMAND=GETFILE first, then the case's keys, then
        // RESULT.
        TStringList list;
        list.Add(QStringLiteral("COMMAND=GETFILE"));
        for (const QString &line : lines)
            list.Add(line);
        // Removing the result file stops a case that writes nothing from passing on the previous
        // case's output.
        QFile::remove(path("VYSL.TXT"));
        Answer([&](QFileDialog *dialog) {
            if (c.typed == nullptr)
                QTest::keyClick(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")),
                                Qt::Key_Return);
            else
                Type(dialog, expand(c.typed));
        });
        GetFile(list);
        EXPECT_EQ(read("VYSL.TXT"), expand(c.expected).toUtf8());
    }
    // Even the FILESAVE cases that pick X.TXT must leave its content untouched.
    EXPECT_EQ(read("c/DATA/X.TXT"), QByteArray("x")) << "the chooser itself writes nothing";
}

TEST_F(Choosers, NamesOutsideAsciiComeBackAsDosBoxShowsThem)
{
    // Adds folders and files with non-ASCII names next to the fixture's tree, all under the
    // mounted C:.
    put({{"c/Účetnictví 2026/Faktury přijaté/doklad.txt", "d"},
         {"c/Zálohy/z.txt", "z"},
         {"c/Přehled daní.txt", "p"},
         {"c/Řízení.txt", "r"}});
    const struct
    {
        bool folder;
        const char *name;     // DIR or FILE, the preselection that is confirmed
        const char *expected; // RESULT's bytes: the UTF-8 bytes of the names, as DOSBox shows them
    } cases[] = {
        {true, "C:\\Účetnictví 2026\\Faktury přijaté",
         "C:\\\xC3\x9A\xC4\x8D"
         "ET~1\\FAKTUR~1\\\r\n"},
        {true, "C:\\Zálohy",
         "C:\\Z\xC3\xA1"
         "LOHY\\\r\n"}, // no short name, yet not as the request wrote it
        {false, "C:\\Přehled daní.txt",
         "C:\\P\xC5\x99"
         "EHL~1.TXT\r\n"},
        // 0x98 of "Ř", which code page 1250 leaves undefined, still reaches the result
        {false, "C:\\Řízení.txt",
         "C:\\\xC5\x98\xC3\xAD"
         "ZE~1.TXT\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("VYSL.TXT"));
        Answer([](QFileDialog *dialog) {
            QTest::keyClick(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
        });
        const QString name = QString::fromUtf8(c.name);
        if (c.folder)
            GetDir(request({QStringLiteral("DIR=") + name, QStringLiteral("RESULT=") + path("VYSL.TXT")}));
        else
            GetFile(request({QStringLiteral("FILE=") + name, QStringLiteral("RESULT=") + path("VYSL.TXT")}));
        // Comparing hex dumps makes a mismatch show the differing bytes instead of unreadable
        // text.
        EXPECT_EQ(read("VYSL.TXT").toHex(' ').toStdString(), QByteArray(c.expected).toHex(' ').toStdString());
    }
}

TEST_F(Choosers, GetFileOffersTheRequestsFilterFirstAndTheTitle)
{
    QStringList filters;
    QString title;
    QString preset;
    QString shown;
    // The lambda only inspects the chooser and leaves it open. Answer then rejects it, which is
    // why no result file is expected.
    Answer([&](QFileDialog *dialog) {
        filters = dialog->nameFilters();
        title = dialog->windowTitle();
        preset = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
        shown = dialog->directory().absolutePath();
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(types->currentText(), QStringLiteral("Textové soubory"));
    });
    // C:\DATA\NOVY does not exist, so the chooser should open in c/DATA with A.TXT as the preset
    // name. The request's filter should be offered first, followed by an all-files entry.
    GetFile(
        request({QStringLiteral("FILE=C:\\DATA\\NOVY\\A.TXT"), QStringLiteral("RESULT=") + path("VYSL.TXT"),
                 QStringLiteral("EXTFILTER=Textové soubory|*.txt;*.csv")}));
    EXPECT_EQ(filters, (QStringList{QStringLiteral("Textové soubory (*.txt *.csv)"),
                                    QStringLiteral("Všechny soubory (*.*) (*)")}));
    EXPECT_EQ(title, QStringLiteral("Vyberte soubor"));
    EXPECT_EQ(preset, QStringLiteral("A.TXT"));
    EXPECT_EQ(shown, path("c/DATA"));
    EXPECT_FALSE(exists("VYSL.TXT"));
}

TEST_F(Choosers, GetFileAsksBeforeOverwritingWhenTold)
{
    write("VYSL.TXT", "stary\r\n");
    QString question;
    bool stillOpen = false;
    // Answering No to the overwrite question must keep the chooser open, unchanged. Answer later
    // rejects it, so VYSL.TXT keeps its old content.
    Answer([&](QFileDialog *dialog) {
        AnswerBox(question, QMessageBox::No);
        Type(dialog, QStringLiteral("X.TXT"));
        stillOpen = dialog->isVisible();
    });
    GetFile(request({QStringLiteral("FILE=C:\\DATA\\X.TXT"), QStringLiteral("RESULT=") + path("VYSL.TXT"),
                     QStringLiteral("FILESAVE=1"), QStringLiteral("OVERVRITEQUESTION=1")}));
    EXPECT_TRUE(question.contains(QStringLiteral("X.TXT"))) << question.toStdString();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(read("VYSL.TXT"), QByteArray("stary\r\n"));
}

TEST_F(Choosers, GetFileTakesOnlyAnExistingFileWhenTold)
{
    // The second flag has an empty value, which must behave like no flag at all.
    for (const char *flag : {"FILEMUSTEXISTS=1", "FILEMUSTEXISTS="}) {
        SCOPED_TRACE(flag);
        write("VYSL.TXT", "stary\r\n");
        // "FILEMUSTEXISTS=" is 15 characters long, so index 15 holds the value's first character:
        // '1' for the first flag and the terminating '\0' for the second.
        const bool must = flag[15] == '1';
        QString said;
        Answer([&](QFileDialog *dialog) {
            if (must)
                AnswerBox(said, QMessageBox::Ok);
            Type(dialog, QStringLiteral("neni.txt"));
        });
        GetFile(request({QStringLiteral("FILE=C:\\DATA\\X.TXT"), QStringLiteral("RESULT=") + path("VYSL.TXT"),
                         QString::fromUtf8(flag)}));
        // Without the flag, a name that does not exist is accepted and written. With the flag, a
        // message box names it and the chooser stays open.
        EXPECT_EQ(read("VYSL.TXT"), QByteArray(must ? "stary\r\n" : "C:\\DATA\\neni.txt\r\n"));
        EXPECT_EQ(said.contains(QStringLiteral("neni.txt")), must) << said.toStdString();
    }
}

TEST_F(Choosers, GetFileMatchesMasksWithoutRegardToCase)
{
    bool listed = false;
    Answer([&](QFileDialog *dialog) {
        auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        // The file list fills in asynchronously, so it is polled until X.TXT appears or qWaitFor's
        // timeout runs out. The lower-case mask "*.txt" must still list the upper-case name.
        listed = QTest::qWaitFor([view] {
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row)
                if (view->model()->index(row, 0, root).data().toString() == QLatin1String("X.TXT"))
                    return true;
            return false;
        });
    });
    // No RESULT key is given. The test only looks at the listing, and the chooser is rejected
    // afterwards.
    GetFile(request({QStringLiteral("FILE=C:\\DATA\\"), QStringLiteral("EXTFILTER=Text|*.txt|")}));
    EXPECT_TRUE(listed);
}

TEST(ChooserNames, HostPathsBecomeDosFormsOnlyInsideAMount)
{
    TestDir dir;
    dir.write(QStringLiteral("c/Dlouhy nazev/soubor dlouhe jmeno.txt"), "s");
    const hostfs::DriveTable previous = hostfs::driveTable();
    // Maps D: instead of C: to show that the drive letter comes from the table. The table is
    // restored at the end; EXPECT failures do not stop the test before that.
    hostfs::setDriveTable({{QLatin1Char('D'), dir.file(QStringLiteral("c"))}});
    const QString folder = dir.file(QStringLiteral("c/Dlouhy nazev"));
    const QString file = folder + QStringLiteral("/soubor dlouhe jmeno.txt");
    // The arguments after the path are read from the cases: the second marks a folder, which gets
    // a trailing backslash, and the third asks for long names instead of short ones.
    EXPECT_EQ(NameForZavex(folder, true, false), QStringLiteral("D:\\DLOUHY~1\\"));
    EXPECT_EQ(NameForZavex(file, false, false), QStringLiteral("D:\\DLOUHY~1\\SOUBOR~1.TXT"));
    EXPECT_EQ(NameForZavex(file, false, true), QStringLiteral("D:\\Dlouhy nazev\\soubor dlouhe jmeno.txt"));
    // A file that does not exist yet has no short form. Its folder then comes back in long form
    // too.
    EXPECT_EQ(NameForZavex(folder + QStringLiteral("/novy.txt"), false, false),
              QStringLiteral("D:\\Dlouhy nazev\\novy.txt"));
    // A path outside every mount comes back unchanged, as a host path.
    EXPECT_EQ(NameForZavex(dir.file(QStringLiteral("jinde.txt")), false, false),
              dir.file(QStringLiteral("jinde.txt")));
    hostfs::setDriveTable(previous);
}

// The cases show the rules. A Windows filter alternates descriptions and ';'-separated masks.
// Masks are trimmed and empty ones dropped. "*.*" gets an extra "(*)". A description with no mask,
// or with nothing after it, is dropped. An empty string gives no filters.
TEST(ChooserFilters, WindowsFiltersBecomeQtNameFilters)
{
    const struct
    {
        const char *windows;
        QStringList qt;
    } cases[] = {
        {"Všechny soubory (*.*)|*.*", {QStringLiteral("Všechny soubory (*.*) (*)")}},
        {"Text|*.txt;*.TXT|XML|*.xml|",
         {QStringLiteral("Text (*.txt *.TXT)"), QStringLiteral("XML (*.xml)")}},
        {"Text|*.txt; *.csv ;|Bez masky||Jen text", {QStringLiteral("Text (*.txt *.csv)")}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::filedialogs::nameFilters(QString::fromUtf8(c.windows)), c.qt) << c.windows;
}

} // namespace
