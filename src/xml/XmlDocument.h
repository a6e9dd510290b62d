#pragma once
// A libxml2 document that frees itself, and the few node operations that the message writers
// and readers share. Reading never touches the network and loads no external DTD or entity.
#include <QByteArray>
#include <QList>
#include <QString>

#include <libxml/tree.h>

#include <optional>

namespace xml {

class Document
{
public:
    Document(); // an empty document, version 1.0
    ~Document();
    Document(Document &&other) noexcept;
    Document &operator=(Document &&other) noexcept;
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // Parses a whole document; nullopt (with *Error set) for text that is not well-formed XML.
    [[nodiscard]] static std::optional<Document> parse(const QByteArray &bytes, QString *error = nullptr);

    [[nodiscard]] xmlDocPtr get() const { return doc_; }
    [[nodiscard]] xmlNodePtr root() const;
    // A new root element Name in the namespace NsUri, declared as its default namespace.
    xmlNodePtr createRoot(const char *name, const char *nsUri);
    // The document in UTF-8 with its XML declaration, unindented.
    [[nodiscard]] QByteArray toBytes() const;

private:
    explicit Document(xmlDocPtr doc) : doc_(doc) {}
    xmlDocPtr doc_;
};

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
