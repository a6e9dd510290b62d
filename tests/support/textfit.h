#pragma once
// Whether the texts of a window fit their controls, for the tests of forms laid out for the
// fonts of a Linux desktop.
//
//   TEST(SettingsFonts, TextsFitTheirControls)
//   {
//       TformSizeForm form(nullptr);
//       form.show();
//       EXPECT_EQ(CutTexts(&form), QStringList());
//   }
//   TEST(SettingsFonts, TextsFitInEveryFontSetup)
//   {
//       EXPECT_EQ(RunInFontSetups("SettingsFonts.TextsFitTheirControls"), QStringList());
//   }
#include "support/printto.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

// The texts of the window's visible controls that do not fit, one line each (the control, the
// text, what it needs and what it has): labels, buttons, check boxes and combo boxes (every item
// of the list), each text measured with its control's font against the room its style gives the
// text; a control whose text runs into a sibling or that stands out of its parent counts too.
// Empty when everything fits.
[[nodiscard]] QStringList CutTexts(const QWidget *Window);

// A desktop's font setup: the family that stands for every font the forms ask for, and the dpi.
struct FontSetup
{
    const char *family;
    int dpi;
};
inline constexpr FontSetup kFontSetups[] = {
    {"DejaVu Sans", 96}, {"DejaVu Sans", 120}, {"Noto Sans", 96}, {"Noto Sans", 120}};

// Runs the test Name ("Suite.Test") of this program again in each font setup (a fontconfig file of
// its own that puts the family before any other for the forms' fonts, and QT_FONT_DPI); one line for
// each setup in which it did not pass. A family that is not installed counts as a failure.
[[nodiscard]] QStringList RunInFontSetups(const QString &Name);
// The family of the setup this program runs in; empty when it runs in none.
[[nodiscard]] QString FontSetupFamily();

// The widget as it is drawn, one pixel for each of its logical pixels (whatever the screen's scale).
[[nodiscard]] QImage LogicalShot(QWidget *W);

// The contrast ratio of two colours as the web's accessibility guidelines define it (1 to 21).
[[nodiscard]] double ContrastRatio(const QColor &A, const QColor &B);
// The strongest contrast between the most common colour (the background) and any other pixel of
// the area of the image: how readable what is drawn there is.
[[nodiscard]] double InkContrast(const QImage &Image, const QRect &Area);
