// Validation against XML schemas: verdicts beside xmllint's, the first error's reason, line and
// column, several schemas in one run, and what a document or schema may not reach.
#include "xml/validation.h"

#include "platform/hostfs.h"
#include "support/skip.h"
#include "support/specialfiles.h"
#include "support/testdir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace xml;

namespace {

// The target namespace of order.xsd, given whenever that schema is registered.
const QString kOrderNs = QStringLiteral("urn:tessvar:test:order");

// Data paths sit under an xml folder of a directory fixed at compile time.
QString data(const char *Name)
{
    return QStringLiteral(TESSVAR_TEST_DATA "/xml/") + QString::fromUtf8(Name);
}

// An unreadable file records a failure but still returns the (empty) bytes, so the test goes on
// and fails on their content.
QByteArray bytes(const QString &Path)
{
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << Path.toStdString();
    return f.readAll();
}

std::optional<ValidationError> validateFile(const char *Document, std::vector<SchemaFile> Schemas)
{
    return validate(bytes(data(Document)), data(Document), Schemas);
}

// line and column are 1-based and are 0 for a valid document. Case 562 shows this for lines and
// case 710 for columns, where columns count QString characters.
struct Case
{
    const char *document;
    const char *schema;
    const char *nameSpace; // "" for none
    bool valid;
    // Matched as a substring of the reason, not as the whole reason.
    const char *reason; // a part of the first error's reason
    long line;
    int column;
};

const Case kCases[] = {
    {"order-valid.xml", "order.xsd", "urn:tessvar:test:order", true, "", 0, 0},
    {"order-bad-count.xml", "order.xsd", "urn:tessvar:test:order", false,
     "'dvě' is not a valid value of the atomic type 'xs:int'", 4, 3},
    // The element's start tag is not the first thing on its line.
    {"order-unexpected.xml", "order.xsd", "urn:tessvar:test:order", false, "This element is not expected.", 3,
     26},
    // The length limit comes from a local file the schema includes.
    {"order-long-item.xml", "order.xsd", "urn:tessvar:test:order", false, "maxLength", 3, 3},
    // Not well formed: libxml2's own column.
    {"order-malformed.xml", "order.xsd", "urn:tessvar:test:order", false, "Opening and ending tag mismatch",
     3, 22},
    {"note-1250-valid.xml", "note.xsd", "", true, "", 0, 0},
    {"note-1250-bad-id.xml", "note.xsd", "", false, "'0' is not a valid value", 2, 1},
    // Entities are not expanded, so the reference stays and libxml2 refuses to validate it.
    {"note-external-entity.xml", "note.xsd", "", false, "entity reference", 3, 14},
};

class Verdicts : public testing::TestWithParam<Case>
{
};

// The validator's own verdict and first error are checked first. If xmllint is on the PATH, the
// same document and schema then go through xmllint --schema, whose exit status must give the same
// verdict. A missing xmllint skips only that second half.
TEST_P(Verdicts, FirstErrorAndXmllintAgree)
{
    const Case &c = GetParam();
    const auto error = validateFile(c.document, {{data(c.schema), QString::fromUtf8(c.nameSpace)}});
    EXPECT_EQ(!error.has_value(), c.valid) << (error ? error->reason.toStdString() : std::string());
    if (error) {
        EXPECT_TRUE(error->reason.contains(QString::fromUtf8(c.reason))) << error->reason.toStdString();
        // The reason comes with no trailing newline, and lineText holds the offending line.
        EXPECT_FALSE(error->reason.endsWith(QLatin1Char('\n')));
        EXPECT_EQ(error->line, c.line);
        EXPECT_EQ(error->column, c.column) << error->lineText.toStdString();
        EXPECT_FALSE(error->lineText.isEmpty());
    }

    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
        TESSVAR_SKIP_FOR_MISSING("xmllint (libxml2-utils)");
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--noout"), QStringLiteral("--schema"), data(c.schema), data(c.document)});
    ASSERT_TRUE(xmllint.waitForFinished(60000));
    EXPECT_EQ(xmllint.exitCode() == 0, c.valid) << xmllint.readAllStandardError().toStdString();
}

// Every non-alphanumeric character becomes '_', so order-valid.xml names the instance
// order_valid_xml. The cast to unsigned char keeps isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Documents, Verdicts, testing::ValuesIn(kCases), [](const auto &Param) {
    std::string name = Param.param.document;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

TEST(Validation, OffendingLineIsDecodedFromTheDeclaredEncoding)
{
    const auto error = validateFile("note-1250-bad-id.xml", {{data("note.xsd"), {}}});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->lineText, QStringLiteral("<Note id=\"0\">"));
    EXPECT_EQ(lineOf(bytes(data("note-1250-valid.xml")), 3), QStringLiteral("  <Text>Šrouba žádná</Text>"));
}

TEST(Validation, TwoSchemasOneWithANamespaceOneWithout)
{
    // One schema is registered with its target namespace and one with none, and both documents
    // must pass under the pair. The unexpected element is named in {namespace}local form.
    const std::vector<SchemaFile> both{{data("order.xsd"), kOrderNs}, {data("note.xsd"), {}}};
    EXPECT_FALSE(validateFile("order-valid.xml", both));
    EXPECT_FALSE(validateFile("note-1250-valid.xml", both));
    const auto error = validateFile("order-unexpected.xml", both);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->reason.contains(QStringLiteral("{urn:tessvar:test:order}Bogus")));
}

TEST(Validation, WithoutSchemasOnlyWellFormednessCounts)
{
    // With no schemas, invalid content passes and only the malformed document fails.
    EXPECT_FALSE(validateFile("order-bad-count.xml", {}));
    EXPECT_TRUE(validateFile("order-malformed.xml", {}));
}

TEST(Validation, ARemoteSchemaIsNeverFetchedAndFailsToCompile)
{
    try {
        (void)validateFile("note-1250-valid.xml", {{data("remote.xsd"), {}}});
        FAIL() << "compiled";
    } catch (const SchemaCompileError &e) {
        EXPECT_NE(std::string(e.what()).find("http://127.0.0.1:9/remote.xsd"), std::string::npos) << e.what();
    }
}

TEST(Validation, ASchemaThatIsNotASchemaFailsToCompile)
{
    // A document handed over as a schema also throws rather than returning an error.
    EXPECT_THROW((void)validateFile("order-valid.xml", {{data("order-valid.xml"), {}}}), SchemaCompileError);
}

TEST(Validation, ADocumentTypeDeclarationIsNotLoaded)
{
    TestDir dir;
    // An external DTD that defines a default attribute: were it read, the document would be invalid.
    dir.write(QStringLiteral("n.dtd"), "<!ATTLIST Note extra CDATA \"x\">");
    const QByteArray document = "<?xml version=\"1.0\"?>\n<!DOCTYPE Note SYSTEM \"n.dtd\">\n"
                                "<Note id=\"1\"><Text>a</Text></Note>\n";
    // The given path puts doc.xml beside n.dtd, so the relative DTD reference would resolve if it
    // were read. The extra attribute would then make the document invalid, and the expected
    // verdict is valid.
    EXPECT_FALSE(validate(document, dir.path() + QStringLiteral("/doc.xml"), {{data("note.xsd"), {}}}));
}

TEST(Validation, LineNumbersBeyond65535)
{
    QByteArray document = "<?xml version=\"1.0\"?>\n<Order xmlns=\"urn:tessvar:test:order\">\n";
    for (int i = 0; i < 70000; ++i)
        document += "<Item>x</Item>\n";
    document += "<Count>x</Count>\n</Order>\n";
    const auto error = validate(document, QStringLiteral("/big.xml"), {{data("order.xsd"), kOrderNs}});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->line, 70003);
    EXPECT_EQ(error->lineText, QStringLiteral("<Count>x</Count>"));
}

TEST(Validation, AnElementOverSeveralLinesIsPlacedAtItsStartTag)
{
    const QByteArray document = "<?xml version=\"1.0\"?>\n<Order xmlns=\"urn:tessvar:test:order\">\n"
                                "  <Item>a</Item><Count>\ndvě\n</Count>\n</Order>\n";
    const auto error = validate(document, QStringLiteral("/multi.xml"), {{data("order.xsd"), kOrderNs}});
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->reason.contains(QStringLiteral("dvě"))) << error->reason.toStdString();
    EXPECT_EQ(error->line, 3);
    EXPECT_EQ(error->column, 17);
}

TEST(Validation, ADocumentThatIsNotWellFormedFailsForThatBeforeAnEarlierInvalidElement)
{
    const QByteArray document = "<?xml version=\"1.0\"?>\n<Order xmlns=\"urn:tessvar:test:order\">\n"
                                "  <Bogus/>\n  <Count>1</Count>\n</Order\n";
    const auto malformed = validate(document, QStringLiteral("/late.xml"), {});
    ASSERT_TRUE(malformed);
    const auto error = validate(document, QStringLiteral("/late.xml"), {{data("order.xsd"), kOrderNs}});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->reason, malformed->reason);
    EXPECT_EQ(error->line, malformed->line);
    EXPECT_EQ(error->column, malformed->column);
}

// A schema, or a schema it includes or imports, that is a FIFO, a socket or a device: the compile
// fails at once with the reason, and nothing waits for a writer that never comes.
TEST(Validation, AFifoASocketOrADeviceAsASchemaFailsTheCompileAtOnce)
{
    TestDir dir;
    const std::vector<specialfiles::Special> specials =
        specialfiles::makeAll(dir.path(), QStringLiteral("typy"));
    ASSERT_GE(specials.size(), 2u) << "a FIFO and a socket at least";
    for (const specialfiles::Special &special : specials) {
        const QString name = QFileInfo(special.path).fileName();
        const QByteArray including = "<?xml version=\"1.0\"?>\n"
                                     "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
                                     "  <xs:include schemaLocation=\"" +
                                     name.toUtf8() +
                                     "\"/>\n"
                                     "  <xs:element name=\"Note\" type=\"xs:string\"/>\n</xs:schema>\n";
        const QByteArray importing = "<?xml version=\"1.0\"?>\n"
                                     "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
                                     "  <xs:import namespace=\"urn:x\" schemaLocation=\"" +
                                     name.toUtf8() +
                                     "\"/>\n"
                                     "  <xs:element name=\"Note\" type=\"xs:string\"/>\n</xs:schema>\n";
        // The special file reaches the compile in four ways: as the only schema, as the second of
        // two, through xs:include and through xs:import. Each way must throw.
        const struct
        {
            const char *how;
            std::vector<SchemaFile> schemas;
        } cases[] = {
            {"the schema itself", {{special.path, {}}}},
            {"one of two schemas", {{data("order.xsd"), kOrderNs}, {special.path, QStringLiteral("urn:x")}}},
            {"included", {{dir.write(QStringLiteral("include.xsd"), including), {}}}},
            {"imported", {{dir.write(QStringLiteral("import.xsd"), importing), {}}}},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(special.kind.toStdString() + ", " + c.how);
            const specialfiles::FifoRelease release(special.path, 30);
            QElapsedTimer timer;
            timer.start();
            try {
                (void)validateFile("note-1250-valid.xml", c.schemas);
                ADD_FAILURE() << "compiled";
            } catch (const SchemaCompileError &e) {
                const QString what = QString::fromUtf8(e.what());
                EXPECT_TRUE(what.contains(name)) << e.what();
                // The message must carry both the file's name and InputFile's text for
                // kNotRegularFile.
                EXPECT_TRUE(what.contains(
                    platform::hostfs::InputFile::describeError(platform::hostfs::InputFile::kNotRegularFile)))
                    << e.what();
            }
            // The compile must finish within ten seconds, and afterwards the special file must
            // still be the kind it was made as.
            EXPECT_LT(timer.elapsed(), 10000) << "waited for the FIFO's writer";
            EXPECT_EQ(specialfiles::kindOf(special.path), special.kind);
        }
    }
}

// Schema files, and the schemas they include or import, under Czech names: named as they stand or
// percent-encoded, in a folder of a Czech name, the whole set compiles and its types count.
TEST(Validation, SchemasWithCzechNamesCompileAndTheirTypesCount)
{
    TestDir dir;
    dir.write(QStringLiteral("společné/common.xsd"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:spolecne\">\n"
              "  <xs:simpleType name=\"Kód\"><xs:restriction base=\"xs:string\">"
              "<xs:pattern value=\"[A-Z]{3}\"/></xs:restriction></xs:simpleType>\n</xs:schema>\n");
    dir.write(QStringLiteral("týpy.xsd"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
              "  <xs:simpleType name=\"Částka\"><xs:restriction base=\"xs:decimal\">"
              "<xs:maxInclusive value=\"100\"/></xs:restriction></xs:simpleType>\n</xs:schema>\n");
    // Each call rewrites Přiznání.xsd with the given include and import locations and returns its
    // path.
    const auto schema = [&](const char *typesLocation, const char *commonLocation) {
        return dir.write(QStringLiteral("Přiznání.xsd"),
                         QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                                    "xmlns:s=\"urn:spolecne\">\n"
                                    "  <xs:include schemaLocation=\"") +
                             typesLocation +
                             "\"/>\n"
                             "  <xs:import namespace=\"urn:spolecne\" schemaLocation=\"" +
                             commonLocation +
                             "\"/>\n"
                             "  <xs:element name=\"Přiznání\"><xs:complexType><xs:sequence>\n"
                             "    <xs:element name=\"Částka\" type=\"Částka\"/>\n"
                             "    <xs:element name=\"Kód\" type=\"s:Kód\"/>\n"
                             "  </xs:sequence></xs:complexType></xs:element>\n</xs:schema>\n");
    };
    const QByteArray valid = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<Přiznání><Částka>99.5</Částka><Kód>CZK</Kód></Přiznání>\n";
    const QByteArray tooMuch = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<Přiznání><Částka>101</Částka><Kód>CZK</Kód></Přiznání>\n";
    const QByteArray badCode = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<Přiznání><Částka>1</Částka><Kód>czk</Kód></Přiznání>\n";
    // Three spellings of the same two files: as they stand, percent-encoded UTF-8, and with ./ and
    // a .. round trip.
    const std::pair<const char *, const char *> locations[] = {
        {"týpy.xsd", "společné/common.xsd"},
        {"t%C3%BDpy.xsd", "spole%C4%8Dn%C3%A9/common.xsd"},
        {"./týpy.xsd", "společné/../společné/common.xsd"},
    };
    const QString document = dir.file(QStringLiteral("přiznání.xml"));
    for (const auto &[types, common] : locations) {
        SCOPED_TRACE(std::string(types) + " " + common);
        const std::vector<SchemaFile> schemas{{schema(types, common), {}}};
        const auto ok = validate(valid, document, schemas);
        // The streamed message is built only when the expectation fails, that is, when ok holds an
        // error, so ok-> is never read from an empty optional.
        EXPECT_FALSE(ok) << ok->reason.toStdString();
        const auto over = validate(tooMuch, document, schemas);
        ASSERT_TRUE(over);
        // 101 breaks the maxInclusive of 100 from the included schema.
        EXPECT_TRUE(over->reason.contains(QStringLiteral("101"))) << over->reason.toStdString();
        const auto code = validate(badCode, document, schemas);
        ASSERT_TRUE(code);
        // czk breaks the [A-Z]{3} pattern from the imported one, so both references must have
        // resolved.
        EXPECT_TRUE(code->reason.contains(QStringLiteral("czk"))) << code->reason.toStdString();
    }
}

// An error on a line of megabytes quotes only a bounded piece of it around the column, with
// "..." where the line goes on; the line and column stay exact.
TEST(Validation, AnErrorOnAHugeLineQuotesOnlyAPieceAroundItsColumn)
{
    const QByteArray head = "<?xml version=\"1.0\"?>\n<Order xmlns=\"urn:tessvar:test:order\">";
    QByteArray items, few;
    for (int i = 0; i < 200000; ++i)
        items += "<Item>Šroubek</Item>";
    for (int i = 0; i < 200; ++i)
        few += "<Item>Šroubek</Item>";
    const QByteArray document = head + items + "<Count>x</Count>" + few + "</Order>\n";
    const auto error = validate(document, QStringLiteral("/huge.xml"), {{data("order.xsd"), kOrderNs}});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->line, 2);
    // The line is decoded from UTF-8 without its newline, so at counts characters, not bytes. Each
    // "<Item>Šroubek</Item>" is 20 characters, so at is 38 + 4,000,000 and the expected column is
    // 4,000,039.
    const QString line = QString::fromUtf8(document.mid(document.indexOf('\n') + 1)).chopped(1);
    const qsizetype at = line.indexOf(QStringLiteral("<Count>"));
    EXPECT_EQ(error->column, at + 1);
    // The quote keeps kQuoteBefore characters before the column and kQuoteAfter characters from
    // it, with "..." on each side where the line goes on.
    EXPECT_EQ(error->lineText, QStringLiteral("...") +
                                   line.mid(at - kQuoteBefore, kQuoteBefore + kQuoteAfter) +
                                   QStringLiteral("..."));

    // Short lines and the ends of a line are quoted as they are.
    const QByteArray shortLine = head + "<Item>a</Item><Count>x</Count></Order>\n";
    // The whole line is short, so it is quoted exactly, with no dots.
    const auto whole = validate(shortLine, QStringLiteral("/short.xml"), {{data("order.xsd"), kOrderNs}});
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->lineText, QString::fromUtf8(shortLine.mid(shortLine.indexOf('\n') + 1)).chopped(1));
    const QByteArray lateError = head + few + "<Count>x</Count></Order>\n";
    // Count follows 200 items, about 4,000 characters in, so the quote is cut at its start but
    // reaches the line's end unmarked.
    const auto late = validate(lateError, QStringLiteral("/late.xml"), {{data("order.xsd"), kOrderNs}});
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->lineText.startsWith(QStringLiteral("...")));
    EXPECT_TRUE(late->lineText.endsWith(QStringLiteral("<Count>x</Count></Order>")));
}

// The document read from its file gives the same verdicts as from its bytes.
TEST(Validation, ADocumentReadFromItsFileGivesTheSameVerdict)
{
    // Each case validated through an open InputFile and through its bytes must agree in verdict,
    // reason, line, column and lineText.
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.document);
        platform::hostfs::InputFile file(data(c.document));
        ASSERT_TRUE(file.isOpen());
        const std::vector<SchemaFile> schemas{{data(c.schema), QString::fromUtf8(c.nameSpace)}};
        const auto fromFile = validate(file, data(c.document), schemas);
        const auto fromBytes = validateFile(c.document, schemas);
        ASSERT_EQ(fromFile.has_value(), fromBytes.has_value());
        if (fromFile) {
            EXPECT_EQ(fromFile->reason, fromBytes->reason);
            EXPECT_EQ(fromFile->line, fromBytes->line);
            EXPECT_EQ(fromFile->column, fromBytes->column);
            EXPECT_EQ(fromFile->lineText, fromBytes->lineText);
        }
    }
}

} // namespace
