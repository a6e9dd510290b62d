// CHECKVAT and CHECKPLATCE against the local VIES and VAT-payer register services: the rewritten
// list, the ".DIC" and ".UCT" files byte for byte, the requests the services received, and the
// boxes and reports of failures.
#include "commands/RegisterCommands.h"

#include "registertest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <string>

using namespace std::string_literals;

namespace {

using CheckVat = RegisterCommandTest;
using CheckPlatce = RegisterCommandTest;

// Answers are keyed by number. The payer status "NE" gives VALID in CHECKVAT and OK in
// CHECKPLATCE, and "ANO" gives NESPOLEHLIVY. A number missing from "payers" gives INVALID or
// NENALEZEN. Accounts are written as predcisli-cislo/kodBanky. An account with "ended" is not
// written.
constexpr char kMixedScript[] = R"({
  "vies": {"DE123456789": {"valid": true, "name": "M\u00fcller GmbH", "address": "Hauptstr. 1\nBerlin"},
           "ATU999": {"fault": "INVALID_INPUT"}, "SK111": {"fault": "MS_UNAVAILABLE"}},
  "dph": {"payers": {
    "12345678": {"status": "NE", "accounts": [{"predcisli": "123", "cislo": "4567", "kodBanky": "0100"},
                                              {"cislo": "9", "kodBanky": "0300", "ended": "2020-01-01"}]},
    "87654321": {"status": "ANO", "date": "2024-03-05", "accounts": [{"nestandardni": "SK31"}]}}}})";

TEST_F(CheckVat, AnnotatesEveryLineAndCollectsTheAccountsOfCzechPayers)
{
    services_.script(kMixedScript);
    // This list holds a blank line, a leading blank with a lowercase "cz", a bare "DE", a line
    // ended by LF alone, and a last line with no end.
    write("LIST.TXT", "CZ12345678\x07"
                      "Firma a.s.\r\n"
                      "\r\n"
                      " cz87654321\x07\x8Akoda\r\n"
                      "DE123456789\x07M\xFCller\r\n"
                      "DE\r\n"
                      "ATU999\r\n"
                      "SK111\n"
                      "CZ11111111");
    // The lowercase "bu" still gives the ".UCT" file, so the type is matched regardless of case.
    CheckVATS(request({QStringLiteral("FILE=LIST.TXT"), QStringLiteral("TYPE=bu")}), requestDir());
    // The blank line is dropped. Every other line gets \x07 and its verdict and ends with CR LF,
    // including the LF-only and unended lines. The VIES fault INVALID_INPUT is turned into a text
    // of its own, while MS_UNAVAILABLE passes through unchanged.
    EXPECT_EQ(read("LIST.TXT"), QByteArray("CZ12345678\x07"
                                           "Firma a.s.\x07#RESULT:VALID#\r\n"
                                           " cz87654321\x07\x8Akoda\x07#RESULT:NESPOLEHLIVY#\r\n"
                                           "DE123456789\x07M\xFCller\x07#RESULT:VALID# #NAME:M\xFCller GmbH# "
                                           "#ADRESS:Hauptstr. 1\nBerlin#\r\n"
                                           "DE\x07#RESULT:INVALID#\r\n"
                                           "ATU999\x07#RESULT:EXCEPTION# #EXCEPTION:chybn\xFD form\xE1t#\r\n"
                                           "SK111\x07#RESULT:EXCEPTION# #EXCEPTION:MS_UNAVAILABLE#\r\n"
                                           "CZ11111111\x07#RESULT:INVALID#\r\n"));
    // Only the account of 12345678 without "ended" appears, followed by the nonstandard account of
    // 87654321.
    EXPECT_EQ(read("LIST.UCT"), QByteArray("12345678 #RESULT:123-4567/0100#\r\n87654321 #RESULT:SK31#\r\n"));
    EXPECT_FALSE(exists("LIST.DIC"));
    // The blank line ends a run; "DE" alone is not asked.
    EXPECT_EQ(asked(), (QStringList{QStringLiteral("dph"), QStringLiteral("dph"), QStringLiteral("vies"),
                                    QStringLiteral("vies"), QStringLiteral("vies"), QStringLiteral("dph")}));
    // The second register call carries only 87654321, with the leading blank and the lowercase
    // prefix stripped.
    EXPECT_TRUE(services_.received("dph")[1].body.contains("<dic>87654321</dic>"));
    // VIES gets the first two letters as the country code and the rest as the number: "ATU999"
    // becomes AT and U999.
    EXPECT_TRUE(services_.received("vies")[1].body.contains(
        "<countryCode>AT</countryCode><vatNumber>U999</vatNumber>"));
    EXPECT_TRUE(boxes_.isEmpty());
    EXPECT_EQ(seen().shown, 0);
}

TEST_F(CheckVat, CzechNumbersGoToTheRegisterInRunsOfAtMost51)
{
    QByteArray list;
    // 120 Czech numbers in a row make three runs: 51 + 51 + 18.
    for (int i = 0; i < 120; ++i)
        list += "CZ" + QByteArray::number(10000000 + i) + "\r\n";
    write("LIST.TXT", list);
    CheckVATS(request({path("LIST.TXT")}), requestDir()); // FILE by position
    EXPECT_EQ(registerRuns(), (QList<int>{51, 51, 18}));
    EXPECT_EQ(read("LIST.TXT").count("\x07#RESULT:INVALID#\r\n"), 120);

    // A foreign line between two Czech ones splits them into two runs of one each.
    services_.script("{}");
    write("LIST.TXT", "CZ1\r\nDE1\r\nCZ2\r\n");
    CheckVATS(request({fileParam("LIST.TXT")}), requestDir());
    EXPECT_EQ(asked(), (QStringList{QStringLiteral("dph"), QStringLiteral("vies"), QStringLiteral("dph")}));
    EXPECT_EQ(registerRuns(), (QList<int>{1, 1}));
}

TEST_F(CheckVat, ARegisterAnswerThatDoesNotFitItsRun)
{
    // "boxes" counts the expected boxes saying the register does not answer for a number.
    const struct
    {
        const char *what;
        const char *script;
        const char *list;
        const char *rewritten;
        int boxes;
    } cases[] = {
        {"a non-zero status code", R"({"dph": {"statusCode": 3}})", "CZ1 a\r\nCZ2 b\r\nDE1\r\n",
         "CZ1 a\x07#RESULT:EXCEPTION#\r\nCZ2 b\x07#RESULT:EXCEPTION#\r\nDE1\x07#RESULT:INVALID#\r\n", 0},
        {"fewer items than the run", R"({"dph": {"drop": 1, "payers": {"1": {"status": "NE"}}}})",
         "CZ1\r\nCZ2\r\nDE1\r\n", "CZ1\x07#RESULT:VALID#\r\nDE1\x07#RESULT:INVALID#\r\n", 0},
        {"an item for another number", R"({"dph": {"dic": {"1": "9"}, "payers": {"2": {"status": "ANO"}}}})",
         "CZ1\r\nCZ2\r\n", "CZ2\x07#RESULT:NESPOLEHLIVY#\r\n", 1},
        {"more items than the run: the extra ones belong to no line", R"({"dph": {"extra": 2}})",
         "CZ1\r\nDE1\r\n", "CZ1\x07#RESULT:INVALID#\r\nDE1\x07#RESULT:INVALID#\r\n", 0},
        {"an answer without a status code",
         R"({"queue": {"dph": [{"status": 200, "body": "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><StatusNespolehlivyPlatceResponse xmlns=\"http://adis.mfcr.cz/rozhraniCRPDPH/\"><status/><statusPlatceDPH dic=\"1\" nespolehlivyPlatce=\"NE\"/></StatusNespolehlivyPlatceResponse></S:Body></S:Envelope>"}]}})",
         "CZ1\r\n", "CZ1\x07#RESULT:EXCEPTION#\r\n", 0},
        {"an item whose number has blanks around it", R"({"dph": {"dic": {"1": " 1 "}}})", "CZ1\r\n",
         "CZ1\x07#RESULT:INVALID#\r\n", 0},
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        // Each case works in a folder of its own.
        useCaseFolder(i);
        services_.script(c.script);
        write("L.TXT", c.list);
        CheckVATS(request({fileParam("L.TXT")}), requestDir());
        EXPECT_EQ(read("L.TXT"), QByteArray(c.rewritten)) << c.what;
        // The list holds c.boxes copies of the same box.
        EXPECT_EQ(boxes_,
                  QList<Box>(c.boxes, box(QStringLiteral(
                                          "Chyba ve funkci CheckVATS - neodpov\u00EDd\u00E1 DI\u010C"))))
            << c.what;
    }
}

TEST_F(CheckVat, TheAccountFileOnlyWithTypeBuAndNothingForAnEmptyList)
{
    const struct
    {
        const char *what;
        const char *type;
        const char *list;
        Files after;
    } cases[] = {
        {"another type", "TYPE=BUX", "CZ12345678\r\n",
         expected({{"L.TXT", "CZ12345678\x07#RESULT:VALID#\r\n"}})},
        {"an empty list", "TYPE=BU", "", expected({{"L.TXT", ""}})},
        {"blank lines only", "TYPE=BU", " \r\n\x07\r\n", expected({{"L.TXT", ""}, {"L.UCT", ""}})},
        {"type by position", "BU", "CZ87654321\r\n",
         expected({{"L.TXT", "CZ87654321\x07#RESULT:NESPOLEHLIVY#\r\n"},
                   {"L.UCT", "87654321 #RESULT:SK31#\r\n"}})},
    };
    services_.script(kMixedScript);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        useCaseFolder(i);
        write("L.TXT", c.list);
        CheckVATS(request({fileParam("L.TXT"), QString::fromLatin1(c.type)}), requestDir());
        EXPECT_EQ(tree(), c.after) << c.what;
    }
}

TEST_F(CheckVat, AFailedRegisterCallLeavesTheListAsItWas)
{
    const QString report =
        QStringLiteral("Chyba ve funkci: CheckVATS\r\n\r\nWebov\u00FD server pro ov\u011B\u0159en\u00ED "
                       "DI\u010C pl\u00E1tce DPH je mo\u017En\u00E1 nedostupn\u00FD nebo "
                       "p\u0159et\u00ED\u017Een\u00FD...\r\n");
    const QString unavailable = QStringLiteral(
        "Chyba ve funkci CheckVATS \r\nSlu\u017Eba pro ov\u011B\u0159en\u00ED DI\u010C pl\u00E1tce DPH "
        "z\u0159ejm\u011B nen\u00ED dostupn\u00E1.\r\nM\u016F\u017Ee to b\u00FDt zp\u016Fsobeno "
        "nap\u0159\u00EDklad do\u010Dasn\u00FDm v\u00FDpadkem slu\u017Eby, internetu nebo "
        "p\u0159et\u00ED\u017Een\u00EDm serveru.");
    const struct
    {
        const char *action;
        // These cases cover both routes. Status 503 and an empty answer show the "not available"
        // box. Status 404, a fault and a reset are reported instead, each with its own last line.
        // The reset's last line is not fixed, so only its start is checked.
        bool box;            // the "not available" box, else the exception report
        const char *message; // the report's last line
    } cases[] = {
        {R"({"status": 503})", true, ""},           {R"({"empty": true})", true, ""},
        {R"({"status": 404})", false, "HTTP 404."}, {R"({"fault": "Server busy"})", false, "Server busy."},
        {R"({"reset": true})", false, nullptr}, // transient, but reported: no retry here
    };
    int reports = 0;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        useCaseFolder(i);
        // DE1 comes first in the list, so the register call for CZ1 is the first and only dph
        // call. Even so, nothing is written for DE1 and no ".UCT" appears.
        services_.script(QByteArray(R"({"queue": {"dph": [)") + c.action + "]}}");
        write("L.TXT", "DE1\r\nCZ1\r\n");
        CheckVATS(request({fileParam("L.TXT"), QStringLiteral("TYPE=BU")}), requestDir());
        EXPECT_EQ(tree(), expected({{"L.TXT", "DE1\r\nCZ1\r\n"}})) << c.action;
        EXPECT_EQ(boxes_, c.box ? QList<Box>{box(unavailable)} : QList<Box>()) << c.action;
        // seen().shown counts across all cases, so it grows by one only in the cases that report.
        EXPECT_EQ(seen().shown, c.box ? reports : ++reports) << c.action;
        if (!c.box) {
            EXPECT_TRUE(seen().message.startsWith(report)) << c.action;
            if (c.message != nullptr) {
                EXPECT_EQ(seen().message, QString(report + QString::fromLatin1(c.message))) << c.action;
            }
        }
    }
}

TEST_F(CheckVat, AMissingListIsSaidInABox)
{
    CheckVATS(request({QStringLiteral("FILE=NONE.TXT")}), requestDir());
    EXPECT_EQ(boxes_, QList<Box>{box(QStringLiteral("CheckVATS - neexistuje soubor NONE.TXT"))});
    EXPECT_TRUE(services_.received(nullptr).isEmpty());
}

TEST_F(CheckPlatce, AsksAboutTheCzechNumbersInRunsAndWritesVerdictsAndAccounts)
{
    services_.script(kMixedScript);
    // CHECKPLATCE skips foreign and blank lines without ending a run. The Czech lines are
    // cz12345678, CZ87654321, "CZ 5" and 60 more, 63 in all, giving runs of 51 and 12.
    QByteArray list = "DE123456789\r\n\r\n cz12345678\x07x\r\nCZ87654321\r\nCZ 5\r\n";
    for (int i = 0; i < 60; ++i)
        list += "CZ" + QByteArray::number(20000000 + i) + "\r\n";
    write("L.TXT", list);
    CheckNespolehlivyPlatceDPH(request({fileParam("L.TXT")}), requestDir());
    EXPECT_EQ(registerRuns(), (QList<int>{51, 12}));
    EXPECT_EQ(asked(), (QStringList{QStringLiteral("dph"), QStringLiteral("dph")}));
    // "CZ 5" is sent as an empty number. Its verdict line in ".DIC" starts with an empty number.
    EXPECT_TRUE(services_.received("dph")[0].body.contains(
        "<dic>12345678</dic><dic>87654321</dic><dic></dic><dic>20000000</dic>"));
    // The date after ODEDNE uses the system locale's short format, so the expected text is built
    // the same way.
    QByteArray dic = "12345678 #RESULT:OK#\r\n87654321 #RESULT:NESPOLEHLIVY##ODEDNE:" +
                     QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat).toLatin1() +
                     "#\r\n #RESULT:NENALEZEN#\r\n";
    for (int i = 0; i < 60; ++i)
        dic += QByteArray::number(20000000 + i) + " #RESULT:NENALEZEN#\r\n";
    EXPECT_EQ(read("L.DIC"), dic);
    EXPECT_EQ(read("L.UCT"), QByteArray("12345678 #RESULT:123-4567/0100#\r\n87654321 #RESULT:SK31#\r\n"));
    // CHECKPLATCE writes only ".DIC" and ".UCT". The list itself stays byte for byte.
    EXPECT_EQ(read("L.TXT"), list);
}

TEST_F(CheckPlatce, WhatIsWrittenWhenTheRegisterCannotAnswer)
{
    const QString unavailable = QStringLiteral(
        "Chyba ve funkci ChceckVATForAccount \r\nSlu\u017Eba pro ov\u011B\u0159en\u00ED DI\u010C a "
        "spolehlivosti pl\u00E1tce DPH z\u0159ejm\u011B nen\u00ED dostupn\u00E1.\r\nM\u016F\u017Ee to "
        "b\u00FDt zp\u016Fsobeno nap\u0159\u00EDklad do\u010Dasn\u00FDm v\u00FDpadkem slu\u017Eby, "
        "internetu nebo p\u0159et\u00ED\u017Een\u00EDm serveru.");
    const struct
    {
        const char *what;
        const char *script;
        const char *list;
        Files after; // beside L.TXT
        int boxes;
    } cases[] = {
        {"a non-zero status code", R"({"dph": {"statusCode": 1}})", "CZ1\r\n",
         expected({{"L.DIC", ""}, {"L.UCT", ""}}), 0},
        {"no Czech number", "{}", "DE1\r\n\r\nSK2\r\n", expected({{"L.DIC", "old"}}), 0},
        {"HTTP 502", R"({"queue": {"dph": [{"status": 502}]}})", "CZ1\r\n", expected({{"L.DIC", "old"}}), 1},
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        useCaseFolder(i);
        services_.script(c.script);
        write("L.TXT", c.list);
        write("L.DIC", "old");
        CheckNespolehlivyPlatceDPH(request({fileParam("L.TXT")}), requestDir());
        Files after = c.after;
        // The list is expected unchanged in every case.
        after[QStringLiteral("L.TXT")] = c.list;
        EXPECT_EQ(tree(), after) << c.what;
        EXPECT_EQ(boxes_, QList<Box>(c.boxes, box(unavailable))) << c.what;
    }
    CheckNespolehlivyPlatceDPH(request({fileParam("NONE.TXT")}), requestDir());
    // Unlike CHECKVAT's box, this one names the file by its full path.
    EXPECT_EQ(boxes_.last(),
              box(QStringLiteral("CheckNespolehlivyPlatceDPH - neexistuje soubor ") + path("NONE.TXT")));
}

// A list of many runs, as the register checks meet it: Czech numbers in runs broken by foreign and
// blank lines, the same payers again and again, names in code page 1250. What each line gets is
// known from its number alone (kMixedScript), so the whole result is known line by line.
struct LongList
{
    QByteArray list;
    // Each Czech line followed by \x07 and its verdict; German lines get the full VIES text; blank
    // lines are dropped.
    QByteArray annotated; // CHECKVAT's list afterwards
    QByteArray checkVatAccounts;
    QByteArray verdicts; // CHECKPLATCE's ".DIC"
    QByteArray checkPlatceAccounts;
    // CHECKVAT's runs end at 51 numbers, at a blank line and at a German line.
    QList<int> checkVatRuns;
    QList<int> checkPlatceRuns;
};

// The index i decides each line. A line with i % 150 == 149 is blank, and one with i % 97 == 96 is
// German. Among Czech lines, i % 7 == 0 gives 12345678, i % 11 == 0 gives 87654321 (7 wins, so i =
// 77 gives 12345678), and any other gives the unknown number 30000000 + i. For i = 0..95 the runs
// are 51 and 45, since i = 96 is German.
LongList MakeLongList(int Lines)
{
    const QByteArray germanVerdict = "#RESULT:VALID# #NAME:M\xFCller GmbH# #ADRESS:Hauptstr. 1\nBerlin#";
    const QByteArray accounts1 = "12345678 #RESULT:123-4567/0100#\r\n";
    const QByteArray accounts2 = "87654321 #RESULT:SK31#\r\n";
    const QByteArray since = QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat).toLatin1();
    LongList l;
    int run = 0;
    int czech = 0;
    const auto endRun = [&] {
        if (run > 0)
            l.checkVatRuns.append(run);
        run = 0;
    };
    for (int i = 0; i < Lines; ++i) {
        QByteArray line;
        if (i % 150 == 149) {
            l.list += "  \r\n"; // dropped by CHECKVAT, skipped by CHECKPLATCE
            endRun();
            continue;
        }
        if (i % 97 == 96) {
            line = "DE123456789\x07\x8Akoda " + QByteArray::number(i);
            l.annotated += line + '\x07' + germanVerdict + "\r\n";
            l.list += line + "\r\n";
            endRun();
            continue;
        }
        QByteArray verdict;
        if (i % 7 == 0) {
            line = "CZ12345678\x07"
                   "Firma " +
                   QByteArray::number(i);
            verdict = "#RESULT:VALID#";
            l.checkVatAccounts += accounts1;
            l.verdicts += "12345678 #RESULT:OK#\r\n";
        } else if (i % 11 == 0) {
            line = " cz87654321 \x9A" + QByteArray::number(i);
            verdict = "#RESULT:NESPOLEHLIVY#";
            l.checkVatAccounts += accounts2;
            l.verdicts += "87654321 #RESULT:NESPOLEHLIVY##ODEDNE:" + since + "#\r\n";
        } else {
            const QByteArray number = QByteArray::number(30000000 + i);
            line = "CZ" + number;
            verdict = "#RESULT:INVALID#";
            l.verdicts += number + " #RESULT:NENALEZEN#\r\n";
        }
        l.list += line + "\r\n";
        l.annotated += line + '\x07' + verdict + "\r\n";
        // A run that reaches 51 numbers closes at once, and the next Czech line opens a new one.
        if (++run == 51)
            endRun();
        ++czech;
    }
    endRun();
    // Both commands list the accounts in list order, one entry for each line of a payer, so the
    // texts match.
    l.checkPlatceAccounts = l.checkVatAccounts;
    // CHECKPLATCE's runs break only every 51 numbers. For 1000 lines there are 6 blank and 10
    // German lines, which never coincide, leaving 984 Czech lines: 19 runs of 51 and one of 15.
    for (; czech > 0; czech -= 51)
        l.checkPlatceRuns.append(std::min(czech, 51));
    return l;
}

// A register answer that refuses its run (status code 1).
QJsonObject RefusedRun()
{
    // Status code 1 inside an HTTP 200 answer: a refusal, not a transport failure.
    return QJsonObject{
        {QStringLiteral("status"), 200},
        {QStringLiteral("body"),
         QStringLiteral("<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
                        "<StatusNespolehlivyPlatceResponse xmlns=\"http://adis.mfcr.cz/rozhraniCRPDPH/\">"
                        "<status odpovedGenerovana=\"2026-12-12\" statusCode=\"1\" statusText=\"CHYBA\"/>"
                        "</StatusNespolehlivyPlatceResponse></S:Body></S:Envelope>")}};
}

QByteArray DphQueue(const QJsonArray &Actions)
{
    QJsonObject script = QJsonDocument::fromJson(kMixedScript).object();
    // Each dph call takes the next action of the queue in turn.
    script[QStringLiteral("queue")] = QJsonObject{{QStringLiteral("dph"), Actions}};
    return QJsonDocument(script).toJson();
}

TEST_F(CheckVat, AListOfManyRunsIsAnsweredInItsOwnOrderAndAFailedRunLeavesItAsItWas)
{
    const LongList l = MakeLongList(1000);
    // The many breaks give CHECKVAT far more runs than the 51-number limit alone would.
    ASSERT_GT(l.checkVatRuns.size(), 20);
    services_.script(kMixedScript);
    write("L.TXT", l.list);
    CheckVATS(request({fileParam("L.TXT"), QStringLiteral("TYPE=BU")}), requestDir());
    EXPECT_EQ(read("L.TXT"), l.annotated);
    EXPECT_EQ(read("L.UCT"), l.checkVatAccounts);
    EXPECT_EQ(registerRuns(), l.checkVatRuns);
    // 1000 / 97 = 10 German lines, and each is a VIES call of its own.
    EXPECT_EQ(services_.received("vies").size(), 1000 / 97);
    EXPECT_TRUE(boxes_.isEmpty());
    EXPECT_EQ(seen().shown, 0);

    // The fifth run fails: nothing is written, and nothing more is asked.
    useCaseFolder(1);
    // The fifth dph call gets a fault, after four runs already answered.
    services_.script(DphQueue({QJsonObject(), QJsonObject(), QJsonObject(), QJsonObject(),
                               QJsonObject{{QStringLiteral("fault"), QStringLiteral("Server busy")}}}));
    write("L.TXT", l.list);
    CheckVATS(request({fileParam("L.TXT"), QStringLiteral("TYPE=BU")}), requestDir());
    // Not even the runs answered earlier are written: only the list remains, unchanged.
    EXPECT_EQ(tree(), (Files{{QStringLiteral("L.TXT"), l.list}}));
    EXPECT_EQ(registerRuns().size(), 5);
    EXPECT_EQ(seen().shown, 1);
    EXPECT_TRUE(seen().message.endsWith(QStringLiteral("Server busy."))) << seen().message.toStdString();
}

TEST_F(CheckPlatce, AListOfManyRunsGivesTheVerdictsInItsOwnOrder)
{
    const LongList l = MakeLongList(1000);
    services_.script(kMixedScript);
    write("L.TXT", l.list);
    CheckNespolehlivyPlatceDPH(request({fileParam("L.TXT")}), requestDir());
    EXPECT_EQ(tree(), (Files{{QStringLiteral("L.TXT"), l.list},
                             {QStringLiteral("L.DIC"), l.verdicts},
                             {QStringLiteral("L.UCT"), l.checkPlatceAccounts}}));
    EXPECT_EQ(registerRuns(), l.checkPlatceRuns);
    EXPECT_EQ(asked().count(QStringLiteral("vies")), 0);

    // A run in the middle refused: the register's answer for the list, both files empty, and no
    // more runs asked. A run in the middle that fails: nothing written.
    const struct
    {
        const char *what;
        QJsonObject third;
        Files after;
        int shown;
    } cases[] = {
        {"refused", RefusedRun(), Files{{QStringLiteral("L.DIC"), ""}, {QStringLiteral("L.UCT"), ""}}, 0},
        {"HTTP 404", QJsonObject{{QStringLiteral("status"), 404}},
         Files{{QStringLiteral("L.DIC"), "old"}, {QStringLiteral("L.UCT"), "old"}}, 1},
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        useCaseFolder(i + 1);
        services_.script(DphQueue({QJsonObject(), QJsonObject(), c.third}));
        write("L.TXT", l.list);
        write("L.DIC", "old");
        write("L.UCT", "old");
        // The count before the call, since seen().shown grows across cases.
        const int shown = seen().shown;
        CheckNespolehlivyPlatceDPH(request({fileParam("L.TXT")}), requestDir());
        Files after = c.after;
        after[QStringLiteral("L.TXT")] = l.list;
        EXPECT_EQ(tree(), after) << c.what;
        // Three runs are asked, and the failed third one stops all further runs.
        EXPECT_EQ(registerRuns(), (QList<int>{51, 51, 51})) << c.what;
        EXPECT_EQ(seen().shown, shown + c.shown) << c.what;
    }
}

using Insolvence = RegisterCommandTest;

// A match in "data" gives INSOLVENCE, with one message part for each record. kodChyby WS2 counts
// as not in insolvency. WS3 gives EXCEPTION with textChyby. An unknown number counts as not in
// insolvency too.
constexpr char kIsirScript[] = R"({"isir": {
    "7001011234": {"pocet": 2, "data": [{"druhStavKonkursu": "KONKURS", "nazevOrganizace": "Krajsk\u00fd soud"},
                                        {"druhStavKonkursu": "ODDLUZENI"}]},
    "12345678": {"kodChyby": "WS2", "textChyby": "nenalezeno", "pocet": 1},
    "87654321": {"kodChyby": "WS3", "textChyby": "Chybn\u00e9 I\u010c"}}})";

TEST_F(Insolvence, AppendsTheVerdictToEachLineInTheListsOwnEncoding)
{
    services_.script(kIsirScript);
    // A UTF-8 list with a byte order mark, a line of blanks, LF-only lines and text after the
    // number.
    write("L.TXT", "\xEF\xBB\xBF"
                   "7001011234\x07Nov\xC3\xA1k\r\n   \r\n12345678 x\n87654321\n1\n");
    InsolvencniRejstrik(request({fileParam("L.TXT")}), requestDir());
    // The BOM and the UTF-8 text are kept, the blank line stays as it is, and every line ends with
    // CR LF. Each record adds "kind court #CRLF#", so the record without a court leaves two
    // blanks.
    EXPECT_EQ(read("L.TXT"), QByteArray("\xEF\xBB\xBF"
                                        "7001011234\x07Nov\xC3\xA1k\x07#RESULT:INSOLVENCE##MESSAGE:KONKURS "
                                        "Krajsk\xC3\xBD soud #CRLF#ODDLUZENI  #CRLF##\r\n"
                                        "   \r\n"
                                        "12345678 x\x07#RESULT:NENIVINSOLVENCI#\r\n"
                                        "87654321\x07#RESULT:EXCEPTION##MESSAGE:Chybn\xC3\xA9 I\xC4\x8C#\r\n"
                                        "1\x07#RESULT:NENIVINSOLVENCI#\r\n"));
    const auto received = services_.received("isir");
    ASSERT_EQ(received.size(), 4); // the blank line is not asked about
    // The id is sent as <rc>, asking for at most 5 results, filtered by "T".
    EXPECT_TRUE(received[0].body.contains(
        "<ns1:getIsirWsCuzkDataRequest xmlns:ns1=\"http://isirws.cca.cz/types/\"><rc>7001011234</rc>"
        "<maxPocetVysledku>5</maxPocetVysledku><filtrAktualniRizeni>T</filtrAktualniRizeni>"
        "</ns1:getIsirWsCuzkDataRequest>"));
    EXPECT_TRUE(boxes_.isEmpty());
}

TEST_F(Insolvence, OnlyTypeIcAsksByCompanyNumber)
{
    const struct
    {
        const char *type;
        const char *field;
    } cases[] = {{"TYPE=IC", "<ic>"}, {"TYPE= IC ", "<ic>"}, {"TYPE=ic", "<rc>"},
                 {"TYPE=X", "<rc>"},  {"", "<rc>"},          {"IC", "<rc>"}}; // TYPE has no position
    for (const auto &c : cases) {
        services_.script("{}");
        write("L.TXT", "1\r\n");
        InsolvencniRejstrik(request({fileParam("L.TXT"), QString::fromLatin1(c.type)}), requestDir());
        ASSERT_EQ(services_.received("isir").size(), 1) << c.type;
        EXPECT_TRUE(services_.received("isir")[0].body.contains(c.field)) << c.type;
        EXPECT_EQ(read("L.TXT"), QByteArray("1\x07#RESULT:NENIVINSOLVENCI#\r\n")) << c.type;
    }
}

QString CannotCheck(const char *Id)
{
    return QStringLiteral(
               "Chyba ve funkci InsolvencniRejstrik \r\nNelze p\u0159ekontrolovat insolvenci pro ") +
           QLatin1String(Id) +
           QStringLiteral(".\r\nM\u016F\u017Ee to b\u00FDt zp\u016Fsobeno nap\u0159\u00EDklad "
                          "p\u0159et\u00ED\u017Een\u00EDm webov\u00E9 slu\u017Eby a podobn\u011B.");
}

TEST_F(Insolvence, TransientFailuresAreRetriedFiveTimesAndTheCountCarriesOver)
{
    // A: six resets (the first attempt and five retries), then B answers, then A again fails once:
    // its count goes on from five, so the box comes at once.
    services_.script(
        R"({"queue": {"isir": [{"reset": true}, {"reset": true}, {"reset": true}, {"reset": true},
        {"reset": true}, {"reset": true}, {}, {"reset": true}, {}]}})");
    write("L.TXT", "A\r\nB\r\nA\r\nC\r\n");
    InsolvencniRejstrik(request({fileParam("L.TXT")}), requestDir());
    // Neither A line gets a verdict, while B and C do.
    EXPECT_EQ(read("L.TXT"),
              QByteArray("A\r\nB\x07#RESULT:NENIVINSOLVENCI#\r\nA\r\nC\x07#RESULT:NENIVINSOLVENCI#\r\n"));
    EXPECT_EQ(boxes_, (QList<Box>{box(CannotCheck("A")), box(CannotCheck("A"))}));
    // Nine calls: six for the first A, one for B, one for the second A and one for C.
    EXPECT_EQ(services_.received("isir").size(), 9);
    EXPECT_EQ(seen().shown, 0);

    // One transient failure and then an answer: the line gets its verdict, nothing is shown.
    useCaseFolder(1);
    services_.script(R"({"queue": {"isir": [{"reset": true}]}})");
    write("L.TXT", "D\r\n");
    InsolvencniRejstrik(request({fileParam("L.TXT")}), requestDir());
    EXPECT_EQ(read("L.TXT"), QByteArray("D\x07#RESULT:NENIVINSOLVENCI#\r\n"));
    EXPECT_TRUE(boxes_.isEmpty());
    // One reset and one retry make two calls.
    EXPECT_EQ(services_.received("isir").size(), 2);
}

TEST_F(Insolvence, TheWaitBeforeARetryKeepsTheEventLoopRunning)
{
    services_.script(R"({"queue": {"isir": [{"reset": true}]}})");
    write("L.TXT", "D\r\n");
    // The calls wait in the event loop too: a timer runs all along, between the failed attempt
    // and the retry included.
    // The reset answers the first attempt at once; the wait before the retry (250 ms) is where a
    // 10 ms timer turns many times while one attempt was seen.
    int turnsAfterOne = 0;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout,
                     [&] { turnsAfterOne += services_.received("isir").size() == 1; });
    look.start(10);
    InsolvencniRejstrik(request({fileParam("L.TXT")}), requestDir());
    EXPECT_EQ(read("L.TXT"), QByteArray("D\x07#RESULT:NENIVINSOLVENCI#\r\n"));
    EXPECT_GE(turnsAfterOne, 5) << "the timer must run between the failed attempt and the retry";
}

TEST_F(Insolvence, AnyOtherFailureEndsTheCheckAndLeavesTheListUntouched)
{
    const struct
    {
        const char *action;
        bool box;
    } cases[] = {{R"({"status": 404})", false},
                 {R"({"status": 504})", true},
                 {R"({"empty": true})", true},
                 {R"({"fault": "boom", "status": 500})", false}};
    int reports = 0;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        useCaseFolder(i);
        services_.script(QByteArray(R"({"queue": {"isir": [{}, {}, )") + c.action + "]}}");
        write("L.TXT", "1\r\n2\r\n3\r\n4\r\n");
        InsolvencniRejstrik(request({fileParam("L.TXT")}), requestDir());
        EXPECT_EQ(read("L.TXT"), QByteArray("1\r\n2\r\n3\r\n4\r\n")) << c.action;
        EXPECT_EQ(services_.received("isir").size(), 3) << c.action;
        EXPECT_EQ(boxes_.size(), c.box ? 1 : 0) << c.action;
        EXPECT_EQ(seen().shown, c.box ? reports : ++reports) << c.action;
    }
    // This is the report left by the last case, whose fault text "boom" ends it.
    EXPECT_TRUE(seen().message.startsWith(QStringLiteral(
        "Chyba ve funkci: InsolvencniRejstrik\r\n\r\nWebov\u00FD server pro kontrolu insolvence je "
        "mo\u017En\u00E1 nedostupn\u00FD nebo p\u0159et\u00ED\u017Een\u00FD...\r\nboom")));
    // A list that cannot be written back is reported as the routine's failure.
    useCaseFolder(int(std::size(cases)));
    services_.script("{}");
    // The list is read-only: its verdict cannot be written back, so it stays "1\r\n" and a report
    // appears.
    makeReadOnly(write("L.TXT", "1\r\n"));
    InsolvencniRejstrik(request({fileParam("L.TXT")}), requestDir());
    EXPECT_EQ(read("L.TXT"), QByteArray("1\r\n"));
    EXPECT_EQ(seen().shown, reports + 1);
    EXPECT_TRUE(seen().message.startsWith(
        QStringLiteral("Chyba ve funkci: InsolvencniRejstrik\r\nNelze vytvo\u0159it soubor")))
        << seen().message.toStdString();
    InsolvencniRejstrik(request({fileParam("NONE.TXT")}), requestDir());
    // Like CHECKPLATCE, this box gives the full path of the missing file.
    EXPECT_EQ(boxes_.last(),
              box(QStringLiteral("InsolvencniRejstrik - neexistuje soubor ") + path("NONE.TXT")));
}

// A list that cannot be read whole is refused and left as it was, whatever the command.
TEST_F(RegisterCommandTest, AListWithANulIsRefusedAndLeftByteForByte)
{
    using Routine = void (*)(const TStringList &, const QString &, const platform::eventloop::EndRequest *);
    const struct
    {
        const char *name;
        Routine routine;
        QByteArray list;
        // The line number counts from 1. The BOM does not shift the insolvency list's third line.
        int line; // of the NUL
    } cases[] = {
        {"CheckVATS", &CheckVATS, QByteArray::fromStdString("CZ12345678\r\nCZ87654321\0x\r\nDE1\r\n"s), 2},
        {"CheckNespolehlivyPlatceDPH", &CheckNespolehlivyPlatceDPH,
         QByteArray::fromStdString("\0CZ1\r\nCZ2\r\n"s), 1},
        {"InsolvencniRejstrik", &InsolvencniRejstrik,
         QByteArray::fromStdString("\xEF\xBB\xBF"
                                   "7001011234\n\n\0\n87654321\n"s),
         3},
    };
    // The "s" literals keep the embedded NUL through std::string. A plain char array would end the
    // text there.
    ASSERT_EQ(cases[0].list.count('\0'), 1);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        useCaseFolder(i);
        write("L.TXT", c.list);
        const int shown = seen().shown;
        // Every routine is given TYPE=BU, and nullptr for the EndRequest pointer.
        c.routine(request({fileParam("L.TXT"), QStringLiteral("TYPE=BU")}), requestDir(), nullptr);
        Files unchanged;
        unchanged[QStringLiteral("L.TXT")] = c.list;
        EXPECT_EQ(tree(), unchanged) << c.name;
        EXPECT_TRUE(services_.received(nullptr).isEmpty()) << c.name;
        EXPECT_EQ(seen().shown, shown + 1) << c.name;
        EXPECT_TRUE(seen().message.startsWith(QStringLiteral("Chyba ve funkci: ") + QLatin1String(c.name)))
            << c.name;
        // The report names the line that holds the NUL.
        EXPECT_TRUE(seen().message.contains(QStringLiteral("na řádku %1 je znak NUL").arg(c.line)))
            << c.name << ": " << seen().message.toStdString();
    }
}

// A hostile register: its texts never start a line of their own, a DTD is refused, an endless
// answer ends at its cap, and a plain http address gets no request at all.
TEST_F(RegisterCommandTest, AHostileRegisterGetsNoLineOfItsOwnAndNoMemory)
{
    const QString envelopeHead =
        QStringLiteral("<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
                       "<StatusNespolehlivyPlatceResponse xmlns=\"http://adis.mfcr.cz/rozhraniCRPDPH/\">"
                       "<status odpovedGenerovana=\"2026-12-12\" statusCode=\"0\" statusText=\"OK\"/>");
    const QString payer = QStringLiteral(
        "<statusPlatceDPH dic=\"12345678\" nespolehlivyPlatce=\"NE\"><zverejneneUcty>"
        "<ucet datumZverejneni=\"2013-04-01\"><nestandardniUcet cislo=\"%1\"/></ucet>"
        "</zverejneneUcty></statusPlatceDPH></StatusNespolehlivyPlatceResponse></S:Body></S:Envelope>");
    // The entity holds 10000 characters. Used 2000 times in the account, it would expand to
    // 20,000,000 characters, more than the 16777216-byte cap.
    const QString bomb =
        QStringLiteral("<!DOCTYPE S:Envelope [<!ENTITY e \"%1\">]>").arg(QString(10000, QLatin1Char('x')));
    const auto raw = [](const QString &Body) {
        return QJsonObject{{QStringLiteral("status"), 200}, {QStringLiteral("body"), Body}};
    };
    const struct
    {
        const char *what;
        QJsonObject action;
        const char *dic;     // the verdict file afterwards
        const char *uct;     // the account file afterwards
        const char *message; // a part of the report; none when none
    } cases[] = {
        {"CR LF in an account",
         raw(envelopeHead + payer.arg(QStringLiteral("SK1&#13;&#10;87654321 #RESULT:X#&#0009;"))),
         "12345678 #RESULT:OK#\r\n", "12345678 #RESULT:SK1 87654321 #RESULT:X# #\r\n", nullptr},
        {"a DTD", raw(bomb + envelopeHead + payer.arg(QStringLiteral("&e;").repeated(2000))), "old", "none",
         "a document type declaration (DTD) is not allowed"},
        {"an endless answer", QJsonObject{{QStringLiteral("endless"), true}}, "old", "none",
         "The answer is larger than 16777216 bytes"},
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        useCaseFolder(i);
        const QJsonObject script{
            {QStringLiteral("queue"), QJsonObject{{QStringLiteral("dph"), QJsonArray{c.action}}}}};
        services_.script(QJsonDocument(script).toJson());
        write("L.TXT", "CZ12345678\r\n");
        write("L.DIC", "old");
        const int shown = seen().shown;
        CheckNespolehlivyPlatceDPH(request({fileParam("L.TXT")}), requestDir());
        EXPECT_EQ(read("L.DIC"), QByteArray(c.dic)) << c.what;
        // "none" marks a ".UCT" that was never created.
        EXPECT_EQ(exists("L.UCT") ? read("L.UCT") : QByteArray("none"), QByteArray(c.uct)) << c.what;
        // A report is expected only in the cases that name a message.
        EXPECT_EQ(seen().shown, shown + (c.message != nullptr ? 1 : 0)) << c.what;
        if (c.message != nullptr) {
            EXPECT_TRUE(seen().message.contains(QString::fromUtf8(c.message)))
                << c.what << ": " << seen().message.toStdString();
        }
    }
    // The insolvency register's error text stays inside its line.
    useCaseFolder(int(std::size(cases)));
    const QString isir =
        QStringLiteral("<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
                       "<ns2:getIsirWsCuzkDataResponse xmlns:ns2=\"http://isirws.cca.cz/types/\"><stav>"
                       "<pocetVysledku>0</pocetVysledku><kodChyby>WS3</kodChyby>"
                       "<textChyby>chyba&#13;&#10;7001011234&#9;#RESULT:NENIVINSOLVENCI#</textChyby></stav>"
                       "</ns2:getIsirWsCuzkDataResponse></S:Body></S:Envelope>");
    const QJsonObject script{
        {QStringLiteral("queue"), QJsonObject{{QStringLiteral("isir"), QJsonArray{raw(isir)}}}}};
    services_.script(QJsonDocument(script).toJson());
    write("L.TXT", "7001011234\r\n");
    InsolvencniRejstrik(request({fileParam("L.TXT")}), requestDir());
    // Here too the CR LF and the tab inside textChyby become blanks, so the forged verdict stays
    // inside the message of its own line.
    EXPECT_EQ(read("L.TXT"),
              QByteArray(
                  "7001011234\x07#RESULT:EXCEPTION##MESSAGE:chyba 7001011234 #RESULT:NENIVINSOLVENCI##\r\n"));
    // A plain http address: refused before anything is sent.
    useCaseFolder(int(std::size(cases)) + 1);
    services_.script("{}");
    // The dph address is switched to http, and platform::environment::load() makes the program
    // read the change.
    qputenv("TESSVAR_DPH_URL",
            services_.url("dph").replace(QStringLiteral("https:"), QStringLiteral("http:")).toUtf8());
    platform::environment::load();
    write("L.TXT", "CZ12345678\r\n");
    CheckNespolehlivyPlatceDPH(request({fileParam("L.TXT")}), requestDir());
    EXPECT_TRUE(services_.received(nullptr).isEmpty());
    EXPECT_TRUE(seen().message.contains(QStringLiteral("Only https addresses are used")))
        << seen().message.toStdString();
    // No request is sent and no ".DIC" is created; only the report appears.
    EXPECT_FALSE(exists("L.DIC"));
}

} // namespace
