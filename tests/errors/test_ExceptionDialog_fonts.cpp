// The report dialog in the fonts of a Linux desktop: its buttons' captions fit, and the error
// icon stands whole left of the message.
#include "errors/frmExceptionDialog.h"
#include "reportfixture.h"
#include "support/textfit.h"

#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class ReportFonts : public ReportTest
{
};

// The smallest rectangle around the pixels of the area that differ from its top-left pixel.
QRect InkBounds(const QImage &Image, const QRect &Area)
{
    const QRgb background = Image.pixel(Area.topLeft());
    QRect bounds;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            if (Image.pixel(x, y) != background)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST_F(ReportFonts, TextsFitAndTheIconStandsWholeLeftOfTheMessage)
{
    TExceptionDialog dialog;
    dialog.show();
    if (!FontSetupFamily().isEmpty()) {
        ASSERT_EQ(QFontInfo(dialog.font()).family(), FontSetupFamily());
    }
    auto *details = dialog.findChild<QPushButton *>(QStringLiteral("DetailsBtn"));
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(CutTexts(&dialog), QStringList());
    details->setEnabled(true);
    details->click(); // the caption with its marks the other way round, the details shown
    EXPECT_EQ(CutTexts(&dialog), QStringList());
    details->click();

    // The dialog as it is drawn: the icon's pixels keep off the window's left edge and end before
    // the message area.
    const auto *message = dialog.findChild<QPlainTextEdit *>(QStringLiteral("TextLabel"));
    ASSERT_NE(message, nullptr);
    const QImage shot = LogicalShot(&dialog);
    const QRect icon = InkBounds(shot, QRect(0, 0, message->x(), message->y() + 40));
    ASSERT_FALSE(icon.isEmpty()) << "an icon is drawn";
    EXPECT_GE(icon.left(), 4);
    EXPECT_GE(icon.width(), 24) << "the icon is drawn whole";
    EXPECT_LT(icon.right(), message->x());
    if (const QString shots = qEnvironmentVariable("TESSVAR_TEST_SHOTS"); !shots.isEmpty())
        shot.save(QStringLiteral("%1/report-%2-%3.png")
                      .arg(shots, QFontInfo(dialog.font()).family(), qEnvironmentVariable("QT_FONT_DPI")));
}

TEST(ReportFontSetups, TextsFitWithDejaVuAndNotoAt96And120Dpi)
{
    EXPECT_EQ(RunInFontSetups(QStringLiteral("ReportFonts.TextsFitAndTheIconStandsWholeLeftOfTheMessage")),
              QStringList());
}

} // namespace
