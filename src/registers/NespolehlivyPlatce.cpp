#include "registers/NespolehlivyPlatce.h"

#include "registers/ServiceErrors.h"

namespace {

QString Ns()
{
    return QString::fromLatin1(crpdph::Namespace);
}

std::optional<QString> OptionalAttribute(const xml::Node &Element, const QString &Name)
{
    if (!Element.hasAttribute(Name))
        return std::nullopt;
    return Element.attribute(Name);
}

// An attribute the description requires; absent, it reads as empty.
QString RequiredAttribute(const xml::Node &Element, const QString &Name)
{
    return Element.attribute(Name);
}

std::optional<QDate> OptionalDate(const xml::Node &Element, const QString &Name)
{
    const std::optional<QString> text = OptionalAttribute(Element, Name);
    if (!text)
        return std::nullopt;
    return XsDate(*text);
}

ZverejnenyUcetType ReadUcet(const xml::Node &Ucet)
{
    ZverejnenyUcetType account;
    account.datumZverejneni = OptionalDate(Ucet, QStringLiteral("datumZverejneni")).value_or(QDate());
    account.datumZverejneniUkonceni = OptionalDate(Ucet, QStringLiteral("datumZverejneniUkonceni"));
    if (const xml::Node standard = Ucet.firstChild(Ns(), QStringLiteral("standardniUcet"))) {
        account.standardniUcet = StandardniUcetType{OptionalAttribute(standard, QStringLiteral("predcisli")),
                                                    RequiredAttribute(standard, QStringLiteral("cislo")),
                                                    RequiredAttribute(standard, QStringLiteral("kodBanky"))};
    }
    if (const xml::Node other = Ucet.firstChild(Ns(), QStringLiteral("nestandardniUcet")))
        account.nestandardniUcet = NestandardniUcetType{RequiredAttribute(other, QStringLiteral("cislo"))};
    return account;
}

InformaceOPlatciType ReadPlatce(const xml::Node &Item)
{
    InformaceOPlatciType payer;
    payer.dic = RequiredAttribute(Item, QStringLiteral("dic"));
    payer.nespolehlivyPlatce = RequiredAttribute(Item, QStringLiteral("nespolehlivyPlatce"));
    payer.datumZverejneniNespolehlivosti =
        OptionalDate(Item, QStringLiteral("datumZverejneniNespolehlivosti"));
    payer.cisloFu = OptionalAttribute(Item, QStringLiteral("cisloFu"));
    if (const xml::Node accounts = Item.firstChild(Ns(), QStringLiteral("zverejneneUcty"))) {
        QList<ZverejnenyUcetType> list;
        for (const xml::Node &ucet : accounts.children(Ns(), QStringLiteral("ucet")))
            list.append(ReadUcet(ucet));
        payer.zverejneneUcty = list;
    }
    return payer;
}

} // namespace

QByteArray StatusNespolehlivyPlatceEnvelope(const QStringList &Dics)
{
    xml::soap::Envelope envelope = NewRequestEnvelope();
    xml::Node request =
        envelope.Body.appendElement(Ns(), QString(), QStringLiteral("StatusNespolehlivyPlatceRequest"));
    for (const QString &dic : Dics)
        request.appendElement(Ns(), QString(), QStringLiteral("dic")).setText(dic);
    return EnvelopeBytes(envelope);
}

StatusNespolehlivyPlatceResponse ReadStatusNespolehlivyPlatceResponse(const xml::Node &Response)
{
    StatusNespolehlivyPlatceResponse answer;
    const xml::Node status = Response.firstChild(Ns(), QStringLiteral("status"));
    if (status.isNull())
        throw ESOAPDomConvertError(QStringLiteral("V odpovědi služby chybí prvek status."));
    answer.status.odpovedGenerovana =
        OptionalDate(status, QStringLiteral("odpovedGenerovana")).value_or(QDate());
    // Without a status code the answer says nothing about success: taken as a failure.
    answer.status.statusCode = status.hasAttribute(QStringLiteral("statusCode"))
                                   ? XsInt(status.attribute(QStringLiteral("statusCode")))
                                   : -1;
    answer.status.statusText = status.attribute(QStringLiteral("statusText"));
    for (const xml::Node &item : Response.children(Ns(), QStringLiteral("statusPlatceDPH")))
        answer.statusPlatceDPH.append(ReadPlatce(item));
    return answer;
}

StatusNespolehlivyPlatceResponse rozhraniCRPDPH::getStatusNespolehlivyPlatce(const QStringList &Dics)
{
    xml::Document answer;
    const xml::Node response = transport_.Call(QByteArray(crpdph::Namespace) + "getStatusNespolehlivyPlatce",
                                               StatusNespolehlivyPlatceEnvelope(Dics), Ns(),
                                               QStringLiteral("StatusNespolehlivyPlatceResponse"), answer);
    return ReadStatusNespolehlivyPlatceResponse(response);
}

std::unique_ptr<rozhraniCRPDPH> GetrozhraniCRPDPH(const QString &Addr,
                                                  const platform::eventloop::EndRequest *End)
{
    return std::make_unique<rozhraniCRPDPH>(ServiceAddress(Addr, "TESSVAR_DPH_URL", crpdph::Endpoint), End);
}
