#include "support/soappeer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject toJson(const SoapPeer::Answer &A)
{
    QJsonObject action{{QStringLiteral("status"), A.Status},
                       {QStringLiteral("body"), QString::fromUtf8(A.Body)},
                       {QStringLiteral("delay"), A.DelaySec},
                       {QStringLiteral("keep"), A.Keep}};
    if (A.Silent)
        action.insert(QStringLiteral("silent"), true);
    if (A.Close)
        action.insert(QStringLiteral("close"), true);
    if (A.Reset)
        action.insert(QStringLiteral("reset"), true);
    if (A.TrickleSec > 0)
        action.insert(QStringLiteral("trickle"), A.TrickleSec);
    if (A.Endless)
        action.insert(QStringLiteral("endless"), true);
    return action;
}

} // namespace

SoapPeer::SoapPeer(const QList<Answer> &Script) : SoapPeer(Script, Options()) {}

SoapPeer::SoapPeer(const QList<Answer> &Script, const Options &With) : tls_(!With.CertFile.isEmpty())
{
    QJsonArray actions;
    for (const Answer &a : Script)
        actions.append(toJson(a));
    QFile script(peer_.filePath(QStringLiteral("script.json")));
    if (script.open(QIODevice::WriteOnly))
        script.write(QJsonDocument(actions).toJson());
    script.close();
    QStringList arguments{QStringLiteral("--script"), script.fileName(), QStringLiteral("--record"),
                          peer_.filePath(QStringLiteral("record.jsonl"))};
    if (tls_)
        arguments << QStringLiteral("--cert") << With.CertFile << QStringLiteral("--key") << With.KeyFile;
    if (With.Tls13Only)
        arguments << QStringLiteral("--tls13-only");
    if (With.StallHandshake)
        arguments << QStringLiteral("--stall-handshake");
    peer_.start(QStringLiteral("SOAP peer"), QStringLiteral("soap_peer.py"), arguments);
}

QString SoapPeer::url(const QString &Path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port())
        .arg(Path);
}

QList<SoapPeer::Request> SoapPeer::requests() const
{
    QList<Request> result;
    for (const QJsonObject &entry : peer_.records(QStringLiteral("record.jsonl"))) {
        Request r;
        r.ClientPort = entry.value(QStringLiteral("client_port")).toInt();
        r.Method = entry.value(QStringLiteral("method")).toString();
        r.Path = entry.value(QStringLiteral("path")).toString();
        const QJsonObject headers = entry.value(QStringLiteral("headers")).toObject();
        for (auto it = headers.begin(); it != headers.end(); ++it)
            r.Headers.insert(it.key(), it.value().toString());
        r.Body = QByteArray::fromBase64(entry.value(QStringLiteral("body")).toString().toLatin1());
        result.append(r);
    }
    return result;
}
