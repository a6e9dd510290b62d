/*
 * Tests how xml::Document and xml::Node build and read documents. Building starts with createRoot
 * and continues through appendElement, setAttribute, setText and appendText on the returned Nodes,
 * and toBytes serializes the result. The building tests pin where prefixes and namespace
 * declarations are written, how values are escaped, how empty and mixed content come out, and
 * which XML declaration is emitted. The reading tests look elements up by namespace URI and local
 * name whatever their prefix. They also check that parse refuses malformed input and any document
 * type declaration.
 */
#include "xml/document.h"

#include <gtest/gtest.h>

using namespace xml;

namespace {

const QString A = QStringLiteral("urn:a");
const QString B = QStringLiteral("urn:b");

QString str(const char *Text)
{
    return QString::fromUtf8(Text);
}

} // namespace

TEST(Building, WritesPrefixesAndDeclarationsWhereTheCallerPutsThem)
{
    Document doc;
    Node root = doc.createRoot(A, str("a"), str("root"));
    root.declareNamespace(str("b"), B);
    Node child = root.appendElement(B, str("b"), str("child"));        // b is in scope: not declared again
    child.appendElement(QString(), QString(), str("plain"));           // no default namespace in scope
    root.appendElement(B, str("x"), str("other"));                     // new prefix for B: declared here
    root.appendElement(A, str("b"), str("rebound"));                   // prefix b bound to A here
    root.setAttribute(B, QString(), str("x"), str("1"));               // b is the prefix in scope for B
    root.setAttribute(str("urn:none"), QString(), str("y"), str("2")); // no prefix for it: not written
    // A prefix already in scope for the same URI is reused without a new declaration. A new
    // pairing is declared where it first appears: x for urn:b, and b rebound to urn:a on rebound.
    // A namespaced attribute given no prefix takes one in scope for its URI. The urn:none
    // attribute has no such prefix and is dropped.
    EXPECT_EQ(doc.toBytes(Declaration::None),
              QByteArray("<a:root xmlns:a=\"urn:a\" xmlns:b=\"urn:b\" b:x=\"1\"><b:child><plain/></b:child>"
                         "<x:other xmlns:x=\"urn:b\"/><b:rebound xmlns:b=\"urn:a\"/></a:root>"));
}

TEST(Building, UndeclaresTheDefaultNamespaceForAnUnqualifiedChild)
{
    Document doc;
    Node root = doc.createRoot(A, QString(), str("Trzba"));
    root.appendElement(A, QString(), str("Hlavicka"));
    root.appendElement(QString(), QString(), str("field")).setText(str("1"));
    // The root's default namespace is urn:a, so an unqualified child has to undeclare it with
    // xmlns="" or it would be read back as urn:a. Hlavicka shares the namespace and needs no
    // declaration.
    EXPECT_EQ(doc.toBytes(Declaration::None),
              QByteArray("<Trzba xmlns=\"urn:a\"><Hlavicka/><field xmlns=\"\">1</field></Trzba>"));
}

TEST(Building, EscapesTextAndAttributesAndKeepsUnicode)
{
    Document doc;
    Node root = doc.createRoot(QString(), QString(), str("r"));
    root.setAttribute(str("v"), str("\"<&>' č"));
    root.setAttribute(QString::fromLatin1(XmlNamespace), str("xml"), str("id"), str("TheBody"));
    root.setText(str("a & b < c &amp; ž"));
    // In the attribute, only the double quote, <, & and > are escaped, and the apostrophe stays
    // because values sit in double quotes. Text that already contains "&amp;" is escaped again, so
    // callers pass raw text. xml:id uses the reserved prefix with no declaration.
    EXPECT_EQ(doc.toBytes(Declaration::None),
              QByteArray("<r v=\"&quot;&lt;&amp;&gt;' \xc4\x8d\" xml:id=\"TheBody\">"
                         "a &amp; b &lt; c &amp;amp; \xc5\xbe</r>"));
    root.setText(str("again"));
    // setText replaces the earlier text rather than adding to it, as the reparsed value shows.
    EXPECT_EQ(Document::parse(doc.toBytes())->root().text(), str("again"));
}

TEST(Building, AnEmptyTextKeepsTheEndTagAndTextFollowsTheLastChild)
{
    Document doc;
    Node root = doc.createRoot(QString(), QString(), str("r"));
    root.appendElement(QString(), QString(), str("empty")).setText(QString());
    root.appendElement(QString(), QString(), str("none"));
    root.appendText(str("${x}"));
    root.appendElement(QString(), QString(), str("last"));
    root.appendText(str("a"));
    root.appendText(str("b"));
    // setText with an empty string still gives a start tag and an end tag, while an element never
    // given text is self-closed. appendText adds after the last child, and two calls in a row join
    // as "ab". ${x} passes through as literal text.
    EXPECT_EQ(doc.toBytes(Declaration::None), QByteArray("<r><empty></empty><none/>${x}<last/>ab</r>"));
}

TEST(Building, WritesTheDeclarationAsAsked)
{
    Document doc;
    doc.createRoot(QString(), QString(), str("r"));
    EXPECT_EQ(doc.toBytes(Declaration::None), QByteArray("<r/>"));
    EXPECT_EQ(doc.toBytes(Declaration::Version), QByteArray("<?xml version=\"1.0\"?><r/>"));
    EXPECT_EQ(doc.toBytes(Declaration::VersionAndEncoding),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>"));
}

TEST(Reading, FindsElementsByNamespaceAndLocalNameWhateverTheirPrefix)
{
    const std::optional<Document> doc = Document::parse(
        "<p:r xmlns:p='urn:a' xmlns:q='urn:b'><q:item n='1' q:m='x'>one</q:item><p:item>two</p:item>"
        "<q:item n='2'><q:deep>three <![CDATA[&]]></q:deep></q:item></p:r>");
    ASSERT_TRUE(doc.has_value());
    const Node root = doc->root();
    EXPECT_EQ(root.localName(), str("r"));
    EXPECT_EQ(root.namespaceUri(), A);
    EXPECT_EQ(root.prefix(), str("p"));
    const QList<Node> items = root.children(B, str("item"));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].attribute(str("n")), str("1"));
    EXPECT_EQ(items[0].attribute(B, str("m")), str("x"));
    // The one-argument attribute looks only at unqualified attributes, so q:m is not found by its
    // local name alone.
    EXPECT_EQ(items[0].attribute(str("m")), QString()); // qualified, not the plain one
    EXPECT_TRUE(items[1].hasAttribute(str("n")));
    EXPECT_FALSE(items[1].hasAttribute(str("missing")));
    EXPECT_EQ(root.firstChild(A, str("item")).text(), str("two"));
    // The CDATA section's contents count as plain text, giving "three &".
    EXPECT_EQ(root.findDescendant(B, str("deep")).text(), str("three &"));
    EXPECT_EQ(root.findDescendant(B, str("deep")).parent(), items[1]);
    EXPECT_TRUE(root.firstChild(A, str("missing")).isNull());
    // A null Node yields a null child and empty text instead of failing.
    EXPECT_EQ(Node().firstChild(A, str("x")).text(), QString());
}

TEST(Reading, RejectsWhatIsNotXmlWithTheParsersMessage)
{
    for (const QByteArray &bytes :
         {QByteArray(), QByteArray("<a>"), QByteArray("text"), QByteArray("<a></b>")}) {
        QString error;
        EXPECT_FALSE(Document::parse(bytes, &error).has_value()) << bytes.constData();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(Reading, RefusesEveryDocumentTypeDeclaration)
{
    QByteArray uses;
    for (int i = 0; i < 20000; ++i)
        uses += "&big;";
    // The entity is 100000 bytes, and 20000 references to it would expand to 2,000,000,000 bytes
    // in the text or the attribute.
    const QByteArray big = "<!DOCTYPE a [<!ENTITY big '" + QByteArray(100000, 'x') + "'>]>";
    const QByteArray cases[] = {
        "<?xml version='1.0'?><!DOCTYPE a [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><a>&x;</a>",
        "<!-- first --><!DOCTYPE a SYSTEM 'a.dtd'><a/>",
        "<!DOCTYPE a><a/>",
        big + "<a>" + uses + "</a>",
        big + "<a cislo='" + uses + "'/>",
    };
    for (const QByteArray &bytes : cases) {
        QString error = str("unset");
        EXPECT_FALSE(Document::parse(bytes, &error).has_value()) << bytes.left(80).constData();
        // Every case fails with the same message. The cases cover an external entity, an external
        // DTD after a comment, a bare DOCTYPE and a huge internal entity. error starts as "unset"
        // so the check proves parse wrote it.
        EXPECT_EQ(error, str("a document type declaration (DTD) is not allowed"));
    }
    // Without a declaration, a character reference is still read as ever.
    const std::optional<Document> doc = Document::parse("<a>x&#233;&amp;</a>");
    // &#233; and &amp; still resolve, to é and &.
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->root().text(), QString::fromUtf8("x\xc3\xa9&"));
}
