#include "support/canonical.h"

#include <libxml/c14n.h>
#include <libxml/xmlIO.h>

#include <vector>

namespace xml {

namespace {

// libxml2 asks for every node of the document, namespace nodes with their element as Parent.
int insideSubtree(void *Apex, xmlNodePtr Node, xmlNodePtr Parent) noexcept
{
    const xmlNode *n = Node != nullptr && Node->type != XML_NAMESPACE_DECL ? Node : Parent;
    for (; n != nullptr; n = n->parent) {
        if (n == Apex)
            return 1;
    }
    return 0;
}

// libxml2's output callback: -1 tells it that the bytes could not be taken.
int appendBytes(void *Target, const char *Data, int Length) noexcept
{
    try {
        static_cast<QByteArray *>(Target)->append(Data, Length);
        return Length;
    } catch (...) {
        return -1;
    }
}

} // namespace

QByteArray exclusiveCanonical(Node Element, const QStringList &InclusivePrefixes)
{
    if (Element.isNull())
        return {};
    QList<QByteArray> prefixes;
    for (const QString &prefix : InclusivePrefixes)
        prefixes.append(prefix.toUtf8());
    std::vector<xmlChar *> list;
    for (QByteArray &prefix : prefixes)
        list.push_back(reinterpret_cast<xmlChar *>(prefix.data()));
    list.push_back(nullptr);

    QByteArray result;
    xmlOutputBuffer *out = xmlOutputBufferCreateIO(&appendBytes, nullptr, &result, nullptr);
    if (out == nullptr)
        return {};
    const int written = xmlC14NExecute(Element.raw()->doc, &insideSubtree, Element.raw(),
                                       XML_C14N_EXCLUSIVE_1_0, list.data(), 0, out);
    xmlOutputBufferClose(out);
    return written < 0 ? QByteArray() : result;
}

} // namespace xml
