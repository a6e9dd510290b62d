/*
 * The constructor lays out a home folder holding a shell script, a desktop entry that names it as
 * the mailto handler, and a mimeapps.list that makes that entry the default. dataHome and
 * configHome give the folders to use as XDG_DATA_HOME and XDG_CONFIG_HOME. mails then reads back
 * the log the script appends to, one mailto URL per line.
 */
#pragma once
// A mail client of the test's own for xdg-email: a program registered as the handler of mailto
// addresses in a test XDG_DATA_HOME and XDG_CONFIG_HOME, which records each address it is handed.
#include "support/testdir.h"

#include <QFile>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

// A mail as the handler got it.
struct Mail
{
    QStringList to;
    QString subject;
    QString body;
    QStringList attachments;
};

class TestMailHandler
{
public:
    TestMailHandler()
    {
        // printf '%s\n' writes the first argument and a newline, so each handed URL becomes
        // exactly one log line.
        const QString handler = home_.write(QStringLiteral("bin/record-mail"),
                                            "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log().toUtf8() + "'\n");
        // Only the owner gets the execute bit, which is enough for the launcher to run the script.
        QFile::setPermissions(handler, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        home_.write(QStringLiteral("data/applications/tessvar-test-mail.desktop"),
                    "[Desktop Entry]\nType=Application\nName=Test mail\nExec=" + handler.toUtf8() +
                        " %u\nMimeType=x-scheme-handler/mailto;\n");
        home_.write(QStringLiteral("config/mimeapps.list"),
                    "[Default Applications]\nx-scheme-handler/mailto=tessvar-test-mail.desktop\n");
    }

    [[nodiscard]] QString dataHome() const { return home_.file(QStringLiteral("data")); }
    [[nodiscard]] QString configHome() const { return home_.file(QStringLiteral("config")); }
    // Once the log is removed, mails returns an empty list because the file can no longer be
    // opened.
    void clear() const { QFile::remove(log()); }

    // The mails the handler got, in order.
    [[nodiscard]] QList<Mail> mails() const
    {
        QFile file(log());
        QList<Mail> result;
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // The trailing newline of the last entry leaves an empty piece after the split, and
            // that piece is skipped.
            if (line.isEmpty())
                continue;
            const QUrl url(QString::fromUtf8(line));
            EXPECT_EQ(url.scheme(), QStringLiteral("mailto")) << line.toStdString();
            const QUrlQuery query(url.query());
            Mail mail;
            // "a@x,b@y" gives two recipients; an empty path leaves the list empty rather than
            // holding one empty name.
            const QString to = url.path(QUrl::FullyDecoded);
            if (!to.isEmpty())
                mail.to = to.split(QLatin1Char(','));
            mail.subject = query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded);
            mail.body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
            // Every attach item is kept, in the order it appears in the URL.
            mail.attachments = query.allQueryItemValues(QStringLiteral("attach"), QUrl::FullyDecoded);
            result.append(mail);
        }
        return result;
    }

private:
    [[nodiscard]] QString log() const { return home_.file(QStringLiteral("mailto.log")); }

    TestDir home_;
};
