#pragma once
// The report log: a text file beside the executable ("<name>_Err.log") to which every exception
// report is appended as one stamped block, in the ANSI code page with CR LF line ends. The file
// is open only while one report is written; a log that cannot be opened is skipped silently.
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

class TSimpleExceptionLog
{
public:
    // An empty name means DefaultLogFileName().
    explicit TSimpleExceptionLog(const QString &ALogFileName = QString());
    ~TSimpleExceptionLog();
    TSimpleExceptionLog(const TSimpleExceptionLog &) = delete;
    TSimpleExceptionLog &operator=(const TSimpleExceptionLog &) = delete;

    // The executable's folder and name with "_Err.log" in place of its extension.
    [[nodiscard]] static QString DefaultLogFileName();

    [[nodiscard]] const QString &LogFileName() const { return FLogFileName; }
    [[nodiscard]] bool LogOpen() const { return FLogFileHandle != nullptr; }

    // Opens for appending, creating the file; a second call only clears the "was empty" state.
    void OpenLog();
    void CloseLog();
    // Each line of Text (CR, LF or CR LF end a line) as Indent blanks, the line without trailing
    // blanks, CR LF. Nothing when the log is closed.
    void Write(const QString &Text, int Indent = 0);
    void Write(const QStringList &Strings, int Indent = 0);
    // Opens the log and writes the block head: an empty line unless the file was empty, then
    // SeparatorLen "=", "= <date and time> =" and SeparatorLen "=" again (0 means 100, at
    // least 20). The log stays open for the report that follows.
    void WriteStamp(int SeparatorLen = 0);

private:
    std::unique_ptr<QFile> FLogFileHandle;
    QString FLogFileName;
    bool FLogWasEmpty = false;
};

// The current date and time as reports show them: the locale's short date and long time.
[[nodiscard]] QString ReportDateTimeText(const QDateTime &When);
