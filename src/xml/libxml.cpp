#include "xml/libxml.h"

#include "platform/hostfs.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>

#include <QRegularExpression>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

namespace xml {

namespace hostfs = platform::hostfs;

namespace {

thread_local ExternalFiles *innermost = nullptr;

// The local path a location names; empty for an address of another scheme (the network).
QString localPath(const QByteArray &location)
{
    if (location.startsWith("file:")) {
        const QUrl url = QUrl::fromEncoded(location, QUrl::TolerantMode);
        return url.isLocalFile() ? url.toLocalFile() : QString();
    }
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    const QString text = QString::fromUtf8(location);
    return scheme.match(text).hasMatch() ? QString() : text;
}

int readFile(void *context, char *buffer, int length) noexcept
{
    const qint64 n = static_cast<hostfs::InputFile *>(context)->read(buffer, length);
    return n < 0 ? -1 : static_cast<int>(n);
}

int closeFile(void *context) noexcept
{
    delete static_cast<hostfs::InputFile *>(context);
    return 0;
}

void ignoreError(void * /*context*/, xmlErrorPtr /*error*/) noexcept {}

// Location with every byte that an address may not hold as it stands percent-encoded (a '%'
// stays, so an encoded location stays as it is); a backslash becomes %5C, which the file layer
// takes as a separator again.
QByteArray addressOf(const QByteArray &location)
{
    QByteArray out;
    for (const char c : location) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b >= 0x7F || QByteArrayView("\"<>\\^`{|}").contains(c))
            out += '%' + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

// A schema's elements that name other schemas get their schemaLocation as an address.
bool addressLocations(xmlNode *node)
{
    bool changed = false;
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        const bool refers = node->ns != nullptr &&
                            xmlStrEqual(node->ns->href, chars("http://www.w3.org/2001/XMLSchema")) != 0 &&
                            (xmlStrEqual(node->name, chars("include")) != 0 ||
                             xmlStrEqual(node->name, chars("import")) != 0 ||
                             xmlStrEqual(node->name, chars("redefine")) != 0);
        if (refers) {
            if (const OwnedString value(xmlGetNoNsProp(node, chars("schemaLocation"))); value) {
                const QByteArray location(reinterpret_cast<const char *>(value.get()));
                const QByteArray address = addressOf(location);
                if (address != location) {
                    xmlSetProp(node, chars("schemaLocation"), chars(address));
                    changed = true;
                }
            }
        }
        changed = addressLocations(node->children) || changed;
    }
    return changed;
}

// The schema in File with its references made addresses, as text for libxml2 to parse; nothing
// when it is no schema that needs it (libxml2 then reads the file as it stands).
std::optional<QByteArray> schemaWithAddresses(hostfs::InputFile &file, const QByteArray &location)
{
    // This reading's errors are no errors of the run: libxml2 reads the file again.
    const ErrorHandlerScope quiet(nullptr, ignoreError);
    const OwnedParser parser(xmlNewParserCtxt());
    if (!parser)
        return std::nullopt;
    const OwnedDoc doc(
        xmlCtxtReadIO(parser.get(), readFile, nullptr, &file, location.constData(), nullptr,
                      XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc || !addressLocations(xmlDocGetRootElement(doc.get())))
        return std::nullopt;
    xmlChar *dumped = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc.get(), &dumped, &size);
    const OwnedString text(dumped);
    if (!text)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(text.get()), size);
}

} // namespace

void freeDoc(xmlDoc *Doc) noexcept
{
    xmlFreeDoc(Doc);
}

ErrorHandlerScope::ErrorHandlerScope(void *Context, xmlStructuredErrorFunc Handler)
    : handler_(xmlStructuredError), context_(xmlStructuredErrorContext)
{
    xmlSetStructuredErrorFunc(Context, Handler);
}

ErrorHandlerScope::~ErrorHandlerScope()
{
    xmlSetStructuredErrorFunc(context_, handler_);
}

struct ExternalFilesAccess
{
    // A location with its percent-encoding as it stands, else decoded: libxml2 escapes the
    // characters of a relative location that are not plain ASCII when it resolves it.
    static std::unique_ptr<hostfs::InputFile> open(const QString &path)
    {
        auto file = std::make_unique<hostfs::InputFile>(path);
        if (!file->isOpen() && file->error() == ENOENT && path.contains(QLatin1Char('%'))) {
            const QString decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(path.toUtf8()));
            auto other = std::make_unique<hostfs::InputFile>(decoded);
            if (other->isOpen() || other->error() != ENOENT)
                return other;
        }
        return file;
    }

    static void refuse(ExternalFiles *scope, const QString &why)
    {
        if (scope != nullptr && scope->refusal_.isEmpty())
            scope->refusal_ = why;
    }

    static xmlParserInputPtr load(const char *url, const char *id, xmlParserCtxtPtr context) noexcept
    {
        try {
            if (url == nullptr)
                return nullptr;
            const QByteArray location(url);
            const QString path = localPath(location);
            ExternalFiles *const scope = innermost;
            if (path.isEmpty()) {
                const QByteArray lower = location.toLower();
                if (lower.startsWith("http://") || lower.startsWith("ftp://"))
                    return xmlNoNetExternalEntityLoader(url, id, context); // reports the attempt
                refuse(scope, QStringLiteral("Adresa \"%1\" se nenačítá.").arg(QString::fromUtf8(location)));
                return nullptr;
            }
            if (scope == nullptr || scope->allow_ == ExternalFiles::Allow::Nothing) {
                refuse(scope, QStringLiteral("Externí soubor \"%1\" se nenačítá.").arg(path));
                return nullptr;
            }
            std::unique_ptr<hostfs::InputFile> file = open(path);
            if (!file->isOpen()) {
                refuse(scope, QStringLiteral("Nelze otevřít soubor \"%1\". %2")
                                  .arg(path, hostfs::InputFile::describeError(file->error())));
                return nullptr;
            }
            std::optional<QByteArray> schema;
            if (scope->allow_ == ExternalFiles::Allow::Schemas) {
                schema = schemaWithAddresses(*file, location);
                if (!schema && !file->rewind())
                    return nullptr;
            }
            xmlParserInputBufferPtr buffer =
                schema
                    ? xmlParserInputBufferCreateMem(schema->constData(), static_cast<int>(schema->size()),
                                                    XML_CHAR_ENCODING_NONE)
                    : xmlParserInputBufferCreateIO(readFile, closeFile, file.get(), XML_CHAR_ENCODING_NONE);
            if (buffer == nullptr)
                return nullptr;
            if (!schema)
                (void)file.release(); // the buffer's close deletes it
            xmlParserInputPtr input = xmlNewIOInputStream(context, buffer, XML_CHAR_ENCODING_NONE);
            if (input == nullptr) {
                xmlFreeParserInputBuffer(buffer);
                return nullptr;
            }
            // Its own location is the base of the locations it names in turn.
            input->filename = reinterpret_cast<char *>(xmlStrdup(chars(location)));
            return input;
        } catch (...) {
            return nullptr;
        }
    }
};

ExternalFiles::ExternalFiles(Allow Which) : allow_(Which), outer_(innermost)
{
    initLibxml();
    innermost = this;
}

ExternalFiles::~ExternalFiles()
{
    innermost = outer_;
}

void initLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(&ExternalFilesAccess::load);
    });
}

QByteArray dumpNode(xmlDoc *Doc, xmlNode *Node)
{
    const platform::Owned<xmlOutputBuffer, xmlOutputBufferClose> out(xmlAllocOutputBuffer(nullptr));
    if (!out)
        return {};
    xmlNodeDumpOutput(out.get(), Doc, Node, 0, 0, "UTF-8");
    xmlOutputBufferFlush(out.get());
    return QByteArray(reinterpret_cast<const char *>(xmlOutputBufferGetContent(out.get())),
                      static_cast<qsizetype>(xmlOutputBufferGetSize(out.get())));
}

} // namespace xml
