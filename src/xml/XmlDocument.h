#pragma once
// The few node operations that the EET message writers and readers share, on plain libxml2 nodes
// (an xml::Node stands wherever they take one). Documents are xml::Document (xml/document.h).
#include "xml/document.h"

#include <libxml/tree.h>

namespace xml {

// Writing. A child gets its parent's namespace.
xmlNodePtr addChild(xmlNodePtr parent, const char *name);
void setAttribute(xmlNodePtr node, const char *name, const QString &value); // unqualified
void setText(xmlNodePtr node, const QString &text);

// Reading. Elements are matched by local name and namespace URI (nullptr: no namespace).
[[nodiscard]] xmlNodePtr child(xmlNodePtr parent, const char *localName, const char *nsUri);
[[nodiscard]] QList<xmlNodePtr> children(xmlNodePtr parent, const char *localName, const char *nsUri);
// The first element of that name at or below Node, in document order.
[[nodiscard]] xmlNodePtr descendant(xmlNodePtr node, const char *localName, const char *nsUri);
[[nodiscard]] std::optional<QString> attribute(xmlNodePtr node, const char *name); // unqualified
[[nodiscard]] QString text(xmlNodePtr node); // all text content below the node

// One element with its content as UTF-8 text, unindented, without an XML declaration.
[[nodiscard]] QByteArray elementToBytes(xmlNodePtr node);

} // namespace xml
