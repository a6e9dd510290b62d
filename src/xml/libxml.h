#pragma once
// Helpers shared by the xml library's sources: libxml2's one-time set-up and the conversions
// between its UTF-8 strings and ours.
#include <QByteArray>
#include <QString>

#include <libxml/tree.h>

namespace xml {

// xmlInitParser, once per process, safe from any thread.
void initLibxml();

[[nodiscard]] inline const xmlChar *chars(const QByteArray &Utf8)
{
    return reinterpret_cast<const xmlChar *>(Utf8.constData());
}
[[nodiscard]] inline const xmlChar *chars(const char *Utf8)
{
    return reinterpret_cast<const xmlChar *>(Utf8);
}
[[nodiscard]] inline QString fromXml(const xmlChar *Utf8)
{
    return Utf8 != nullptr ? QString::fromUtf8(reinterpret_cast<const char *>(Utf8)) : QString();
}

// Node as UTF-8 text, without declaration, indentation or line breaks.
[[nodiscard]] QByteArray dumpNode(xmlDoc *Doc, xmlNode *Node);

} // namespace xml
