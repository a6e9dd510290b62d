// The validating check box: Enter as Tab, Esc, focus colour, validation of its state.
#include "inhouse/controls/ZCheckBox.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "inputform.h"
#include "support/printto.h"

#include <gtest/gtest.h>

namespace {

// Each OnChange and OnClick adds one word to events, so a test can compare the whole sequence at
// once; log() reads it back space-separated, as in "change click".
struct Form : InputForm<TZCheckBox>
{
    Form()
    {
        subject->setText(QStringLiteral("Zapnuto"));
        subject->OnChange = [this](QObject *) { events << QStringLiteral("change"); };
        subject->OnClick = [this](QObject *) { events << QStringLiteral("click"); };
        start();
    }
};

// Only 0 and 1 map to the two definite states; -1 and any other number, such as 7, map to
// PartiallyChecked. So a validator that sees Value 1 is seeing a checked box.
TEST(ZCheckBox, StateMapping)
{
    EXPECT_EQ(CheckBoxStateToInt(Qt::Unchecked), 0);
    EXPECT_EQ(CheckBoxStateToInt(Qt::Checked), 1);
    EXPECT_EQ(CheckBoxStateToInt(Qt::PartiallyChecked), -1);
    EXPECT_EQ(IntToCheckBoxState(1), Qt::Checked);
    EXPECT_EQ(IntToCheckBoxState(0), Qt::Unchecked);
    EXPECT_EQ(IntToCheckBoxState(-1), Qt::PartiallyChecked);
    EXPECT_EQ(IntToCheckBoxState(7), Qt::PartiallyChecked);
}

TEST(ZCheckBox, EnterActsAsTabAndTabExitFollowsExit)
{
    CheckEnterAsTab<Form>();
}

TEST(ZCheckBox, LeavingByMouseRaisesNoTabExit)
{
    CheckMouseExit<Form>();
}

TEST(ZCheckBox, FocusedColour)
{
    Form form;
    // A box that never had focus gives the unfocused colour for the current style, so the test
    // does not hard-code it.
    const QColor plain = TZCheckBox().Color();
    // Form's constructor leaves the box focused, so it already shows the default focused colour.
    EXPECT_EQ(form.subject->Color(), QColor(0xFF, 0xFF, 0xC1));
    form.key(Qt::Key_Tab);
    EXPECT_EQ(form.subject->Color(), plain);
    form.subject->SetFocusedColor(1, Qt::cyan);
    form.subject->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(form.subject->Color(), QColor(Qt::cyan));
    form.subject->SetFocusedColor(1, Qt::magenta); // applied at once while focused
    EXPECT_EQ(form.subject->Color(), QColor(Qt::magenta));
    // The colour is painted: a pixel of the control's background.
    const QImage image = form.subject->grab().toImage();
    // The pixel sits two pixels in from the right edge at mid height, where no indicator or text
    // is drawn. It reads the painted background, not only the stored colour.
    EXPECT_EQ(image.pixelColor(image.width() - 2, image.height() / 2), QColor(Qt::magenta));
}

TEST(ZCheckBox, EscRestoresTheStoredState)
{
    Form form;
    // Leaving with Tab validates the unchecked state and stores it; focus is then brought back so
    // Esc has a stored state to return to.
    form.key(Qt::Key_Tab); // validated and stored: unchecked
    form.subject->setFocus(Qt::OtherFocusReason);
    // Clearing here keeps only the events of the toggle and the Esc in the log.
    form.events.clear();
    form.key(Qt::Key_Space);
    ASSERT_TRUE(form.subject->isChecked());
    form.key(Qt::Key_Escape);
    EXPECT_FALSE(form.subject->isChecked());
    EXPECT_TRUE(form.dialog.isVisible());
    // Space raises "change click", and Esc's restore raises the same pair again. A restore
    // therefore reports like a user's toggle.
    EXPECT_EQ(form.log(), QStringLiteral("change click change click"));
    // The state now equals the stored one, so the box does not take Esc and the dialog closes.
    form.key(Qt::Key_Escape); // nothing changed: the dialog takes it
    EXPECT_FALSE(form.dialog.isVisible());
}

// The state the program set before the box was ever entered: Esc on the untouched box leaves it
// as it is and passes on to the dialog; after a toggle Esc returns to that state.
TEST(ZCheckBox, EscOnTheUntouchedBoxPassesOnWhateverItsState)
{
    // Three starting states, each with and without a toggle, give six runs. The state is set by
    // the program before focus ever reaches the box.
    for (const Qt::CheckState state : {Qt::Checked, Qt::Unchecked, Qt::PartiallyChecked}) {
        SCOPED_TRACE(state);
        for (const bool toggled : {false, true}) {
            InputForm<TZCheckBox> form;
            // Only the partial case is tristate, so Space from Checked or Unchecked flips between
            // just those two.
            form.subject->setTristate(state == Qt::PartiallyChecked);
            form.subject->setCheckState(state);
            form.dialog.show();
            QApplication::setActiveWindow(&form.dialog);
            form.before->setFocus(Qt::OtherFocusReason);
            // Focus enters from the before field by Tab, as a user would.
            form.key(Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), form.subject);
            if (toggled) {
                form.key(Qt::Key_Space);
                // Space must change the state, or the Esc below would have nothing to restore.
                ASSERT_NE(form.subject->checkState(), state);
                form.key(Qt::Key_Escape);
                EXPECT_EQ(form.subject->checkState(), state);
                EXPECT_TRUE(form.dialog.isVisible()) << "the box takes the first Esc";
            }
            form.key(Qt::Key_Escape);
            EXPECT_EQ(form.subject->checkState(), state) << toggled;
            EXPECT_FALSE(form.dialog.isVisible()) << toggled;
        }
    }
}

// With wvOnEditing every edit is validated at once. Refusing state 1 undoes the check, so only the
// click is logged and the error text goes to a message box once.
TEST(ZCheckBox, OnEditingRefusalRaisesClickButNoChange)
{
    Form form;
    form.subject->SetWhenValid(wvOnEditing);
    form.subject->OnValidate = [](QObject *, QVariant &Value, QString &ErrorText, bool &Error) {
        if (Value.toInt() == 1) {
            ErrorText = QStringLiteral("Nelze zapnout");
            Error = true;
        }
    };
    // x = 8 at mid height hits the indicator area, so the click toggles the box.
    QTest::mouseClick(form.subject, Qt::LeftButton, Qt::NoModifier, QPoint(8, form.subject->height() / 2));
    EXPECT_EQ(form.log(), QStringLiteral("click"));
    EXPECT_EQ(form.boxes, QStringList{QStringLiteral("Nelze zapnout")});
}

// The first Space checks the box, and validation on leaving fails for state 1. Focus stays, the
// focused colour stays, and OnError gets Value as the caption "Zapnuto", not the number.
TEST(ZCheckBox, FocusStaysWhileValidationFailsAndOnErrorGetsTheCaption)
{
    Form form;
    QStringList errors;
    form.subject->OnValidate = [](QObject *, QVariant &Value, QString &ErrorText, bool &Error) {
        ErrorText = QStringLiteral("stav %1").arg(Value.toInt());
        Error = Value.toInt() == 1;
    };
    form.subject->OnError = [&](QObject *, const QVariant &Value, const QString &ErrorText) {
        errors << Value.toString() + QLatin1Char('/') + ErrorText;
    };
    form.key(Qt::Key_Space);
    form.key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.subject);
    EXPECT_EQ(errors, QStringList{QStringLiteral("Zapnuto/stav 1")});
    EXPECT_EQ(form.log(), QStringLiteral("change click"));
    EXPECT_EQ(form.subject->Color(), form.subject->FocusedColor());
    // Space unchecks (state 0), which validates, so Tab now moves focus on to after.
    form.key(Qt::Key_Space);
    form.key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form.after);
}

// Program changes raise OnClick once per actual change: the repeated setChecked(true) changes
// nothing, so two clicks are counted.
TEST(ZCheckBox, ProgramChangesRaiseClick)
{
    TZCheckBox box;
    int clicks = 0;
    box.OnClick = [&](QObject *) { ++clicks; };
    box.setChecked(true);
    box.setChecked(true);
    box.setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(clicks, 2);
}

} // namespace
