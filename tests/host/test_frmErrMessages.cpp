// The error list's rows: a row of any size keeps its whole text, and its cell shows a few lines.
#include "host/frmErrMessages.h"

#include <QApplication>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// A text of about 10 MB in many lines, or in one.
QString Huge(bool Lines)
{
    const QString line =
        QStringLiteral("Chyba ve funkci XMLROZVVYSL: řádek s dlouhým popisem chyby 0123456789");
    QString text;
    text.reserve(10'500'000);
    while (text.size() < 10'000'000)
        text += Lines ? line + QStringLiteral("\r\n") : line;
    return text;
}

TEST(ErrorList, AHugeRowKeepsItsTextAndItsCellShowsAFewLines)
{
    for (const bool lines : {true, false}) {
        SCOPED_TRACE(lines ? "many lines" : "one line");
        TfrmErrors list;
        list.show();
        const QString huge = Huge(lines);
        list.AddError(huge, huge);
        list.AddError(QStringLiteral("další"), QString());
        QApplication::processEvents();

        const QTreeWidgetItem *row = list.lstErrors->topLevelItem(0);
        EXPECT_EQ(row->text(1), huge) << "the whole text stays for copying";
        EXPECT_EQ(row->text(2), huge);
        const int lineHeight = list.lstErrors->fontMetrics().lineSpacing();
        EXPECT_LE(list.lstErrors->visualItemRect(row).height(), 6 * lineHeight);
        const auto *delegate = qobject_cast<QStyledItemDelegate *>(list.lstErrors->itemDelegate());
        ASSERT_NE(delegate, nullptr);
        const QString shown = delegate->displayText(huge, QLocale());
        EXPECT_LE(shown.size(), 2000);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Chyba ve funkci XMLROZVVYSL: řádek")));
        EXPECT_EQ(delegate->displayText(QStringLiteral("další"), QLocale()), QStringLiteral("další"));
    }
}

} // namespace
