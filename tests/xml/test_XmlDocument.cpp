/*
 * Tests a free-function layer over libxml2 nodes: building a namespaced document, writing escaped
 * output, finding children and descendants by local name and namespace URI, and rejecting
 * malformed input. Each test owns its own xml::Document.
 */
#include "xml/XmlDocument.h"

#include "support/testdir.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlDocument, WritesEscapedAttributesAndText)
{
    xml::Document doc;
    xmlNodePtr root = doc.createRoot("a", "urn:x");
    xmlNodePtr b = xml::addChild(root, "b");
    xml::setAttribute(b, "v", QStringLiteral("1 < 2 & \"tři\""));
    xml::setText(b, QStringLiteral("<&>"));
    // elementToBytes writes the subtree with no XML declaration, escapes <, & and the double
    // quote, and keeps the non-ASCII letter as raw UTF-8.
    EXPECT_EQ(xml::elementToBytes(root).toStdString(),
              std::string(
                  "<a xmlns=\"urn:x\"><b v=\"1 &lt; 2 &amp; &quot;t\xC5\x99i&quot;\">&lt;&amp;&gt;</b></a>"));
    EXPECT_TRUE(doc.toBytes().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

TEST(XmlDocument, ReadsByLocalNameAndNamespace)
{
    const std::optional<xml::Document> doc = xml::Document::parse(
        "<r xmlns:p=\"urn:p\"><p:i n=\"1\">x</p:i><i n=\"2\"/><p:i>y<!--c-->z</p:i><q><p:deep/></q></r>");
    ASSERT_TRUE(doc);
    const QList<xmlNodePtr> items = xml::children(doc->root(), "i", "urn:p");
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(xml::attribute(items[0], "n"), std::optional(QStringLiteral("1")));
    EXPECT_EQ(xml::attribute(items[1], "n"), std::nullopt);
    EXPECT_EQ(xml::text(items[1]), QStringLiteral("yz"));
    EXPECT_EQ(xml::attribute(xml::child(doc->root(), "i", nullptr), "n"), std::optional(QStringLiteral("2")));
    EXPECT_NE(xml::descendant(doc->root(), "deep", "urn:p"), nullptr);
    // A null namespace matches only elements without one, so the prefixed deep is not found.
    EXPECT_EQ(xml::descendant(doc->root(), "deep", nullptr), nullptr);
}

TEST(XmlDocument, RejectsBrokenTextAndLoadsNoExternalEntities)
{
    QString error;
    EXPECT_FALSE(xml::Document::parse("<a><b></a>", &error));
    EXPECT_FALSE(error.isEmpty());
    TestDir dir;
    const QString secret = dir.write(QStringLiteral("secret.txt"), "TAJNE");
    const QByteArray xxe = "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + secret.toUtf8() + "\">]><a>&e;</a>";
    const std::optional<xml::Document> doc = xml::Document::parse(xxe);
    // The parse may reject the DOCTYPE or accept it; either way, the file's contents must never
    // reach the text.
    if (doc) {
        EXPECT_FALSE(xml::text(doc->root()).contains(QStringLiteral("TAJNE")));
    }
}

} // namespace
