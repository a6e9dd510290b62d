#pragma once
// Small wrappers around libxml2: a document that owns its tree, and element handles for building
// with namespaces and prefixes exactly as the caller names them, and for reading answers.
//
// Parsing never touches the network, loads no external DTD and expands no entities. Names and
// values are passed as Unicode and stored as UTF-8.
#include "platform/owned.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

using xmlDoc = struct _xmlDoc;
using xmlNode = struct _xmlNode;

namespace xml {

// Frees a document with its tree (xmlFreeDoc): the one owner of every libxml2 document here.
void freeDoc(xmlDoc *Doc) noexcept;
using OwnedDoc = platform::Owned<xmlDoc, freeDoc>;

inline constexpr char XmlNamespace[] = "http://www.w3.org/XML/1998/namespace"; // prefix xml

// An element of a Document; a plain handle, valid while its document lives, that stands wherever
// libxml2 takes a node. A null handle reads as empty and finds nothing.
class Node
{
public:
    Node() = default;
    explicit Node(xmlNode *Element) : node_(Element) {}

    [[nodiscard]] bool isNull() const { return node_ == nullptr; }
    [[nodiscard]] xmlNode *raw() const { return node_; }
    operator xmlNode *() const { return node_; } // NOLINT: a handle is its node
    bool operator==(const Node &Other) const = default;

    [[nodiscard]] QString localName() const;
    [[nodiscard]] QString namespaceUri() const; // empty for an unqualified element
    [[nodiscard]] QString prefix() const;
    // The text of the element and all its descendants, as XPath's string() gives it.
    [[nodiscard]] QString text() const;
    // An attribute without namespace, or one in NamespaceUri; empty when absent.
    [[nodiscard]] QString attribute(const QString &Name) const;
    [[nodiscard]] QString attribute(const QString &NamespaceUri, const QString &Name) const;
    [[nodiscard]] bool hasAttribute(const QString &Name) const;

    [[nodiscard]] Node parent() const; // null at the root
    [[nodiscard]] QList<Node> childElements() const;
    // Child elements by namespace (empty = none) and local name.
    [[nodiscard]] Node firstChild(const QString &NamespaceUri, const QString &LocalName) const;
    [[nodiscard]] QList<Node> children(const QString &NamespaceUri, const QString &LocalName) const;
    // The first element below this one, in document order, with that namespace and local name.
    [[nodiscard]] Node findDescendant(const QString &NamespaceUri, const QString &LocalName) const;

    // Building. An element in a namespace uses an in-scope declaration of Prefix for that URI, or
    // declares it on itself; an empty Prefix means the default namespace. An element without a
    // namespace undeclares a default namespace in scope (xmlns="").
    Node appendElement(const QString &NamespaceUri, const QString &Prefix, const QString &LocalName);
    // Declares Prefix (empty: the default namespace) on this element.
    void declareNamespace(const QString &Prefix, const QString &NamespaceUri);
    void setAttribute(const QString &Name, const QString &Value);
    // A qualified attribute; its prefix is resolved like an element's. Without a prefix, one that
    // is in scope for the URI serves; with none, nothing is written (an attribute is never in the
    // default namespace).
    void setAttribute(const QString &NamespaceUri, const QString &Prefix, const QString &Name,
                      const QString &Value);
    // Replaces the element's content with one text node (stored as given, escaped when written).
    // An element with a text, even an empty one, is written with a start and an end tag; one
    // without content as an empty-element tag.
    void setText(const QString &Text);
    // Adds a text node after the element's last child.
    void appendText(const QString &Text);

    // The element alone as text: no declaration, namespaces declared above it are not repeated.
    [[nodiscard]] QByteArray toBytes() const;

private:
    xmlNode *node_ = nullptr;
};

enum class Declaration {
    None,               // the root element alone
    Version,            // <?xml version="1.0"?>
    VersionAndEncoding, // <?xml version="1.0" encoding="UTF-8"?>
};

class Document
{
public:
    Document(); // empty, without a root, version 1.0
    ~Document();
    Document(Document &&) noexcept;
    Document &operator=(Document &&) noexcept;

    // Nothing when Bytes are not well-formed XML; Error then holds the parser's message and line.
    // A document with a document type declaration (DTD) is refused as well: the messages read
    // here come from outside, and a DTD is where entity bombs and external entities live.
    [[nodiscard]] static std::optional<Document> parse(const QByteArray &Bytes, QString *Error = nullptr);

    [[nodiscard]] xmlDoc *raw() const { return doc_.get(); }
    [[nodiscard]] xmlDoc *get() const { return doc_.get(); }
    [[nodiscard]] Node root() const;
    // Creates the root element (replacing any earlier one); see Node::appendElement.
    Node createRoot(const QString &NamespaceUri, const QString &Prefix, const QString &LocalName);
    // The same with DefaultNamespace declared as the root's default namespace.
    xmlNode *createRoot(const char *LocalName, const char *DefaultNamespace);

    // The declaration as asked, directly followed by the root element; no line breaks are added
    // and none is written after the root.
    [[nodiscard]] QByteArray toBytes(Declaration Written = Declaration::VersionAndEncoding) const;

private:
    explicit Document(xmlDoc *Doc);
    OwnedDoc doc_;
};

} // namespace xml
