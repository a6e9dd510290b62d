// Sales signed per second (PKP and BKP of a new sale, offline) against "openssl speed rsa2048"
// sign operations per second, both on one core in the same run, taking turns. Prints both rates
// and ours as a ratio of OpenSSL's (1.0 = as fast; the target is 0.9 or more).
//
// Usage: build/bench/eet_sign_bench [seconds per turn]   (default 3; three turns each)
#include "eet/EETTrzba.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

const QString Playground = QStringLiteral(TESSVAR_TEST_DATA "/eet-playground");

double oursPerSecond(TEETTrzba &eet, int seconds)
{
    QElapsedTimer timer;
    timer.start();
    qint64 sales = 0;
    while (timer.elapsed() < seconds * 1000LL) {
        std::unique_ptr<Trzba> sale = eet.NewTrzba();
        sale->Data->dic_popl = QStringLiteral("CZ00000019");
        sale->Data->id_provoz = 273;
        sale->Data->id_pokl = QStringLiteral("/5546/RO24");
        sale->Data->porad_cis = QString::number(sales);
        sale->Data->dat_trzby.SetAsDateTime(QDateTime::currentDateTime());
        sale->Data->celk_trzba.DecimalString = QStringLiteral("34113.00");
        (void)eet.OdeslaniTrzby(*sale, true);
        ++sales;
    }
    return double(sales) * 1000.0 / double(timer.elapsed());
}

double opensslPerSecond(int seconds)
{
    QProcess p;
    p.start(QStringLiteral("openssl"), {QStringLiteral("speed"), QStringLiteral("-seconds"),
                                        QString::number(seconds), QStringLiteral("rsa2048")});
    p.waitForFinished(seconds * 10000 + 60000);
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("rsa\\s+2048 bits\\s+\\S+\\s+\\S+\\s+([0-9.]+)")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir dir;
    const QString pfx = dir.filePath(QStringLiteral("pg.p12"));
    if (QProcess::execute(QStringLiteral("openssl"),
                          {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-inkey"),
                           Playground + QStringLiteral("/key.pem"), QStringLiteral("-in"),
                           Playground + QStringLiteral("/cert.pem"), QStringLiteral("-passout"),
                           QStringLiteral("pass:eet"), QStringLiteral("-out"), pfx}) != 0) {
        std::fprintf(stderr, "openssl cannot make the PFX file\n");
        return 1;
    }
    TEETTrzba eet;
    QString message;
    if (!eet.LoadPFXCertifivateFromFile(pfx, QStringLiteral("eet"), message)) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        return 1;
    }
    double ours = 0;
    double theirs = 0;
    for (int turn = 0; turn < 3; ++turn) { // the best turn of each counts
        ours = std::max(ours, oursPerSecond(eet, seconds));
        theirs = std::max(theirs, opensslPerSecond(seconds));
    }
    if (theirs <= 0) {
        std::fprintf(stderr, "no rate from openssl speed\n");
        return 1;
    }
    std::printf("EET sales signed  ours %8.1f /s  openssl speed rsa2048 sign %8.1f /s  ratio %.2f\n", ours,
                theirs, ours / theirs);
    return 0;
}
