#pragma once
// The DOSBox settings dialog: the size of the DOSBox window, full-screen start, video output and
// CPU cycles, read from dosbox.cfg and written back there on OK (only these four keys; every
// other byte of the file stays). Nothing reaches a running DOSBox: the warning says that the
// changes count from its next start. Create (the lists for this screen), Prepare, ShowModal.
#include "dosbox/ScreenUtil.h"

#include <QDialog>

#include <optional>
#include <vector>

class QFrame;
class QLabel;
class TZButton;
class TZCheckBox;
class TZComboBox;
class TZLabel;
class TZSpeedButton;

class TformSizeForm : public QDialog
{
    Q_OBJECT
public:
    // Area: the screen as the settings see it.
    explicit TformSizeForm(QWidget *AOwner, const TScreenArea &Area = CurrentScreenArea());
    ~TformSizeForm() override;

    // Shows what the dosbox.cfg at CfgPath holds (defaults where it holds nothing or is missing).
    void Prepare(const QString &CfgPath);
    // Shows the dialog modally; QDialog::Accepted after OK wrote the file (or found none).
    int ShowModal() { return exec(); }

    QLabel *lblWarning;
    TZButton *btnOK;
    TZButton *btnCancel;
    QFrame *Panel1;
    TZLabel *lblAltEscape;
    QLabel *ScreenImage;
    TZSpeedButton *btnPlus;
    TZSpeedButton *btnMinus;
    TZComboBox *cbFormResolutions;
    QFrame *Panel2;
    TZCheckBox *chkFullScreenMode;
    TZLabel *lblVideoMode;
    TZComboBox *cbVideoMode;
    TZLabel *lblCpuCycles;
    TZComboBox *cbCpuCycles;

    // The preview: the usable screen, and in it the selected size to scale.
    void PaintFormSize();
    // Shows the warning when a value differs from what was read.
    void AnyChange();
    // Plus and minus: a custom 16:10 size Step pixels wider.
    void ChangeCustomSize(int Step);
    void btnPlusClick() { ChangeCustomSize(10); }
    void btnMinusClick() { ChangeCustomSize(-10); }
    void cbFormResolutionsChange();
    void chkFullScreenModeChange() { AnyChange(); }
    // Writes the four keys into the file, when it exists, and closes with OK; a file that cannot
    // be read or replaced is reported and the dialog stays open.
    void btnOKClick();

private:
    void FormCreate();
    // Sizes the lists, panels and window to their texts in the fonts at hand.
    void FitTexts();
    // The entry of the selected size; nullptr when none is selected.
    [[nodiscard]] const TResolution *Selected() const;
    // Sets the custom entry (the last item) and renews its text.
    void SetCustom(int Width, int Height);

    TScreenArea FArea;
    std::vector<TResolution> FResolutions; // the entries offered, the custom one last; items hold their index
    std::optional<TResolution> OriFormResolution;
    bool OriFullScreenMode = false;
    int OriVideoMode = 0;
    int OriCpuCycles = 0;
    QString IniFileName;
    int ScreenWidth = 0;
    int ScreenHeight = 0;
};
