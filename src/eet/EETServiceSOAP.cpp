/*
 * Converts sale and answer types to and from XML and gives the two service endpoints. TrzbaToXml
 * builds a Trzba element in the EET namespace, with header, data and control-code children as
 * attributes and text. OdpovedFromXml parses an answer document, finds its Odpoved element and
 * reads header, confirmation, error and warnings into optional fields. dateTime keeps either a set
 * value or the raw XML text, which it parses only when asked. An unreadable answer throws through
 * unreadable instead of returning partial data.
 */
#include "eet/EETServiceSOAP.h"

#include "inhouse/Exception.h"
#include "platform/environment.h"
#include "xml/XmlDocument.h"

namespace {

QString endpointFromEnvironment(const char *variable, const char *fallback)
{
    // A non-empty environment variable replaces the built-in endpoint; an empty one counts as
    // unset.
    const QString named = platform::environment::value(variable);
    return named.isEmpty() ? QString::fromLatin1(fallback) : named;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

void setAmount(xmlNodePtr node, const char *name, const TOptional<CastkaType> &amount)
{
    // An absent optional amount writes no attribute at all.
    if (amount.Specified())
        xml::setAttribute(node, name, amount.Value().DecimalString);
}

void writeHlavicka(const TrzbaHlavickaType &h, xmlNodePtr node)
{
    // Attributes are written in alphabetical order of name, here and in writeData.
    xml::setAttribute(node, "dat_odesl", h.dat_odesl.NativeToXS());
    if (h.overeni.Specified())
        xml::setAttribute(node, "overeni", boolText(h.overeni.Value()));
    xml::setAttribute(node, "prvni_zaslani", boolText(h.prvni_zaslani));
    xml::setAttribute(node, "uuid_zpravy", h.uuid_zpravy);
}

void writeData(const TrzbaDataType &d, xmlNodePtr node)
{
    xml::setAttribute(node, "celk_trzba", d.celk_trzba.DecimalString);
    setAmount(node, "cerp_zuct", d.cerp_zuct);
    setAmount(node, "cest_sluz", d.cest_sluz);
    setAmount(node, "dan1", d.dan1);
    setAmount(node, "dan2", d.dan2);
    setAmount(node, "dan3", d.dan3);
    xml::setAttribute(node, "dat_trzby", d.dat_trzby.NativeToXS());
    xml::setAttribute(node, "dic_popl", d.dic_popl);
    if (d.dic_poverujiciho.Specified())
        xml::setAttribute(node, "dic_poverujiciho", d.dic_poverujiciho.Value());
    xml::setAttribute(node, "id_pokl", d.id_pokl);
    xml::setAttribute(node, "id_provoz", QString::number(d.id_provoz));
    xml::setAttribute(node, "porad_cis", d.porad_cis);
    setAmount(node, "pouzit_zboz1", d.pouzit_zboz1);
    setAmount(node, "pouzit_zboz2", d.pouzit_zboz2);
    setAmount(node, "pouzit_zboz3", d.pouzit_zboz3);
    // Only RezimType::_1 prints as 1; any other value prints as 0.
    xml::setAttribute(node, "rezim", d.rezim == RezimType::_1 ? QStringLiteral("1") : QStringLiteral("0"));
    setAmount(node, "urceno_cerp_zuct", d.urceno_cerp_zuct);
    setAmount(node, "zakl_dan1", d.zakl_dan1);
    setAmount(node, "zakl_dan2", d.zakl_dan2);
    setAmount(node, "zakl_dan3", d.zakl_dan3);
    setAmount(node, "zakl_nepodl_dph", d.zakl_nepodl_dph);
}

void writeKontrolniKody(const TrzbaKontrolniKodyType &k, xmlNodePtr node)
{
    // Each code is written only when present, with fixed cipher, digest and encoding attributes
    // and the code as element text.
    if (k.pkp) {
        xmlNodePtr pkp = xml::addChild(node, "pkp");
        xml::setAttribute(pkp, "cipher", QStringLiteral("RSA2048"));
        xml::setAttribute(pkp, "digest", QStringLiteral("SHA256"));
        xml::setAttribute(pkp, "encoding", QStringLiteral("base64"));
        xml::setText(pkp, k.pkp->Value);
    }
    if (k.bkp) {
        xmlNodePtr bkp = xml::addChild(node, "bkp");
        xml::setAttribute(bkp, "digest", QStringLiteral("SHA1"));
        xml::setAttribute(bkp, "encoding", QStringLiteral("base16"));
        xml::setText(bkp, k.bkp->Value);
    }
}

[[noreturn]] void unreadable(const QString &what)
{
    throw Exception(QStringLiteral("EET answer cannot be read: %1").arg(what));
}

bool readBool(const QString &text, const char *name)
{
    // Case is ignored and only the forms true, false, 1 and 0 are accepted; anything else throws.
    const QString t = text.toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    unreadable(QStringLiteral("%1=\"%2\" is not a Boolean").arg(QString::fromLatin1(name), text));
}

int readInt(const QString &text, const char *name)
{
    bool ok = false;
    // Surrounding whitespace is ignored, so " 3 " reads as 3; empty or non-numeric text throws.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        unreadable(QStringLiteral("%1=\"%2\" is not an integer").arg(QString::fromLatin1(name), text));
    return value;
}

void readOptionalText(xmlNodePtr node, const char *name, TOptional<QString> &field)
{
    if (const std::optional<QString> v = xml::attribute(node, name))
        field.Set(*v);
}

void readOptionalTime(xmlNodePtr node, const char *name, TOptional<dateTime> &field)
{
    if (const std::optional<QString> v = xml::attribute(node, name)) {
        // The raw text is stored as is and parsed only when AsDateTime is called.
        dateTime value;
        value.XSToNative(*v);
        field.Set(value);
    }
}

std::unique_ptr<OdpovedHlavickaType> readHlavicka(xmlNodePtr node)
{
    auto h = std::make_unique<OdpovedHlavickaType>();
    readOptionalText(node, "uuid_zpravy", h->uuid_zpravy);
    readOptionalText(node, "bkp", h->bkp);
    readOptionalTime(node, "dat_prij", h->dat_prij);
    readOptionalTime(node, "dat_odmit", h->dat_odmit);
    return h;
}

std::unique_ptr<OdpovedPotvrzeniType> readPotvrzeni(xmlNodePtr node)
{
    auto p = std::make_unique<OdpovedPotvrzeniType>();
    // A missing fik becomes an empty string. A test attribute, when present, must be a valid
    // Boolean.
    p->fik = xml::attribute(node, "fik").value_or(QString());
    if (const std::optional<QString> test = xml::attribute(node, "test"))
        p->test.Set(readBool(*test, "test"));
    return p;
}

std::unique_ptr<OdpovedChybaType> readChyba(xmlNodePtr node)
{
    auto c = std::make_unique<OdpovedChybaType>();
    if (const std::optional<QString> kod = xml::attribute(node, "kod"))
        c->kod = readInt(*kod, "kod");
    if (const std::optional<QString> test = xml::attribute(node, "test"))
        c->test = readBool(*test, "test");
    // The error message is the element's text.
    c->Zprava = xml::text(node);
    return c;
}

OdpovedVarovaniType readVarovani(xmlNodePtr node)
{
    OdpovedVarovaniType v;
    if (const std::optional<QString> kod = xml::attribute(node, "kod_varov"))
        v.kod_varov = readInt(*kod, "kod_varov");
    v.Varovani = xml::text(node);
    return v;
}

} // namespace

QString EETPlaygroundURL()
{
    return endpointFromEnvironment("TESSVAR_EET_URL_PLAYGROUND",
                                   "https://pg.eet.cz:443/eet/services/EETServiceSOAP/v3");
}

QString EETProductionURL()
{
    return endpointFromEnvironment("TESSVAR_EET_URL_PRODUCTION",
                                   "https://prod.eet.cz:443/eet/services/EETServiceSOAP/v3");
}

QDateTime dateTime::AsDateTime() const
{
    // A value set through SetAsDateTime wins. Otherwise the raw text is parsed as ISO 8601 and
    // moved to local time, giving an invalid QDateTime when it does not parse.
    if (value_.isValid())
        return value_;
    return QDateTime::fromString(text_, Qt::ISODate).toLocalTime();
}

void dateTime::SetAsDateTime(const QDateTime &Value)
{
    // Kept in local time, with the text made from that value so the two stay in step.
    value_ = Value.toLocalTime();
    text_ = DateTimeToXMLTime(value_);
}

void dateTime::XSToNative(const QString &Text)
{
    // Clearing the value marks the raw text as the only source until AsDateTime parses it.
    value_ = QDateTime();
    text_ = Text;
}

void dateTime::NormalizeText()
{
    if (value_.isValid())
        return; // the text was made from the value
    // Raw text that parses is rewritten in DateTimeToXMLTime form; text that does not parse is
    // left as it was.
    if (const QDateTime value = AsDateTime(); value.isValid())
        SetAsDateTime(value);
}

void WriteTrzba(const TrzbaType &Value, xmlNodePtr Element)
{
    // Each part is written only when present.
    if (Value.Hlavicka)
        writeHlavicka(*Value.Hlavicka, xml::addChild(Element, "Hlavicka"));
    if (Value.Data)
        writeData(*Value.Data, xml::addChild(Element, "Data"));
    if (Value.KontrolniKody)
        writeKontrolniKody(*Value.KontrolniKody, xml::addChild(Element, "KontrolniKody"));
}

QByteArray TrzbaToXml(const TrzbaType &Value)
{
    xml::Document doc;
    xmlNodePtr root = doc.createRoot("Trzba", EETSchemaNamespace);
    WriteTrzba(Value, root);
    return xml::elementToBytes(root);
}

std::unique_ptr<Odpoved> ReadOdpoved(xmlNodePtr Element)
{
    auto answer = std::make_unique<Odpoved>();
    // Children are looked up in the EET schema namespace; same-named elements in another namespace
    // are ignored.
    if (xmlNodePtr h = xml::child(Element, "Hlavicka", EETSchemaNamespace))
        answer->Hlavicka = readHlavicka(h);
    if (xmlNodePtr p = xml::child(Element, "Potvrzeni", EETSchemaNamespace))
        answer->Potvrzeni.Set(readPotvrzeni(p));
    if (xmlNodePtr c = xml::child(Element, "Chyba", EETSchemaNamespace))
        answer->Chyba.Set(readChyba(c));
    const QList<xmlNodePtr> warnings = xml::children(Element, "Varovani", EETSchemaNamespace);
    // Varovani is set only when at least one warning exists, so Specified means a non-empty list.
    if (!warnings.isEmpty()) {
        std::vector<OdpovedVarovaniType> items;
        for (xmlNodePtr w : warnings)
            items.push_back(readVarovani(w));
        answer->Varovani.Set(std::move(items));
    }
    return answer;
}

std::unique_ptr<Odpoved> OdpovedFromXml(const QByteArray &Document)
{
    QString error;
    const std::optional<xml::Document> doc = xml::Document::parse(Document, &error);
    // A parse failure becomes an exception carrying the parser's message.
    if (!doc)
        unreadable(error);
    // Odpoved is searched at any depth below the root, so the elements wrapped around it need not
    // be walked here.
    xmlNodePtr element = xml::descendant(doc->root(), "Odpoved", EETSchemaNamespace);
    if (element == nullptr)
        unreadable(QStringLiteral("no element Odpoved"));
    return ReadOdpoved(element);
}
