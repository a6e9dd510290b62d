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
    [[nodiscard]] bool Breaked() const override { return Dlg.Breaked(); }
    void Close() override { Dlg.Close(); }

private:
    TZJvProgressDlg Dlg;
};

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

void ZpFiles(const TStringList &List)
{
    TZip zip(Ui());
    (void)zip.Archive(Param(List, "DIRECTORY"), Param(List, "FILENAME"), Param(List, "MASK"),
                      Param(List, "RESULTFILE"), Param(List, "PROGRESSFILE"), Flag(List, "RECURSE"),
                      Flag(List, "STOREPATH"), Flag(List, "CHECK"), Flag(List, "PROGRESSBAR"));
}

void UZpFiles(const TStringList &List)
{
    TZip zip(Ui());
    (void)zip.UnArchive(Param(List, "FILENAME"), Param(List, "DIRECTORY"), Param(List, "MASK"),
                        Param(List, "RESULTFILE"), Param(List, "PROGRESSFILE"), Flag(List, "RESTOREPATH"),
                        Flag(List, "TESTONLY"), Flag(List, "PROGRESSBAR"));
}
