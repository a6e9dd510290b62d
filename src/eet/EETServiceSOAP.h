#pragma once
// The messages of the EET sales-registration service: the request Trzba and the answer
// Odpoved, with their wire form (document/literal SOAP 1.1 body content). Type and field names
// are the service's own and are also the element and attribute names on the wire. Elements
// belong to the EET schema namespace, attributes are unqualified.
//
// An optional field carries a specified flag: Set() stores the value and sets the flag, and
// only specified fields are written; a field read from an answer is specified when present.
#include "eet/EETXMLTime.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <libxml/tree.h>

#include <memory>
#include <utility>
#include <vector>

// The EET schema namespace, the SOAPAction of OdeslaniTrzby and the service's two endpoints
// (each replaceable through TESSVAR_EET_URL_PLAYGROUND / TESSVAR_EET_URL_PRODUCTION).
inline constexpr const char *EETSchemaNamespace = "http://fs.mfcr.cz/eet/schema/v3";
inline constexpr const char *EETSoapAction = "http://fs.mfcr.cz/eet/OdeslaniTrzby";
[[nodiscard]] QString EETPlaygroundURL();
[[nodiscard]] QString EETProductionURL();

template <typename T> class TOptional
{
public:
    [[nodiscard]] const T &Value() const { return value_; }
    [[nodiscard]] T &Value() { return value_; }
    void Set(T value)
    {
        value_ = std::move(value);
        specified_ = true;
    }
    [[nodiscard]] bool Specified() const { return specified_; }

private:
    T value_{};
    bool specified_ = false;
};

// An XML date-time that holds its text; written unchanged.
class dateTime
{
public:
    // The date-time as local time: the value last set, else the text read back.
    [[nodiscard]] QDateTime AsDateTime() const;
    // Stores the value; its text is the local time to the second with the zone offset.
    void SetAsDateTime(const QDateTime &Value);
    [[nodiscard]] const QString &NativeToXS() const { return text_; }
    void XSToNative(const QString &Text);
    // Rewrites a text that was read or set as text into that form; an unreadable one stays.
    void NormalizeText();

private:
    QDateTime value_;
    QString text_;
};

// An amount that holds its decimal text ("1234.50"); written unchanged.
struct CastkaType
{
    QString DecimalString;
};

using CZDICType = QString;
using UUIDType = QString;
using FikType = QString;
using BkpType = QString;
using string_ = QString;
using IdProvozType = qint32;

enum class PkpCipherType { RSA2048 };
enum class PkpDigestType { SHA256 };
enum class PkpEncodingType { base64 };
enum class BkpDigestType { SHA1 };
enum class BkpEncodingType { base16 };
enum class RezimType { _0, _1 }; // written "0" (regular) and "1" (simplified)

struct TrzbaHlavickaType
{
    dateTime dat_odesl;
    TOptional<bool> overeni;
    bool prvni_zaslani = false;
    UUIDType uuid_zpravy;
};

// Fields in the schema's order; they are written in the order of their names.
struct TrzbaDataType
{
    CZDICType dic_popl;
    TOptional<CZDICType> dic_poverujiciho;
    IdProvozType id_provoz = 0;
    string_ id_pokl;
    string_ porad_cis;
    dateTime dat_trzby;
    CastkaType celk_trzba;
    TOptional<CastkaType> zakl_nepodl_dph;
    TOptional<CastkaType> zakl_dan1;
    TOptional<CastkaType> dan1;
    TOptional<CastkaType> zakl_dan2;
    TOptional<CastkaType> dan2;
    TOptional<CastkaType> zakl_dan3;
    TOptional<CastkaType> dan3;
    TOptional<CastkaType> cest_sluz;
    TOptional<CastkaType> pouzit_zboz1;
    TOptional<CastkaType> pouzit_zboz2;
    TOptional<CastkaType> pouzit_zboz3;
    TOptional<CastkaType> urceno_cerp_zuct;
    TOptional<CastkaType> cerp_zuct;
    RezimType rezim = RezimType::_0;
};

struct PkpElementType
{
    PkpCipherType cipher = PkpCipherType::RSA2048;
    PkpDigestType digest = PkpDigestType::SHA256;
    PkpEncodingType encoding = PkpEncodingType::base64;
    QString Value;
};

struct BkpElementType
{
    BkpDigestType digest = BkpDigestType::SHA1;
    BkpEncodingType encoding = BkpEncodingType::base16;
    QString Value;
};

struct TrzbaKontrolniKodyType
{
    std::unique_ptr<PkpElementType> pkp;
    std::unique_ptr<BkpElementType> bkp;
};

struct TrzbaType
{
    std::unique_ptr<TrzbaHlavickaType> Hlavicka;
    std::unique_ptr<TrzbaDataType> Data;
    std::unique_ptr<TrzbaKontrolniKodyType> KontrolniKody;
};
struct Trzba : TrzbaType
{
};

struct OdpovedHlavickaType
{
    TOptional<UUIDType> uuid_zpravy;
    TOptional<BkpType> bkp;
    TOptional<dateTime> dat_prij;
    TOptional<dateTime> dat_odmit;
};

struct OdpovedPotvrzeniType
{
    FikType fik;
    TOptional<bool> test;
};

struct OdpovedChybaType
{
    int kod = 0;
    bool test = false;
    QString Zprava;
};

struct OdpovedVarovaniType
{
    int kod_varov = 0;
    QString Varovani;
};

struct OdpovedType
{
    std::unique_ptr<OdpovedHlavickaType> Hlavicka;
    TOptional<std::unique_ptr<OdpovedPotvrzeniType>> Potvrzeni;
    TOptional<std::unique_ptr<OdpovedChybaType>> Chyba;
    TOptional<std::vector<OdpovedVarovaniType>> Varovani; // in document order
};
struct Odpoved : OdpovedType
{
};

// Writes the content of a sale into Element (an element Trzba in the EET namespace): the
// attributes and children in their wire order. Missing sub-records are left out.
void WriteTrzba(const TrzbaType &Value, xmlNodePtr Element);
// The element Trzba alone, with the EET namespace as its default namespace, in UTF-8.
[[nodiscard]] QByteArray TrzbaToXml(const TrzbaType &Value);

// Reads an answer from its element Odpoved. Values that are not of their type raise Exception.
[[nodiscard]] std::unique_ptr<Odpoved> ReadOdpoved(xmlNodePtr Element);
// Reads the first element Odpoved of the EET namespace in a document (a SOAP envelope or the
// element alone). Text that is not XML, or holds no answer, raises Exception.
[[nodiscard]] std::unique_ptr<Odpoved> OdpovedFromXml(const QByteArray &Document);
