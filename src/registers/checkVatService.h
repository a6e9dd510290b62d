#pragma once
// The EU VIES VAT-number check (service checkVatService, port checkVatPortType): document/literal
// SOAP, every element in the types namespace. Asked over TLS on the service's own path.
#include "registers/ServiceTransport.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>

namespace vies {
inline constexpr char Namespace[] = "urn:ec.europa.eu:taxud:vies:services:checkVat";
inline constexpr char TypesNamespace[] = "urn:ec.europa.eu:taxud:vies:services:checkVat:types";
inline constexpr char Endpoint[] = "https://ec.europa.eu/taxation_customs/vies/services/checkVatService";
} // namespace vies

struct checkVat
{
    QString countryCode;
    QString vatNumber;
};

struct checkVatResponse
{
    QString countryCode;
    QString vatNumber;
    QDate requestDate;
    bool valid = false;
    std::optional<QString> name;
    std::optional<QString> address;
};

// The request as it goes on the wire.
[[nodiscard]] QByteArray checkVatEnvelope(const checkVat &Request);
// The checkVatResponse element of an answer.
[[nodiscard]] checkVatResponse ReadcheckVatResponse(const xml::Node &Response);

class checkVatPortType
{
public:
    // End (when given) cuts a call in hand short, and no later call sends anything.
    explicit checkVatPortType(const QString &Url, const platform::eventloop::EndRequest *End = nullptr)
        : transport_(Url, End)
    {}
    [[nodiscard]] checkVatResponse checkVat(const ::checkVat &Request);

private:
    TServiceTransport transport_;
};

// The service at Addr, else at TESSVAR_VIES_URL when set, else at its production address.
[[nodiscard]] std::unique_ptr<checkVatPortType>
GetcheckVatPortType(const QString &Addr = QString(), const platform::eventloop::EndRequest *End = nullptr);
