#include "commands/DeviceCommands.h"

#include "commands/CommandFiles.h"
#include "commands/ErrorMessage.h"
#include "inhouse/uZStrUtils.h"
#include "platform/drives.h"
#include "platform/gui/printers.h"
#include "request/ResultFile.h"
#include "request/TessvarLib.h"

#include <array>

namespace drives = platform::drives;

namespace {

constexpr std::array<int, 6> kDriveTypes = {drives::DRIVE_UNKNOWN, drives::DRIVE_REMOVABLE,
                                            drives::DRIVE_FIXED,   drives::DRIVE_REMOTE,
                                            drives::DRIVE_CDROM,   drives::DRIVE_RAMDISK};
constexpr unsigned char kRemovable = 2;
constexpr unsigned char kFixedAndRemovable = 6;
constexpr unsigned char kAll = 62;

unsigned char MaskOf(const QString &Type)
{
    if (Type == QLatin1String("FIXED+REMOVABLE"))
        return kFixedAndRemovable;
    if (Type == QLatin1String("ALL"))
        return kAll;
    return kRemovable;
}

// 0 is the ANSI code page.
int CodePageOf(const QString &Name)
{
    if (Name == QLatin1String("LATIN") || Name == QLatin1String("LAT") || Name == QLatin1String("852"))
        return 852;
    if (Name == QLatin1String("KAMENICKY") || Name == QLatin1String("KAM") || Name == QLatin1String("895"))
        return 895;
    if (Name == QLatin1String("ASCII") || Name == QLatin1String("850"))
        return 850;
    return 0;
}

QString TypeName(int DriveType)
{
    switch (DriveType) {
    case drives::DRIVE_REMOVABLE:
        return QStringLiteral("DRIVE_REMOVABLE");
    case drives::DRIVE_FIXED:
        return QStringLiteral("DRIVE_FIXED");
    case drives::DRIVE_REMOTE:
        return QStringLiteral("DRIVE_REMOTE");
    case drives::DRIVE_CDROM:
        return QStringLiteral("DRIVE_CDROM");
    case drives::DRIVE_RAMDISK:
        return QStringLiteral("DRIVE_RAMDISK");
    default:
        return QString();
    }
}

} // namespace

bool GetPrinters(const QString &FileName)
{
    QStringList names = platform::printers::printerNames();
    for (QString &name : names)
        name = OneLine(name);
    WriteLinesFile(FileName, names);
    return true;
}

bool IsValidDriveType(unsigned char Mask, int DriveType)
{
    for (size_t i = 0; i < kDriveTypes.size(); ++i) {
        if ((Mask & (1u << i)) != 0 && kDriveTypes[i] == DriveType)
            return true;
    }
    return false;
}

void GetDiscs(const TStringList &List, const QString &RequestDir)
{
    try {
        const QString file =
            CompleteFileName(GetParametr(List, QStringLiteral("FILE"), 1), RequestDir, false);
        const unsigned char mask = MaskOf(SUpper(GetParametr(List, QStringLiteral("TYPE"), 2)));
        const QString withType = SUpper(GetParametr(List, QStringLiteral("WITHDISCTYPE"), 3));
        const bool typeField = !SEmpty(withType) && withType != QLatin1String("NOT") &&
                               withType != QLatin1String("NO") && withType != QLatin1String("FALSE");
        const int codePage = CodePageOf(STrim(SUpper(GetParametr(List, QStringLiteral("CODEPAGE"), 4))));
        const QChar separator(7);
        QStringList lines;
        for (const drives::Drive &drive : drives::dosDrives()) {
            if (!IsValidDriveType(mask, drive.type))
                continue;
            QString line = drive.root + separator + OneLine(drive.displayName);
            if (typeField)
                line += separator + TypeName(drive.type);
            lines.append(line);
        }
        ReplaceLinesFile(file, lines, codePage);
    } catch (const std::exception &e) {
        ErrorMessage(QStringLiteral("GetDiscs"), &e);
    }
}
