// VALIDATEXML and XMLROZVVYSL through the built program: the result file beside xmllint's
// verdict, and the merge's question answered through the message-box hook.
#include "commandhost.h"
#include "support/skip.h"
#include "support/specialfiles.h"

#include <QStandardPaths>

namespace {

// Runs VALIDATEXML and XMLROZVVYSL requests through the served program and checks the files and
// logs it leaves. Each validation result is compared with xmllint's verdict on the same schema and
// document. One case uses a schema that includes a FIFO, and the request must end with an error.
// The merge case runs twice against one target, once with XMLTAG and once without. The fixture's
// SetUp starts the program with the message-box hook set, and its TearDown requires the error log
// to be empty after every test.
QString data(const char *Name)
{
    return QStringLiteral(TESSVAR_TEST_DATA "/xml/") + QString::fromUtf8(Name);
}

class XmlRequests : public CommandHost
{
protected:
    // Every box the program shows gets answer 7 from the hook; the merge test relies on this
    // answer to leave its target untouched.
    void SetUp() override { serve({QStringLiteral("TESSVAR_MSGBOX_ANSWER=7")}); }
    void TearDown() override
    {
        CommandHost::TearDown();
        // Runs after the base teardown, so no test can pass while the program logged an error.
        EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
    }
    static bool xmllintValid(const char *Schema, const char *Document)
    {
        QProcess xmllint;
        xmllint.start(QStringLiteral("xmllint"),
                      {QStringLiteral("--noout"), QStringLiteral("--schema"), data(Schema), data(Document)});
        // On a timeout this expectation fails, but the verdict is still read from whatever status
        // the process has.
        EXPECT_TRUE(xmllint.waitForFinished(60000));
        // A malformed document also makes xmllint exit nonzero, so it counts as invalid.
        return xmllint.exitStatus() == QProcess::NormalExit && xmllint.exitCode() == 0;
    }
};

TEST_F(XmlRequests, ValidateXmlGivesXmllintsVerdict)
{
    // The expected verdicts come only from xmllint, so without it there is nothing to compare
    // against.
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        TESSVAR_SKIP_FOR_MISSING("xmllint (libxml2-utils)");
    const std::pair<const char *, const char *> cases[] = {
        {"order.xsd", "order-valid.xml"},      {"order.xsd", "order-bad-count.xml"},
        {"order.xsd", "order-unexpected.xml"}, {"order.xsd", "order-malformed.xml"},
        {"note.xsd", "note-1250-valid.xml"},   {"note.xsd", "note-1250-bad-id.xml"},
    };
    int n = 0;
    for (const auto &[schema, document] : cases) {
        const QString response = req(QStringLiteral("V%1.TXT").arg(n));
        // n is raised after it names the request, so V0.PAR writes V0.TXT, V1.PAR writes V1.TXT,
        // and so on.
        run(QStringLiteral("V%1.PAR").arg(n++), "COMMAND=VALIDATEXML\r\nXMLFILE=" + data(document).toUtf8() +
                                                    "\r\nXSD=" + data(schema).toUtf8() +
                                                    "\x02\r\nRESPONSE=" + response.toUtf8() + "\r\n");
        const QByteArray result = bytesOf(response);
        const bool valid = xmllintValid(schema, document);
        EXPECT_EQ(result.startsWith("VALIDACE=OK\r\n"), valid) << document << ": " << result.constData();
        EXPECT_EQ(result.startsWith("VALIDACE=ERROR\r\nERROR="), !valid) << document;
        EXPECT_TRUE(result.endsWith("\r\n"));
    }
    // V2.TXT belongs to order-unexpected.xml; exactly two CRLFs means the VALIDACE line plus one
    // ERROR line, so the error text stays on one line.
    EXPECT_EQ(bytesOf(req(QStringLiteral("V2.TXT"))).count("\r\n"), 2);
}

// A schema that includes a FIFO: the request ends with its error and the program serves the next
// request and ends on -Q, instead of waiting for a writer that never comes.
TEST_F(XmlRequests, ASchemaIncludingAFifoEndsTheRequestAndTheProgramStillEnds)
{
    const QString fifo = req(QStringLiteral("ROURA.XSD"));
    ASSERT_TRUE(specialfiles::makeFifo(fifo));
    const specialfiles::FifoRelease release(fifo, 60);
    const QString schema = req(QStringLiteral("S.XSD"));
    writeFile(schema, "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                      "<xs:include schemaLocation=\"ROURA.XSD\"/></xs:schema>");
    const QString response = req(QStringLiteral("OUT.TXT"));
    run(QStringLiteral("F.PAR"), "COMMAND=VALIDATEXML\r\nXMLFILE=" + data("order-valid.xml").toUtf8() +
                                     "\r\nXSD=" + schema.toUtf8() + "\r\nRESPONSE=" + response.toUtf8() +
                                     "\r\n");
    EXPECT_TRUE(bytesOf(response).startsWith("VALIDACE=ERROR\r\nERROR=")) << bytesOf(response).constData();
    // CRLFs are removed first, so the file name is found even if the message wraps it.
    EXPECT_TRUE(bytesOf(response).replace("\r\n", "").contains("ROURA.XSD")) << bytesOf(response).constData();
    // The FIFO must still be a FIFO, not replaced by a regular file.
    EXPECT_EQ(specialfiles::kindOf(fifo), QStringLiteral("FIFO"));
}

TEST_F(XmlRequests, MergeAskedAboutAnotherYearAndAnsweredNoLeavesTheTarget)
{
    const QByteArray target = "<Pisemnost><DPPDP8><VetaUA/></DPPDP8></Pisemnost>\n";
    writeFile(req(QStringLiteral("SRC.XML")), "<Pisemnost><DPPDP9><VetaUA n=\"1\"/></DPPDP9></Pisemnost>");
    writeFile(req(QStringLiteral("DST.XML")), target);
    run(QStringLiteral("M1.PAR"),
        "COMMAND=XMLROZVVYSL\r\nSOURCEFILE=" + req(QStringLiteral("SRC.XML")).toUtf8() +
            "\r\nTARGETFILE=" + req(QStringLiteral("DST.XML")).toUtf8() + "\r\nTYP=B\r\nXMLTAG=DPPDP9\r\n");
    // The source holds DPPDP9 and the target DPPDP8; box 308 is answered by the hook and the
    // target stays byte for byte.
    EXPECT_EQ(bytesOf(req(QStringLiteral("DST.XML"))), target);
    const QStringList boxes = t_.lines(QStringLiteral("msgbox"));
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.first().startsWith(QStringLiteral("Varování\t308\tV cílovém souboru ")))
        << boxes.first().toStdString();

    // Without XMLTAG, no box stops the merge: the target is rewritten with an XML declaration and
    // its VetaUA removed.
    run(QStringLiteral("M2.PAR"),
        "COMMAND=XMLROZVVYSL\r\nSOURCEFILE=" + req(QStringLiteral("SRC.XML")).toUtf8() +
            "\r\nTARGETFILE=" + req(QStringLiteral("DST.XML")).toUtf8() + "\r\nTYP=B\r\n");
    EXPECT_EQ(bytesOf(req(QStringLiteral("DST.XML"))),
              "<?xml version=\"1.0\"?>\n<Pisemnost><DPPDP8/></Pisemnost>\n");
}

} // namespace
