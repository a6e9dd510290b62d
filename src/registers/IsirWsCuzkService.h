#pragma once
// The Czech insolvency register (service IsirWsCuzkService, port IsirWsCuzkPortType): the request
// and the answer are elements of the types namespace whose children are unqualified.
#include "registers/ServiceTransport.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace isir {
inline constexpr char Namespace[] = "http://isirws.cca.cz/";
inline constexpr char TypesNamespace[] = "http://isirws.cca.cz/types/";
inline constexpr char Endpoint[] = "https://isir.justice.cz:8443/isir_cuzk_ws/IsirWsCuzkService";
} // namespace isir

// Only the fields that were set go on the wire, in this order.
struct getIsirWsCuzkDataRequest
{
    std::optional<QString> ic = std::nullopt;
    std::optional<QString> rc = std::nullopt;
    std::optional<QString> druhVec = std::nullopt;
    std::optional<int> bcVec = std::nullopt;
    std::optional<int> rocnik = std::nullopt;
    std::optional<QString> nazevOsoby = std::nullopt;
    std::optional<QString> jmeno = std::nullopt;
    std::optional<QDate> datumNarozeni = std::nullopt;
    std::optional<int> maxPocetVysledku = std::nullopt;
    std::optional<QString> filtrAktualniRizeni = std::nullopt; // T or F
};

struct isirWsCuzkData
{
    std::optional<QString> ic;
    std::optional<QString> rc;
    int cisloSenatu = 0;
    QString druhVec;
    int bcVec = 0;
    int rocnik = 0;
    std::optional<QString> nazevOrganizace;
    std::optional<QDate> datumNarozeni;
    std::optional<QString> titulPred, titulZa, jmeno, nazevOsoby, druhAdresy, mesto, ulice, cisloPopisne,
        okres, zeme, psc, druhStavKonkursu;
};

struct isirWsCuzkStatus
{
    std::optional<int> pocetVysledku;
    std::optional<QString> relevanceVysledku; // "1" to "7"
    std::optional<QDateTime> casSynchronizace;
    std::optional<QString> kodChyby; // WS1, WS2, WS3, WS4, SQL1, SERVER1
    std::optional<QString> textChyby;
    std::optional<QString> popisChyby;
};

struct getIsirWsCuzkDataResponse
{
    QList<isirWsCuzkData> data;
    isirWsCuzkStatus stav;
};

[[nodiscard]] QByteArray getIsirWsCuzkDataEnvelope(const getIsirWsCuzkDataRequest &Request);
[[nodiscard]] getIsirWsCuzkDataResponse ReadgetIsirWsCuzkDataResponse(const xml::Node &Response);

class IsirWsCuzkPortType
{
public:
    // End (when given) cuts a call in hand short, and no later call sends anything.
    explicit IsirWsCuzkPortType(const QString &Url, const platform::eventloop::EndRequest *End = nullptr)
        : transport_(Url, End)
    {}
    [[nodiscard]] getIsirWsCuzkDataResponse getIsirWsCuzkData(const getIsirWsCuzkDataRequest &Request);

private:
    TServiceTransport transport_;
};

// The register at Addr, else at TESSVAR_ISIR_URL when set, else at its production address.
[[nodiscard]] std::unique_ptr<IsirWsCuzkPortType>
GetIsirWsCuzkPortType(const QString &Addr = QString(), const platform::eventloop::EndRequest *End = nullptr);
