#pragma once
// A dialog with an in-house input control between two line edits, for key and focus tests;
// message boxes are answered by the test and their texts recorded.
#include "platform/gui/msgbox.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <tuple>

template <class Control> struct InputForm
{
    QDialog dialog;
    QLineEdit *before = new QLineEdit(&dialog);
    Control *subject = new Control(&dialog);
    QLineEdit *after = new QLineEdit(&dialog);
    QStringList events; // exit, tabexit:<shift keys>, and what the test adds
    QStringList boxes;

    InputForm()
    {
        platform::msgbox::setHook([this](const platform::msgbox::Call &Call) {
            boxes << Call.text;
            return 1;
        });
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(before);
        layout->addWidget(subject);
        layout->addWidget(after);
        subject->OnExit = [this](QObject *) { events << QStringLiteral("exit"); };
        subject->OnTabExit = [this](QObject *, Qt::KeyboardModifiers Shift) {
            events << QStringLiteral("tabexit:%1").arg(Shift.toInt());
        };
    }
    ~InputForm() { platform::msgbox::setHook({}); }
    InputForm(const InputForm &) = delete;
    InputForm &operator=(const InputForm &) = delete;

    // Shows the dialog with the focus in the control.
    void start()
    {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        subject->setFocus(Qt::OtherFocusReason);
    }
    void key(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), Key, Modifiers);
    }
    [[nodiscard]] QString log() const { return events.join(QLatin1Char(' ')); }
};

// Enter moves on as Tab (backward with Shift), not with Ctrl, not when switched off; the control
// left so raises OnExit, then OnTabExit.
template <class Form> void CheckEnterAsTab()
{
    const std::tuple<Qt::KeyboardModifiers, bool, int> cases[] = {{Qt::NoModifier, true, 2},
                                                                  {Qt::ShiftModifier, true, 0},
                                                                  {Qt::ControlModifier, true, 1},
                                                                  {Qt::NoModifier, false, 1}};
    for (const auto &[modifiers, enterIsTab, focus] : cases) {
        Form form;
        form.subject->SetEnterIsTab(enterIsTab);
        ASSERT_EQ(QApplication::focusWidget(), form.subject);
        form.key(Qt::Key_Return, modifiers);
        const QWidget *widgets[] = {form.before, form.subject, form.after};
        EXPECT_EQ(QApplication::focusWidget(), widgets[focus]) << modifiers.toInt() << enterIsTab;
        EXPECT_EQ(form.log(),
                  focus == 1 ? QString()
                             : QStringLiteral("exit tabexit:%1").arg((modifiers & Qt::ShiftModifier).toInt()))
            << modifiers.toInt() << enterIsTab;
        EXPECT_TRUE(form.dialog.isVisible()); // Enter did not close the dialog
    }
}

// Leaving by a mouse click raises OnExit only.
template <class Form> void CheckMouseExit()
{
    Form form;
    QTest::mouseClick(form.after, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), form.after);
    EXPECT_EQ(form.log(), QStringLiteral("exit"));
}
