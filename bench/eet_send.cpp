// EET sales answered per second by the local EET service (tests/support/eet_service.py, signature
// check off), ours against curl posting the same signed envelope to the same service in the same
// run. Both open a fresh TLS connection per sale (curl without session reuse). Ours includes the
// whole sending: codes, signed message, TLS connection, post and reading the answer. Prints both
// rates and our time per sale as a ratio of curl's (1.0 = as fast; the target is 1.5 or less).
//
// Usage: build/bench/eet_send_bench [sales per turn]   (default 100; three turns each)
#include "eet/EETTrzba.h"
#include "platform/environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

const QString Playground = QStringLiteral(TESSVAR_TEST_DATA "/eet-playground");

bool run(const QString &program, const QStringList &args)
{
    return QProcess::execute(program, args) == 0;
}

// A self-signed server certificate for 127.0.0.1 that also serves as the CA.
bool makeServerCertificate(const QTemporaryDir &dir)
{
    return run(QStringLiteral("openssl"),
               {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
                dir.filePath(QStringLiteral("cert.pem")), QStringLiteral("-subj"),
                QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-days"), QStringLiteral("2")});
}

int startService(QProcess &service, const QTemporaryDir &dir)
{
    service.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(TESSVAR_TEST_SUPPORT "/eet_service.py"), QStringLiteral("--cert"),
                   dir.filePath(QStringLiteral("cert.pem")), QStringLiteral("--key"),
                   dir.filePath(QStringLiteral("key.pem")), QStringLiteral("--record"),
                   QStringLiteral("/dev/null"), QStringLiteral("--no-verify")});
    while (service.canReadLine() || service.waitForReadyRead(10000)) {
        while (service.canReadLine()) {
            const QByteArray line = service.readLine().trimmed();
            if (line.startsWith("PORT "))
                return line.mid(5).toInt();
        }
    }
    return 0;
}

// Seconds that Count sales took through OdeslaniTrzby; 0 when one was not confirmed.
double ours(TEETTrzba &eet, int count)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<Trzba> sale = eet.NewTrzba();
        sale->Data->dic_popl = QStringLiteral("CZ00000019");
        sale->Data->id_provoz = 273;
        sale->Data->id_pokl = QStringLiteral("/5546/RO24");
        sale->Data->porad_cis = QString::number(i);
        sale->Data->dat_trzby.SetAsDateTime(QDateTime::currentDateTime());
        sale->Data->celk_trzba.DecimalString = QStringLiteral("34113.00");
        const std::unique_ptr<Odpoved> answer = eet.OdeslaniTrzby(*sale, false);
        if (!answer || !answer->Potvrzeni.Specified())
            return 0;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

// Seconds that one curl run posting the envelope Count times took, each on a new connection.
double curl(const QTemporaryDir &dir, const QString &url, int count)
{
    QByteArray config;
    for (int i = 0; i < count; ++i)
        config += (i > 0 ? "next\n" : "") + QByteArray("url = \"") + url.toUtf8() + "\"\ncacert = \"" +
                  dir.filePath(QStringLiteral("cert.pem")).toUtf8() + "\"\ndata-binary = \"@" +
                  dir.filePath(QStringLiteral("envelope.xml")).toUtf8() +
                  "\"\nheader = \"Content-Type: text/xml; charset=utf-8\"\n"
                  "header = \"SOAPAction: \\\"http://fs.mfcr.cz/eet/OdeslaniTrzby\\\"\"\n"
                  "header = \"Connection: close\"\nno-sessionid\nsilent\nfail\noutput = /dev/null\n";
    QFile file(dir.filePath(QStringLiteral("curl.cfg")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
        return 0;
    file.close();
    QElapsedTimer timer;
    timer.start();
    if (!run(QStringLiteral("curl"), {QStringLiteral("-K"), file.fileName()}))
        return 0;
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    QTemporaryDir dir;
    QProcess service;
    const QString pfx = dir.filePath(QStringLiteral("pg.p12"));
    if (!makeServerCertificate(dir) ||
        !run(QStringLiteral("openssl"),
             {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-inkey"),
              Playground + QStringLiteral("/key.pem"), QStringLiteral("-in"),
              Playground + QStringLiteral("/cert.pem"), QStringLiteral("-passout"),
              QStringLiteral("pass:eet"), QStringLiteral("-out"), pfx})) {
        std::fprintf(stderr, "openssl could not make the certificates\n");
        return 1;
    }
    const int port = startService(service, dir);
    const QString url = QStringLiteral("https://127.0.0.1:%1/eet/services/EETServiceSOAP/v3").arg(port);
    ::setenv("TESSVAR_EET_URL_PLAYGROUND", url.toUtf8().constData(), 1);
    platform::environment::load();
    TEETTrzba eet;
    QString message;
    eet.SetNeprodukcni(true);
    eet.SetReceiveTimeout(10000);
    if (port == 0 || !eet.LoadPFXCertifivateFromFile(pfx, QStringLiteral("eet"), message) ||
        !eet.LoadCACertifivateFromFile(dir.filePath(QStringLiteral("cert.pem")), message) ||
        ours(eet, 1) == 0) {
        std::fprintf(stderr, "the local EET service on port %d did not confirm a sale: %s %s %s\n", port,
                     qPrintable(message), qPrintable(eet.CommunicatorError), qPrintable(eet.XMLResponse));
        return 1;
    }
    QFile envelope(dir.filePath(QStringLiteral("envelope.xml")));
    if (!envelope.open(QIODevice::WriteOnly) || envelope.write(eet.XMLRequest.toLatin1()) <= 0)
        return 1;
    envelope.close();
    double bestOurs = 1e9;
    double bestCurl = 1e9;
    for (int turn = 0; turn < 3; ++turn) {
        const double o = ours(eet, count);
        const double c = curl(dir, url, count);
        if (o == 0 || c == 0) {
            std::fprintf(stderr, "a sale was not answered\n");
            return 1;
        }
        bestOurs = std::min(bestOurs, o);
        bestCurl = std::min(bestCurl, c);
    }
    std::printf("ours: %.1f sales/s   curl: %.1f posts/s   ours/curl time per sale: %.2f (target <= 1.5)\n",
                count / bestOurs, count / bestCurl, bestOurs / bestCurl);
    service.kill();
    service.waitForFinished(5000);
    return 0;
}
