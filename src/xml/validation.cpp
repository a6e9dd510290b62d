#include "xml/validation.h"

#include "platform/codepage.h"
#include "xml/libxml.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <memory>

namespace xml {

namespace {

template <auto Free> struct Deleter
{
    template <typename T> void operator()(T *p) const noexcept { Free(p); }
};
template <typename T, auto Free> using Owned = std::unique_ptr<T, Deleter<Free>>;

// An element open while the document streams past: the line its start tag ended on (the line
// libxml2 gives an element) and its qualified name's parts (strings of the parser's dictionary).
struct OpenElement
{
    long line;
    const xmlChar *prefix;
    const xmlChar *name;
};

// What the streaming pass knows about the elements open at the moment an error is reported.
struct Stream
{
    xmlParserCtxt *parser = nullptr;
    std::vector<OpenElement> open;
    bool popPending = false; // the last end tag's element is still the validator's current one
    // The document needs the tree: it has a document type declaration (its entities, defaulted
    // attributes and IDs) or an xml:id attribute, which the streaming validator treats otherwise.
    bool needsTree = false;
    bool outOfMemory = false;

    void settle() noexcept
    {
        if (popPending && !open.empty())
            open.pop_back();
        popPending = false;
    }
};

// Keeps the first error (not a warning) that libxml2 reports. While streaming, the first error of
// parsing and the first of validating are kept apart: a document that is not well formed fails
// for that first, wherever its first validation error comes.
struct FirstError
{
    std::optional<ValidationError> error;
    QString element; // the qualified name of the element the first error names
    // While compiling, a schema that cannot be loaded (libxml2 only warns and skips it) counts.
    bool compiling = false;
    Stream *stream = nullptr;
    std::optional<ValidationError> invalid; // the first validation error while streaming
    QString invalidElement;
};

void keepFirst(void *data, xmlErrorPtr e) noexcept
{
    try {
        auto *first = static_cast<FirstError *>(data);
        if (e == nullptr || first->error)
            return;
        const bool notLoaded = e->code == XML_SCHEMAP_FAILED_LOAD || e->code == XML_IO_NETWORK_ATTEMPT;
        if (e->level < XML_ERR_ERROR && !(first->compiling && notLoaded))
            return;
        const bool validating = first->stream != nullptr && e->domain == XML_FROM_SCHEMASV;
        if (validating && first->invalid)
            return;
        ValidationError error;
        error.reason = QString::fromUtf8(e->message != nullptr ? e->message : "").trimmed();
        error.line = e->line;
        if (validating) {
            // The validator names no node while streaming: the error is about its current element.
            QString element;
            if (!first->stream->open.empty()) {
                const OpenElement &current = first->stream->open.back();
                if (error.line <= 0)
                    error.line = current.line;
                element =
                    (current.prefix != nullptr ? fromXml(current.prefix) + QLatin1Char(':') : QString()) +
                    fromXml(current.name);
            }
            first->invalid = std::move(error);
            first->invalidElement = std::move(element);
            return;
        }
        if (e->domain == XML_FROM_PARSER || e->domain == XML_FROM_NAMESPACE || e->domain == XML_FROM_IO ||
            e->domain == XML_FROM_I18N)
            error.column = e->int2;
        if (const auto *node = static_cast<xmlNodePtr>(e->node); node != nullptr) {
            if (error.line <= 0)
                error.line = xmlGetLineNo(node);
            if (node->type == XML_ELEMENT_NODE)
                first->element = (node->ns != nullptr && node->ns->prefix != nullptr
                                      ? fromXml(node->ns->prefix) + QLatin1Char(':')
                                      : QString()) +
                                 fromXml(node->name);
        }
        first->error = std::move(error);
    } catch (...) {
        // Out of memory while keeping the text: the error is lost, the run goes on.
    }
}

// libxml2's structured error handler and external entity loader for the calls of this thread;
// the previous ones come back at the end of the scope. The loader refuses network addresses.
class Handlers
{
public:
    explicit Handlers(FirstError *First)
        : handler_(xmlStructuredError), context_(xmlStructuredErrorContext),
          loader_(xmlGetExternalEntityLoader())
    {
        xmlSetStructuredErrorFunc(First, keepFirst);
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    }
    ~Handlers()
    {
        xmlSetStructuredErrorFunc(context_, handler_);
        xmlSetExternalEntityLoader(loader_);
    }
    Handlers(const Handlers &) = delete;
    Handlers &operator=(const Handlers &) = delete;

private:
    xmlStructuredErrorFunc handler_;
    void *context_;
    xmlExternalEntityLoader loader_;
};

QByteArray fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toEncoded();
}

QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

QByteArray wrapperSchema(const std::vector<SchemaFile> &schemas)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n";
    for (const SchemaFile &schema : schemas) {
        const QByteArray location = escaped(QString::fromUtf8(fileUrl(schema.path)));
        if (schema.nameSpace.isEmpty())
            text += "<xs:include schemaLocation=\"" + location + "\"/>\n";
        else
            text += "<xs:import namespace=\"" + escaped(schema.nameSpace) + "\" schemaLocation=\"" +
                    location + "\"/>\n";
    }
    return text + "</xs:schema>\n";
}

Owned<xmlSchema, xmlSchemaFree> compile(const std::vector<SchemaFile> &schemas)
{
    const QByteArray wrapper = wrapperSchema(schemas);
    FirstError first;
    first.compiling = true;
    const Handlers handlers(&first);
    // One schema is compiled as it is, whatever namespace the request names for it.
    const QByteArray single = schemas.size() == 1 ? fileUrl(schemas.front().path) : QByteArray();
    Owned<xmlSchemaParserCtxt, xmlSchemaFreeParserCtxt> parser(
        schemas.size() == 1
            ? xmlSchemaNewParserCtxt(single.constData())
            : xmlSchemaNewMemParserCtxt(wrapper.constData(), static_cast<int>(wrapper.size())));
    if (!parser)
        throw SchemaCompileError("Out of memory");
    xmlSchemaSetParserStructuredErrors(parser.get(), keepFirst, &first);
    Owned<xmlSchema, xmlSchemaFree> schema(xmlSchemaParse(parser.get()));
    if (!schema || first.error)
        throw SchemaCompileError(first.error ? first.error->reason.toStdString()
                                             : std::string("The XML schemas cannot be compiled."));
    return schema;
}

} // namespace

namespace {

// Parses the whole document into a tree, then validates the tree.
std::optional<ValidationError> treeFirstError(const QByteArray &Document, const QString &Url,
                                              xmlSchema *schema, FirstError &first)
{
    const Handlers handlers(&first);

    Owned<xmlParserCtxt, xmlFreeParserCtxt> parser(xmlNewParserCtxt());
    if (!parser)
        throw std::bad_alloc();
    const QByteArray url = fileUrl(Url);
    Owned<xmlDoc, xmlFreeDoc> doc(xmlCtxtReadMemory(parser.get(), Document.constData(),
                                                    static_cast<int>(Document.size()), url.constData(),
                                                    nullptr, XML_PARSE_NONET | XML_PARSE_BIG_LINES));
    if (first.error || !doc) {
        if (!first.error)
            first.error = ValidationError{QStringLiteral("The document cannot be parsed."), 0, 0, {}};
        return first.error;
    }
    if (!schema)
        return std::nullopt;
    Owned<xmlSchemaValidCtxt, xmlSchemaFreeValidCtxt> validator(xmlSchemaNewValidCtxt(schema));
    if (!validator)
        throw std::bad_alloc();
    xmlSchemaSetValidStructuredErrors(validator.get(), keepFirst, &first);
    const int result = xmlSchemaValidateDoc(validator.get(), doc.get());
    if (result != 0 && !first.error)
        first.error = ValidationError{QStringLiteral("The document is not valid."), 0, 0, {}};
    return first.error;
}

Stream *streamOf(void *context) noexcept
{
    return static_cast<Stream *>(static_cast<xmlParserCtxt *>(context)->_private);
}

void needTree(Stream *stream) noexcept
{
    stream->needsTree = true;
    xmlStopParser(stream->parser);
}

void startElement(void *context, const xmlChar *localName, const xmlChar *prefix, const xmlChar * /*uri*/,
                  int /*namespaceCount*/, const xmlChar ** /*namespaces*/, int attributeCount, int defaulted,
                  const xmlChar **attributes) noexcept
{
    Stream *stream = streamOf(context);
    stream->settle();
    if (defaulted != 0)
        return needTree(stream);
    for (int i = 0; i < attributeCount; ++i) {
        const xmlChar **attribute = attributes + 5 * static_cast<std::ptrdiff_t>(i);
        if (attribute[2] != nullptr && xmlStrEqual(attribute[2], XML_XML_NAMESPACE) != 0 &&
            xmlStrEqual(attribute[0], chars("id")) != 0)
            return needTree(stream);
    }
    try {
        const long line = stream->parser->input != nullptr ? stream->parser->input->line : 0;
        stream->open.push_back({line, prefix, localName});
    } catch (...) {
        stream->outOfMemory = true;
        xmlStopParser(stream->parser);
    }
}

void endElement(void *context, const xmlChar * /*localName*/, const xmlChar * /*prefix*/,
                const xmlChar * /*uri*/) noexcept
{
    Stream *stream = streamOf(context);
    stream->settle();
    stream->popPending = true;
}

void documentType(void *context, const xmlChar * /*name*/, const xmlChar * /*externalId*/,
                  const xmlChar * /*systemId*/) noexcept
{
    needTree(streamOf(context));
}

void reference(void *context, const xmlChar * /*name*/) noexcept
{
    needTree(streamOf(context));
}

int readBytes(void *context, char *buffer, int length) noexcept
{
    auto *rest = static_cast<QByteArrayView *>(context);
    const auto n = std::min<qsizetype>(length, rest->size());
    std::memcpy(buffer, rest->data(), static_cast<size_t>(n));
    *rest = rest->sliced(n);
    return static_cast<int>(n);
}

// Validates while parsing, without a tree; the elements are followed only for the errors'
// lines and names. Returns false when the document needs the tree after all.
bool streamFirstError(const QByteArray &Document, const QString &Url, xmlSchema *schema, Stream &stream,
                      FirstError &first)
{
    first.stream = &stream;
    const Handlers handlers(&first);

    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.getEntity = xmlSAX2GetEntity;
    sax.internalSubset = documentType;
    sax.reference = reference;
    sax.startElementNs = startElement;
    sax.endElementNs = endElement;
    QByteArrayView rest(Document);
    Owned<xmlParserCtxt, xmlFreeParserCtxt> parser(
        xmlCreateIOParserCtxt(&sax, nullptr, readBytes, nullptr, &rest, XML_CHAR_ENCODING_NONE));
    if (!parser || parser->input == nullptr)
        throw std::bad_alloc();
    stream.parser = parser.get();
    parser->_private = &stream;
    xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET | XML_PARSE_BIG_LINES);
    const QByteArray url = fileUrl(Url);
    if (parser->input->filename == nullptr)
        parser->input->filename = reinterpret_cast<char *>(xmlStrdup(chars(url)));

    Owned<xmlSchemaValidCtxt, xmlSchemaFreeValidCtxt> validator;
    Owned<xmlSchemaSAXPlugStruct, xmlSchemaSAXUnplug> plug;
    if (schema != nullptr) {
        validator.reset(xmlSchemaNewValidCtxt(schema));
        if (!validator)
            throw std::bad_alloc();
        xmlSchemaSetValidStructuredErrors(validator.get(), keepFirst, &first);
        plug.reset(xmlSchemaSAXPlug(validator.get(), &parser->sax, &parser->userData));
        if (!plug)
            throw std::bad_alloc();
    }
    xmlParseDocument(parser.get());
    const bool wellFormed = parser->wellFormed != 0;
    Owned<xmlDoc, xmlFreeDoc> doc(parser->myDoc);
    parser->myDoc = nullptr;
    plug.reset();
    if (stream.needsTree)
        return false;
    if (stream.outOfMemory)
        throw std::bad_alloc();
    if (first.error)
        return true;
    if (!wellFormed) {
        first.error = ValidationError{QStringLiteral("The document cannot be parsed."), 0, 0, {}};
        return true;
    }
    if (first.invalid) {
        first.error = std::move(first.invalid);
        first.element = std::move(first.invalidElement);
    } else if (validator && xmlSchemaIsValid(validator.get()) != 1) {
        first.error = ValidationError{QStringLiteral("The document is not valid."), 0, 0, {}};
    }
    return true;
}

std::optional<ValidationError> firstError(const QByteArray &Document, const QString &Url,
                                          const std::vector<SchemaFile> &Schemas, FirstError &first)
{
    initLibxml();
    Owned<xmlSchema, xmlSchemaFree> schema;
    if (!Schemas.empty())
        schema = compile(Schemas);
    Stream stream;
    if (streamFirstError(Document, Url, schema.get(), stream, first))
        return first.error;
    first = FirstError();
    return treeFirstError(Document, Url, schema.get(), first);
}

void placeError(ValidationError &error, const QByteArray &document, const QString &element)
{
    error.lineText = lineOf(document, error.line);
    if (error.column > 0 || error.lineText.isEmpty())
        return;
    const qsizetype tag = element.isEmpty() ? -1 : error.lineText.indexOf(QLatin1Char('<') + element);
    if (tag >= 0) {
        error.column = static_cast<int>(tag) + 1;
        return;
    }
    for (qsizetype i = 0; i < error.lineText.size(); ++i)
        if (!error.lineText[i].isSpace()) {
            error.column = static_cast<int>(i) + 1;
            return;
        }
}

} // namespace

QString lineOf(const QByteArray &Document, long Line)
{
    if (Line <= 0)
        return {};
    qsizetype start = 0;
    for (long n = 1; n < Line; ++n) {
        const qsizetype end = Document.indexOf('\n', start);
        if (end < 0)
            return {};
        start = end + 1;
    }
    qsizetype end = Document.indexOf('\n', start);
    if (end < 0)
        end = Document.size();
    QByteArray bytes = Document.mid(start, end - start);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    if (Line == 1 && bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // The declared encoding, from the declaration at the start.
    static const QRegularExpression declaration(
        QStringLiteral(R"(^(?:\xEF\xBB\xBF)?<\?xml[^>]*encoding\s*=\s*["']([A-Za-z0-9._-]+)["'])"));
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(Document.left(200)));
    if (match.hasMatch()) {
        const auto encoding = QStringConverter::encodingForName(match.captured(1).toLatin1().constData());
        if (encoding) {
            QStringDecoder decoder(*encoding);
            return decoder(bytes);
        }
        const QString name = match.captured(1).toLower();
        if (name == QLatin1String("windows-1250") || name == QLatin1String("cp1250"))
            return platform::codepage::toUnicode(bytes, 1250);
    }
    return QString::fromUtf8(bytes);
}

} // namespace xml

namespace xml {

std::optional<ValidationError> validate(const QByteArray &Document, const QString &Url,
                                        const std::vector<SchemaFile> &Schemas)
{
    FirstError first;
    std::optional<ValidationError> error = firstError(Document, Url, Schemas, first);
    if (error)
        placeError(*error, Document, first.element);
    return error;
}

} // namespace xml
