#include "xml/XmlDocument.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <cstring>
#include <utility>

namespace xml {

namespace {

const xmlChar *xc(const char *s)
{
    return reinterpret_cast<const xmlChar *>(s);
}

QString fromXml(const xmlChar *s)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(s));
}

bool matches(xmlNodePtr node, const char *localName, const char *nsUri)
{
    if (node->type != XML_ELEMENT_NODE ||
        std::strcmp(reinterpret_cast<const char *>(node->name), localName) != 0)
        return false;
    if (nsUri == nullptr)
        return node->ns == nullptr;
    return node->ns != nullptr && node->ns->href != nullptr &&
           std::strcmp(reinterpret_cast<const char *>(node->ns->href), nsUri) == 0;
}

QByteArray saveToBytes(xmlDocPtr doc, xmlNodePtr node, int options)
{
    xmlBufferPtr buffer = xmlBufferCreate();
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", options);
    if (node != nullptr)
        xmlSaveTree(save, node);
    else
        xmlSaveDoc(save, doc);
    xmlSaveClose(save);
    QByteArray bytes(reinterpret_cast<const char *>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return bytes;
}

} // namespace

Document::Document() : doc_(xmlNewDoc(xc("1.0")))
{
    doc_->encoding = xmlStrdup(xc("UTF-8")); // else the writer escapes every non-ASCII character
}

Document::~Document()
{
    if (doc_ != nullptr)
        xmlFreeDoc(doc_);
}

Document::Document(Document &&other) noexcept : doc_(std::exchange(other.doc_, nullptr)) {}

Document &Document::operator=(Document &&other) noexcept
{
    std::swap(doc_, other.doc_);
    return *this;
}

std::optional<Document> Document::parse(const QByteArray &bytes, QString *error)
{
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (context == nullptr)
        return std::nullopt;
    xmlDocPtr doc = xmlCtxtReadMemory(context, bytes.constData(), int(bytes.size()), nullptr, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr && error != nullptr) {
        const xmlError *last = xmlCtxtGetLastError(context);
        *error = last != nullptr && last->message != nullptr ? QString::fromUtf8(last->message).trimmed()
                                                             : QStringLiteral("not well-formed XML");
    }
    xmlFreeParserCtxt(context);
    if (doc == nullptr)
        return std::nullopt;
    return Document(doc);
}

xmlNodePtr Document::root() const
{
    return xmlDocGetRootElement(doc_);
}

xmlNodePtr Document::createRoot(const char *name, const char *nsUri)
{
    xmlNodePtr node = xmlNewDocNode(doc_, nullptr, xc(name), nullptr);
    xmlSetNs(node, xmlNewNs(node, xc(nsUri), nullptr));
    xmlFreeNode(xmlDocSetRootElement(doc_, node));
    return node;
}

QByteArray Document::toBytes() const
{
    return saveToBytes(doc_, nullptr, 0);
}

xmlNodePtr addChild(xmlNodePtr parent, const char *name)
{
    return xmlNewChild(parent, parent->ns, xc(name), nullptr);
}

void setAttribute(xmlNodePtr node, const char *name, const QString &value)
{
    xmlSetProp(node, xc(name), xc(value.toUtf8().constData()));
}

void setText(xmlNodePtr node, const QString &text)
{
    xmlNodeSetContent(node, nullptr);
    xmlNodeAddContent(node, xc(text.toUtf8().constData()));
}

xmlNodePtr child(xmlNodePtr parent, const char *localName, const char *nsUri)
{
    for (xmlNodePtr node = parent != nullptr ? parent->children : nullptr; node != nullptr; node = node->next)
        if (matches(node, localName, nsUri))
            return node;
    return nullptr;
}

QList<xmlNodePtr> children(xmlNodePtr parent, const char *localName, const char *nsUri)
{
    QList<xmlNodePtr> result;
    for (xmlNodePtr node = parent != nullptr ? parent->children : nullptr; node != nullptr; node = node->next)
        if (matches(node, localName, nsUri))
            result.append(node);
    return result;
}

xmlNodePtr descendant(xmlNodePtr node, const char *localName, const char *nsUri)
{
    if (node == nullptr || matches(node, localName, nsUri))
        return node;
    for (xmlNodePtr inner = node->children; inner != nullptr; inner = inner->next)
        if (xmlNodePtr found = descendant(inner, localName, nsUri))
            return found;
    return nullptr;
}

std::optional<QString> attribute(xmlNodePtr node, const char *name)
{
    xmlChar *value = xmlGetNoNsProp(node, xc(name));
    if (value == nullptr)
        return std::nullopt;
    QString result = fromXml(value);
    xmlFree(value);
    return result;
}

QString text(xmlNodePtr node)
{
    xmlChar *content = xmlNodeGetContent(node);
    QString result = fromXml(content);
    xmlFree(content);
    return result;
}

QByteArray elementToBytes(xmlNodePtr node)
{
    return saveToBytes(node->doc, node, XML_SAVE_NO_DECL);
}

} // namespace xml
