/*
 * Tests the EET send command and the helpers around it. The free functions covered format amounts
 * and dates, clean names for files, fill path templates and pick numbered copy names. SendToEET
 * itself is run through a fixture that writes the playground PFX into a fresh folder and builds a
 * valid sale as key=value lines, which each test overrides by prepending its own lines. The
 * fixture runs the command with that folder as FilePath, collects every message-box text through
 * the callback, and reads the result file back. The tests then inspect RESULT, COMMUNICATORERROR
 * and COMMUNICATORWARNING and which input keys are echoed.
 */
#include "eet/EETSendToEET.h"

#include "eet/EETUtils.h"
#include "platform/certstore.h"
#include "platform/codepage.h"
#include "support/certtools.h"
#include "support/testdir.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(EETSendToEET, ValueHelpers)
{
    EXPECT_EQ(DoubleToCastka(0), QStringLiteral("0.00"));
    EXPECT_EQ(DoubleToCastka(-12.5), QStringLiteral("-12.50"));
    // 1234567.005 comes back as .00, not .01, so a half cent at this size does not round up.
    EXPECT_EQ(DoubleToCastka(1234567.005), QStringLiteral("1234567.00"));
    // A value that rounds to zero loses its minus sign: -0.001 gives 0.00, not -0.00.
    EXPECT_EQ(DoubleToCastka(-0.001), QStringLiteral("0.00"));
    // Slash, space, dot and comma each become an underscore, while backslash, angle brackets,
    // pipe, double quote, colon, star, question mark and square brackets are dropped: P/1 gives
    // P_1 and d<>|":*?[]e gives de.
    EXPECT_EQ(ConvS(QStringLiteral("P/1 a.b,c\\d<>|\":*?[]e")), QStringLiteral("P_1_a_b_c_de"));
    // Each text is paired with the QDateTime that EETStrToDateTime must return, and a null
    // QDateTime marks text it must reject. Day and month may have one digit. A two-digit year
    // lands in the current century: in 2024 the expected year is 2017 + 2000 - 2000 = 2017, and in
    // 2105 it is 2117. Feb 31, hour 25, ISO dashes and a T separator all give null.
    const struct
    {
        const char *text;
        QDateTime value;
    } dates[] = {
        {"15.03.2017", QDateTime(QDate(2017, 3, 15), QTime(0, 0))},
        {"15.03.2017 14:05", QDateTime(QDate(2017, 3, 15), QTime(14, 5))},
        {"5.3.2017 14:05:09", QDateTime(QDate(2017, 3, 5), QTime(14, 5, 9))},
        {"15.03.17",
         QDateTime(QDate(2017 + QDate::currentDate().year() / 100 * 100 - 2000, 3, 15), QTime(0, 0))},
        {"31.02.2017", QDateTime()},
        {"15.03.2017 25:00", QDateTime()},
        {"2017-03-15", QDateTime()},
        {"15.03.2017T14:05", QDateTime()},
    };
    // The streamed text names the failing case in the failure output.
    for (const auto &d : dates)
        EXPECT_EQ(EETStrToDateTime(QString::fromLatin1(d.text)), d.value) << d.text;
    // A time of day is written with its seconds.
    EXPECT_EQ(EETDateTimeToStr(QDateTime(QDate(2017, 3, 15), QTime(14, 5, 9))),
              QStringLiteral("15.03.2017 14:05:09"));
    // Midnight is written as the date alone, with no time part.
    EXPECT_EQ(EETDateTimeToStr(QDateTime(QDate(2017, 3, 15), QTime(0, 0))), QStringLiteral("15.03.2017"));
}

TEST(EETSendToEET, CopyNamesTakeTheirPlaceholdersAndNumbers)
{
    TestDir dir;
    // The expected names below show how these fields fill the placeholders: the app path fills
    // {APP}, the C: folder fills {PATH}, then {DIC_POPL}, {ID_PROVOZ}, {ID_POKL} and {PORAD_CIS},
    // and the two times fill {DAT_TRZBY} and {DAT_ODESL}.
    const TEETNameValues values{dir.path() + QStringLiteral("/app"),
                                QStringLiteral("C:\\Zavex\\Tessvar\\"),
                                QStringLiteral("CZ12345678"),
                                QStringLiteral("11"),
                                QStringLiteral("P/1"),
                                QStringLiteral("2017.0001"),
                                QDateTime(QDate(2017, 3, 15), QTime(14, 5, 9)),
                                QDateTime(QDate(2017, 3, 16), QTime(8, 0, 1))};
    // Values are cleaned the way ConvS cleans them (P/1 gives P_1, 2017.0001 gives 2017_0001).
    // Times become yyyyMMdd-hhmmss, so 14:05:09 on 15.03.2017 gives 20170315-140509. The result
    // comes out in upper case, and the backslash after {APP} becomes a slash.
    EXPECT_EQ(
        ConvSubstitutions(QStringLiteral("{APP}\\EETXML\\{DIC_POPL}\\{ID_PROVOZ}\\{ID_POKL}\\POZADAVEK\\"
                                         "{PORAD_CIS}-{DAT_TRZBY}.XML"),
                          values),
        (dir.path() + QStringLiteral("/app")).toUpper() +
            QStringLiteral("/EETXML\\CZ12345678\\11\\P_1\\POZADAVEK\\2017_0001-20170315-140509.XML"));
    // Only the substituted {PATH} value is upper-cased here; the literal .xml keeps its case.
    EXPECT_EQ(ConvSubstitutions(QStringLiteral("{PATH}{DAT_ODESL}.xml"), values),
              QStringLiteral("C:\\ZAVEX\\TESSVAR\\20170316-080001.xml"));
    // A template with no folder of its own gets the {PATH} value prepended as given, without
    // upper-casing.
    EXPECT_EQ(ConvSubstitutions(QStringLiteral("{DIC_POPL}.xml"), values),
              QStringLiteral("C:\\Zavex\\Tessvar\\CZ12345678.xml"));

    QString request = dir.file(QStringLiteral("a.XML"));
    QString answer = dir.file(QStringLiteral("b.XML"));
    // Copy ~0 of the request and copy ~1 of the answer already exist, so with true the first
    // number free for both names is 2.
    dir.write(QStringLiteral("a~0.XML"), "x");
    dir.write(QStringLiteral("b~1.XML"), "x");
    NumberXMLNames(request, answer, true);
    EXPECT_EQ(request, dir.file(QStringLiteral("a~2.XML")));
    EXPECT_EQ(answer, dir.file(QStringLiteral("b~2.XML")));
    request = dir.file(QStringLiteral("a.XML"));
    answer = dir.file(QStringLiteral("b"));
    // With false only the request's copies count: a~0 exists so 1 is used, and the existing b~1
    // does not push the number higher. A name without an extension gets the number at its end.
    NumberXMLNames(request, answer, false);
    EXPECT_EQ(request, dir.file(QStringLiteral("a~1.XML")));
    EXPECT_EQ(answer, dir.file(QStringLiteral("b~1")));
}

// The command on request lines in a folder of its own, with the playground certificate.
class EETCommandTest : public ::testing::Test
{
protected:
    // Each test gets the playground PFX in its own folder; sale() points CERTIFIKATSOUBOR at it
    // with the password eet.
    void SetUp() override
    {
        pfx_ = dir_.file(QStringLiteral("pg.p12"));
        playgroundPfx(pfx_);
    }

    // A valid regular sale sent offline-capable; Extra lines replace keys of the same name.
    QStringList sale(const QStringList &extra) const
    {
        // The amount uses a space as thousands separator and a decimal comma, yet the sale passes
        // validation in the tests that expect OFFLINEOK.
        QStringList lines = {QStringLiteral("DIC_POPL=CZ00000019"),
                             QStringLiteral("ID_PROVOZ=273"),
                             QStringLiteral("ID_POKL=/5546/RO24"),
                             QStringLiteral("PORAD_CIS=0/6460/ZQ42"),
                             QStringLiteral("DAT_TRZBY=15.03.2017 14:05:09"),
                             QStringLiteral("CELK_TRZBA=34 113,00"),
                             QStringLiteral("REZIM=0"),
                             QStringLiteral("NEPRODUKCNI=ANO"),
                             QStringLiteral("CERTIFIKATSOUBOR=") + pfx_,
                             QStringLiteral("CERTIFIKATHESLO=eet"),
                             QStringLiteral("SOUBORVYSLEDEK=vysledek.txt")};
        return extra + lines; // the first line with a key counts
    }

    // Runs the command; the message boxes it showed, and the result file's lines.
    QStringList run(const QStringList &lines)
    {
        // Cleared on every run because TimeoutWarnings runs the command several times on one
        // fixture.
        boxes_.clear();
        TEETSendingParameter param;
        // The trailing slash lets the relative result name vysledek.txt resolve inside the test
        // folder, where the checks below look for it.
        param.FilePath = dir_.path() + QLatin1Char('/');
        // Each message-box text the command produces reaches this callback and is collected in
        // boxes_.
        SendToEET(TStringList(lines), param, [this](const QString &text) { boxes_.append(text); });
        result_ = param.result;
        // No result file gives an empty list, which the tests use to show that nothing was
        // written.
        if (!dir_.exists(QStringLiteral("vysledek.txt")))
            return {};
        const QByteArray bytes = dir_.read(QStringLiteral("vysledek.txt"));
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        // The file is read as the ANSI code page. Every line, the last included, ends in CRLF, so
        // splitting leaves one empty trailing piece that the next line removes.
        QStringList out = platform::codepage::fromAnsi(bytes).split(QStringLiteral("\r\n"));
        out.removeLast();
        // Deleting the file stops a later run in the same test from reading this run's result.
        QFile::remove(dir_.file(QStringLiteral("vysledek.txt")));
        return out;
    }

    // Returns the text after the first line that starts with key=, or an empty string when there
    // is none, so an absent key and an empty value look the same.
    static QString value(const QStringList &lines, const QString &key)
    {
        for (const QString &line : lines)
            if (line.startsWith(key + QLatin1Char('=')))
                return line.mid(key.size() + 1);
        return {};
    }

    TestDir dir_;
    QString pfx_;
    // Message-box texts from the latest run, in the order they were produced.
    QStringList boxes_;
    // param.result from the latest run, filled even when no result file is written.
    QString result_;
};

TEST_F(EETCommandTest, WithoutResultFileOneBoxAndNothingElse)
{
    // A blank SOUBORVYSLEDEK overrides the default, so no result file is written and the error can
    // reach the user only as a message box.
    QStringList lines = sale({QStringLiteral("SOUBORVYSLEDEK=")});
    EXPECT_TRUE(run(lines).isEmpty());
    EXPECT_EQ(boxes_, QStringList{QStringLiteral(
                          "Chyba ve funkci SendToEET - není zadán soubor pro uložení výsledku podání EET")});
    EXPECT_EQ(result_, QStringLiteral("VALIDATEERROR"));
}

TEST_F(EETCommandTest, ResultFolderThatCannotBeMadeIsShown)
{
    // A file named plain sits where a folder is needed, so plain/sub/ cannot be created and the
    // box names that folder.
    dir_.write(QStringLiteral("plain"), "a file, not a folder");
    const QString folder = dir_.file(QStringLiteral("plain/sub/"));
    EXPECT_TRUE(
        run(sale({QStringLiteral("SOUBORVYSLEDEK=") + folder + QStringLiteral("VYSL.TXT")})).isEmpty());
    EXPECT_EQ(boxes_,
              QStringList{QStringLiteral("Chyba ve funkci SendToEET - nelze založit adresář ") + folder});
}

TEST_F(EETCommandTest, ValidationErrorsKeepTheirOrderAndWarnings)
{
    // The prepended lines override the sale with a blank DIC_POPL, an unknown REZIM, a % in
    // PORAD_CIS, a non-numeric TIMEOUT and three decimals in CELK_TRZBA.
    const QStringList out =
        run(sale({QStringLiteral("DIC_POPL="), QStringLiteral("REZIM=bezny"),
                  QStringLiteral("PORAD_CIS=2016/42%"), QStringLiteral("TIMEOUT=abc"),
                  QStringLiteral("CELK_TRZBA=12,345"), QStringLiteral("INTIDPLATBY2=ab")}));
    // Validation failures go only to the result file, never to message boxes.
    EXPECT_TRUE(boxes_.isEmpty());
    EXPECT_EQ(out.value(0), QStringLiteral("RESULT=VALIDATEERROR"));
    // Errors are joined by #CRLF#. The REZIM error comes before the field errors, and the decimal
    // comma in 12,345 is reported as 12.345.
    EXPECT_EQ(value(out, QStringLiteral("COMMUNICATORERROR")),
              QStringLiteral(
                  "Režim [bezny] není správně zadaný - povolené hodnoty jsou 0, 1, BEZNY, ZJEDNODUSENY#CRLF#"
                  "dic_popl []- údaj není zadaný#CRLF#"
                  "porad_cis [2016/42%]- hodnota 2016/42% obsahuje nepovolené znaky#CRLF#"
                  "celk_trzba - hodnota 12.345 obsahuje nepovolené znaky, chybný počet desetinných míst "
                  "nebo povolený rozsah a podobně"));
    // A bad TIMEOUT is a warning, not an error, and yields two of them: one for the conversion and
    // one for the range.
    EXPECT_TRUE(value(out, QStringLiteral("COMMUNICATORWARNING"))
                    .startsWith(QStringLiteral("Timeout [abc] nelze převést na číslo#CRLF#"
                                               "Timeout [abc] je mimo povolené hodnoty 1-60 sec#CRLF#")));
    // A blank DIC_POPL is not echoed, and no PKP line appears when validation fails.
    EXPECT_FALSE(out.join(u'\n').contains(QStringLiteral("DIC_POPL=")));
    EXPECT_FALSE(out.join(u'\n').contains(QStringLiteral("PKP=")));
    // INTIDPLATBY2 passes through to the result unchanged.
    EXPECT_EQ(value(out, QStringLiteral("INTIDPLATBY2")), QStringLiteral("ab"));
    // From INTIDPLATBY2 on, the echoed keys follow in this fixed order. OFFLINE and OVERENI, which
    // the input never sets, appear as NE.
    EXPECT_EQ(out.mid(out.indexOf(QStringLiteral("INTIDPLATBY2=ab"))),
              (QStringList{QStringLiteral("INTIDPLATBY2=ab"), QStringLiteral("ID_PROVOZ=273"),
                           QStringLiteral("ID_POKL=/5546/RO24"), QStringLiteral("PORAD_CIS=2016/42%"),
                           QStringLiteral("DAT_TRZBY=15.03.2017 14:05:09"), QStringLiteral("OFFLINE=NE"),
                           QStringLiteral("NEPRODUKCNI=ANO"), QStringLiteral("OVERENI=NE")}));
}

TEST_F(EETCommandTest, TimeoutWarnings)
{
    // The range is 1-60 inclusive: 0 and 61 warn, while 1 and 60 do not. 12s fails the conversion
    // but passes the range check, whereas abc fails both. An empty expectation also matches a
    // missing warning line, since value() returns an empty string for it.
    const struct
    {
        const char *timeout;
        const char *warnings;
    } cases[] = {
        {"0", "Timeout [0] je mimo povolené hodnoty 1-60 sec"},
        {"61", "Timeout [61] je mimo povolené hodnoty 1-60 sec"},
        {"1", ""},
        {"60", ""},
        {"12s", "Timeout [12s] nelze převést na číslo"},
        {"abc", "Timeout [abc] nelze převést na číslo#CRLF#Timeout [abc] je mimo povolené hodnoty 1-60 sec"},
    };
    for (const auto &c : cases) {
        const QStringList out =
            run(sale({QStringLiteral("TIMEOUT=") + QString::fromLatin1(c.timeout),
                      QStringLiteral("ID_PROVOZ=0"), QStringLiteral("CACERTIFIKAT=") + playgroundCertPem()}));
        EXPECT_EQ(value(out, QStringLiteral("COMMUNICATORWARNING")), QString::fromUtf8(c.warnings))
            << c.timeout;
    }
}

TEST_F(EETCommandTest, CertificateKeysBlankGiveTwoErrors)
{
    // With neither a PFX file nor a store ID, the command reports the missing certificate and then
    // that none can be loaded, joined by #CRLF#.
    const QStringList out =
        run(sale({QStringLiteral("CERTIFIKATSOUBOR="), QStringLiteral("CERTIFIKATWINSTORE=")}));
    EXPECT_EQ(value(out, QStringLiteral("COMMUNICATORERROR")),
              QStringLiteral("není zadaný PFX podpisový certifikát poplatníka#CRLF#"
                             "Nelze načíst PFX podpisový certifikát poplatníka"));
}

TEST_F(EETCommandTest, AFileThatFailsKeepsItsErrorWhenTheStoreCertificateLoads)
{
    // An NSS database in the test folder, holding the playground PFX, serves as the certificate
    // store for this test.
    NssDatabase db(dir_.file(QStringLiteral("nssdb")), QString());
    db.importPfx(pfx_, QStringLiteral("eet"));
    platform::certstore::setDatabaseFolder(db.folder());
    TElX509Certificate playground;
    // cat prints the playground PEM file so the certificate can be loaded from its bytes; its ID
    // then picks the same certificate in the store.
    ASSERT_TRUE(playground.LoadFromBufferPEM(runTool(QStringLiteral("cat"), {playgroundCertPem()})));
    const QString id = QStringLiteral("CERTIFIKATWINSTORE=") + GetCertificateIDString(&playground);
    const QString missing = dir_.file(QStringLiteral("missing.p12"));
    // A missing PFX file is reported and fails validation even though the store ID alone would
    // load a certificate.
    QStringList out = run(sale({QStringLiteral("CERTIFIKATSOUBOR=") + missing, id}));
    EXPECT_EQ(out.value(0), QStringLiteral("RESULT=VALIDATEERROR"));
    EXPECT_EQ(value(out, QStringLiteral("COMMUNICATORERROR")),
              QStringLiteral("Soubor certifikátu [%1] neexistuje").arg(missing));
    // The store's key signs in the store.
    out = run(sale(
        {QStringLiteral("CERTIFIKATSOUBOR="), id, QStringLiteral("OFFLINE=1"), QStringLiteral("REZIM=1")}));
    // With the file key blank, the store certificate lets the offline sale with numeric OFFLINE
    // and REZIM values finish as OFFLINEOK.
    EXPECT_EQ(out.value(0), QStringLiteral("RESULT=OFFLINEOK"));
    // The store folder is reset so that later tests do not use this database.
    platform::certstore::setDatabaseFolder(QString());
}

TEST_F(EETCommandTest, OfflineSimplifiedSignsOnly)
{
    // An offline sale in the simplified mode that asks for the request XML to be saved under
    // {PATH}.
    const QStringList out = run(
        sale({QStringLiteral("OFFLINE=ANO"), QStringLiteral("REZIM=ZJEDNODUSENY"),
              QStringLiteral("ULOZITXMLZADOST=ANO"), QStringLiteral("SOUBORXMLZADOST={PATH}zadost.xml")}));
    EXPECT_EQ(out.value(0), QStringLiteral("RESULT=OFFLINEOK"));
    // 344 characters is base64 of 256 bytes: ceil(256 / 3) = 86 groups of four characters, and 86
    // × 4 = 344.
    EXPECT_EQ(value(out, QStringLiteral("PKP")).size(), 344);
    // BKP must be five groups of eight upper-case hex digits joined by hyphens.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{8}-){4}[0-9A-F]{8}$"))
                    .match(value(out, QStringLiteral("BKP")))
                    .hasMatch());
    // An offline result carries no FIK, no send times, no request file name and no COMMUNICATOR
    // lines.
    for (const char *absent : {"FIK=", "DOBAODESL=", "DAT_ODESL=", "SOUBORXMLZADOST=", "COMMUNICATOR"})
        EXPECT_FALSE(out.join(u'\n').contains(QString::fromLatin1(absent))) << absent;
    EXPECT_EQ(value(out, QStringLiteral("OFFLINE")), QStringLiteral("ANO"));
    // No request file is written for this offline sale, despite ULOZITXMLZADOST=ANO.
    EXPECT_FALSE(dir_.exists(QStringLiteral("zadost.xml")));
}

} // namespace
