// The payment dialog on the offscreen platform: the test presses its buttons while a simulated
// terminal on a pseudo-terminal plays the other side.
#include "inhouse/Exception.h"
#include "payment/gui/POSDialog.h"
#include "payment/paymenttest.h"
#include "platform/gui/msgbox.h"
#include "support/testdir.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace paymenttest;
namespace msgbox = platform::msgbox;
using Condition = std::function<bool(TfrmPosDialog &)>;

// Complete terminal frames built from the shared result texts, sent by the simulated terminal.
const QByteArray REFUSED = TerminalSimulator::frame(RSC_REFUSED);
const QByteArray ACCEPTED = TerminalSimulator::frame(RSC_OK);
// The exact label text that waitingForCard compares against.
const QString WAITING = QStringLiteral("Čekám na vložení karty a zadání PIN");

// Returns the first visible payment dialog among the top-level widgets; a hidden or closed one
// does not count, so this gives nullptr once the dialog has ended.
TfrmPosDialog *openDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<TfrmPosDialog *>(w); d != nullptr && d->isVisible())
            return d;
    }
    return nullptr;
}

// Looks the button up by object name, such as btnOk or btnCancel.
QPushButton *button(TfrmPosDialog &d, const char *name)
{
    return d.findChild<QPushButton *>(QLatin1String(name));
}

QString shown(TfrmPosDialog &d)
{
    return d.findChild<QLabel *>(QStringLiteral("lblMessage"))->text();
}

// An attempt has run and none runs now.
bool idle(TfrmPosDialog &d)
{
    // A non-empty message tells a finished attempt apart from a dialog on which no attempt has run
    // yet.
    return d.State() != dstInProgress && !shown(d).isEmpty();
}

bool waitingForCard(TfrmPosDialog &d)
{
    return shown(d) == WAITING;
}

class PosDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(sim_.device().isEmpty());
        // Every message box is recorded and answered with answer_ instead of being shown, so the
        // tests never block on one.
        msgbox::setHook([this](const msgbox::Call &call) {
            boxes_.append(call);
            return answer_;
        });
    }
    void TearDown() override
    {
        // Clears the hook so no later test records into this fixture.
        msgbox::setHook({});
        resetSteps();
    }
    void resetSteps()
    {
        // Deletes this run's step timers and sets done_ back to 0, so the next case's steps are
        // counted from index 0.
        qDeleteAll(timers_);
        timers_.clear();
        done_ = 0;
    }

    // Runs the command with the terminal playing Script; returns when the dialog has ended.
    void run(const std::function<void(TerminalSimulator &)> &script, const QString &port = QString(),
             const QString &castka = QStringLiteral("12345"))
    {
        // The command as key=value lines; an empty PORT and MENA leave those choices to the
        // dialog.
        TStringList list;
        list.Add(QStringLiteral("COMMAND=PLATTERMCSPOR"));
        list.Add(QStringLiteral("CASTKA=") + castka);
        list.Add(QStringLiteral("MENA="));
        list.Add(QStringLiteral("RESULTFILE=") + dir_.file(QStringLiteral("VYSL.TXT")));
        list.Add(QStringLiteral("PORT=") + port);
        // The script runs on the simulator while RunPosDialog blocks until the dialog ends; join
        // then waits for the script, and any step it missed is reported.
        sim_.play(script);
        RunPosDialog(list);
        sim_.join();
        EXPECT_TRUE(sim_.failures().isEmpty()) << sim_.failures().join(u'\n').toStdString();
    }

    // Once When holds for the open dialog, Then runs (it may press buttons). Steps run in order.
    void step(const Condition &when, const std::function<void(TfrmPosDialog &)> &then)
    {
        // Each step polls every 5 ms. A step fires only when every step before it has fired (index
        // equals done_) and its condition holds. For example, the steps "idle, read" then "idle,
        // press Storno" are both ready at once, but the press waits until done_ is 1, on a later
        // tick.
        auto *timer = new QTimer;
        const int index = static_cast<int>(timers_.size());
        timers_.append(timer);
        QObject::connect(timer, &QTimer::timeout, [this, timer, index, when, then] {
            TfrmPosDialog *d = openDialog();
            if (d == nullptr || index != done_ || !when(*d))
                return;
            // The timer is stopped and done_ is advanced before then runs, so a click that opens a
            // nested event loop, such as a message box, cannot fire this step again.
            timer->stop();
            ++done_;
            then(*d);
        });
        timer->start(5);
    }
    void press(const Condition &when, const char *name)
    {
        step(when, [name](TfrmPosDialog &d) { button(d, name)->click(); });
    }

    [[nodiscard]] QByteArray result() const
    {
        // "none" marks a missing result file, so it differs from an empty file.
        return dir_.exists(QStringLiteral("VYSL.TXT")) ? dir_.read(QStringLiteral("VYSL.TXT")) : "none";
    }

    TestDir dir_;
    TerminalSimulator sim_;
    // Declared after sim_ so that the simulator exists when Setting reads its device name, since
    // members are built in declaration order.
    Setting setting_{sim_};
    QList<msgbox::Call> boxes_;
    // IDYES by default, so an interruption question is answered yes unless a case sets otherwise.
    int answer_ = msgbox::IDYES;
    QList<QTimer *> timers_;
    int done_ = 0;
};

} // namespace

TEST_F(PosDialogTest, TheFirstActivationStartsThePaymentAndSuccessClosesTheDialog)
{
    run([](TerminalSimulator &t) {
        untilCard(t);
        t.send(ACCEPTED);
        t.expect(ACK + DLE_EOT);
    });
    // The accepted frame makes the result begin with OK and result code 00.
    EXPECT_TRUE(result().startsWith("RESULT=OK\r\n#VYSLEDEK=00#\r\n"));
    EXPECT_EQ(openDialog(), nullptr);
}

TEST_F(PosDialogTest, AFailedFirstAttemptLeavesTheDialogOpenForARetryOrStorno)
{
    QString seen;
    // Captures what the dialog shows at the first idle moment after the refusal, before the next
    // step presses Storno.
    step(idle, [&seen](TfrmPosDialog &d) {
        seen = shown(d) + QLatin1Char('|') + button(d, "btnCancel")->text() + QLatin1Char('|') +
               QString::number(button(d, "btnOk")->isEnabled()) + QLatin1Char('|') + d.windowTitle() +
               QLatin1Char('|') + QString::number(d.width()) + QLatin1Char('x') + QString::number(d.height());
        EXPECT_TRUE(d.findChild<QLabel *>(QStringLiteral("lblMessage"))->styleSheet().contains(u"red"));
    });
    // Without this press the dialog would stay open and run would not return.
    press(idle, "btnCancel");
    run([](TerminalSimulator &t) {
        untilCard(t);
        t.send(REFUSED);
        t.expect(ACK + DLE_EOT);
    });
    EXPECT_EQ(
        seen,
        QStringLiteral("Zamítnutá transakce|&Storno|1|Platba na platební terminál České spořitelny|439x207"));
    EXPECT_EQ(result(),
              QByteArray("RESULT=CANCEL\r\n#VYSLEDEK=01#\r\n#VYSLTXT=Zam\xEDtnut\xE1 transakce#\r\n\r\n"));
}

TEST_F(PosDialogTest, InterruptingTheFirstAttemptAsksAndLeavesTheDialogOpen)
{
    bool stayed = false;
    // Cancel while waiting for card asks the hooked question; with the default yes the attempt
    // ends, so the script stops at the card step.
    press(waitingForCard, "btnCancel");
    step(idle, [&stayed](TfrmPosDialog &d) {
        stayed =
            button(d, "btnOk")->isEnabled() && button(d, "btnCancel")->text() == QLatin1String("&Storno");
    });
    press(idle, "btnCancel");
    run([](TerminalSimulator &t) { untilCard(t); });
    EXPECT_TRUE(stayed);
    // The interrupted attempt produced no terminal result, so the file holds only the cancel line.
    EXPECT_EQ(result(), QByteArray("RESULT=CANCEL\r\n\r\n"));
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0].text,
              QStringLiteral("Opravdu přerušit komunikaci s platebním terminálem?\r\n"
                             "(přerušení probíhající platby na terminálu musíte zajistit zvlášť)"));
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("Platba na platební terminál České spořitelny"));
    EXPECT_EQ(boxes_[0].flags,
              msgbox::MB_YESNO | msgbox::MB_ICONQUESTION | msgbox::MB_DEFBUTTON2 | msgbox::MB_TOPMOST);
}

TEST_F(PosDialogTest, ACloseRequestDuringTheFirstAttemptDoesNotEndIt)
{
    bool stayed = false;
    // A close request while waiting for card; the dialog must still be visible once the refusal
    // has arrived.
    step(waitingForCard, [](TfrmPosDialog &d) { d.close(); });
    step(idle, [&stayed](TfrmPosDialog &d) { stayed = d.isVisible(); });
    press(idle, "btnCancel");
    run([](TerminalSimulator &t) {
        untilCard(t);
        // Quiet for 200 ms before the refusal, so the close request comes while the attempt still
        // waits.
        t.quiet(200);
        t.send(REFUSED);
        t.expect(ACK + DLE_EOT);
    });
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(result().startsWith("RESULT=CANCEL\r\n#VYSLEDEK=01#"));
}

TEST_F(PosDialogTest, AnAttemptStartedByPlatbaEndsTheDialogWhateverItsOutcome)
{
    const struct
    {
        const char *name;
        int answer; // to the interruption question; 0: no interruption
        QByteArray file;
    } cases[] = {
        {"refused", 0, "RESULT=CANCEL\r\n#VYSLEDEK=01#\r\n#VYSLTXT=Zam\xEDtnut\xE1 transakce#\r\n\r\n"},
        {"interrupted", msgbox::IDYES, "RESULT=CANCEL\r\n\r\n"},
        {"interruption declined", msgbox::IDNO,
         "RESULT=CANCEL\r\n#VYSLEDEK=01#\r\n#VYSLTXT=Zam\xEDtnut\xE1 transakce#\r\n\r\n"},
    };
    for (const auto &c : cases) {
        // Each case starts with new steps and its own answer to the interruption question.
        resetSteps();
        answer_ = c.answer;
        // The first attempt is answered with NAK below and becomes idle; pressing btnOk then
        // starts the second attempt, whose outcome ends the dialog.
        press(idle, "btnOk");
        if (c.answer != 0)
            press(waitingForCard, "btnCancel");
        run([&c](TerminalSimulator &t) {
            untilRequest(t, NAK);
            untilCard(t);
            // After a yes, the terminal sends nothing more; the refusal and the closing bytes come
            // only when no interruption took place or it was declined.
            if (c.answer == msgbox::IDYES)
                return;
            t.quiet(c.answer == 0 ? 0 : 300);
            t.send(REFUSED);
            t.expect(ACK + DLE_EOT);
        });
        EXPECT_EQ(result(), c.file) << c.name;
        EXPECT_EQ(openDialog(), nullptr) << c.name;
    }
}

TEST_F(PosDialogTest, ACommunicationErrorIsShownInRedAndInABox)
{
    QString seen;
    step(idle, [&seen](TfrmPosDialog &d) { seen = shown(d); });
    press(idle, "btnCancel");
    // COM3 is not a number, so reading the port fails with the conversion message and no attempt
    // reaches a terminal.
    run([](TerminalSimulator &) {}, QStringLiteral("COM3"));
    EXPECT_EQ(seen, QStringLiteral("Chyba při komunikaci: 'COM3' is not a valid integer value"));
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0].text,
              QStringLiteral(
                  "Chyba při komunikaci s platebním terminálem.\r\n'COM3' is not a valid integer value"));
    EXPECT_EQ(boxes_[0].flags, msgbox::MB_ICONERROR | msgbox::MB_TOPMOST);
    // No result file is written after a communication error.
    EXPECT_EQ(result(), QByteArray("none"));
}

TEST_F(PosDialogTest, AnAmountThatIsNoNumberFailsBeforeAnythingIsShown)
{
    TStringList list;
    // A point is not the Czech decimal separator, so the amount fails conversion and RunPosDialog
    // throws before any dialog opens.
    list.Add(QStringLiteral("CASTKA=12.50"));
    EXPECT_THROW(RunPosDialog(list), EConvertError);
    EXPECT_EQ(openDialog(), nullptr);
}
