// The certificate chooser in the fonts of a Linux desktop: the issuer filter's caption shows whole
// at the design's size or wider, and the store list held to the personal store reads clearly.
#include "eet/gui/frmCertificat.h"
#include "inhouse/controls/ZCheckBox.h"
#include "inhouse/controls/ZStdCtrl.h"
#include "platform/certstore.h"
#include "support/testdir.h"
#include "support/textfit.h"

#include <QFontInfo>
#include <QLabel>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <gtest/gtest.h>

namespace {

// The lines of the certificate list describe certificates of any length; the details show them
// whole, so only that list is left out.
QStringList CutOutsideTheCertificateList(const TCertificat &Chooser)
{
    QStringList cut = CutTexts(&Chooser);
    cut.removeIf([](const QString &Line) { return Line.startsWith(QStringLiteral("cbCertificates: ")); });
    return cut;
}

class CertificatFonts : public ::testing::Test
{
protected:
    void SetUp() override { platform::certstore::setDatabaseFolder(dir_.path()); } // an empty database
    void TearDown() override { platform::certstore::setDatabaseFolder(QString()); }

    const TestDir dir_;
};

TEST_F(CertificatFonts, TextsFitTheirControls)
{
    TCertificat chooser;
    chooser.SetOnlyMyStore(true);
    chooser.SetOnlyIssuerCommonNameOnly(QStringLiteral("PostSignum Qualified CA 4"));
    chooser.show();
    if (!FontSetupFamily().isEmpty()) {
        ASSERT_EQ(QFontInfo(chooser.font()).family(), FontSetupFamily());
    }
    const auto *issuer = chooser.findChild<TZCheckBox *>(QStringLiteral("chkIssuerCNOnly"));
    ASSERT_NE(issuer, nullptr);
    EXPECT_EQ(issuer->text(),
              QStringLiteral("Zobrazit pouze certifikáty vystavitele PostSignum Qualified CA 4"));
    EXPECT_EQ(CutOutsideTheCertificateList(chooser), QStringList());
    EXPECT_GE(chooser.width(), 491);
    EXPECT_EQ(chooser.height(), 295);
    EXPECT_GE(issuer->x(), 130);

    // The store list is disabled, and "Osobní" reads clearly on its face.
    auto *stores = chooser.findChild<TZComboBox *>(QStringLiteral("cbStores"));
    ASSERT_NE(stores, nullptr);
    EXPECT_FALSE(stores->isEnabled());
    EXPECT_EQ(stores->currentText(), QStringLiteral("Osobní"));
    QStyleOptionComboBox option;
    option.initFrom(stores);
    const QRect field =
        stores->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, stores);
    const QImage face = LogicalShot(stores);
    EXPECT_GE(InkContrast(face, field), 4.5);
    if (const QString shots = qEnvironmentVariable("TESSVAR_TEST_SHOTS"); !shots.isEmpty())
        chooser.grab().save(
            QStringLiteral("%1/chooser-%2-%3.png")
                .arg(shots, QFontInfo(chooser.font()).family(), qEnvironmentVariable("QT_FONT_DPI")));
}

TEST_F(CertificatFonts, AnIssuerLongerThanTheScreenIsShortenedAndShownWholeAsATip)
{
    TCertificat chooser;
    const QString issuer(400, QLatin1Char('W'));
    chooser.SetOnlyIssuerCommonNameOnly(issuer);
    chooser.show();
    const auto *box = chooser.findChild<TZCheckBox *>(QStringLiteral("chkIssuerCNOnly"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().endsWith(QChar(0x2026))) << box->text().toStdString();
    EXPECT_EQ(box->toolTip(), QStringLiteral("Zobrazit pouze certifikáty vystavitele ") + issuer);
    EXPECT_LE(chooser.width(), chooser.screen()->availableGeometry().width());
    EXPECT_EQ(CutOutsideTheCertificateList(chooser), QStringList());
}

TEST(CertificatFontSetups, TextsFitWithDejaVuAndNotoAt96And120Dpi)
{
    EXPECT_EQ(RunInFontSetups(QStringLiteral("CertificatFonts.TextsFitTheirControls")), QStringList());
}

} // namespace
