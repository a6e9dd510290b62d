// The insolvency register client: only the fields that were set go on the wire, unqualified.
#include "registers/IsirWsCuzkService.h"

#include "servicetest.h"

namespace {

using IsirClient = ServiceTest;

// The scripted answer for rc 7001011234 gives two hits, a count and an error code but no error
// text, so textChyby stays empty.
TEST_F(IsirClient, SendsExactlyTheFieldsThatWereSetAndReadsTheHits)
{
    services_.script(R"({"isir": {"7001011234": {"pocet": 2, "kodChyby": "WS1", "data": [
        {"druhStavKonkursu": "KONKURS", "nazevOrganizace": "Krajsk\u00fd soud"}, {"druhStavKonkursu": "ODDLUZENI"}]}}})");
    getIsirWsCuzkDataRequest request;
    request.rc = QStringLiteral("7001011234");
    request.filtrAktualniRizeni = QStringLiteral("T");
    request.maxPocetVysledku = 5;
    const auto answer = GetIsirWsCuzkPortType()->getIsirWsCuzkData(request);
    EXPECT_EQ(answer.stav.pocetVysledku, 2);
    EXPECT_EQ(answer.stav.kodChyby, QStringLiteral("WS1"));
    EXPECT_FALSE(answer.stav.textChyby.has_value());
    ASSERT_EQ(answer.data.size(), 2);
    EXPECT_EQ(answer.data[0].nazevOrganizace, QStringLiteral("Krajsk\u00FD soud"));
    EXPECT_EQ(answer.data[0].rocnik, 2026);
    // The second hit has no organisation name, which reads as an empty optional and not as an
    // empty string.
    EXPECT_FALSE(answer.data[1].nazevOrganizace.has_value());

    const auto received = services_.received("isir");
    ASSERT_EQ(received.size(), 1);
    // Exactly one request was sent, and its SOAPAction is two quote characters, an empty quoted
    // value.
    EXPECT_EQ(received[0].action, QStringLiteral("\"\""));
    // Only rc, maxPocetVysledku and filtrAktualniRizeni appear, in that order; the child elements
    // carry no namespace prefix, and only the request element is in ns1.
    EXPECT_EQ(
        received[0].body,
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                   "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                   "<SOAP-ENV:Body><ns1:getIsirWsCuzkDataRequest xmlns:ns1=\"http://isirws.cca.cz/types/\">"
                   "<rc>7001011234</rc><maxPocetVysledku>5</maxPocetVysledku>"
                   "<filtrAktualniRizeni>T</filtrAktualniRizeni></ns1:getIsirWsCuzkDataRequest>"
                   "</SOAP-ENV:Body></SOAP-ENV:Envelope>"));
}

// Builds the envelope alone, without services; the fields are set in one order but must come out
// in the declared order from ic to filtrAktualniRizeni, with < and > in nazevOsoby escaped, á
// written as its UTF-8 bytes and the date in yyyy-MM-dd form.
TEST(IsirEnvelope, EveryFieldInItsDeclaredOrder)
{
    getIsirWsCuzkDataRequest request;
    request.filtrAktualniRizeni = QStringLiteral("F");
    request.maxPocetVysledku = 1;
    request.datumNarozeni = QDate(1970, 1, 2);
    request.jmeno = QStringLiteral("Jan");
    request.nazevOsoby = QStringLiteral("<Nov\u00E1k>");
    request.rocnik = 2020;
    request.bcVec = 7;
    request.druhVec = QStringLiteral("INS");
    request.rc = QStringLiteral("2");
    request.ic = QStringLiteral("1");
    const QByteArray body = getIsirWsCuzkDataEnvelope(request);
    EXPECT_TRUE(
        body.contains("<ns1:getIsirWsCuzkDataRequest xmlns:ns1=\"http://isirws.cca.cz/types/\"><ic>1</ic>"
                      "<rc>2</rc><druhVec>INS</druhVec><bcVec>7</bcVec><rocnik>2020</rocnik>"
                      "<nazevOsoby>&lt;Nov\xC3\xA1k&gt;</nazevOsoby><jmeno>Jan</jmeno>"
                      "<datumNarozeni>1970-01-02</datumNarozeni><maxPocetVysledku>1</maxPocetVysledku>"
                      "<filtrAktualniRizeni>F</filtrAktualniRizeni></ns1:getIsirWsCuzkDataRequest>"))
        << body.toStdString();
}

} // namespace
