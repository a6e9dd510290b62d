// The drive list of this machine and its selection by type.
#include "commands/DeviceCommands.h"
#include "commandtest.h"
#include "platform/drives.h"

#include <QRegularExpression>

#include <set>

namespace {

class DeviceCommands : public CommandTest
{
};

TEST(IsValidDriveType, SelectsTheTypesOfTheMasksBits)
{
    const struct
    {
        unsigned char mask;
        std::set<int> selected;
    } cases[] = {
        {2, {2}}, {6, {2, 3}}, {62, {2, 3, 4, 5, 6}}, {1, {0}}, {255, {0, 2, 3, 4, 5, 6}}, {0, {}},
    };
    for (const auto &c : cases) {
        for (int type = 0; type <= 7; ++type)
            EXPECT_EQ(IsValidDriveType(c.mask, type), c.selected.count(type) == 1)
                << int(c.mask) << " " << type;
    }
}

// The lines of a drive list split into their fields.
QList<QStringList> Fields(const QByteArray &bytes)
{
    QList<QStringList> lines;
    EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith("\r\n"));
    for (const QString &line : QString::fromLatin1(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lines.append(line.split(QChar(7)));
    return lines;
}

TEST_F(DeviceCommands, GetDiscsListsTheChosenTypesWithOrWithoutTheTypeName)
{
    const struct
    {
        const char *type;
        const char *withType;
        std::set<std::string> types; // the type names allowed; empty: the field is left out
    } cases[] = {
        {"ALL", "1", {"DRIVE_REMOVABLE", "DRIVE_FIXED", "DRIVE_REMOTE", "DRIVE_CDROM", "DRIVE_RAMDISK"}},
        {"all", "0", {"DRIVE_REMOVABLE", "DRIVE_FIXED", "DRIVE_REMOTE", "DRIVE_CDROM", "DRIVE_RAMDISK"}},
        {"Fixed+Removable", "ano", {"DRIVE_REMOVABLE", "DRIVE_FIXED"}},
        {"", "X", {"DRIVE_REMOVABLE"}},
        {"CDROM", "X", {"DRIVE_REMOVABLE"}},
        {"ALL", "NO", {}},
        {"ALL", "not", {}},
        {"ALL", "False", {}},
        {"ALL", "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.withType);
        GetDiscs(
            request({QStringLiteral("DISKY.TXT"), QString::fromUtf8(c.type), QString::fromUtf8(c.withType)}),
            requestDir());
        bool rootSeen = false;
        for (const QStringList &fields : Fields(read("DISKY.TXT"))) {
            ASSERT_EQ(fields.size(), c.types.empty() ? 2 : 3) << fields.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]:\\\\$")).match(fields[0]).hasMatch())
                << fields[0].toStdString();
            if (!c.types.empty()) {
                EXPECT_EQ(c.types.count(fields[2].toStdString()), 1u) << fields[2].toStdString();
            }
            rootSeen = rootSeen || fields[0] == QLatin1String("C:\\");
        }
        // Without DOSBox's drives the host's root folder, a fixed disk here, comes first as C:.
        EXPECT_EQ(rootSeen, c.types.empty() || c.types.count("DRIVE_FIXED") == 1);
    }
    EXPECT_EQ(seen().shown, 0);
}

TEST_F(DeviceCommands, GetDiscsReplacesAReadOnlyListAndReportsAFileItCannotWrite)
{
    write("DISKY.TXT", "old");
    makeReadOnly(path("DISKY.TXT"));
    GetDiscs(request({QStringLiteral("FILE=DISKY.TXT"), QStringLiteral("TYPE=ALL")}), requestDir());
    const QByteArray list = read("DISKY.TXT");
    EXPECT_TRUE(list.startsWith("C:\\\x07")) << list.toStdString();

    GetDiscs(request({QStringLiteral("FILE=NENI/DISKY.TXT"), QStringLiteral("TYPE=ALL")}), requestDir());
    EXPECT_EQ(seen().shown, 1);
    EXPECT_TRUE(seen().message.startsWith(QStringLiteral("Chyba ve funkci: GetDiscs\r\n")))
        << seen().message.toStdString();
}

} // namespace
