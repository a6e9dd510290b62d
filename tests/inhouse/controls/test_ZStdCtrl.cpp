// Buttons that turn Enter into Tab and report how they were left; the validating combo box.
#include "inhouse/controls/ZStdCtrl.h"
#include "platform/gui/msgbox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "inputform.h"
#include "support/printto.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A dialog (where Enter normally presses the focused button) with the button under test between
// two plain ones.
struct Form
{
    // Parent of every widget in the form, so the three buttons and the layout are destroyed with
    // it.
    QDialog dialog;
    QPushButton *before = new QPushButton(QStringLiteral("before"), &dialog);
    // Set in the constructor to one of the two button types and held through their shared base, so
    // the same cases drive both.
    TZEnterTabButton *subject;
    QPushButton *after = new QPushButton(QStringLiteral("after"), &dialog);
    // clicks counts the subject's clicked signals. events logs OnExit as "exit" and OnTabExit as
    // "tabexit:" followed by the modifiers as an integer, in the order they are raised.
    int clicks = 0;
    QStringList events;

    explicit Form(bool bitBtn)
    {
        // bitBtn chooses the concrete type. Both are cast to TZEnterTabButton so that OnExit,
        // OnTabExit and SetEnterIsTab are reached the same way.
        subject = bitBtn ? static_cast<TZEnterTabButton *>(new TZBitBtn(&dialog))
                         : static_cast<TZEnterTabButton *>(new TZButton(&dialog));
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(before);
        layout->addWidget(subject);
        layout->addWidget(after);
        // An explicit order before → subject → after, so a forward move lands on after (focus
        // index 2) and a backward move on before (index 0), as KeyCase::focus expects.
        QWidget::setTabOrder(before, subject);
        QWidget::setTabOrder(subject, after);
        QObject::connect(subject, &QPushButton::clicked, [this] { ++clicks; });
        // Each handler also checks that the sender passed is the subject itself.
        subject->OnExit = [this](QObject *Sender) {
            events << QStringLiteral("exit");
            EXPECT_EQ(Sender, subject);
        };
        subject->OnTabExit = [this](QObject *Sender, Qt::KeyboardModifiers Shift) {
            // Shift.toInt() gives Qt's modifier bits: 0 for none, 33554432 for Qt::ShiftModifier
            // and 67108864 for Qt::ControlModifier. These are the numbers written in the case
            // table.
            events << QStringLiteral("tabexit:%1").arg(Shift.toInt());
            EXPECT_EQ(Sender, subject);
        };
        // The dialog is shown and made active before setFocus, because a hidden or inactive window
        // gives no keyboard focus. The Key test asserts focus before it sends anything.
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        subject->setFocus(Qt::OtherFocusReason);
    }

    // Sends the press to the focused widget, then the release to whatever holds focus after the
    // press, because the press itself may have moved focus. It then processes pending events so
    // the focus change and its handlers have run before the caller checks.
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
    // As constructed, TZButton treats Enter as an ordinary press and TZBitBtn treats it as Tab.
    EXPECT_FALSE(TZButton().EnterIsTab());
    EXPECT_TRUE(TZBitBtn().EnterIsTab());
}

// One row of the table: the button type, the EnterIsTab value to set, and the key and modifiers to
// send. Then the expected number of clicks, which widget holds focus afterwards, and the
// space-joined event log.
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
    // Lets gtest name a failing case by its name instead of dumping the struct's bytes.
    friend void PrintTo(const KeyCase &c, std::ostream *os) { *os << c.name; }
};

class EnterAsTab : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(EnterAsTab, Key)
{
    const KeyCase &c = GetParam();
    Form form(c.bitBtn);
    // Set after construction, so it overrides the type's default in both directions: the "bit
    // button switched off" row relies on this.
    form.subject->SetEnterIsTab(c.enterIsTab);
    // Without keyboard focus the key would go to another widget, and every expectation below would
    // fail for an unrelated reason.
    ASSERT_EQ(QApplication::focusWidget(), form.subject) << "the test needs keyboard focus";
    form.key(c.key, c.modifiers);
    // Indexed by KeyCase::focus, so 0, 1 and 2 name the three widgets in tab order.
    const QWidget *widgets[] = {form.before, form.subject, form.after};
    EXPECT_EQ(form.clicks, c.clicks) << c.name;
    EXPECT_EQ(QApplication::focusWidget(), widgets[c.focus]) << c.name;
    EXPECT_EQ(form.events.join(QLatin1Char(' ')), QString::fromUtf8(c.events)) << c.name;
}

constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;

// Read across the rows: Enter presses when EnterIsTab is off, and on a TZButton also when Ctrl is
// held, while a TZBitBtn moves on under Ctrl and reports Ctrl in tabexit. Shift reverses the
// direction, keypad Enter acts like Return, and Space always presses. A real Tab or Backtab raises
// the same exit and tabexit even with EnterIsTab off.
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

// For both types, focus taken away by the mouse raises only OnExit and never OnTabExit.
TEST(ZStdCtrl, LeftByTheMouseRaisesOnlyOnExit)
{
    for (const bool bitBtn : {false, true}) {
        Form form(bitBtn);
        form.after->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(form.events, QStringList{QStringLiteral("exit")});
    }
}

// The first leaving, by Enter as Tab, logs "exit tabexit:0". The second leaving, by the mouse,
// must add only "exit", so the keyboard exit is not carried over to the next time the button is
// left.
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

// ---- the validating combo box ----

namespace combo {

// The combo box under test: a drop-down list of "a", "b", "c", or an edit field.
struct Form : InputForm<TZComboBox>
{
    // editable chooses between a drop-down list and an edit field. OnChange logs the Text current
    // at each change. start() runs last, after the items and the handler are in place.
    explicit Form(bool editable = false)
    {
        subject->setEditable(editable);
        subject->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        subject->OnChange = [this](QObject *) { events << QStringLiteral("change:") + subject->Text(); };
        start();
    }
    // The user moves to the next item with the arrow key.
    void pickNext() { key(Qt::Key_Down); }
};

TEST(ZComboBox, DefaultsAfterConstruction)
{
    TZComboBox box;
    EXPECT_TRUE(box.EnterIsTab());
    EXPECT_FALSE(box.Required());
    EXPECT_FALSE(box.AutoSelect());
    EXPECT_EQ(box.WhenValid(), wvOnExit);
    EXPECT_EQ(box.FocusedColor(), QColor(0xFF, 0xFF, 0xC1));
    EXPECT_EQ(box.RequiredColor(), QColor(0xFF, 0xFF, 0x00));
    EXPECT_EQ(box.DisabledColor(), QColor(0xC0, 0xC0, 0xC0));
    // Style names are compared in lower case, because their letter case varies.
    EXPECT_EQ(box.style()->name().toLower(), QStringLiteral("fusion"));
}

TEST(ZComboBox, EnterActsAsTab)
{
    // These shared checks, taken from inputform.h, run against this Form, so the combo box must
    // behave like the other input controls.
    CheckEnterAsTab<Form>();
}

TEST(ZComboBox, LeavingByMouseRaisesNoTabExit)
{
    CheckMouseExit<Form>();
}

// The first Esc undoes the pick back to the value stored on entering, "b", and the control takes
// the key, so the dialog stays open. The second Esc has nothing to undo, so it reaches the dialog,
// which closes as rejected.
TEST(ZComboBox, EscRestoresTheStoredValueAndIsTakenByTheControl)
{
    Form form;
    form.subject->SetText(QStringLiteral("b"));
    form.pickNext();
    ASSERT_EQ(form.subject->Text(), QStringLiteral("c"));
    EXPECT_EQ(form.log(), QStringLiteral("change:c"));
    form.key(Qt::Key_Escape);
    EXPECT_EQ(form.subject->Text(), QStringLiteral("b"));
    EXPECT_TRUE(form.dialog.isVisible());
    // Nothing changed now: Esc passes on and the dialog closes.
    form.key(Qt::Key_Escape);
    EXPECT_FALSE(form.dialog.isVisible());
    EXPECT_EQ(form.dialog.result(), QDialog::Rejected);
}

// An item picked with the mouse while the focus is elsewhere: the list hands the focus to the
// combo box as it closes, which counts as entering it (focus colour), so that leaving it validates
// and stores the pick as with the keys.
TEST(ZComboBox, AnItemPickedWithTheMouseEntersTheControl)
{
    // Built without combo::Form, so the items and handler are added by hand here and the focus can
    // start in the field before the combo box.
    InputForm<TZComboBox> form; // the focus in the field before it: the combo box not entered yet
    form.subject->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    form.subject->OnChange = [&form](QObject *) {
        form.events << QStringLiteral("change:") + form.subject->Text();
    };
    // Selecting "a" first makes the later mouse pick of "c" a real change that must be validated.
    form.subject->SetItemIndex(0);
    form.dialog.show();
    QApplication::setActiveWindow(&form.dialog);
    form.before->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), form.before);
    QTest::mouseClick(form.subject, Qt::LeftButton);
    QAbstractItemView *view = form.subject->view();
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 5000));
    // Row 2 of the model is "c". Its centre is where the click goes.
    const QRect item = view->visualRect(view->model()->index(2, 0));
    // the list takes no click in the moment after it opened (the end of the click that opened it)
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    ASSERT_TRUE(QTest::qWaitFor([view] { return !view->isVisible(); }, 5000));
    EXPECT_EQ(form.subject->Text(), QStringLiteral("c"));
    EXPECT_EQ(QApplication::focusWidget(), form.subject);
    // The focus colour shows that the mouse pick counted as entering the control, not merely as a
    // change of value.
    EXPECT_EQ(form.subject->Color(), form.subject->FocusedColor());
    form.key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.after);
    EXPECT_EQ(form.subject->OrigValue().toString(), QStringLiteral("c")) << "validated when left";
    EXPECT_EQ(form.log(), QStringLiteral("change:c exit tabexit:0"));
}

// Tab validates "b" and makes it the stored value. After re-entering, picking "c" and pressing
// Esc, the value returns to "b", not to the "a" it had before the first pick.
TEST(ZComboBox, EscRestoresTheLastValidatedValue)
{
    Form form;
    form.subject->SetItemIndex(0);
    form.pickNext(); // b, validated when leaving
    form.key(Qt::Key_Tab);
    form.subject->setFocus(Qt::OtherFocusReason);
    form.pickNext(); // c
    form.key(Qt::Key_Escape);
    EXPECT_EQ(form.subject->Text(), QStringLiteral("b"));
    EXPECT_EQ(form.subject->OrigValue().toString(), QStringLiteral("b"));
}

// For an editable box, Esc restores the text that was present before typing, and the control takes
// the key, so the dialog stays open.
TEST(ZComboBox, EditableEscRestoresTypedText)
{
    Form form(true);
    form.subject->SetText(QStringLiteral("start"));
    QTest::keyClicks(form.subject, QStringLiteral("xy"));
    ASSERT_NE(form.subject->Text(), QStringLiteral("start"));
    form.key(Qt::Key_Escape);
    EXPECT_EQ(form.subject->Text(), QStringLiteral("start"));
    EXPECT_TRUE(form.dialog.isVisible());
}

// OnValidate refuses only "c". The Tab runs validation 1, which refuses, so focus stays and one
// box text is recorded. The mouse click runs validation 2, with a second box. Up returns to "b",
// the stored value, so the final Tab leaves without validating, and the count stays at 2.
TEST(ZComboBox, FocusStaysWhileValidationFails)
{
    Form form;
    int validations = 0;
    form.subject->OnValidate = [&](QObject *, QVariant &Value, QString &ErrorText, bool &Error) {
        ++validations;
        if (Value.toString() == QLatin1String("c")) {
            ErrorText = QStringLiteral("Hodnota c není dovolena");
            Error = true;
        }
    };
    form.subject->SetText(QStringLiteral("b"));
    form.pickNext(); // c
    form.key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.subject);
    EXPECT_EQ(form.boxes, QStringList{QStringLiteral("Hodnota c není dovolena")});
    EXPECT_EQ(form.log(), QStringLiteral("change:c")); // no exit
    EXPECT_EQ(form.subject->Color(), form.subject->FocusedColor());
    QTest::mouseClick(form.after, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), form.subject);
    EXPECT_EQ(form.boxes.size(), 2);
    form.key(Qt::Key_Up); // b, the stored value again: nothing to validate
    form.key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.after);
    EXPECT_EQ(validations, 2);
    EXPECT_EQ(form.subject->OrigValue().toString(), QStringLiteral("b"));
}

// "b" is refused on Tab, so focus stays. "c" is then accepted when the mouse takes focus, and the
// log ends in "exit" alone: the refused Tab left no tabexit pending for the later exit.
TEST(ZComboBox, ARefusedTabExitLeavesNoTabExitForALaterMouseExit)
{
    Form form;
    form.subject->OnValidate = [](QObject *, QVariant &Value, QString &, bool &Error) {
        Error = Value.toString() == QLatin1String("b");
    };
    form.pickNext(); // b
    form.key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form.subject);
    form.pickNext(); // c
    QTest::mouseClick(form.after, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), form.after);
    EXPECT_EQ(form.log(), QStringLiteral("change:b change:c exit"));
}

TEST(ZComboBox, ARealMessageBoxOnARefusalLeavesTheFocusInTheControl)
{
    Form form;
    // An empty hook removes the interception, so a real modal box appears. The singleShot below
    // runs inside that box's event loop, reads its label through Qt's object name qt_msgbox_label,
    // and closes it.
    platform::msgbox::setHook({}); // the box is shown; the test closes it
    form.subject->OnValidate = [](QObject *, QVariant &, QString &ErrorText, bool &Error) {
        ErrorText = QStringLiteral("Chybná hodnota");
        Error = true;
    };
    QString shown;
    QTimer::singleShot(0, [&shown] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            shown = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->text();
            box->close();
        }
    });
    form.pickNext();
    form.key(Qt::Key_Tab);
    // The dialog is made active again after the box closes, so that focusWidget reports focus
    // inside it.
    QApplication::setActiveWindow(&form.dialog);
    EXPECT_EQ(shown, QStringLiteral("Chybná hodnota"));
    EXPECT_EQ(QApplication::focusWidget(), form.subject);
    EXPECT_EQ(form.log(), QStringLiteral("change:b"));
}

// Once OnError is set, a refusal goes to it with the refused value and the text instead of a box,
// and focus still stays in the control.
TEST(ZComboBox, RefusalGoesToOnErrorInsteadOfABox)
{
    Form form;
    QStringList errors;
    form.subject->OnValidate = [](QObject *, QVariant &, QString &ErrorText, bool &Error) {
        ErrorText = QStringLiteral("špatně");
        Error = true;
    };
    form.subject->OnError = [&](QObject *, const QVariant &Value, const QString &ErrorText) {
        errors << Value.toString() + QLatin1Char('/') + ErrorText;
    };
    form.pickNext();
    form.key(Qt::Key_Tab);
    EXPECT_EQ(errors, QStringList{QStringLiteral("b/špatně")});
    EXPECT_TRUE(form.boxes.isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), form.subject);
}

// An exception from OnValidate counts as a refusal, so focus stays. Since it set no ErrorText, no
// box is shown.
TEST(ZComboBox, ExceptionsCountAsRefusalsAndShowNothingWithoutText)
{
    Form form;
    form.subject->OnValidate = [](QObject *, QVariant &, QString &, bool &) {
        throw std::runtime_error("boom");
    };
    form.pickNext();
    form.key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.subject);
    EXPECT_TRUE(form.boxes.isEmpty());
}

// Each row uses a new Form. wvAlways validates on Tab even without a change, wvOnExit only when
// the value changed, wvOnEdit runs once for the pick, and wvNone never. OnExitValidate runs
// exactly once in every row, and every row ends with focus on after.
TEST(ZComboBox, WhenValidChoosesWhenOnValidateRuns)
{
    struct Case
    {
        TZWhenValid when;
        bool change;
        int validations;
    };
    const Case cases[] = {{wvAlways, false, 1}, {wvAlways, true, 1}, {wvOnExit, false, 0},
                          {wvOnExit, true, 1},  {wvOnEdit, true, 1}, {wvNone, true, 0}};
    for (const Case &c : cases) {
        Form form;
        form.subject->SetText(QStringLiteral("a"));
        form.subject->SetWhenValid(c.when);
        int validations = 0;
        int exitValidations = 0;
        form.subject->OnValidate = [&](QObject *, QVariant &, QString &, bool &) { ++validations; };
        form.subject->OnExitValidate = [&](QObject *, QString &, bool &) { ++exitValidations; };
        if (c.change)
            form.pickNext();
        form.key(Qt::Key_Tab);
        EXPECT_EQ(validations, c.validations) << c.when << c.change;
        EXPECT_EQ(exitValidations, 1) << c.when << c.change;
        EXPECT_EQ(QApplication::focusWidget(), form.after);
    }
}

// A refusal from OnExitValidate holds focus even with wvNone, shows its text, and raises neither
// change nor exit.
TEST(ZComboBox, ExitValidationRunsEvenWithoutValidation)
{
    Form form;
    form.subject->SetWhenValid(wvNone);
    form.subject->OnExitValidate = [](QObject *, QString &ErrorText, bool &Error) {
        ErrorText = QStringLiteral("vyplňte");
        Error = true;
    };
    form.key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.subject);
    EXPECT_EQ(form.boxes, QStringList{QStringLiteral("vyplňte")});
    EXPECT_TRUE(form.events.isEmpty());
}

// With wvOnEditing, each pick is validated as it happens. The refused "b" raises no OnChange and
// is not stored. The accepted "c" is logged and stored at once, without leaving the control.
TEST(ZComboBox, OnEditingChangeThatFailsRaisesNoOnChange)
{
    Form form;
    form.subject->SetWhenValid(wvOnEditing);
    form.subject->OnValidate = [](QObject *, QVariant &Value, QString &, bool &Error) {
        Error = Value.toString() == QLatin1String("b");
    };
    form.pickNext(); // b: refused
    form.pickNext(); // c: accepted
    EXPECT_EQ(form.log(), QStringLiteral("change:c"));
    EXPECT_EQ(form.subject->OrigValue().toString(), QStringLiteral("c"));
}

// SetText selects the item whose text matches exactly, case included. With no match the index is
// -1 and the stored value is empty. SetItemIndex also stores the value it selects.
TEST(ZComboBox, ProgramSetValuesBecomeTheStoredValue)
{
    TZComboBox box;
    box.addItems({QStringLiteral("a"), QStringLiteral("B")});
    box.SetText(QStringLiteral("B"));
    EXPECT_EQ(box.ItemIndex(), 1);
    box.SetText(QStringLiteral("b")); // case counts
    EXPECT_EQ(box.ItemIndex(), -1);
    EXPECT_EQ(box.OrigValue().toString(), QString());
    box.SetItemIndex(0);
    EXPECT_EQ(box.OrigValue().toString(), QStringLiteral("a"));
}

// Colour states traced in order: FFFFC1 while focused, the plain colour (a QLineEdit's Button
// palette colour) after leaving, C0C0C0 when disabled, and FFFF00 when required and empty.
// SetStateColor(2) replaces the required-and-empty colour, and SetStateColor(1) replaces the
// focused colour.
TEST(ZComboBox, Colours)
{
    Form form;
    const QColor plain = QLineEdit().palette().color(QPalette::Button);
    EXPECT_EQ(form.subject->Color(), QColor(0xFF, 0xFF, 0xC1));
    form.key(Qt::Key_Tab);
    EXPECT_EQ(form.subject->Color(), plain);
    form.subject->setEnabled(false);
    EXPECT_EQ(form.subject->Color(), QColor(0xC0, 0xC0, 0xC0));
    form.subject->setEnabled(true);
    EXPECT_EQ(form.subject->Color(), plain);
    form.subject->SetRequired(true);
    EXPECT_EQ(form.subject->Color(), plain); // not empty
    form.subject->SetText(QString());
    EXPECT_EQ(form.subject->Color(), QColor(0xFF, 0xFF, 0x00));
    form.subject->SetStateColor(2, Qt::red);
    EXPECT_EQ(form.subject->Color(), QColor(Qt::red));
    form.subject->SetRequired(false);
    EXPECT_EQ(form.subject->Color(), plain);
    form.subject->setFocus(Qt::OtherFocusReason);
    form.subject->SetStateColor(1, Qt::green);
    EXPECT_EQ(form.subject->Color(), QColor(Qt::green));
}

// OnFocusChanged is raised once when focus comes in and once when it goes out.
TEST(ZComboBox, FocusChangedIsReported)
{
    QDialog dialog;
    auto *box = new TZComboBox(&dialog);
    auto *other = new QLineEdit(&dialog);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(box);
    layout->addWidget(other);
    int changes = 0;
    box->OnFocusChanged = [&](QObject *) { ++changes; };
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    box->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(changes, 1);
    other->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(changes, 2);
}

// A DropWidth of zero means the list follows the control's width, here 123, while an explicit 300
// is kept. The checks run after show().
TEST(ZComboBox, DropWidthFollowsTheControlWhenZero)
{
    QDialog dialog;
    auto *box = new TZComboBox(&dialog);
    box->setFixedWidth(123);
    auto *wide = new TZComboBox(&dialog);
    wide->SetDropWidth(300);
    dialog.show();
    EXPECT_EQ(box->DropWidth(), 123);
    EXPECT_EQ(wide->DropWidth(), 300);
}

// PlainItems strips the tags. The red count checks that the closed box painted its current item
// through the painter, in the colour its tag asks for.
TEST(ZComboBox, TaggedItemsArePaintedByTheTagPainter)
{
    QDialog dialog;
    auto *box = new TZComboBox(&dialog);
    box->addItems({QStringLiteral("<c:red>MMMMMMMM</c>"), QStringLiteral("<b>tučně</b>")});
    box->SetHtmlTextDraw(true);
    box->setFixedWidth(250);
    dialog.show();
    EXPECT_EQ(box->PlainItems(0), QStringLiteral("MMMMMMMM"));
    EXPECT_EQ(box->PlainItems(1), QStringLiteral("tučně"));
    const QImage image = box->grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 150 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
        }
    }
    EXPECT_GT(red, 20);

    // The list's items: the delegate draws them, measured by the painter.
    QStyleOptionViewItem option;
    option.font = box->font();
    option.palette = box->palette();
    option.rect = QRect(0, 0, 250, 30);
    const QModelIndex first = box->model()->index(0, 0);
    const QSize hint = box->view()->itemDelegate()->sizeHint(option, first);
    // The delegate's width hint equals the plain advance of "MMMMMMMM", so the tags add no width
    // to a list item.
    EXPECT_EQ(hint.width(), QFontMetrics(box->font()).horizontalAdvance(QStringLiteral("MMMMMMMM")));
}

} // namespace combo
