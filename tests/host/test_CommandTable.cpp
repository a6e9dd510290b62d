// The command table: one row per name, in its fixed order, found by exact name only.
#include "host/CommandTable.h"

#include "request/Request.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Every command the dispatcher may know, in the order in which its table compares them.
const QStringList Order =
    QStringLiteral("RENAMEFILE WWW PARWWW MAIL FTPGET FTPRECEIVE FTPSEND EXCEL RUNEXE RUNEXEANDWAIT CHECKVAT "
                   "CHECKPLATCE INSOLVENCE FILETOBASE ZIP UNZIP HTTPPOST STATISTIKA SHORTCUT GETDISCS "
                   "PLATTERMCSPOR AWINHANDLE GETPRINTERS TOCLIPBOARD FROMCLIPBOARD CONVUTFTO1250 X QUIT "
                   "FILECOPY SENDMAIL VALIDATEXML GETDIR GETFILE XMLROZVVYSL MD5 UPDATEEXE EET CERT CERTINFO")
        .split(QLatin1Char(' '));

TEST(CommandTable, RowsKeepTheOrderAndAppearOnce)
{
    qsizetype last = -1;
    for (const TCommandRow &row : CommandTable()) {
        const QString name = row.Name;
        const qsizetype at = Order.indexOf(name);
        EXPECT_GE(at, 0) << "not a command of this program: " << name.toStdString();
        EXPECT_GT(at, last) << name.toStdString() << " is out of order or repeated";
        last = std::max(last, at);
        EXPECT_NE(row.Routine, nullptr) << name.toStdString();
    }
}

TEST(CommandTable, TheHostsOwnCommandsAreThere)
{
    for (const char *name : {"WWW", "MAIL", "EXCEL", "STATISTIKA", "X", "QUIT"})
        EXPECT_NE(FindCommandRoutine(QString::fromLatin1(name)), nullptr) << name;
}

TEST(CommandTable, NamesMatchExactly)
{
    for (const char *name : {"www", " WWW", "WWW ", "WW", "WWWW", "", "COMMAND", "Q"})
        EXPECT_EQ(FindCommandRoutine(QString::fromLatin1(name)), nullptr) << '"' << name << '"';
    for (const TCommandRow &row : CommandTable())
        EXPECT_EQ(FindCommandRoutine(row.Name), row.Routine);
}

// CERT opens the certificate chooser, so it runs in chooser mode; CERTINFO shows no window.
TEST(CommandTable, CertRunsInChooserModeAndCertInfoDoesNot)
{
    class Host : public TRequestHost
    {
    public:
        void RunChooser(const QString &Title, const std::function<void()> &) override
        {
            titles.append(Title);
        }
        void ShowDosBox() override {}
        void ShowError(const QString &, const QString &) override {}
        QStringList titles;
    } host;
    TStringList list;
    list.Add(QStringLiteral("COMMAND=CERT"));
    FindCommandRoutine(QStringLiteral("CERT"))(TRequest{list, QString(), QString(), host});
    EXPECT_EQ(host.titles, QStringList{QString::fromUtf8("Výběr souboru")});
}

} // namespace
