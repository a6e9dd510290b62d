#pragma once
// Helpers shared by the xml library's sources: libxml2's one-time set-up, its error-handler scope,
// owners of what it hands out, and the conversions between its UTF-8 strings and ours.
#include "platform/owned.h"
#include "xml/document.h"

#include <QByteArray>
#include <QString>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

namespace xml {

// xmlInitParser, once per process, safe from any thread. It also installs the one external entity
// loader of the process: libxml2 opens no file by itself. Outside an ExternalFiles scope nothing
// external is loaded; network addresses are never loaded.
void initLibxml();

// libxml2's structured error handler of this thread is Handler, called with Context, while the
// scope lives; the handler before it comes back at its end, so scopes nest.
class ErrorHandlerScope
{
public:
    ErrorHandlerScope(void *Context, xmlStructuredErrorFunc Handler);
    ~ErrorHandlerScope();
    ErrorHandlerScope(const ErrorHandlerScope &) = delete;
    ErrorHandlerScope &operator=(const ErrorHandlerScope &) = delete;

private:
    xmlStructuredErrorFunc handler_;
    void *context_;
};

// Owners of what libxml2 hands out besides documents (OwnedDoc, xml/document.h).
using OwnedNode = platform::Owned<xmlNode, xmlFreeNode>; // a node with its subtree, unlinked
using OwnedParser = platform::Owned<xmlParserCtxt, xmlFreeParserCtxt>;
inline void freeXmlString(xmlChar *Text) noexcept
{
    xmlFree(Text); // a variable of libxml2's, not a function
}
using OwnedString = platform::Owned<xmlChar, freeXmlString>; // a string libxml2 made for us

// What libxml2 may read besides what it is handed, on this thread while the scope lives (scopes
// nest; the innermost counts). With LocalFiles, a local file (a schema, a schema it includes or
// imports, an external entity) is opened by our own open of regular files: a FIFO, a device or a
// socket is refused at once, never waited for, and the read is ours, not libxml2's. A location is
// a path or a file: address, percent-encoded or not, with any characters (a Czech name included).
class ExternalFiles
{
public:
    // Schemas: local files, and a schema read so has the locations of the schemas it includes,
    // imports or redefines made into addresses libxml2 takes (it takes no character beyond ASCII).
    enum class Allow { Nothing, LocalFiles, Schemas };
    explicit ExternalFiles(Allow Which);
    ~ExternalFiles();
    ExternalFiles(const ExternalFiles &) = delete;
    ExternalFiles &operator=(const ExternalFiles &) = delete;

    // The first location refused and why (in the words of a file that cannot be opened); empty
    // when nothing was refused. A network address is libxml2's own error, not a refusal here.
    [[nodiscard]] const QString &refusal() const { return refusal_; }

private:
    friend struct ExternalFilesAccess;
    Allow allow_;
    QString refusal_;
    ExternalFiles *outer_;
};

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
