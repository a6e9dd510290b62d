#pragma once
// A fixture for command routines: message boxes are answered OK and recorded, exception reports
// are recorded and closed, and a request folder lives for the test.
#include "errors/reportfixture.h"
#include "host/core/TessvarUtils.h"
#include "platform/msgbox.h"
#include "support/testdir.h"

#include <QDir>
#include <QList>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>

class CommandTest : public ReportTest
{
protected:
    struct Box
    {
        QString text;
        QString caption;
        unsigned flags = 0;
        bool operator==(const Box &other) const = default;
    };

    void SetUp() override
    {
        ReportTest::SetUp();
        answerWith();
        platform::msgbox::setHook([this](const platform::msgbox::Call &call) {
            boxes_.append({call.text, call.caption, call.flags});
            return int(platform::msgbox::IDOK);
        });
    }
    void TearDown() override
    {
        platform::msgbox::setHook({});
        ReportTest::TearDown();
    }

    // The request folder with its trailing separator.
    [[nodiscard]] QString requestDir() const { return dir_.path() + QLatin1Char('/'); }
    [[nodiscard]] QString path(const char *name) const { return dir_.file(QString::fromUtf8(name)); }
    QString write(const char *name, const QByteArray &bytes) const
    {
        return dir_.write(QString::fromUtf8(name), bytes);
    }
    [[nodiscard]] QByteArray read(const char *name) const { return dir_.read(QString::fromUtf8(name)); }
    [[nodiscard]] bool exists(const char *name) const { return dir_.exists(QString::fromUtf8(name)); }

    // A request list: "COMMAND=..." first, then the given lines.
    [[nodiscard]] static TStringList request(std::initializer_list<QString> lines)
    {
        TStringList list;
        list.Add(QStringLiteral("COMMAND=TEST"));
        for (const QString &line : lines)
            list.Add(line);
        return list;
    }

    // The names in the folder, hidden ones included (a temporary file left behind shows).
    [[nodiscard]] QStringList entries(const QString &folder = QString()) const;

    static Box box(const QString &text, unsigned flags = platform::msgbox::MB_OK)
    {
        return {text, QStringLiteral("TESSVAR"), flags};
    }

    TestDir dir_;
    QList<Box> boxes_;
};

inline QStringList CommandTest::entries(const QString &folder) const
{
    QStringList names;
    for (const QString &name :
         QDir(folder.isEmpty() ? dir_.path() : folder)
             .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        names.append(name);
    return names;
}

// Keeps files of this process below Bytes while it lives, so that a write beyond fails as on a
// full disk (EFBIG instead of the signal).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t Bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = old_;
        limit.rlim_cur = Bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit old_
    {
    };
    void (*oldHandler_)(int) = nullptr;
};
