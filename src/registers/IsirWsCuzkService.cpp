#include "registers/IsirWsCuzkService.h"

namespace {

QString Types()
{
    return QString::fromLatin1(isir::TypesNamespace);
}

// Children of the request and the answer are unqualified.
void Append(xml::Node &Parent, const char *Name, const std::optional<QString> &Value)
{
    if (Value)
        Parent.appendElement(QString(), QString(), QString::fromLatin1(Name)).setText(*Value);
}

void Append(xml::Node &Parent, const char *Name, const std::optional<int> &Value)
{
    if (Value)
        Append(Parent, Name, std::optional<QString>(QString::number(*Value)));
}

std::optional<QString> Text(const xml::Node &Parent, const char *Name)
{
    return ChildText(Parent, QString(), QString::fromLatin1(Name));
}

std::optional<int> Int(const xml::Node &Parent, const char *Name)
{
    const std::optional<QString> text = Text(Parent, Name);
    return text ? std::optional<int>(XsInt(*text)) : std::nullopt;
}

std::optional<QDate> Date(const xml::Node &Parent, const char *Name)
{
    const std::optional<QString> text = Text(Parent, Name);
    return text ? std::optional<QDate>(XsDate(*text)) : std::nullopt;
}

isirWsCuzkData ReadData(const xml::Node &Item)
{
    isirWsCuzkData data;
    data.ic = Text(Item, "ic");
    data.rc = Text(Item, "rc");
    data.cisloSenatu = Int(Item, "cisloSenatu").value_or(0);
    data.druhVec = Text(Item, "druhVec").value_or(QString());
    data.bcVec = Int(Item, "bcVec").value_or(0);
    data.rocnik = Int(Item, "rocnik").value_or(0);
    data.nazevOrganizace = Text(Item, "nazevOrganizace");
    data.datumNarozeni = Date(Item, "datumNarozeni");
    data.titulPred = Text(Item, "titulPred");
    data.titulZa = Text(Item, "titulZa");
    data.jmeno = Text(Item, "jmeno");
    data.nazevOsoby = Text(Item, "nazevOsoby");
    data.druhAdresy = Text(Item, "druhAdresy");
    data.mesto = Text(Item, "mesto");
    data.ulice = Text(Item, "ulice");
    data.cisloPopisne = Text(Item, "cisloPopisne");
    data.okres = Text(Item, "okres");
    data.zeme = Text(Item, "zeme");
    data.psc = Text(Item, "psc");
    data.druhStavKonkursu = Text(Item, "druhStavKonkursu");
    return data;
}

isirWsCuzkStatus ReadStatus(const xml::Node &Stav)
{
    isirWsCuzkStatus status;
    status.pocetVysledku = Int(Stav, "pocetVysledku");
    status.relevanceVysledku = Text(Stav, "relevanceVysledku");
    if (const std::optional<QString> when = Text(Stav, "casSynchronizace"))
        status.casSynchronizace = QDateTime::fromString(when->trimmed(), Qt::ISODateWithMs);
    status.kodChyby = Text(Stav, "kodChyby");
    status.textChyby = Text(Stav, "textChyby");
    status.popisChyby = Text(Stav, "popisChyby");
    return status;
}

} // namespace

QByteArray getIsirWsCuzkDataEnvelope(const getIsirWsCuzkDataRequest &Request)
{
    xml::soap::Envelope envelope = NewRequestEnvelope();
    xml::Node call = envelope.Body.appendElement(Types(), QStringLiteral("ns1"),
                                                 QStringLiteral("getIsirWsCuzkDataRequest"));
    Append(call, "ic", Request.ic);
    Append(call, "rc", Request.rc);
    Append(call, "druhVec", Request.druhVec);
    Append(call, "bcVec", Request.bcVec);
    Append(call, "rocnik", Request.rocnik);
    Append(call, "nazevOsoby", Request.nazevOsoby);
    Append(call, "jmeno", Request.jmeno);
    if (Request.datumNarozeni)
        Append(call, "datumNarozeni", std::optional<QString>(Request.datumNarozeni->toString(Qt::ISODate)));
    Append(call, "maxPocetVysledku", Request.maxPocetVysledku);
    Append(call, "filtrAktualniRizeni", Request.filtrAktualniRizeni);
    return EnvelopeBytes(envelope);
}

getIsirWsCuzkDataResponse ReadgetIsirWsCuzkDataResponse(const xml::Node &Response)
{
    getIsirWsCuzkDataResponse answer;
    for (const xml::Node &item : Response.children(QString(), QStringLiteral("data")))
        answer.data.append(ReadData(item));
    answer.stav = ReadStatus(Response.firstChild(QString(), QStringLiteral("stav")));
    return answer;
}

getIsirWsCuzkDataResponse IsirWsCuzkPortType::getIsirWsCuzkData(const getIsirWsCuzkDataRequest &Request)
{
    xml::Document answer;
    const xml::Node response = transport_.Call(QByteArray(), getIsirWsCuzkDataEnvelope(Request), Types(),
                                               QStringLiteral("getIsirWsCuzkDataResponse"), answer);
    return ReadgetIsirWsCuzkDataResponse(response);
}

std::unique_ptr<IsirWsCuzkPortType> GetIsirWsCuzkPortType(const QString &Addr,
                                                          const platform::eventloop::EndRequest *End)
{
    return std::make_unique<IsirWsCuzkPortType>(ServiceAddress(Addr, "TESSVAR_ISIR_URL", isir::Endpoint),
                                                End);
}
