/*
 * Runs the ZIP and UNZIP commands by copying each named request parameter into TZip's option
 * structs and giving TZip a UI built by Ui(). ProgressWindow adapts the in-house progress dialog
 * to TZipWindow, and the ErrorBox callback routes TZip's error text to the platform message box.
 * The return values of Archive and UnArchive are discarded here, so the caller learns the outcome
 * only through what TZip writes or shows.
 */
#include "commands/ZipCommands.h"

#include "archive/Zip.h"
#include "inhouse/controls/ZJvProgressDlg.h"
#include "platform/gui/msgbox.h"

namespace {

// TZip's progress window: the in-house progress dialog.
class ProgressWindow : public TZipWindow
{
public:
    void SetCaption(const QString &Caption) override { Dlg.SetCaption(Caption); }
    // Clears the text, keeps the dialog above other windows and starts it at 0 of a fixed 0 to 100
    // range, so every value TZip passes to SetValue is read against that range.
    void Start() override
    {
        Dlg.SetMin(0);
        Dlg.SetMax(100);
        Dlg.SetText(QString());
        Dlg.SetStayOnTop(true);
        Dlg.Show();
        Dlg.SetValue(0);
    }
    void SetValue(int Value) override { Dlg.SetValue(Value); }
    void SetText(const QString &Text) override { Dlg.SetText(Text); }
    void ProcessMessages() override { Dlg.ProcessMessages(); }
    [[nodiscard]] bool Breaked() const override { return Dlg.Breaked(); }
    void Close() override { Dlg.Close(); }

private:
    TZJvProgressDlg Dlg;
};

// Each command builds its own UI: NewWindow makes a new ProgressWindow on every call, and ErrorBox
// shows the given text and caption with an error icon.
TZipUi Ui()
{
    TZipUi ui;
    ui.NewWindow = [] { return std::make_unique<ProgressWindow>(); };
    ui.ErrorBox = [](const QString &Text, const QString &Caption) {
        platform::msgbox::show(Text, Caption, platform::msgbox::MB_ICONERROR);
    };
    return ui;
}

} // namespace

// A flag such as RECURSE becomes a bool through Flag, and text parameters pass through Param
// unchanged.
void ZpFiles(const TStringList &List)
{
    TZip zip(Ui());
    (void)zip.Archive({.SourceDirectory = Param(List, "DIRECTORY"),
                       .TargetFile = Param(List, "FILENAME"),
                       .IncludeFileMask = Param(List, "MASK"),
                       .ResultFile = Param(List, "RESULTFILE"),
                       .ProgressFile = Param(List, "PROGRESSFILE"),
                       .Recurse = Flag(List, "RECURSE"),
                       .StorePath = Flag(List, "STOREPATH"),
                       .TestArchiv = Flag(List, "CHECK"),
                       .Showprogress = Flag(List, "PROGRESSBAR")});
}

void UZpFiles(const TStringList &List)
{
    TZip zip(Ui());
    (void)zip.UnArchive({.SourceFile = Param(List, "FILENAME"),
                         .TargetDirectory = Param(List, "DIRECTORY"),
                         .IncludeFileMask = Param(List, "MASK"),
                         .ResultFile = Param(List, "RESULTFILE"),
                         .ProgressFile = Param(List, "PROGRESSFILE"),
                         .RestorePath = Flag(List, "RESTOREPATH"),
                         .TestOnly = Flag(List, "TESTONLY"),
                         .Showprogress = Flag(List, "PROGRESSBAR")});
}
