// The error list's rows: a row of any size keeps its whole text, and its cell shows a few lines.
#include "host/frmErrMessages.h"
#include "platform/clock.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStyle>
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

TEST(ErrorList, TheTimeStampColumnFitsItsTextInEveryLocaleAndFont)
{
    const QLocale saved;
    // The locales' own date formats ("28 Sep 2026" in C.UTF-8), a time of wide digits, and the
    // form's font as this machine resolves it or as DejaVu Sans, which desktops often put in its place.
    for (const char *locale : {"C", "cs_CZ", "sk_SK", "pl_PL", "hu_HU", "sl_SI", "hr_HR", "ro_RO", "en_US",
                               "en_GB", "de_DE", "de_AT", "fr_FR", "it_IT", "es_ES", "nl_NL", "pt_PT"}) {
        for (const bool dejaVu : {false, true}) {
            SCOPED_TRACE(std::string(locale) + (dejaVu ? ", DejaVu Sans" : ", the form's font"));
            QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
            TfrmErrors list;
            if (dejaVu) {
                QFont font = list.font();
                font.setFamily(QStringLiteral("DejaVu Sans"));
                list.setFont(font);
                ASSERT_EQ(QFontInfo(list.lstErrors->font()).family(), QStringLiteral("DejaVu Sans"));
            }
            list.show();
            for (int month = 1; month <= 12; ++month) {
                const platform::clock::TestClock clock(QDateTime(QDate(2026, month, 28), QTime(23, 58, 58)));
                list.AddError(QStringLiteral("chyba"), QString());
            }
            QApplication::processEvents();
            // What a cell's text gets of the column: its width less the text margin on both sides.
            QTreeWidget *view = list.lstErrors;
            const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
            const QFontMetrics metrics(view->font());
            for (int row = 0; row < view->topLevelItemCount(); ++row) {
                const QString stamp = view->topLevelItem(row)->text(0);
                EXPECT_LE(metrics.horizontalAdvance(stamp) + 2 * margin, view->columnWidth(0))
                    << stamp.toStdString();
            }
            EXPECT_GE(view->columnWidth(0), 100) << "never narrower than designed";
        }
    }
    QLocale::setDefault(saved);
}

} // namespace
