// The progress component and its window: the event loop from Value, the time left, the stop
// question and the window's life.
#include "inhouse/controls/ZJvFormProgress.h"
#include "inhouse/controls/ZJvProgressDlg.h"
#include "platform/clock.h"
#include "platform/gui/msgbox.h"
#include "support/textfit.h"

#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace platform;

class ProgressDlg : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hook replaces the real message box. It records each call, notes whether the progress
        // window was enabled while asking, and returns answer, which is IDOK unless a test changes
        // it, so a stop is confirmed by default.
        msgbox::setHook([this](const msgbox::Call &Call) {
            calls.push_back(Call);
            windowEnabledWhileAsked = dlg.Form()->isEnabled();
            return answer;
        });
    }
    void TearDown() override { msgbox::setHook({}); }

    // True when a queued call posted now ran within Action, that is when Action let the event
    // loop run.
    template <typename F> bool pumps(F Action)
    {
        bool ran = false;
        QMetaObject::invokeMethod(
            qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
        Action();
        const bool result = ran;
        // This also keeps the lambda, which holds a reference to the local ran, from running after
        // this function has returned.
        QCoreApplication::processEvents(); // let the call run now if Action did not
        return result;
    }

    // Declared before dlg, so it is constructed first and destroyed last.
    clock::TestClock clock{QDateTime(QDate(2026, 12, 12), QTime(10, 0))};
    TZJvProgressDlg dlg;
    int answer = msgbox::IDOK;
    std::vector<msgbox::Call> calls;
    bool windowEnabledWhileAsked = true;
};

TEST_F(ProgressDlg, StartsWithItsDefaultsAndAHiddenWindow)
{
    EXPECT_EQ(dlg.Max(), 100);
    EXPECT_EQ(dlg.Min(), 0);
    EXPECT_EQ(dlg.Value(), 0);
    EXPECT_EQ(dlg.Text(), QStringLiteral("Průběh"));
    EXPECT_TRUE(dlg.StayOnTop());
    EXPECT_TRUE(dlg.AutoTimeLeft());
    EXPECT_TRUE(dlg.BreakBtnVisible());
    EXPECT_FALSE(dlg.Breaked());
    TZFormProg *form = dlg.Form();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->size(), QSize(388, 96));
    EXPECT_EQ(form->btnStop->text(), QStringLiteral("Přerušit"));
    EXPECT_EQ(form->btnStop->geometry(), QRect(160, 67, 73, 25));
    EXPECT_EQ(form->ProgressBar1->geometry(), QRect(24, 46, 345, 15));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(form->windowType(), Qt::Tool);
    EXPECT_FALSE(form->lblTimeLeft->isVisible());
}

// Allowed runs are 500 ms apart: the first at t = 0, none at t = 400, another at t = 501. An
// unchanged value returns early even 5 s later, so the bar stays at 3.
TEST_F(ProgressDlg, ValueRunsTheEventLoopAtMostTwiceASecond)
{
    dlg.Show();
    EXPECT_TRUE(pumps([&] { dlg.SetValue(1); })) << "the first position lets the loop run";
    clock.advance(400);
    EXPECT_FALSE(pumps([&] { dlg.SetValue(2); }));
    clock.advance(101);
    EXPECT_TRUE(pumps([&] { dlg.SetValue(3); }));
    clock.advance(5000);
    EXPECT_FALSE(pumps([&] { dlg.SetValue(3); })) << "the same value does nothing";
    EXPECT_EQ(dlg.Value(), 3);
    EXPECT_EQ(dlg.Form()->ProgressBar1->value(), 3);
}

// ProcessMessages and SetValue share one timestamp. After SetValue pumps at 501, ProcessMessages
// at 901 is too early, and at 1002 it runs the loop.
TEST_F(ProgressDlg, ProcessMessagesRunsTheLoopOnValuesClock)
{
    dlg.Show();
    EXPECT_TRUE(pumps([&] { dlg.ProcessMessages(); })) << "the first call lets the loop run";
    clock.advance(400);
    EXPECT_FALSE(pumps([&] { dlg.ProcessMessages(); }));
    clock.advance(101);
    EXPECT_TRUE(pumps([&] { dlg.SetValue(1); }));
    clock.advance(400);
    EXPECT_FALSE(pumps([&] { dlg.ProcessMessages(); })) << "Value's run counts";
    clock.advance(101);
    EXPECT_TRUE(pumps([&] { dlg.ProcessMessages(); }));
}

// A position at or below zero skips both the estimate and the loop run while the estimate is on.
// -7 is also held at the bar's minimum of 0.
TEST_F(ProgressDlg, APositionAtZeroNeitherEstimatesNorRunsTheLoop)
{
    dlg.Show();
    dlg.SetValue(5);
    clock.advance(1000);
    EXPECT_FALSE(pumps([&] { dlg.SetValue(0); }));
    clock.advance(1000);
    EXPECT_FALSE(pumps([&] { dlg.SetValue(-7); })) << "kept at the bar's minimum";
    EXPECT_EQ(dlg.Form()->ProgressBar1->value(), 0);
    dlg.SetAutoTimeLeft(false);
    // The last run was at t = 0 and now t = 2000, so only the zero rule had held the loop back.
    EXPECT_TRUE(pumps([&] { dlg.SetValue(0); })) << "without the estimate the loop still runs";
}

TEST_F(ProgressDlg, PositionsBeyondTheRangeStayAtItsEnds)
{
    dlg.SetMax(50);
    dlg.SetValue(80);
    EXPECT_EQ(dlg.Value(), 80);
    // Value keeps 80 as given, while the bar shows at most its Max of 50.
    EXPECT_EQ(dlg.Form()->ProgressBar1->value(), 50);
}

TEST_F(ProgressDlg, StepItStopsAtMax)
{
    dlg.SetMax(2);
    dlg.StepIt();
    dlg.StepIt();
    dlg.StepIt();
    // Each StepIt adds one; the third finds Value at Max and leaves it at 2.
    EXPECT_EQ(dlg.Value(), 2);
}

TEST_F(ProgressDlg, TheTimeLeftRunsFromTheLastSettingOfMaxAndChangesBySecondsOnly)
{
    // This minute is spent before SetMax, so it does not count toward the estimate below.
    clock.advance(60000); // time before Max is set does not count
    dlg.SetMax(1000);
    dlg.Show();
    clock.advance(10000);
    // At 10 s, 100 of 1000 means a total of 100 s, so 90 s are left.
    dlg.SetValue(100); // 10 % in 10 s: 90 s to go
    QLabel *label = dlg.Form()->lblTimeLeft;
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("zbývá: 00:01:30 s"));
    clock.advance(100);
    // At 10.1 s, 101 of 1000 still means 100 s in total, with 89.9 s left. This is under a second
    // from the 90 s shown, so the label keeps its text.
    dlg.SetValue(101); // 100 s - 10.1 s: within a second of what is shown
    EXPECT_EQ(label->text(), QStringLiteral("zbývá: 00:01:30 s"));
    clock.advance(1900);
    dlg.SetValue(120); // 100 s - 12 s
    EXPECT_EQ(label->text(), QStringLiteral("zbývá: 00:01:28 s"));

    clock.advance(100000);
    // StartProgression restarts the timing; reaching 500 of 1000 in 3 s leaves 3 s.
    dlg.StartProgression();
    clock.advance(3000);
    dlg.SetValue(500);
    EXPECT_EQ(label->text(), QStringLiteral("zbývá: 00:00:03 s"));
}

TEST(ProgressTimeLeft, IsWrittenWithDaysWhenThereAreAny)
{
    const struct
    {
        qint64 ms;
        const char *text;
    } cases[] = {
        {0, "zbývá: 00:00:00 s"},
        {250'000, "zbývá: 00:04:10 s"},
        {86'399'999, "zbývá: 23:59:59 s"},
        {2 * 86'400'000LL + 3 * 3'600'000 + 15 * 60'000, "zbývá: 2 dnů03:15:00"},
        {-5000, "zbývá: 00:00:00 s"},
    };
    // Days appear only from 24 h up, written as "N dnů" before the time with no " s". 86,399,999
    // ms truncates to 23:59:59, and a negative time shows as zero.
    for (const auto &c : cases)
        EXPECT_EQ(ZTimeLeftText(c.ms), QString::fromUtf8(c.text)) << c.ms;
}

TEST_F(ProgressDlg, AStopAnsweredWithCancelChangesNothing)
{
    dlg.SetCaption(QStringLiteral("ZAVEX"));
    dlg.Show();
    answer = msgbox::IDCANCEL;
    dlg.Form()->btnStop->click();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].text, QStringLiteral("Opravdu přerušit?"));
    EXPECT_EQ(calls[0].caption, QStringLiteral("ZAVEX"));
    // OK/Cancel with a question icon, with Cancel, the second button, as the default.
    EXPECT_EQ(calls[0].flags, msgbox::MB_OKCANCEL | msgbox::MB_ICONQUESTION | msgbox::MB_DEFBUTTON2);
    // The window is disabled while the question is open and enabled again afterwards. A cancelled
    // stop leaves the button, Breaked and the title as they were.
    EXPECT_FALSE(windowEnabledWhileAsked);
    EXPECT_TRUE(dlg.Form()->isEnabled());
    EXPECT_FALSE(dlg.Breaked());
    EXPECT_TRUE(dlg.Form()->btnStop->isEnabled());
    EXPECT_EQ(dlg.Form()->windowTitle(), QStringLiteral("ZAVEX"));
}

TEST_F(ProgressDlg, AConfirmedStopMarksTheWindowAndASecondClickDoesNothing)
{
    dlg.SetCaption(QStringLiteral("ZAVEX"));
    QObject *sender = nullptr;
    dlg.OnBreak = [&sender](QObject *Sender) { sender = Sender; };
    dlg.Show();
    dlg.Form()->btnStop->click();
    EXPECT_TRUE(dlg.Breaked());
    EXPECT_EQ(sender, &dlg);
    EXPECT_FALSE(dlg.Form()->btnStop->isEnabled());
    EXPECT_TRUE(dlg.Form()->isEnabled());
    // The mark is appended to the caption set earlier, after a space.
    EXPECT_EQ(dlg.Form()->windowTitle(), QStringLiteral("ZAVEX [Přerušeno]"));
    // A direct second call asks nothing, so calls stays at one.
    dlg.Form()->btnStopClick();
    EXPECT_EQ(calls.size(), 1U);
    EXPECT_EQ(dlg.Form()->windowTitle(), QStringLiteral("ZAVEX [Přerušeno]"));

    // StartProgression clears Breaked and re-enables the button, but leaves the title mark.
    dlg.StartProgression();
    EXPECT_FALSE(dlg.Breaked());
    EXPECT_TRUE(dlg.Form()->btnStop->isEnabled());
    EXPECT_EQ(dlg.Form()->windowTitle(), QStringLiteral("ZAVEX [Přerušeno]")) << "the mark stays";
}

TEST_F(ProgressDlg, TheQuestionIsTheWindowsOwnAndTakesInputWhileTheWindowWaits)
{
    msgbox::setHook({}); // the real box
    dlg.SetCaption(QStringLiteral("ZAVEX"));
    dlg.Show();
    const QWidget *owner = nullptr;
    bool usable = false;
    bool onTop = false;
    bool windowEnabled = true;
    // The real box is modal, so the checks run from the event loop while it is open, and clicking
    // Ok ends it.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr) << "the question is open";
        owner = box->parentWidget();
        usable = box->isEnabled();
        onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        windowEnabled = dlg.Form()->isEnabled();
        box->button(QMessageBox::Ok)->click();
    });
    dlg.Form()->btnStop->click();
    EXPECT_EQ(owner, dlg.Form());
    EXPECT_TRUE(usable) << "the question answers while its window is disabled";
    EXPECT_TRUE(onTop) << "in the layer of its stay-on-top window";
    EXPECT_FALSE(windowEnabled);
    EXPECT_TRUE(dlg.Breaked());
    EXPECT_TRUE(dlg.Form()->isEnabled());
}

TEST_F(ProgressDlg, AClickWaitingInTheQueueIsTakenWithinValue)
{
    dlg.Show();
    dlg.SetValue(1);
    // The click is queued, not sent. Only a loop run can deliver it.
    QTimer::singleShot(0, dlg.Form()->btnStop, &QPushButton::click);
    clock.advance(600);
    // 600 ms after the first pump SetValue runs the loop, and the queued click is answered with
    // IDOK within that call.
    dlg.SetValue(2);
    EXPECT_TRUE(dlg.Breaked()) << "read right after Value";
}

TEST_F(ProgressDlg, EscapePressesTheStopButton)
{
    dlg.Show();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Esc sent to the window goes through the stop question just as the button does.
    QApplication::sendEvent(dlg.Form(), &press);
    EXPECT_EQ(calls.size(), 1U);
    EXPECT_TRUE(dlg.Breaked());
    EXPECT_TRUE(dlg.Form()->isVisible()) << "Esc does not close the window";
}

TEST_F(ProgressDlg, WithoutAStopButtonTheWindowShowsNone)
{
    dlg.SetBreakBtnVisible(false);
    dlg.Show();
    EXPECT_TRUE(dlg.Form()->isVisible());
    EXPECT_FALSE(dlg.Form()->btnStop->isVisible());
}

// Closing by the close box only hides the window; the progress and Breaked state stay, and Show
// brings the same window back.
TEST_F(ProgressDlg, AWindowClosedByItsCloseBoxComesBackOnTheNextShow)
{
    dlg.Show();
    EXPECT_TRUE(dlg.Form()->close());
    EXPECT_FALSE(dlg.Form()->isVisible());
    dlg.SetValue(30);
    EXPECT_FALSE(dlg.Breaked()) << "the operation goes on";
    dlg.Show();
    EXPECT_TRUE(dlg.Form()->isVisible());
    dlg.Close();
    EXPECT_FALSE(dlg.Form()->isVisible());
}

TEST_F(ProgressDlg, TextGoesIntoTheLabelWhetherShownOrNot)
{
    dlg.SetText(QStringLiteral("Stažení souboru A.ZIP\r\nČekejte"));
    EXPECT_EQ(dlg.Form()->Label1->text(), QStringLiteral("Stažení souboru A.ZIP\r\nČekejte"));
    dlg.Show();
    dlg.SetText(QStringLiteral("jiný"));
    EXPECT_EQ(dlg.Form()->Label1->text(), QStringLiteral("jiný"));
}

TEST_F(ProgressDlg, StayOnTopSwitchesAShownWindowAndKeepsItShown)
{
    dlg.Show();
    dlg.SetStayOnTop(false);
    EXPECT_FALSE(dlg.Form()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(dlg.Form()->isVisible());
    dlg.SetStayOnTop(true);
    EXPECT_TRUE(dlg.Form()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(dlg.Form()->isVisible());
}

TEST_F(ProgressDlg, TextsFitTheirControls)
{
    dlg.SetCaption(QStringLiteral("Archivace do: ZALOHA.ZIP"));
    dlg.SetText(QStringLiteral("Stahuji soubor"));
    dlg.SetMax(1000);
    dlg.Show();
    // Two days pass before the first position, 1 of 1000. That leaves 172,800 s × 999 =
    // 172,627,200 s, which is 1998 days. The long day-count text is what must fit.
    clock.advance(2 * 86'400'000LL);
    dlg.SetValue(1); // days to go
    // The font is checked only when a setup family is given, so the fit is measured in the
    // intended font.
    if (!FontSetupFamily().isEmpty()) {
        ASSERT_EQ(QFontInfo(dlg.Form()->font()).family(), FontSetupFamily());
    }
    ASSERT_TRUE(dlg.Form()->lblTimeLeft->text().contains(QStringLiteral(" dnů")));
    EXPECT_EQ(CutTexts(dlg.Form()), QStringList());
}

TEST(ProgressFontSetups, TextsFitWithDejaVuAndNotoAt96And120Dpi)
{
    // The fit test above is run again in each font and DPI setup; any cut text would be listed.
    EXPECT_EQ(RunInFontSetups(QStringLiteral("ProgressDlg.TextsFitTheirControls")), QStringList());
}

} // namespace
