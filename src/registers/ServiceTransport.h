#pragma once
// The transport every register client calls through: SOAP over HTTPS with the servers'
// certificates and host names verified, the same time-outs for every service (connect 10 s, no
// byte sent or received for 20 s, the whole answer within 30 s of the request, so 40 s for a
// call at the most), answers of at most 16 MiB, and one connection kept per client for the calls
// of one command. A failed call closes its connection, so a caller's retry is one attempt on the
// wire.
#include "net/soapclient.h"
#include "xml/document.h"
#include "xml/soap.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <optional>

inline constexpr int kConnectTimeoutMs = 10000;
inline constexpr int kReadTimeoutMs = 20000;
inline constexpr int kAnswerTimeoutMs = 30000;

class TServiceTransport
{
public:
    // End (when given): the program's end request, which cuts a call in hand short (a transport
    // failure) and lets no later call send anything.
    explicit TServiceTransport(QString Url, const platform::eventloop::EndRequest *End = nullptr);

    [[nodiscard]] const QString &Url() const { return url_; }
    // POSTs the envelope and returns the element inside the answer's Body named ResponseName in
    // Namespace, with Answer holding the document it lives in. Raises the errors of
    // registers/ServiceErrors.h.
    xml::Node Call(const QByteArray &SoapAction, const QByteArray &Envelope, const QString &Namespace,
                   const QString &ResponseName, xml::Document &Answer);

private:
    QString url_;
    net::SoapClient client_;
};

// How an HTTP answer's Body and status become the element ResponseName in Namespace inside the
// SOAP Body, with Answer holding its document; raises as Call does.
[[nodiscard]] xml::Node ServiceAnswer(const QByteArray &Body, int HttpStatus, const QString &Namespace,
                                      const QString &ResponseName, xml::Document &Answer);

// The endpoint: Addr when given, else the environment variable's value when set, else Default.
[[nodiscard]] QString ServiceAddress(const QString &Addr, const char *Variable, const char *Default);

// Reading answers. The text of the child element, absent when there is no such child.
[[nodiscard]] std::optional<QString> ChildText(const xml::Node &Parent, const QString &Namespace,
                                               const QString &Name);
// The child's text, raising ESOAPDomConvertError when the child is missing.
[[nodiscard]] QString RequiredText(const xml::Node &Parent, const QString &Namespace, const QString &Name);
// XML Schema values; each raises EConvertError for a text that is no such value.
[[nodiscard]] int XsInt(const QString &Text);
[[nodiscard]] bool XsBoolean(const QString &Text);
[[nodiscard]] QDate XsDate(const QString &Text); // a time-zone suffix is ignored

// A new SOAP envelope in the form every client sends.
[[nodiscard]] xml::soap::Envelope NewRequestEnvelope();
[[nodiscard]] QByteArray EnvelopeBytes(const xml::soap::Envelope &Envelope);
