#include "commands/XmlCommands.h"

#include "commands/CommandFiles.h"
#include "commands/ErrorMessage.h"
#include "inhouse/Exception.h"
#include "inhouse/uZStrUtils.h"
#include "platform/gui/msgbox.h"
#include "platform/hostfs.h"
#include "request/FileRead.h"
#include "request/ResultFile.h"
#include "xml/taxreturn.h"
#include "xml/validation.h"

#include <QRegularExpression>

#include <vector>

namespace hostfs = platform::hostfs;
namespace msgbox = platform::msgbox;

namespace {

constexpr int kLineLength = 65;
const QString kCrLf = QStringLiteral("\r\n");

// A text from outside as one line: its own line ends become blanks.
QString AsOneLine(QString Text)
{
    static const QRegularExpression lineEnds(QStringLiteral("[\\r\\n]"));
    return Text.replace(lineEnds, QStringLiteral(" "));
}

QString Wrapped(const QString &Text)
{
    return SplitForMaxLineLengthConvDelimit(Text, kLineLength);
}

QString ValidationMessage(const xml::ValidationError &Error, const QStringList &Namespaces)
{
    QString reason = AsOneLine(Error.reason);
    for (const QString &ns : Namespaces)
        reason.remove(ns, Qt::CaseSensitive);
    reason.remove(QStringLiteral("{}"));
    return QStringLiteral("Chyba při validaci XML dokumentu:") + kCrLf + Wrapped(reason) + kCrLf + kCrLf +
           QStringLiteral("XML validační chyba elementu:") + kCrLf + Wrapped(AsOneLine(Error.lineText)) +
           kCrLf + QStringLiteral("na řádce: ") + QString::number(Error.line) + QStringLiteral(" sloupec: ") +
           QString::number(Error.column);
}

// The verdict's text after "ERROR=", or nothing for a valid document.
std::optional<QString> Validate(const QString &XmlFile, const QString &Xsd)
{
    if (!hostfs::fileExists(XmlFile))
        return QStringLiteral("Validace nebyla provedena - XML soubor [%1] pro typovou kontrolu neexistuje.")
            .arg(XmlFile);
    try {
        std::vector<xml::SchemaFile> schemas;
        QStringList namespaces;
        static const QRegularExpression lineEnds(QStringLiteral("\\r\\n|\\r|\\n"));
        const TCharSet field{u'\x02'};
        for (const QString &entry : QString(Xsd).replace(QChar(3), kCrLf).split(lineEnds)) {
            const QString file = SExtractWord(1, entry, field, true);
            const QString ns = SExtractWord(2, entry, field, true);
            if (file.trimmed().isEmpty())
                continue;
            if (!hostfs::fileExists(file))
                return QStringLiteral("Validace nebyla provedena - definiční soubor [%1] pro typovou "
                                      "kontrolu neexistuje.")
                    .arg(file);
            schemas.push_back({hostfs::toHostPath(file), ns});
            if (!ns.isEmpty())
                namespaces.append(ns);
        }
        TInputFile document(XmlFile);
        const std::optional<xml::ValidationError> error =
            xml::validate(document.File(), hostfs::toHostPath(XmlFile), schemas);
        if (!error || error->reason.trimmed().isEmpty())
            return std::nullopt;
        return ValidationMessage(*error, namespaces).replace(kCrLf, QString(QChar(2)));
    } catch (const std::exception &e) {
        return Wrapped(ExceptionMessage(e)
                           .replace(kCrLf, QStringLiteral(" "))
                           .replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
}

// The file's bytes for the merge; raises "Nelze otevřít dokument <name>!" when it cannot be read.
QByteArray LoadXMLDoc(const QString &FileName)
{
    try {
        return ReadWholeFile(FileName);
    } catch (const std::exception &) {
        throw Exception(QStringLiteral("Nelze otevřít dokument %1!").arg(FileName));
    }
}

QString Question(xml::MergeQuestion Which, const QString &Target, const QString &FormTag)
{
    if (Which == xml::MergeQuestion::NoPisemnost)
        return QStringLiteral("V cílovém souboru ") + Target + kCrLf +
               QStringLiteral("není nalezen člen \"Pisemnost\" pro písemnost daňového přiznání!") + kCrLf +
               QStringLiteral("Příčinou může být, že se jedná o chybný dokument.") + kCrLf +
               QStringLiteral("Mám přesto pokračovat a založit v souboru") + kCrLf +
               QStringLiteral("odpovídající písemnost ?");
    return QStringLiteral("V cílovém souboru ") + Target + kCrLf + QStringLiteral("není nalezen člen ") +
           FormTag + QStringLiteral(" pro písemnost daňového přiznání!") + kCrLf +
           QStringLiteral("Příčinou může být, že se jedná o chybný dokument,") + kCrLf +
           QStringLiteral("nebo je XML přiznání z jiného roku.") + kCrLf +
           QStringLiteral("Mám přesto pokračovat a založit v dokumentu") + kCrLf +
           QStringLiteral("odpovídající písemnost ?");
}

} // namespace

bool ValidateXML(const TStringList &List)
{
    const QString xmlFile = Param(List, "XMLFILE", 1);
    const QString xsd = Param(List, "XSD", 2);
    const QString response = Param(List, "RESPONSE", 3);
    const std::optional<QString> error = Validate(xmlFile, xsd);
    if (!error) {
        ReplaceLinesFile(response, {QStringLiteral("VALIDACE=OK")});
        return true;
    }
    QStringList lines{QStringLiteral("VALIDACE=ERROR")};
    lines += QString(QStringLiteral("ERROR=") + *error).split(kCrLf);
    ReplaceLinesFile(response, lines);
    return false;
}

bool XMLRozvVysl(const TStringList &List)
{
    const QString source = Param(List, "SOURCEFILE", 1);
    const QString target = Param(List, "TARGETFILE", 2);
    const QString scope = Param(List, "TYP", 3);
    QString formTag = Param(List, "XMLTAG", 4);
    const QString caption = QStringLiteral("TESSVAR");
    if (!hostfs::fileExists(source)) {
        msgbox::show(QStringLiteral("Neexistuje soubor ") + source, caption, msgbox::MB_ICONERROR);
        return false;
    }
    if (!hostfs::fileExists(target)) {
        msgbox::show(QStringLiteral("Neexistuje soubor ") + target, caption, msgbox::MB_ICONERROR);
        return false;
    }
    try {
        if (formTag.trimmed().isEmpty())
            formTag = QStringLiteral("DPPDP8");
        const QByteArray sourceBytes = LoadXMLDoc(source);
        const QByteArray targetBytes = LoadXMLDoc(target);
        const auto ask = [&](xml::MergeQuestion Which) {
            return msgbox::show(Question(Which, target, formTag), QStringLiteral("Varování"),
                                msgbox::MB_YESNO | msgbox::MB_ICONWARNING | msgbox::MB_DEFBUTTON2) ==
                   msgbox::IDYES;
        };
        const std::optional<QByteArray> merged =
            xml::mergeTaxReturn(sourceBytes, targetBytes, formTag, scope, ask);
        if (!merged)
            return false;
        RaiseWhenNotWritten(target, hostfs::replaceFile(target, [&merged](hostfs::OutputFile &Out) {
                                return Out.write(*merged);
                            }));
        return true;
    } catch (const std::exception &e) {
        ErrorMessage(QStringLiteral("XMLRozvVysl"), &e);
        return false;
    }
}
