#pragma once
// The three register services (tests/support/register_services.py) on 127.0.0.1 over TLS with a
// test CA of their own, answering by a script the test writes and recording what they receive.
#include "platform/environment.h"
#include "support/pythonpeer.h"

#include <QByteArray>
#include <QFile>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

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
        QStringList args{peer_.folder()};
        if (!Names.isEmpty())
            args << QStringLiteral("--names") << Names;
        peer_.start(QStringLiteral("register services"), QStringLiteral("register_services.py"), args,
                    QProcess::ForwardedErrorChannel);
    }

    // service: "vies", "dph" or "isir".
    [[nodiscard]] QString url(const char *Service) const
    {
        return QStringLiteral("https://127.0.0.1:%1/%2").arg(peer_.port()).arg(QLatin1String(Service));
    }
    [[nodiscard]] QString caFile() const { return peer_.filePath(QStringLiteral("ca.pem")); }
    [[nodiscard]] QString folder() const { return peer_.folder(); }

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
        QFile f(peer_.filePath(QStringLiteral("script.json")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Json);
        QFile::remove(peer_.filePath(QStringLiteral("received.jsonl")));
    }

    // What one service received, in order; with a null Service what all three received.
    [[nodiscard]] QList<Received> received(const char *Service) const
    {
        QList<Received> found;
        const QString path = QLatin1Char('/') + QLatin1String(Service == nullptr ? "" : Service);
        for (const QJsonObject &o : peer_.records(QStringLiteral("received.jsonl"))) {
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
    PythonPeer peer_;
};
