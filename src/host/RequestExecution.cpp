// The dispatcher: one request file from its exclusive open to its deletion.
#include "host/frmErrMessages.h"
#include "host/frmMain.h"

#include "inhouse/Exception.h"
#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"
#include "platform/exclusivefile.h"
#include "platform/hostfs.h"
#include "request/RequestFile.h"

namespace {

using platform::exclusivefile::OpenStatus;

QString ExceptionText(const std::exception &E)
{
    if (const auto *own = dynamic_cast<const Exception *>(&E))
        return own->Message();
    return QString::fromUtf8(E.what());
}

// Deletes a handled request. Never while another process holds the file: its writer may have
// reopened it, and the next pass after its close takes it again.
void DeleteRequestFile(const QString &FileName)
{
    if (!platform::exclusivefile::isHeldOpen(FileName))
        (void)DeleteFile(FileName);
}

} // namespace

void TfrmTessvar64MainForm::ExecuteRequestFile(const QString &FileName)
{
    try {
        if (!platform::hostfs::fileExists(FileName))
            return;
        const QString RequestDir = NormalDir(ExtractFilePath(FileName));
        {
            platform::exclusivefile::ExclusiveFile stream;
            const OpenStatus status = stream.open(FileName);
            if (status == OpenStatus::InUse || status == OpenStatus::Missing)
                return; // its writer still holds it, or it is gone: a later pass takes it
            QByteArray bytes;
            if (status == OpenStatus::Opened && stream.size() > 0 && stream.readAll(&bytes) &&
                !bytes.isEmpty()) {
                const TStringList List = LoadRequestList(bytes);
                const QString Command = SUpper(STrim(List.Values(QStringLiteral("COMMAND"))));
                RunCommand(Command, FindCommandRoutine(Command), TRequest{List, FileName, RequestDir, *this});
            }
        }
        DeleteRequestFile(FileName);
    } catch (...) {
        // Whatever is not an exception of ours or of a library is swallowed.
        DeleteRequestFile(FileName);
    }
}

void TfrmTessvar64MainForm::RunCommand(const QString &Command, TCommandRoutine Routine,
                                       const TRequest &Request)
{
    try {
        if (!Routine) {
            ShowError(QStringLiteral("Neznámý parametr pro TESSVAR64.EXE: ") + Command, nullptr);
            return;
        }
        Routine(Request);
    } catch (const std::exception &E) {
        ShowError(QStringLiteral("Chyba ve funkci ") + Command + QLatin1Char(' ') + ExceptionText(E), &E);
    }
}

void TfrmTessvar64MainForm::ShowError(const QString &Text, const std::exception *E)
{
    if (!ErrorListForm) {
        ErrorListForm = new TfrmErrors(nullptr);
        ErrorListForm->setWindowTitle(QStringLiteral("Knihovna pro Zavex v režimu DOSBOX - ") + AppDir);
    }
    ErrorListForm->AddError(Text, E ? ExceptionText(*E) : QString());
    ErrorListForm->show();
    ErrorListForm->raise();
}
