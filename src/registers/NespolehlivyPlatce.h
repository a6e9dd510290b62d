#pragma once
// The Czech register of VAT payers (service rozhraniCRPDPH): whether a payer is registered and
// reliable, and the bank accounts it has published. One namespace holds every element.
#include "registers/ServiceTransport.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace crpdph {
inline constexpr char Namespace[] = "http://adis.mfcr.cz/rozhraniCRPDPH/";
inline constexpr char Endpoint[] =
    "https://adisrws.mfcr.cz/adistc/axis2/services/rozhraniCRPDPH.rozhraniCRPDPHSOAP/";
// The most numbers the register checks put into one request.
inline constexpr int RunLength = 51;
} // namespace crpdph

struct StandardniUcetType
{
    std::optional<QString> predcisli;
    QString cislo;
    QString kodBanky;
};

struct NestandardniUcetType
{
    QString cislo;
};

struct ZverejnenyUcetType
{
    QDate datumZverejneni;
    std::optional<QDate> datumZverejneniUkonceni;
    std::optional<StandardniUcetType> standardniUcet;
    std::optional<NestandardniUcetType> nestandardniUcet;
};

struct InformaceOPlatciType
{
    QString dic;
    QString nespolehlivyPlatce; // NE, ANO or NENALEZEN, as the register writes it
    std::optional<QDate> datumZverejneniNespolehlivosti;
    std::optional<QString> cisloFu;
    std::optional<QList<ZverejnenyUcetType>> zverejneneUcty;
};

struct StatusType
{
    QDate odpovedGenerovana;
    int statusCode = 0;
    QString statusText;
};

struct StatusNespolehlivyPlatceResponse
{
    StatusType status;
    QList<InformaceOPlatciType> statusPlatceDPH;
};

// The request for these numbers (without country code), in this order.
[[nodiscard]] QByteArray StatusNespolehlivyPlatceEnvelope(const QStringList &Dics);
[[nodiscard]] StatusNespolehlivyPlatceResponse
ReadStatusNespolehlivyPlatceResponse(const xml::Node &Response);

class rozhraniCRPDPH
{
public:
    // End (when given) cuts a call in hand short, and no later call sends anything.
    explicit rozhraniCRPDPH(const QString &Url, const platform::eventloop::EndRequest *End = nullptr)
        : transport_(Url, End)
    {}
    [[nodiscard]] StatusNespolehlivyPlatceResponse getStatusNespolehlivyPlatce(const QStringList &Dics);

private:
    TServiceTransport transport_;
};

// The register at Addr, else at TESSVAR_DPH_URL when set, else at its production address.
[[nodiscard]] std::unique_ptr<rozhraniCRPDPH>
GetrozhraniCRPDPH(const QString &Addr = QString(), const platform::eventloop::EndRequest *End = nullptr);
