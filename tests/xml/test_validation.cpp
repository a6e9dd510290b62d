// Validation against XML schemas: verdicts beside xmllint's, the first error's reason, line and
// column, several schemas in one run, and what a document or schema may not reach.
#include "xml/validation.h"

#include "support/skip.h"
#include "support/testdir.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace xml;

namespace {

const QString kOrderNs = QStringLiteral("urn:tessvar:test:order");

QString data(const char *Name)
{
    return QStringLiteral(TESSVAR_TEST_DATA "/xml/") + QString::fromUtf8(Name);
}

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

struct Case
{
    const char *document;
    const char *schema;
    const char *nameSpace; // "" for none
    bool valid;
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

TEST_P(Verdicts, FirstErrorAndXmllintAgree)
{
    const Case &c = GetParam();
    const auto error = validateFile(c.document, {{data(c.schema), QString::fromUtf8(c.nameSpace)}});
    EXPECT_EQ(!error.has_value(), c.valid) << (error ? error->reason.toStdString() : std::string());
    if (error) {
        EXPECT_TRUE(error->reason.contains(QString::fromUtf8(c.reason))) << error->reason.toStdString();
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
    const std::vector<SchemaFile> both{{data("order.xsd"), kOrderNs}, {data("note.xsd"), {}}};
    EXPECT_FALSE(validateFile("order-valid.xml", both));
    EXPECT_FALSE(validateFile("note-1250-valid.xml", both));
    const auto error = validateFile("order-unexpected.xml", both);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->reason.contains(QStringLiteral("{urn:tessvar:test:order}Bogus")));
}

TEST(Validation, WithoutSchemasOnlyWellFormednessCounts)
{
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
    EXPECT_THROW((void)validateFile("order-valid.xml", {{data("order-valid.xml"), {}}}), SchemaCompileError);
}

TEST(Validation, ADocumentTypeDeclarationIsNotLoaded)
{
    TestDir dir;
    // An external DTD that defines a default attribute: were it read, the document would be invalid.
    dir.write(QStringLiteral("n.dtd"), "<!ATTLIST Note extra CDATA \"x\">");
    const QByteArray document = "<?xml version=\"1.0\"?>\n<!DOCTYPE Note SYSTEM \"n.dtd\">\n"
                                "<Note id=\"1\"><Text>a</Text></Note>\n";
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

} // namespace
