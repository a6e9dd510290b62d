// The DOSBox settings dialog in the fonts of a Linux desktop: every caption and every size of the
// list shows whole, the controls keep the order and at least the sizes of the design.
#include "dosbox/gui/frmSetSizeForm.h"
#include "inhouse/controls/ZCheckBox.h"
#include "inhouse/controls/ZLabel.h"
#include "inhouse/controls/ZSpeedButton.h"
#include "inhouse/controls/ZStdCtrl.h"
#include "support/testdir.h"
#include "support/textfit.h"

#include <QFontInfo>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

const TScreenArea kFullHd{QSize(1920, 1080), QSize(1920, 1040), 26};

TEST(SizeFormFonts, TextsFitTheirControls)
{
    const TestDir dir;
    TformSizeForm form(nullptr, kFullHd);
    // A size of the file's own: the custom entry shows it, "uživatelský 1610x1000".
    form.Prepare(dir.write(QStringLiteral("dosbox.cfg"), "[sdl]\nwindowresolution=1610x1000\n"));
    form.show();
    if (!FontSetupFamily().isEmpty()) {
        ASSERT_EQ(QFontInfo(form.font()).family(), FontSetupFamily());
    }
    ASSERT_EQ(form.cbFormResolutions->currentText(), QStringLiteral("uživatelský 1610x1000"));
    form.lblWarning->setVisible(true);

    EXPECT_EQ(CutTexts(&form), QStringList());
    // The design's sizes are the least, and its order stays.
    EXPECT_GE(form.width(), 331);
    EXPECT_EQ(form.height(), 411);
    EXPECT_GE(form.Panel1->width(), 315);
    EXPECT_EQ(form.Panel2->width(), form.Panel1->width());
    EXPECT_GE(form.cbFormResolutions->width(), 147);
    EXPECT_GE(form.cbFormResolutions->x(), 102);
    EXPECT_LT(form.cbFormResolutions->geometry().right(), form.btnPlus->x());
    EXPECT_LT(form.btnPlus->geometry().right(), form.btnMinus->x());
    EXPECT_GE(form.cbVideoMode->width(), 169);
    EXPECT_EQ(form.cbCpuCycles->geometry().left(), form.cbVideoMode->geometry().left());
    EXPECT_LT(form.btnOK->geometry().right(), form.btnCancel->x());
    EXPECT_EQ(form.btnCancel->geometry().right(), form.width() - 9);
    EXPECT_EQ(form.ScreenImage->width(), 299);
    EXPECT_EQ(form.ScreenImage->x(), (form.Panel1->width() - 299) / 2);
    if (const QString shots = qEnvironmentVariable("TESSVAR_TEST_SHOTS"); !shots.isEmpty())
        form.grab().save(
            QStringLiteral("%1/settings-%2-%3.png")
                .arg(shots, QFontInfo(form.font()).family(), qEnvironmentVariable("QT_FONT_DPI")));
}

TEST(SizeFormFonts, TextsFitWithDejaVuAndNotoAt96And120Dpi)
{
    EXPECT_EQ(RunInFontSetups(QStringLiteral("SizeFormFonts.TextsFitTheirControls")), QStringList());
}

} // namespace
