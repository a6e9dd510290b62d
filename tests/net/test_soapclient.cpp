#include "net/curlsetup.h"
#include "net/soapclient.h"

#include "platform/environment.h"
#include "support/certtools.h"
#include "support/soappeer.h"
#include "support/testdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

using namespace net;

namespace {

QString str(const char *Text)
{
    return QString::fromUtf8(Text);
}

const QByteArray envelope = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                            "<soap:Body><q xmlns=\"urn:q\">\xc4\x8d</q></soap:Body></soap:Envelope>";

// The plain-http peers of these tests are reached only when a client allows plain http.
SoapOptions plain()
{
    SoapOptions options;
    options.AllowPlainHttp = true;
    return options;
}

SoapPeer::Answer ok(const QByteArray &Body = "<ok/>")
{
    SoapPeer::Answer a;
    a.Body = Body;
    return a;
}

SoapPeer::Answer with(bool SoapPeer::Answer::*Flag)
{
    SoapPeer::Answer a;
    a.*Flag = true;
    return a;
}

// The second request reaches the server on the kept connection, which closes without an answer.
// libcurl on its own would send it again on a new connection (and get the third answer); here the
// call fails, and only the caller's next call goes out, on a new connection.
void expectNoSecondAttempt(const SoapPeer::Options &Server)
{
    SoapPeer peer({ok(), with(&SoapPeer::Answer::Close), ok("<third/>")}, Server);
    SoapClient client(plain());
    EXPECT_TRUE(client.post(peer.url(), "", envelope).httpOk());
    const SoapResult failed = client.post(peer.url(), "", envelope);
    EXPECT_EQ(failed.Error, TransportError::Transient) << failed.CurlText.toStdString();
    EXPECT_EQ(failed.CurlText, str("Connection closed without a response"));
    EXPECT_EQ(peer.requests().size(), 2);
    const SoapResult retry = client.post(peer.url(), "", envelope);
    EXPECT_EQ(retry.Body, QByteArray("<third/>"));
    const QList<SoapPeer::Request> seen = peer.requests();
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[1].ClientPort, seen[0].ClientPort);
    EXPECT_NE(seen[2].ClientPort, seen[1].ClientPort);
}

// A test CA in a certificate factory shared by the test: its certificate, and server
// certificates it issues for a subject alternative name ("IP:127.0.0.1", "DNS:other.invalid").
class Authority
{
public:
    struct Issued
    {
        QString CertFile;
        QString KeyFile;
    };

    Authority(CertFactory &Factory, const QString &Name) : factory_(Factory), name_(Name)
    {
        CertFields fields(QStringLiteral("/CN=") + Name, nextSerial());
        fields.extensions = {QStringLiteral("basicConstraints=critical,CA:TRUE"),
                             QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")};
        factory_.make(name_, fields);
    }

    [[nodiscard]] QString certFile() const { return factory_.path(name_, QStringLiteral("pem")); }
    [[nodiscard]] QByteArray certDer() const { return factory_.der(name_); }
    [[nodiscard]] QByteArray certPem() const
    {
        QFile f(certFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    [[nodiscard]] Issued issue(const QString &Name, const QString &SubjectAltName) const
    {
        const QString name = name_ + QLatin1Char('-') + Name;
        CertFields fields(QStringLiteral("/CN=") + Name, nextSerial());
        fields.issuer = name_;
        fields.extensions = {QStringLiteral("basicConstraints=CA:FALSE"),
                             QStringLiteral("extendedKeyUsage=serverAuth"),
                             QStringLiteral("subjectAltName=") + SubjectAltName};
        factory_.make(name, fields);
        return {factory_.path(name, QStringLiteral("pem")), factory_.path(name, QStringLiteral("key"))};
    }

private:
    static QString nextSerial()
    {
        static int serial = 0;
        return QStringLiteral("%1").arg(++serial, 4, 16, QLatin1Char('0'));
    }

    CertFactory &factory_;
    QString name_;
};

// Two test CAs: "system" stands for the system's store (SSL_CERT_FILE names it), "extra" is the
// one a caller adds; "stranger" is trusted by nobody.
class Tls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("SSL_CERT_FILE", system.certFile().toLocal8Bit());
        qputenv("no_proxy", "127.0.0.1");
        qputenv("NO_PROXY", "127.0.0.1");
        platform::environment::load();
    }

    // A server certificate for 127.0.0.1 from the "system" CA.
    SoapPeer::Options local() const { return server(system.issue(str("server"), str("IP:127.0.0.1"))); }

    static SoapPeer::Options server(const Authority::Issued &Cert)
    {
        SoapPeer::Options o;
        o.CertFile = Cert.CertFile;
        o.KeyFile = Cert.KeyFile;
        return o;
    }

    TestDir dir;
    CertFactory certs{dir.path()};
    Authority system{certs, str("system")};
    Authority extra{certs, str("extra")};
    Authority stranger{certs, str("stranger")};
};

} // namespace

TEST(Plain, PostsTheEnvelopeWithContentTypeAndSoapAction)
{
    SoapPeer peer({ok("<answer/>")});
    SoapClient client(plain());
    const SoapResult result = client.post(peer.url(str("/ws/checkVat")), "urn:x#op", envelope);
    EXPECT_EQ(result.Error, TransportError::None) << result.CurlText.toStdString();
    EXPECT_EQ(result.HttpStatus, 200);
    EXPECT_EQ(result.Body, QByteArray("<answer/>"));
    EXPECT_TRUE(result.HandshakeCompleted);
    EXPECT_TRUE(result.httpOk());
    const QList<SoapPeer::Request> seen = peer.requests();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].Method, str("POST"));
    EXPECT_EQ(seen[0].Path, str("/ws/checkVat"));
    EXPECT_EQ(seen[0].Headers.value(str("content-type")), str("text/xml; charset=utf-8"));
    EXPECT_EQ(seen[0].Headers.value(str("soapaction")), str("\"urn:x#op\""));
    EXPECT_FALSE(seen[0].Headers.contains(str("expect")));
    EXPECT_EQ(seen[0].Body, envelope);
}

TEST(Plain, GivesAnErrorStatusWithItsBodyAndAnEmptyActionInQuotes)
{
    SoapPeer::Answer fault = ok("<soap:Fault/>");
    fault.Status = 500;
    SoapPeer peer({fault});
    SoapClient client(plain());
    const SoapResult result = client.post(peer.url(), QByteArray(), envelope);
    EXPECT_TRUE(result.transportOk());
    EXPECT_FALSE(result.httpOk());
    EXPECT_EQ(result.HttpStatus, 500);
    EXPECT_EQ(result.Body, QByteArray("<soap:Fault/>"));
    ASSERT_EQ(peer.requests().size(), 1);
    EXPECT_EQ(peer.requests()[0].Headers.value(str("soapaction")), str("\"\""));
}

TEST(Plain, ARefusedConnectionIsRefused)
{
    SoapPeer peer({ok()});
    const QString url = peer.url();
    peer.stop();
    SoapClient client(plain());
    const SoapResult result = client.post(url, "", envelope);
    EXPECT_EQ(result.Error, TransportError::Refused) << result.CurlText.toStdString();
    EXPECT_FALSE(result.HandshakeCompleted);
    EXPECT_FALSE(result.CurlText.isEmpty());
}

TEST(Plain, ClosedOrResetWithoutAnswerIsTransient)
{
    for (bool SoapPeer::Answer::*how : {&SoapPeer::Answer::Close, &SoapPeer::Answer::Reset}) {
        SoapPeer peer({with(how)});
        SoapClient client(plain());
        const SoapResult result = client.post(peer.url(), "", envelope);
        EXPECT_EQ(result.Error, TransportError::Transient) << result.CurlText.toStdString();
        EXPECT_TRUE(result.HandshakeCompleted);
        EXPECT_EQ(peer.requests().size(), 1);
    }
}

TEST(Plain, KeepsTheConnectionUntilACallFails)
{
    SoapPeer::Answer error = ok();
    error.Status = 503;
    SoapPeer peer({ok(), ok(), error, ok()});
    SoapClient client(plain());
    for (int i = 0; i < 4; ++i)
        (void)client.post(peer.url(), "", envelope);
    const QList<SoapPeer::Request> seen = peer.requests();
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[1].ClientPort, seen[0].ClientPort);
    EXPECT_EQ(seen[2].ClientPort, seen[0].ClientPort);
    EXPECT_NE(seen[3].ClientPort, seen[2].ClientPort); // after the 503: a new connection
}

TEST(Plain, NeverSendsARequestTwiceWhenAKeptConnectionDies)
{
    expectNoSecondAttempt({});
}

TEST(Plain, ASilentServerTimesOutAfterTheConnectionWasMade)
{
    SoapPeer peer({with(&SoapPeer::Answer::Silent)});
    SoapOptions options = plain();
    options.ReadTimeoutMs = 1000;
    SoapClient client(options);
    const SoapResult result = client.post(peer.url(), "", envelope);
    EXPECT_EQ(result.Error, TransportError::TimeoutAfterHandshake) << result.CurlText.toStdString();
    EXPECT_TRUE(result.HandshakeCompleted);
    EXPECT_EQ(result.CurlText, str("Operation timed out: no data for 1000 ms"));
}

TEST(Plain, ASlowAnswerWithinTheReadTimeOutArrives)
{
    SoapPeer::Answer slow = ok("<late/>");
    slow.DelaySec = 0.5;
    SoapPeer peer({slow});
    SoapOptions options = plain();
    options.ReadTimeoutMs = 3000;
    SoapClient client(options);
    EXPECT_EQ(client.post(peer.url(), "", envelope).Body, QByteArray("<late/>"));
}

TEST(Plain, AnAnswerThatTricklesRunsIntoTheWholeAnswersTimeOut)
{
    SoapPeer::Answer trickle = ok(QByteArray(200, 'x'));
    trickle.TrickleSec = 0.05; // 10 s for the whole answer, never a gap of a second
    SoapPeer peer({trickle});
    SoapOptions options = plain();
    options.ReadTimeoutMs = 1000;
    options.AnswerTimeoutMs = 1500;
    SoapClient client(options);
    QElapsedTimer clock;
    clock.start();
    const SoapResult result = client.post(peer.url(), "", envelope);
    EXPECT_EQ(result.Error, TransportError::TimeoutAfterHandshake) << result.CurlText.toStdString();
    EXPECT_EQ(result.CurlText, str("Operation timed out: no whole answer within 1500 ms"));
    EXPECT_LT(clock.elapsed(), 9000); // long before the last byte
}

TEST(Plain, AnAnswerPastItsCapFailsWithoutBeingHeld)
{
    SoapPeer::Answer endless = ok("<a>");
    endless.Endless = true;
    SoapPeer::Answer announced = ok(QByteArray(300000, ' '));
    for (const SoapPeer::Answer &answer : {endless, announced}) {
        SoapPeer peer({answer});
        SoapOptions options = plain();
        options.MaxAnswerBytes = 200000;
        SoapClient client(options);
        const SoapResult result = client.post(peer.url(), "", envelope);
        EXPECT_EQ(result.Error, TransportError::TooLarge) << result.CurlText.toStdString();
        EXPECT_EQ(result.CurlText, str("The answer is larger than 200000 bytes"));
        EXPECT_TRUE(result.Body.isEmpty());
    }
    // The cap by default: 16 MiB.
    EXPECT_EQ(SoapOptions().MaxAnswerBytes, qint64(16) << 20);
}

TEST(Plain, APlainHttpAddressIsRefusedBeforeAnythingIsSent)
{
    SoapPeer peer({ok()});
    for (const QString &url : {peer.url(), peer.url().replace(str("http:"), str("HTTP:")),
                               str("ftp://127.0.0.1:%1/x").arg(peer.port())}) {
        SoapClient client;
        const SoapResult result = client.post(url, "", envelope);
        EXPECT_EQ(result.Error, TransportError::Insecure) << url.toStdString();
        EXPECT_EQ(result.CurlText, str("Only https addresses are used; refused: ") + url);
        EXPECT_FALSE(result.HandshakeCompleted);
    }
    EXPECT_TRUE(peer.requests().isEmpty());
}

TEST_F(Tls, AServerOfTheSystemStorePasses)
{
    SoapPeer peer({ok("<tls/>")}, local());
    SoapClient client;
    const SoapResult result = client.post(peer.url(), "", envelope);
    EXPECT_EQ(result.Error, TransportError::None) << result.CurlText.toStdString();
    EXPECT_EQ(result.Body, QByteArray("<tls/>"));
}

TEST_F(Tls, TheCaFolderOfSslCertDirIsTrustedToo)
{
    // A hashed folder as OpenSSL reads it, named by SSL_CERT_DIR; the CA file is the system's.
    const QString folder = dir.path() + QStringLiteral("/certs");
    QDir().mkpath(folder);
    QFile::copy(extra.certFile(), folder + QStringLiteral("/extra.pem"));
    runTool(QStringLiteral("openssl"), {QStringLiteral("rehash"), folder});
    qunsetenv("SSL_CERT_FILE");
    qputenv("SSL_CERT_DIR", folder.toLocal8Bit());
    platform::environment::load();
    SoapPeer peer({ok("<dir/>")}, server(extra.issue(str("server"), str("IP:127.0.0.1"))));
    SoapClient client;
    const SoapResult result = client.post(peer.url(), "", envelope);
    EXPECT_EQ(result.Error, TransportError::None) << result.CurlText.toStdString();
    EXPECT_EQ(result.Body, QByteArray("<dir/>"));
}

TEST_F(Tls, AServerOfAnUnknownCaNeverGetsTheRequest)
{
    SoapPeer peer({ok()}, server(stranger.issue(str("server"), str("IP:127.0.0.1"))));
    SoapClient client;
    ASSERT_TRUE(client.setExtraCaCertificate(extra.certPem()));
    const SoapResult result = client.post(peer.url(), "", envelope);
    EXPECT_EQ(result.Error, TransportError::TlsVerification) << result.CurlText.toStdString();
    EXPECT_FALSE(result.HandshakeCompleted);
    EXPECT_TRUE(peer.requests().isEmpty());
}

TEST_F(Tls, GivesTheServersOwnCertificateWhetherItPassedOrNot)
{
    SoapPeer passing({ok()}, server(extra.issue(str("good"), str("IP:127.0.0.1"))));
    SoapPeer failing({ok()}, server(stranger.issue(str("bad"), str("IP:127.0.0.1"))));
    SoapClient client;
    ASSERT_TRUE(client.setExtraCaCertificate(extra.certPem()));
    SoapResult result = client.post(passing.url(), "", envelope);
    EXPECT_EQ(result.Error, TransportError::None) << result.CurlText.toStdString();
    EXPECT_EQ(result.PeerCertificate, certs.der(str("extra-good")));
    result = client.post(passing.url(), "", envelope); // on the kept connection
    EXPECT_EQ(result.PeerCertificate, certs.der(str("extra-good")));
    result = client.post(failing.url(), "", envelope);
    EXPECT_EQ(result.Error, TransportError::TlsVerification);
    EXPECT_EQ(result.PeerCertificate, certs.der(str("stranger-bad")));
    EXPECT_TRUE(SoapClient().post(SoapPeer({ok()}).url(), "", envelope).PeerCertificate.isEmpty());
}

TEST_F(Tls, AServerWhoseNameDiffersFails)
{
    SoapPeer peer({ok()}, server(extra.issue(str("server"), str("DNS:other.invalid"))));
    SoapClient client;
    ASSERT_TRUE(client.setExtraCaCertificate(extra.certPem()));
    const SoapResult result = client.post(peer.url(), "", envelope);
    EXPECT_EQ(result.Error, TransportError::TlsVerification) << result.CurlText.toStdString();
    EXPECT_TRUE(peer.requests().isEmpty());
}

TEST_F(Tls, TheExtraCaIsTrustedBesideTheSystemStore)
{
    SoapPeer ofExtra({ok("<extra/>")}, server(extra.issue(str("a"), str("IP:127.0.0.1"))));
    SoapPeer ofSystem({ok("<system/>")}, server(system.issue(str("b"), str("IP:127.0.0.1"))));
    X509 *certificate = nullptr;
    {
        const QByteArray pem = extra.certPem();
        BIO *bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
        certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
    }
    ASSERT_NE(certificate, nullptr);
    struct Way
    {
        const char *Name;
        std::function<bool(SoapClient &)> Set;
    };
    const Way ways[] = {
        {"PEM", [&](SoapClient &c) { return c.setExtraCaCertificate(extra.certPem()); }},
        {"DER", [&](SoapClient &c) { return c.setExtraCaCertificate(extra.certDer()); }},
        {"X509", [&](SoapClient &c) { return c.setExtraCaCertificate(certificate), true; }},
    };
    for (const Way &way : ways) {
        SoapClient client;
        ASSERT_TRUE(way.Set(client)) << way.Name;
        EXPECT_EQ(client.post(ofExtra.url(), "", envelope).Body, QByteArray("<extra/>")) << way.Name;
        EXPECT_EQ(client.post(ofSystem.url(), "", envelope).Body, QByteArray("<system/>")) << way.Name;
    }
    X509_free(certificate); // the clients kept references of their own
}

TEST_F(Tls, BytesWithoutACertificateAreRefusedAndChangeNothing)
{
    SoapPeer peer({ok("<extra/>")}, server(extra.issue(str("a"), str("IP:127.0.0.1"))));
    SoapClient client;
    ASSERT_TRUE(client.setExtraCaCertificate(extra.certPem()));
    EXPECT_FALSE(client.setExtraCaCertificate("-----BEGIN CERTIFICATE-----\nnonsense\n"));
    EXPECT_FALSE(client.setExtraCaCertificate(QByteArray()));
    EXPECT_EQ(client.post(peer.url(), "", envelope).Body, QByteArray("<extra/>"));
    client.setExtraCaCertificate(static_cast<X509 *>(nullptr));
    EXPECT_EQ(client.post(peer.url(), "", envelope).Error, TransportError::TlsVerification);
}

TEST_F(Tls, TimesOutBeforeOrAfterTheHandshake)
{
    struct Case
    {
        const char *Name;
        bool StallHandshake;
        int ConnectTimeoutMs; // generous where the handshake must succeed on a busy machine
        TransportError Error;
        bool HandshakeCompleted;
    };
    const Case cases[] = {
        {"no TLS handshake", true, 1000, TransportError::TimeoutBeforeHandshake, false},
        {"no answer", false, 10000, TransportError::TimeoutAfterHandshake, true},
    };
    for (const Case &c : cases) {
        SoapPeer::Options options = local();
        options.StallHandshake = c.StallHandshake;
        SoapPeer peer({with(&SoapPeer::Answer::Silent)}, options);
        SoapOptions timeouts;
        timeouts.ConnectTimeoutMs = c.ConnectTimeoutMs;
        timeouts.ReadTimeoutMs = 1000;
        SoapClient client(timeouts);
        const SoapResult result = client.post(peer.url(), "", envelope);
        EXPECT_EQ(result.Error, c.Error) << c.Name << ": " << result.CurlText.toStdString();
        EXPECT_EQ(result.HandshakeCompleted, c.HandshakeCompleted) << c.Name;
    }
}

TEST_F(Tls, NeverSendsARequestTwiceWhenAKeptConnectionDies)
{
    expectNoSecondAttempt(local());
}

TEST_F(Tls, TheRangeOfTls11To12ReachesATls12ServerButNotATls13OnlyOne)
{
    SoapOptions range;
    range.MinTls = TlsVersion::Tls1_1;
    range.MaxTls = TlsVersion::Tls1_2;
    {
        SoapPeer peer({ok("<tls12/>")}, local());
        SoapClient client(range);
        EXPECT_EQ(client.post(peer.url(), "", envelope).Body, QByteArray("<tls12/>"));
    }
    SoapPeer::Options only13 = local();
    only13.Tls13Only = true;
    SoapPeer peer({ok("<tls13/>")}, only13);
    SoapClient ranged(range);
    const SoapResult result = ranged.post(peer.url(), "", envelope);
    EXPECT_EQ(result.Error, TransportError::Other) << result.CurlText.toStdString();
    EXPECT_FALSE(result.HandshakeCompleted);
    EXPECT_TRUE(peer.requests().isEmpty());
    SoapClient unbounded;
    EXPECT_EQ(unbounded.post(peer.url(), "", envelope).Body, QByteArray("<tls13/>"));
}

TEST(TlsRange, OnlyNarrowsWhatTheSystemAllows)
{
    struct Case
    {
        int SystemMin, SystemMax;
        TlsVersion Min, Max;
        int WantMin, WantMax;
    };
    const Case cases[] = {
        {0, 0, TlsVersion::Tls1_1, TlsVersion::Tls1_2, TLS1_1_VERSION, TLS1_2_VERSION},
        {TLS1_2_VERSION, 0, TlsVersion::Tls1_1, TlsVersion::Tls1_2, TLS1_2_VERSION, TLS1_2_VERSION},
        {0, TLS1_1_VERSION, TlsVersion::Tls1_1, TlsVersion::Tls1_2, TLS1_1_VERSION, TLS1_1_VERSION},
        {TLS1_2_VERSION, 0, TlsVersion::Default, TlsVersion::Default, TLS1_2_VERSION, 0},
    };
    for (const Case &c : cases) {
        SSL_CTX *context = SSL_CTX_new(TLS_client_method());
        ASSERT_NE(context, nullptr);
        SSL_CTX_set_min_proto_version(context, c.SystemMin);
        SSL_CTX_set_max_proto_version(context, c.SystemMax);
        SoapOptions options;
        options.MinTls = c.Min;
        options.MaxTls = c.Max;
        narrowProtocols(context, options);
        EXPECT_EQ(SSL_CTX_get_min_proto_version(context), c.WantMin);
        EXPECT_EQ(SSL_CTX_get_max_proto_version(context), c.WantMax);
        SSL_CTX_free(context);
    }
}
