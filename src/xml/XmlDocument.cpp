/*
 * Thin free functions that let callers holding raw libxml2 node pointers build and read elements.
 * Each one wraps its pointer in a temporary Node, converts the C-string names with utf8, and
 * forwards to the Node method of the same purpose. A null name or namespace pointer becomes an
 * empty string, which the Node methods take as "no namespace".
 */
#include "xml/XmlDocument.h"

namespace xml {

namespace {

QString utf8(const char *Text)
{
    return Text != nullptr ? QString::fromUtf8(Text) : QString();
}

} // namespace

xmlNodePtr addChild(xmlNodePtr parent, const char *name)
{
    Node above(parent);
    // Passing the parent's own URI and prefix lets namespaceFor reuse the parent's in-scope
    // declaration, so no new xmlns is written. A child of an unqualified parent is unqualified
    // too.
    return above.appendElement(above.namespaceUri(), above.prefix(), utf8(name));
}

void setAttribute(xmlNodePtr node, const char *name, const QString &value)
{
    Node(node).setAttribute(utf8(name), value);
}

void setText(xmlNodePtr node, const QString &text)
{
    Node(node).setText(text);
}

xmlNodePtr child(xmlNodePtr parent, const char *localName, const char *nsUri)
{
    return Node(parent).firstChild(utf8(nsUri), utf8(localName));
}

QList<xmlNodePtr> children(xmlNodePtr parent, const char *localName, const char *nsUri)
{
    QList<xmlNodePtr> result;
    for (const Node &found : Node(parent).children(utf8(nsUri), utf8(localName)))
        result.append(found);
    return result;
}

xmlNodePtr descendant(xmlNodePtr node, const char *localName, const char *nsUri)
{
    const Node top(node);
    // A null node is returned as is. The node itself counts before anything below it.
    if (top.isNull() || (top.localName() == utf8(localName) && top.namespaceUri() == utf8(nsUri)))
        return top;
    return top.findDescendant(utf8(nsUri), utf8(localName));
}

std::optional<QString> attribute(xmlNodePtr node, const char *name)
{
    const Node element(node);
    // Checking presence first keeps an attribute written as name="" apart from an absent one: the
    // first gives an empty string, the second nullopt.
    if (!element.hasAttribute(utf8(name)))
        return std::nullopt;
    return element.attribute(utf8(name));
}

QString text(xmlNodePtr node)
{
    return Node(node).text();
}

QByteArray elementToBytes(xmlNodePtr node)
{
    return Node(node).toBytes();
}

} // namespace xml
