#pragma once
// The local HTTP(S) peer of soap_peer.py, run by /usr/bin/python3 on 127.0.0.1 with a port the
// system picks: it answers each request as the test's script says and records what it received.
#include "support/pythonpeer.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

class SoapPeer
{
public:
    struct Answer
    {
        int Status = 200;
        QByteArray Body;
        double DelaySec = 0;
        bool Keep = true;      // keep the connection open after the answer
        bool Silent = false;   // never answer
        bool Close = false;    // close without answering
        bool Reset = false;    // reset without answering
        double TrickleSec = 0; // the body one byte per this many seconds, its length announced
        bool Endless = false;  // the body, then blanks without end (chunked)
    };
    struct Options
    {
        QString CertFile; // TLS when set
        QString KeyFile;
        bool Tls13Only = false;
        bool StallHandshake = false; // accept, then never speak
    };
    struct Request
    {
        int ClientPort = 0; // tells connections apart
        QString Method;
        QString Path;
        QMap<QString, QString> Headers; // names in lower case
        QByteArray Body;
    };

    explicit SoapPeer(const QList<Answer> &Script);
    SoapPeer(const QList<Answer> &Script, const Options &With);

    [[nodiscard]] int port() const { return peer_.port(); }
    // "https://127.0.0.1:<port>" + Path (http without a certificate).
    [[nodiscard]] QString url(const QString &Path = QStringLiteral("/service")) const;
    [[nodiscard]] QList<Request> requests() const;
    void stop() { peer_.stop(); }

private:
    PythonPeer peer_;
    bool tls_ = false;
};
