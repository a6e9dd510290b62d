#pragma once
// The three register services (tests/support/register_services.py) on 127.0.0.1 over TLS with a
// test CA of their own, answering by a script the test writes and recording what they receive.
#include "platform/environment.h"
#include "support/childguard.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class RegisterServices
{
public:
    struct Received
    {
        QString service; // "vies", "dph" or "isir"
        QString action;  // the SOAPAction header as sent
        QByteArray body;
        double ms = 0; // the service's own time
        int peer = 0;  // the client's port: one per connection
    };

    // Names: the server certificate's subjectAltName (default: IP:127.0.0.1,DNS:localhost).
    explicit RegisterServices(const QString &Names = QString())
    {
        QStringList args{QStringLiteral(TESSVAR_TEST_SUPPORT "/register_services.py"), dir_.path()};
        if (!Names.isEmpty())
            args << QStringLiteral("--names") << Names;
        endWithParent(server_);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(QStringLiteral("/usr/bin/python3"), args);
        while (server_.waitForReadyRead(30000)) {
            const QByteArray line = server_.readLine().trimmed();
            if (line.startsWith("PORT ")) {
                port_ = line.mid(5).toInt();
                break;
            }
        }
        EXPECT_GT(port_, 0) << "the register services did not start";
    }
    ~RegisterServices()
    {
        server_.kill();
        server_.waitForFinished(5000);
    }
    RegisterServices(const RegisterServices &) = delete;
    RegisterServices &operator=(const RegisterServices &) = delete;

    // service: "vies", "dph" or "isir".
    [[nodiscard]] QString url(const char *Service) const
    {
        return QStringLiteral("https://127.0.0.1:%1/%2").arg(port_).arg(QLatin1String(Service));
    }
    [[nodiscard]] QString caFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }
    [[nodiscard]] QString folder() const { return dir_.path(); }

    // The endpoints and the test CA as environment entries ("NAME=value").
    [[nodiscard]] QStringList environment() const
    {
        return {QStringLiteral("TESSVAR_VIES_URL=") + url("vies"),
                QStringLiteral("TESSVAR_DPH_URL=") + url("dph"),
                QStringLiteral("TESSVAR_ISIR_URL=") + url("isir"),
                QStringLiteral("SSL_CERT_FILE=") + caFile()};
    }

    // Takes the endpoints and the test CA into this process's environment; forget() drops them.
    void use() const
    {
        for (const QString &entry : environment())
            qputenv(entry.section(QLatin1Char('='), 0, 0).toUtf8().constData(),
                    entry.section(QLatin1Char('='), 1).toUtf8());
        platform::environment::load();
    }
    static void forget()
    {
        for (const char *name : {"TESSVAR_VIES_URL", "TESSVAR_DPH_URL", "TESSVAR_ISIR_URL", "SSL_CERT_FILE"})
            qunsetenv(name);
        platform::environment::load();
    }

    // The script the services answer by (JSON; see register_services.py); forgets what was received.
    void script(const QByteArray &Json) const
    {
        QFile f(dir_.filePath(QStringLiteral("script.json")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Json);
        QFile::remove(dir_.filePath(QStringLiteral("received.jsonl")));
    }

    // What one service received, in order; with a null Service what all three received.
    [[nodiscard]] QList<Received> received(const char *Service) const
    {
        QList<Received> found;
        QFile f(dir_.filePath(QStringLiteral("received.jsonl")));
        if (!f.open(QIODevice::ReadOnly))
            return found;
        const QString path = QLatin1Char('/') + QLatin1String(Service == nullptr ? "" : Service);
        while (!f.atEnd()) {
            const QJsonObject o = QJsonDocument::fromJson(f.readLine()).object();
            if (Service == nullptr || o.value(QStringLiteral("path")).toString() == path)
                found.append({o.value(QStringLiteral("path")).toString().mid(1),
                              o.value(QStringLiteral("action")).toString(),
                              o.value(QStringLiteral("body")).toString().toUtf8(),
                              o.value(QStringLiteral("ms")).toDouble(),
                              o.value(QStringLiteral("peer")).toInt()});
        }
        return found;
    }

private:
    QTemporaryDir dir_;
    QProcess server_;
    int port_ = 0;
};
