#pragma once
// Driving the DOSBox settings dialog as a user does.
#include "inhouse/controls/ZStdCtrl.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

// Selects the item with this text in a combo box with the arrow keys, which raise its change.
inline void Choose(TZComboBox *combo, const QString &text)
{
    const int target = combo->findText(text);
    ASSERT_GE(target, 0) << text.toStdString();
    combo->setFocus();
    while (combo->currentIndex() != target)
        QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
}
