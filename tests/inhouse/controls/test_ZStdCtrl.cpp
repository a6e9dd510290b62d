// Buttons that turn Enter into Tab and report how they were left.
#include "inhouse/controls/ZStdCtrl.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A dialog (where Enter normally presses the focused button) with the button under test between
// two plain ones.
struct Form
{
    QDialog dialog;
    QPushButton *before = new QPushButton(QStringLiteral("before"), &dialog);
    TZEnterTabButton *subject;
    QPushButton *after = new QPushButton(QStringLiteral("after"), &dialog);
    int clicks = 0;
    QStringList events;

    explicit Form(bool bitBtn)
    {
        subject = bitBtn ? static_cast<TZEnterTabButton *>(new TZBitBtn(&dialog))
                         : static_cast<TZEnterTabButton *>(new TZButton(&dialog));
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(before);
        layout->addWidget(subject);
        layout->addWidget(after);
        QWidget::setTabOrder(before, subject);
        QWidget::setTabOrder(subject, after);
        QObject::connect(subject, &QPushButton::clicked, [this] { ++clicks; });
        subject->OnExit = [this](QObject *Sender) {
            events << QStringLiteral("exit");
            EXPECT_EQ(Sender, subject);
        };
        subject->OnTabExit = [this](QObject *Sender, Qt::KeyboardModifiers Shift) {
            events << QStringLiteral("tabexit:%1").arg(Shift.toInt());
            EXPECT_EQ(Sender, subject);
        };
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        subject->setFocus(Qt::OtherFocusReason);
    }

    void key(int Key, Qt::KeyboardModifiers Modifiers)
    {
        QWidget *target = QApplication::focusWidget();
        QKeyEvent press(QEvent::KeyPress, Key, Modifiers);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Key, Modifiers);
        QApplication::sendEvent(QApplication::focusWidget(), &release);
        QApplication::processEvents();
    }
};

TEST(ZStdCtrl, DefaultsAfterConstruction)
{
    EXPECT_FALSE(TZButton().EnterIsTab());
    EXPECT_TRUE(TZBitBtn().EnterIsTab());
}

struct KeyCase
{
    const char *name;
    bool bitBtn;
    bool enterIsTab;
    int key;
    Qt::KeyboardModifiers modifiers;
    int clicks;
    int focus; // 0 before, 1 subject, 2 after
    const char *events;
    friend void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }
};

class EnterAsTab : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(EnterAsTab, Key)
{
    const KeyCase &c = GetParam();
    Form form(c.bitBtn);
    form.subject->SetEnterIsTab(c.enterIsTab);
    ASSERT_EQ(QApplication::focusWidget(), form.subject) << "the test needs keyboard focus";
    form.key(c.key, c.modifiers);
    const QWidget *widgets[] = {form.before, form.subject, form.after};
    EXPECT_EQ(form.clicks, c.clicks) << c.name;
    EXPECT_EQ(QApplication::focusWidget(), widgets[c.focus]) << c.name;
    EXPECT_EQ(form.events.join(QLatin1Char(' ')), QString::fromUtf8(c.events)) << c.name;
}

constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;

INSTANTIATE_TEST_SUITE_P(
    Cases, EnterAsTab,
    ::testing::Values(
        KeyCase{"button as created: Enter presses", false, false, Qt::Key_Return, None, 1, 1, ""},
        KeyCase{"button with Enter as Tab", false, true, Qt::Key_Return, None, 0, 2, "exit tabexit:0"},
        KeyCase{"button: keypad Enter too", false, true, Qt::Key_Enter, Qt::KeypadModifier, 0, 2,
                "exit tabexit:0"},
        KeyCase{"button: Shift+Enter goes back", false, true, Qt::Key_Return, Shift, 0, 0,
                "exit tabexit:33554432"},
        KeyCase{"button: Ctrl+Enter stays Enter", false, true, Qt::Key_Return, Ctrl, 1, 1, ""},
        KeyCase{"bit button: Enter as Tab from the start", true, true, Qt::Key_Return, None, 0, 2,
                "exit tabexit:0"},
        KeyCase{"bit button: also with Ctrl", true, true, Qt::Key_Return, Ctrl, 0, 2,
                "exit tabexit:67108864"},
        KeyCase{"bit button switched off", true, false, Qt::Key_Return, None, 1, 1, ""},
        KeyCase{"Space still presses", true, true, Qt::Key_Space, None, 1, 1, ""},
        KeyCase{"Tab leaves with the event", false, false, Qt::Key_Tab, None, 0, 2, "exit tabexit:0"},
        KeyCase{"Shift+Tab leaves backward", true, true, Qt::Key_Backtab, Shift, 0, 0,
                "exit tabexit:33554432"}));

TEST(ZStdCtrl, LeftByTheMouseRaisesOnlyOnExit)
{
    for (const bool bitBtn : {false, true}) {
        Form form(bitBtn);
        form.after->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(form.events, QStringList{QStringLiteral("exit")});
    }
}

TEST(ZStdCtrl, TabExitIsRaisedOncePerLeaving)
{
    Form form(true);
    form.key(Qt::Key_Return, Qt::NoModifier); // leaves by Enter as Tab
    form.subject->setFocus(Qt::OtherFocusReason);
    form.after->setFocus(Qt::MouseFocusReason); // then by the mouse
    QApplication::processEvents();
    EXPECT_EQ(form.events.join(QLatin1Char(' ')), QStringLiteral("exit tabexit:0 exit"));
}

} // namespace
