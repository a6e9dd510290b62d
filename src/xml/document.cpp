/*
 * Implements the Node handle and the owning Document over libxml2 trees. Reading works on element
 * children matched by namespace URI and local name, with an empty URI meaning an unqualified
 * element. Building creates each element without a namespace, links it into the tree, and only
 * then resolves its namespace against the declarations now in scope. Parsing refuses any document
 * type declaration through SAX callbacks. Serialising goes through dumpNode.
 */
#include "xml/document.h"

#include "xml/libxml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

namespace xml {

namespace {

bool isElement(const xmlNode *N)
{
    return N != nullptr && N->type == XML_ELEMENT_NODE;
}

bool matches(const xmlNode *N, const QByteArray &NamespaceUri, const QByteArray &LocalName)
{
    if (!isElement(N) || LocalName != reinterpret_cast<const char *>(N->name))
        return false;
    // An element without a namespace yields an empty URI, so it matches a request for no
    // namespace.
    const QByteArray uri = N->ns != nullptr ? QByteArray(reinterpret_cast<const char *>(N->ns->href)) : "";
    return uri == NamespaceUri;
}

// Depth-first in document order: each child is tested before its own subtree, and the first hit
// ends the search. Recursion depth follows the tree's depth.
Node findBelow(xmlNode *From, const QByteArray &NamespaceUri, const QByteArray &LocalName)
{
    for (xmlNode *child = From->children; child != nullptr; child = child->next) {
        if (!isElement(child))
            continue;
        if (matches(child, NamespaceUri, LocalName))
            return Node(child);
        if (const Node found = findBelow(child, NamespaceUri, LocalName))
            return found;
    }
    return {};
}

// The namespace for Uri with Prefix (null = default) as seen from Element: an in-scope
// declaration that binds exactly this, or a new one on Element itself.
xmlNs *namespaceFor(xmlNode *Element, const QByteArray &Uri, const QByteArray &Prefix)
{
    // An empty Prefix becomes a null prefix, which xmlSearchNs and xmlNewNs read as the default
    // namespace.
    const xmlChar *prefix = Prefix.isEmpty() ? nullptr : chars(Prefix);
    xmlNs *inScope = xmlSearchNs(Element->doc, Element, prefix);
    // A binding is reused only if it maps the prefix to the same URI. Otherwise a new declaration
    // on Element shadows it: for example, p bound to "a" above and asked for with "b" gives
    // xmlns:p="b" on Element.
    if (inScope != nullptr && Uri == reinterpret_cast<const char *>(inScope->href))
        return inScope;
    return xmlNewNs(Element, chars(Uri), prefix);
}

bool defaultNamespaceInScope(xmlNode *Element)
{
    const xmlNs *ns = xmlSearchNs(Element->doc, Element, nullptr);
    // An xmlns="" undeclaration has an empty href, so it does not count as a default namespace.
    return ns != nullptr && ns->href != nullptr && ns->href[0] != 0;
}

void placeNamespace(xmlNode *Element, const QString &NamespaceUri, const QString &Prefix)
{
    if (NamespaceUri.isEmpty()) {
        // Writes xmlns="" so the unqualified element is not read as being in the enclosing default
        // namespace.
        if (defaultNamespaceInScope(Element))
            xmlNewNs(Element, chars(""), nullptr);
        return;
    }
    xmlSetNs(Element, namespaceFor(Element, NamespaceUri.toUtf8(), Prefix.toUtf8()));
}

} // namespace

QString Node::localName() const
{
    // localName is never null here; QString() stands for a null handle.
    return node_ != nullptr ? fromXml(node_->name) : QString();
}

QString Node::namespaceUri() const
{
    return node_ != nullptr && node_->ns != nullptr ? fromXml(node_->ns->href) : QString();
}

QString Node::prefix() const
{
    // The default namespace has a null prefix, which gives an empty string.
    return node_ != nullptr && node_->ns != nullptr ? fromXml(node_->ns->prefix) : QString();
}

QString Node::text() const
{
    if (node_ == nullptr)
        return {};
    // xmlNodeGetContent allocates the concatenated text, so it is held by OwnedString and freed
    // after conversion.
    const OwnedString content(xmlNodeGetContent(node_));
    return fromXml(content.get());
}

QString Node::attribute(const QString &Name) const
{
    return attribute(QString(), Name);
}

QString Node::attribute(const QString &NamespaceUri, const QString &Name) const
{
    if (node_ == nullptr)
        return {};
    const QByteArray uri = NamespaceUri.toUtf8();
    // With no URI, only an attribute without a namespace matches, not a prefixed one of the same
    // local name.
    const OwnedString value(NamespaceUri.isEmpty() ? xmlGetNoNsProp(node_, chars(Name.toUtf8()))
                                                   : xmlGetNsProp(node_, chars(Name.toUtf8()), chars(uri)));
    return fromXml(value.get());
}

bool Node::hasAttribute(const QString &Name) const
{
    return node_ != nullptr && xmlHasNsProp(node_, chars(Name.toUtf8()), nullptr) != nullptr;
}

Node Node::parent() const
{
    // The root's parent is the document node, not an element, so the root gets a null handle.
    return node_ != nullptr && isElement(node_->parent) ? Node(node_->parent) : Node();
}

QList<Node> Node::childElements() const
{
    QList<Node> result;
    for (xmlNode *child = node_ != nullptr ? node_->children : nullptr; child != nullptr;
         child = child->next) {
        if (isElement(child))
            result.append(Node(child));
    }
    return result;
}

Node Node::firstChild(const QString &NamespaceUri, const QString &LocalName) const
{
    // Collects every match and keeps the first, so the cost grows with the number of children.
    const QList<Node> found = children(NamespaceUri, LocalName);
    return found.isEmpty() ? Node() : found.first();
}

QList<Node> Node::children(const QString &NamespaceUri, const QString &LocalName) const
{
    const QByteArray uri = NamespaceUri.toUtf8();
    const QByteArray name = LocalName.toUtf8();
    QList<Node> result;
    for (const Node &child : childElements()) {
        if (matches(child.raw(), uri, name))
            result.append(child);
    }
    return result;
}

Node Node::findDescendant(const QString &NamespaceUri, const QString &LocalName) const
{
    return node_ != nullptr ? findBelow(node_, NamespaceUri.toUtf8(), LocalName.toUtf8()) : Node();
}

Node Node::appendElement(const QString &NamespaceUri, const QString &Prefix, const QString &LocalName)
{
    if (node_ == nullptr)
        return {};
    xmlNode *element = xmlNewDocNode(node_->doc, nullptr, chars(LocalName.toUtf8()), nullptr);
    // The element must be linked before placeNamespace runs, because xmlSearchNs looks for
    // in-scope declarations through its ancestors.
    xmlAddChild(node_, element);
    placeNamespace(element, NamespaceUri, Prefix);
    return Node(element);
}

void Node::declareNamespace(const QString &Prefix, const QString &NamespaceUri)
{
    if (node_ != nullptr)
        xmlNewNs(node_, chars(NamespaceUri.toUtf8()), Prefix.isEmpty() ? nullptr : chars(Prefix.toUtf8()));
}

void Node::setAttribute(const QString &Name, const QString &Value)
{
    if (node_ != nullptr)
        xmlSetNsProp(node_, nullptr, chars(Name.toUtf8()), chars(Value.toUtf8()));
}

void Node::setAttribute(const QString &NamespaceUri, const QString &Prefix, const QString &Name,
                        const QString &Value)
{
    if (node_ == nullptr)
        return;
    const QByteArray uri = NamespaceUri.toUtf8();
    xmlNs *ns = nullptr;
    if (!Prefix.isEmpty()) {
        // With a prefix, the binding may be declared on this element itself, just as for an
        // element.
        ns = namespaceFor(node_, uri, Prefix.toUtf8());
    } else {
        // An attribute is never in the default namespace: an in-scope prefix for the URI serves.
        ns = xmlSearchNsByHref(node_->doc, node_, chars(uri));
        // An in-scope default binding for the URI cannot qualify an attribute, so it is dropped
        // and nothing is written.
        if (ns != nullptr && ns->prefix == nullptr)
            ns = nullptr;
    }
    if (ns != nullptr)
        xmlSetNsProp(node_, ns, chars(Name.toUtf8()), chars(Value.toUtf8()));
}

void Node::setText(const QString &Text)
{
    if (node_ == nullptr)
        return;
    // Each pass takes the current first child and unlinks it, and OwnedNode frees it at the end of
    // the pass. The loop stops once no child is left.
    while (node_->children != nullptr) {
        const OwnedNode child(node_->children);
        xmlUnlinkNode(child.get());
    }
    // Even an empty Text adds a text node, which keeps the element written with start and end
    // tags.
    appendText(Text);
}

void Node::appendText(const QString &Text)
{
    if (node_ == nullptr)
        return;
    const QByteArray bytes = Text.toUtf8();
    // The length is given explicitly, so the text is taken as exactly bytes.size() bytes.
    xmlAddChild(node_, xmlNewDocTextLen(node_->doc, chars(bytes), static_cast<int>(bytes.size())));
}

QByteArray Node::toBytes() const
{
    return node_ != nullptr ? dumpNode(node_->doc, node_) : QByteArray();
}

Document::Document() : Document(xmlNewDoc(chars("1.0"))) {}
Document::Document(xmlDoc *Doc) : doc_(Doc)
{
    // Without an encoding libxml2 writes every non-ASCII character as a character reference.
    if (Doc != nullptr && Doc->encoding == nullptr)
        Doc->encoding = xmlStrdup(chars("UTF-8"));
}
Document::~Document() = default;
Document::Document(Document &&) noexcept = default;
Document &Document::operator=(Document &&) noexcept = default;

namespace {

// The parser meets a document type declaration: the document is refused before its
// declarations are read, so no entity of an answer is ever defined, let alone expanded.
void refuseDocumentType(void *Context, const xmlChar *, const xmlChar *, const xmlChar *) noexcept
{
    auto *context = static_cast<xmlParserCtxt *>(Context);
    // Any non-null value works as the flag; the context itself is used because it is at hand.
    context->_private = context; // marks the refusal
    xmlStopParser(context);
}

} // namespace

std::optional<Document> Document::parse(const QByteArray &Bytes, QString *Error)
{
    initLibxml();
    const OwnedParser context(xmlNewParserCtxt());
    if (!context)
        return std::nullopt;
    // Both subset callbacks are set, so a DOCTYPE with an internal or an external subset triggers
    // the refusal.
    context->sax->internalSubset = &refuseDocumentType;
    context->sax->externalSubset = &refuseDocumentType;
    // NOERROR and NOWARNING only stop printing; the last error stays available from the context.
    // The options do not ask for entity substitution.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    OwnedDoc doc(xmlCtxtReadMemory(context.get(), Bytes.constData(), static_cast<int>(Bytes.size()), nullptr,
                                   nullptr, options));
    // A refusal wins even if the stopped parser still handed back a document.
    const bool refused = context->_private != nullptr;
    if (refused || !doc) {
        if (Error != nullptr) {
            const xmlError *error = refused ? nullptr : xmlCtxtGetLastError(context.get());
            *Error = refused            ? QStringLiteral("a document type declaration (DTD) is not allowed")
                     : error != nullptr ? QString::fromUtf8(error->message).trimmed() +
                                              QStringLiteral(" (line %1)").arg(error->line)
                                        : QStringLiteral("not XML");
        }
        return std::nullopt;
    }
    // Ownership of the tree passes from OwnedDoc to the new Document.
    return Document(doc.release());
}

Node Document::root() const
{
    return doc_ ? Node(xmlDocGetRootElement(doc_.get())) : Node();
}

Node Document::createRoot(const QString &NamespaceUri, const QString &Prefix, const QString &LocalName)
{
    if (!doc_)
        return {};
    xmlNode *element = xmlNewDocNode(doc_.get(), nullptr, chars(LocalName.toUtf8()), nullptr);
    // xmlDocSetRootElement hands back the unlinked earlier root, which OwnedNode frees.
    const OwnedNode old(xmlDocSetRootElement(doc_.get(), element));
    placeNamespace(element, NamespaceUri, Prefix);
    return Node(element);
}

xmlNode *Document::createRoot(const char *LocalName, const char *DefaultNamespace)
{
    // An empty prefix asks for the default namespace; a null DefaultNamespace leaves the root
    // unqualified.
    return createRoot(QString::fromUtf8(DefaultNamespace), QString(), QString::fromUtf8(LocalName)).raw();
}

QByteArray Document::toBytes(Declaration Written) const
{
    QByteArray result;
    if (Written == Declaration::Version)
        result = "<?xml version=\"1.0\"?>";
    else if (Written == Declaration::VersionAndEncoding)
        result = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // Without a root, only the declaration, if any, is returned.
    if (const Node top = root())
        result += dumpNode(doc_.get(), top.raw());
    return result;
}

} // namespace xml
