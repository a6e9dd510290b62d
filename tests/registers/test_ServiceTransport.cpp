// How a failed service call is raised, so the commands can judge it: no answer (transient or
// not), an HTTP error status, a SOAP fault, an empty or broken answer, a server that does not
// prove who it is. One connection serves a client's calls until one fails.
#include "registers/NespolehlivyPlatce.h"
#include "registers/ServiceErrors.h"

#include "servicetest.h"

#include <functional>

namespace {

using Transport = ServiceTest;

// What Call raised: its class name and message, and the flags the commands judge by.
struct Raised
{
    QString className;
    QString message;
    bool transient = false;
    int httpStatus = 0;
    bool empty = false;
};

Raised Catch(const std::function<void()> &Call)
{
    try {
        Call();
    } catch (const ESOAPHTTPException &e) {
        return {e.ClassName(), e.Message(), e.Transient()};
    } catch (const EIdHTTPProtocolException &e) {
        return {e.ClassName(), e.Message(), false, e.ErrorCode()};
    } catch (const EDOMParseError &e) {
        return {e.ClassName(), e.Message(), false, 0, e.EmptyAnswer()};
    } catch (const Exception &e) {
        return {e.ClassName(), e.Message()};
    }
    return {};
}

TEST_F(Transport, EachFailureIsRaisedAsWhatItIs)
{
    const struct
    {
        const char *action;
        const char *className;
        const char *message; // empty: not checked
        bool transient;
        int httpStatus;
        bool empty;
    } cases[] = {
        {R"({"reset": true})", "ESOAPHTTPException", "", true, 0, false},
        {R"({"status": 503, "body": "<html>busy</html>"})", "EIdHTTPProtocolException", "HTTP 503", false,
         503, false},
        {R"({"status": 404})", "EIdHTTPProtocolException", "HTTP 404", false, 404, false},
        {R"({"status": 500})", "EIdHTTPProtocolException", "HTTP 500", false, 500, false},
        {R"({"empty": true})", "EDOMParseError", "", false, 0, true},
        {R"({"status": 200, "body": "<a>"})", "EDOMParseError", "", false, 0, false},
        {R"({"status": 200, "body": "<a/>"})", "ESOAPDomConvertError", "", false, 0, false},
        {R"({"fault": "Neplatn\u00e9 DI\u010c", "status": 500})", "ERemotableException",
         "Neplatn\u00E9 DI\u010C", false, 0, false},
        {R"({"fault": "served with 200", "status": 200})", "ERemotableException", "served with 200", false, 0,
         false},
    };
    for (const auto &c : cases) {
        services_.script(QByteArray(R"({"queue": {"dph": [)") + c.action + "]}}");
        const auto client = GetrozhraniCRPDPH();
        const Raised raised =
            Catch([&] { (void)client->getStatusNespolehlivyPlatce({QStringLiteral("1")}); });
        EXPECT_EQ(raised.className, QString::fromLatin1(c.className)) << c.action;
        if (*c.message != 0) {
            EXPECT_EQ(raised.message, QString::fromUtf8(c.message)) << c.action;
        }
        EXPECT_EQ(raised.transient, c.transient) << c.action;
        EXPECT_EQ(raised.httpStatus, c.httpStatus) << c.action;
        EXPECT_EQ(raised.empty, c.empty) << c.action;
        EXPECT_EQ(services_.received("dph").size(), 1) << c.action; // never sent twice
    }
}

TEST_F(Transport, AClientKeepsItsConnectionUntilACallFails)
{
    services_.script(R"({"queue": {"dph": [{}, {}, {"reset": true}]}})");
    const auto client = GetrozhraniCRPDPH();
    (void)client->getStatusNespolehlivyPlatce({QStringLiteral("1")});
    (void)client->getStatusNespolehlivyPlatce({QStringLiteral("2")});
    EXPECT_TRUE(Catch([&] { (void)client->getStatusNespolehlivyPlatce({QStringLiteral("3")}); }).transient);
    (void)client->getStatusNespolehlivyPlatce({QStringLiteral("4")});
    const auto received = services_.received("dph");
    ASSERT_EQ(received.size(), 4);
    EXPECT_EQ(received[1].peer, received[0].peer);
    EXPECT_EQ(received[2].peer, received[0].peer);
    EXPECT_NE(received[3].peer, received[0].peer);
}

TEST_F(Transport, AServerWithoutAValidCertificateForItsAddressIsNotAsked)
{
    RegisterServices elsewhere(QStringLiteral("DNS:elsewhere.invalid"));
    // A server whose certificate names another host, though its CA is trusted.
    use(elsewhere);
    Raised raised =
        Catch([] { (void)GetrozhraniCRPDPH()->getStatusNespolehlivyPlatce({QStringLiteral("1")}); });
    EXPECT_EQ(raised.className, QStringLiteral("ESOAPHTTPException"));
    EXPECT_FALSE(raised.transient);
    // A server whose certificate comes from a CA nobody trusts: the other server's CA is the only one.
    use(services_);
    qputenv("SSL_CERT_FILE", elsewhere.caFile().toUtf8());
    platform::environment::load();
    raised = Catch([] { (void)GetrozhraniCRPDPH()->getStatusNespolehlivyPlatce({QStringLiteral("1")}); });
    EXPECT_EQ(raised.className, QStringLiteral("ESOAPHTTPException"));
    EXPECT_FALSE(raised.transient);
    EXPECT_TRUE(services_.received("dph").isEmpty());
    EXPECT_TRUE(elsewhere.received("dph").isEmpty());
}

} // namespace
