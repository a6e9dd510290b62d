/*
 * Checks exclusiveCanonical, which writes a subtree in exclusive canonical form. Each case is
 * compared with xmllint's --exc-c14n output for the same subtree saved as a document of its own.
 * Other cases are compared with fixed bytes for an inclusive prefix list, a tree built in code,
 * and comments. The comparison needs the xmllint program, and when it is missing the test fails
 * rather than skips.
 */
#include "support/canonical.h"
#include "support/testdir.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace xml;

namespace {

QString str(const char *Text)
{
    return QString::fromUtf8(Text);
}

// xmllint's exclusive canonical form of a whole document (xmllint keeps comments; the cases have
// none).
QByteArray xmllintExcC14n(const QByteArray &Document)
{
    TestDir dir;
    const QString file = dir.write(QStringLiteral("in.xml"), Document);
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--exc-c14n"), file});
    if (!xmllint.waitForFinished(10000) || xmllint.exitCode() != 0) {
        ADD_FAILURE() << "xmllint (package libxml2-utils) did not run: "
                      << xmllint.errorString().toStdString() << xmllint.readAllStandardError().toStdString();
        return {};
    }
    return xmllint.readAllStandardOutput();
}

struct Case
{
    const char *Name;
    QByteArray Document; // the whole document
    const char *Ns;      // the subtree: the first element with this namespace ...
    const char *Local;   // ... and local name
    // xmllint can only canonicalize a whole document, so Alone redeclares at its top the bindings
    // the subtree inherits. In the first case it carries xmlns:u='urn:unused', which the exclusive
    // form must drop. It leaves out the Envelope's xml:lang, so the form computed here must not
    // pull that attribute down from an ancestor.
    QByteArray Alone;    // the subtree as a document of its own, with every namespace in scope at
                         // its top declared there (exclusive form drops those it does not use)
};

const Case cases[] = {
    {"a signed body",
     "<?xml version='1.0'?>\n<soap:Envelope xmlns:soap='urn:s' xmlns:u='urn:unused' xmlns='urn:d' "
     "xml:lang='cs'>"
     "<soap:Header/>\n<soap:Body xmlns:wsu='urn:w' xml:id='TheBody' wsu:Id='TheBody'>"
     "<Trzba xmlns='urn:e'><Hlavicka uuid_zpravy='x' dat_odesl='2016-12-01T10:20:30+01:00' "
     "prvni_zaslani='true'/>"
     "<Data z='1 &amp; &lt; &gt; &quot;' a='tab\there'>text &amp; &#13; &gt; <?pi x?></Data>"
     "</Trzba></soap:Body></soap:Envelope>",
     "urn:s", "Body",
     "<soap:Body xmlns:soap='urn:s' xmlns:u='urn:unused' xmlns='urn:d' xmlns:wsu='urn:w' xml:id='TheBody' "
     "wsu:Id='TheBody'><Trzba xmlns='urn:e'><Hlavicka uuid_zpravy='x' dat_odesl='2016-12-01T10:20:30+01:00' "
     "prvni_zaslani='true'/><Data z='1 &amp; &lt; &gt; &quot;' a='tab\there'>text &amp; &#13; &gt; <?pi "
     "x?></Data>"
     "</Trzba></soap:Body>"},
    {"a prefix declared above, used below",
     "<r xmlns:p='urn:p' xmlns:q='urn:q'><a><p:b q:c='1'/><d/></a></r>", "", "a",
     "<a xmlns:p='urn:p' xmlns:q='urn:q'><p:b q:c='1'/><d/></a>"},
    {"the default namespace from above", "<r xmlns='urn:d'><x><y xmlns=''><z/></y></x></r>", "urn:d", "x",
     "<x xmlns='urn:d'><y xmlns=''><z/></y></x>"},
    {"CDATA and white space", "<r><x>\n  <![CDATA[a<b]]>\r\n <y  b = 'x'   a='y' /></x></r>", "", "x",
     "<x>\n  <![CDATA[a<b]]>\r\n <y  b = 'x'   a='y' /></x>"},
};

} // namespace

TEST(ExclusiveCanonical, EqualsXmllintsFormOfTheSameSubtree)
{
    for (const Case &c : cases) {
        // The first parse is asserted so that the dereference of the second one cannot touch an
        // empty optional.
        ASSERT_TRUE(Document::parse(c.Document).has_value()) << c.Name;
        const Document doc = *Document::parse(c.Document);
        // The root is taken when its local name matches, whatever Ns says; otherwise the first
        // descendant with Ns and Local is used.
        const Node apex = doc.root().localName() == str(c.Local)
                              ? doc.root()
                              : doc.root().findDescendant(str(c.Ns), str(c.Local));
        ASSERT_FALSE(apex.isNull()) << c.Name;
        const QByteArray ours = exclusiveCanonical(apex);
        const QByteArray reference = xmllintExcC14n(c.Alone);
        EXPECT_FALSE(reference.isEmpty()) << c.Name;
        EXPECT_EQ(ours, reference) << c.Name;
    }
}

TEST(ExclusiveCanonical, WritesTheDeclarationsThePrefixListNames)
{
    const Document doc = *Document::parse(
        "<soap:Envelope xmlns:soap='urn:s' xmlns='urn:d'><soap:Header><ds:Signature xmlns:ds='urn:ds'>"
        "<ds:SignedInfo><ds:CanonicalizationMethod Algorithm='urn:c'/></ds:SignedInfo>"
        "</ds:Signature></soap:Header></soap:Envelope>");
    const Node signedInfo = doc.root().findDescendant(str("urn:ds"), str("SignedInfo"));
    // The prefix list names soap, so the Envelope's soap declaration is written on SignedInfo even
    // though nothing below uses it. Without the list, only ds, which the element itself uses,
    // appears. "#default" adds the inherited default namespace urn:d. Declarations come out with
    // the default first, then sorted by prefix.
    EXPECT_EQ(exclusiveCanonical(signedInfo, {str("soap")}),
              QByteArray("<ds:SignedInfo xmlns:ds=\"urn:ds\" xmlns:soap=\"urn:s\"><ds:CanonicalizationMethod "
                         "Algorithm=\"urn:c\"></ds:CanonicalizationMethod></ds:SignedInfo>"));
    EXPECT_EQ(exclusiveCanonical(signedInfo),
              QByteArray("<ds:SignedInfo xmlns:ds=\"urn:ds\"><ds:CanonicalizationMethod "
                         "Algorithm=\"urn:c\"></ds:CanonicalizationMethod></ds:SignedInfo>"));
    EXPECT_EQ(exclusiveCanonical(signedInfo, {str("#default"), str("soap")}),
              QByteArray("<ds:SignedInfo xmlns=\"urn:d\" xmlns:ds=\"urn:ds\" xmlns:soap=\"urn:s\">"
                         "<ds:CanonicalizationMethod Algorithm=\"urn:c\"></ds:CanonicalizationMethod>"
                         "</ds:SignedInfo>"));
}

TEST(ExclusiveCanonical, OfABuiltDocumentMatchesItsReparsedText)
{
    // What a signer digests from the tree it built equals what a verifier computes from the text.
    Document doc;
    Node envelope = doc.createRoot(str("urn:s"), str("soap"), str("Envelope"));
    Node body = envelope.appendElement(str("urn:s"), str("soap"), str("Body"));
    body.setAttribute(str("urn:w"), str("wsu"), str("Id"), str("TheBody"));
    Node trzba = body.appendElement(str("urn:e"), QString(), str("Trzba"));
    trzba.appendElement(str("urn:e"), QString(), str("Data")).setAttribute(str("b"), str("2 & 3"));
    const Document reparsed = *Document::parse(doc.toBytes());
    // The built tree and its reparsed text must canonicalize alike. The fixed bytes show wsu
    // declared on Body, where its attribute uses it, and urn:e declared as Trzba's default but not
    // repeated on Data.
    EXPECT_EQ(exclusiveCanonical(body),
              exclusiveCanonical(reparsed.root().firstChild(str("urn:s"), str("Body"))));
    EXPECT_EQ(exclusiveCanonical(body),
              QByteArray("<soap:Body xmlns:soap=\"urn:s\" xmlns:wsu=\"urn:w\" wsu:Id=\"TheBody\"><Trzba "
                         "xmlns=\"urn:e\"><Data b=\"2 &amp; 3\"></Data></Trzba></soap:Body>"));
    // A null Node canonicalizes to empty bytes.
    EXPECT_EQ(exclusiveCanonical(Node()), QByteArray());
}

TEST(ExclusiveCanonical, LeavesCommentsOut)
{
    const Document doc = *Document::parse("<r><!-- a --><x><!--b-->1</x></r>");
    // Both comments are dropped, including the one between x's start tag and its text.
    EXPECT_EQ(exclusiveCanonical(doc.root()), QByteArray("<r><x>1</x></r>"));
}
