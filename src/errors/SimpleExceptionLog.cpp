#include "errors/SimpleExceptionLog.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/localeformats.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kDefaultWidth = 100;
constexpr int kMinimumWidth = 20;

// The locale's long time format without its time-zone field, as a Windows long time reads.
// The lines of a text: CR, LF and CR LF each end a line; a final break adds no empty line.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    QString current;
    bool pending = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(current);
            current.clear();
            pending = false;
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            current += c;
            pending = true;
        }
    }
    if (pending)
        lines.append(current);
    return lines;
}

QString withoutTrailingBlanks(const QString &line)
{
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).unicode() <= ' ')
        --end;
    return line.left(end);
}

} // namespace

QString ReportDateTimeText(const QDateTime &When)
{
    return platform::localeformats::shortDate(When.date()) + QLatin1Char(' ') +
           platform::localeformats::longTime(When.time());
}

TSimpleExceptionLog::TSimpleExceptionLog(const QString &ALogFileName)
    : FLogFileName(ALogFileName.isEmpty() ? DefaultLogFileName() : ALogFileName)
{}

TSimpleExceptionLog::~TSimpleExceptionLog()
{
    CloseLog();
}

QString TSimpleExceptionLog::DefaultLogFileName()
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return exe.absolutePath() + QLatin1Char('/') + exe.completeBaseName() + QStringLiteral("_Err.log");
}

void TSimpleExceptionLog::OpenLog()
{
    if (LogOpen()) {
        FLogWasEmpty = false;
        return;
    }
    // A read-only file (no write permission bit) is left alone, whoever we run as.
    constexpr QFile::Permissions anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (QFileInfo::exists(FLogFileName) && !(QFile::permissions(FLogFileName) & anyWrite))
        return;
    auto file = std::make_unique<QFile>(FLogFileName);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return; // no right to write there, or the file is locked: no log, silently
    FLogWasEmpty = file->size() == 0;
    FLogFileHandle = std::move(file);
}

void TSimpleExceptionLog::CloseLog()
{
    if (!LogOpen())
        return;
    FLogFileHandle.reset();
    FLogWasEmpty = false;
}

void TSimpleExceptionLog::Write(const QString &Text, int Indent)
{
    if (!LogOpen())
        return;
    const QString indent(qMax(Indent, 0), QLatin1Char(' '));
    QString out;
    for (const QString &line : splitLines(Text))
        out += indent + withoutTrailingBlanks(line) + QStringLiteral("\r\n");
    FLogFileHandle->write(platform::codepage::toAnsi(out)); // a failed write is not reported
}

void TSimpleExceptionLog::Write(const QStringList &Strings, int Indent)
{
    for (const QString &s : Strings)
        Write(s, Indent);
}

void TSimpleExceptionLog::WriteStamp(int SeparatorLen)
{
    if (SeparatorLen == 0)
        SeparatorLen = kDefaultWidth;
    if (SeparatorLen <= kMinimumWidth)
        SeparatorLen = kMinimumWidth;
    OpenLog();
    if (!FLogWasEmpty)
        Write(QStringLiteral("\r\n"));
    const QString rule(SeparatorLen, QLatin1Char('='));
    const QString stamp = ReportDateTimeText(platform::clock::now());
    Write(rule);
    Write(QStringLiteral("= ") + stamp.leftJustified(SeparatorLen - 4) + QStringLiteral(" ="));
    Write(rule);
}
