#include "xml/validation.h"

#include "platform/codepage.h"
#include "platform/hostfs.h"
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
#include <functional>
#include <memory>

namespace xml {

namespace {

using platform::Owned;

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

// Where the document's bytes come from: each pass over it reads it from its first byte, so the
// document is never held whole.
class Source
{
public:
    virtual ~Source() = default;
    [[nodiscard]] virtual bool rewind() = 0;
    // Up to Size bytes, fewer only at the end; -1 when it cannot be read.
    [[nodiscard]] virtual qint64 read(char *Data, qint64 Size) = 0;
};

class BytesSource final : public Source
{
public:
    explicit BytesSource(const QByteArray &Bytes) : all_(Bytes), rest_(Bytes) {}
    bool rewind() override
    {
        rest_ = all_;
        return true;
    }
    qint64 read(char *Data, qint64 Size) override
    {
        const qint64 n = std::min<qint64>(Size, rest_.size());
        std::memcpy(Data, rest_.data(), static_cast<size_t>(n));
        rest_ = rest_.sliced(n);
        return n;
    }

private:
    QByteArrayView all_, rest_;
};

class FileSource final : public Source
{
public:
    explicit FileSource(platform::hostfs::InputFile &File) : file_(File) {}
    bool rewind() override { return file_.rewind(); }
    qint64 read(char *Data, qint64 Size) override { return file_.read(Data, Size); }

private:
    platform::hostfs::InputFile &file_;
};

int readSource(void *context, char *buffer, int length) noexcept
{
    const qint64 n = static_cast<Source *>(context)->read(buffer, length);
    return n < 0 ? -1 : static_cast<int>(n);
}

void rewind(Source &source)
{
    if (!source.rewind())
        throw std::runtime_error("The XML document cannot be read again.");
}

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
    const ExternalFiles files(ExternalFiles::Allow::Schemas);
    const ErrorHandlerScope handlers(&first, keepFirst);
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
    // A schema file that was refused says why in our words, before libxml2's "failed to load".
    if (!files.refusal().isEmpty())
        throw SchemaCompileError(files.refusal().toStdString());
    if (!schema || first.error)
        throw SchemaCompileError(first.error ? first.error->reason.toStdString()
                                             : std::string("The XML schemas cannot be compiled."));
    return schema;
}

} // namespace

namespace {

// Parses the whole document into a tree, then validates the tree.
std::optional<ValidationError> treeFirstError(Source &Document, const QString &Url, xmlSchema *schema,
                                              FirstError &first)
{
    const ErrorHandlerScope handlers(&first, keepFirst);

    OwnedParser parser(xmlNewParserCtxt());
    if (!parser)
        throw std::bad_alloc();
    const QByteArray url = fileUrl(Url);
    rewind(Document);
    OwnedDoc doc(xmlCtxtReadIO(parser.get(), readSource, nullptr, &Document, url.constData(), nullptr,
                               XML_PARSE_NONET | XML_PARSE_BIG_LINES));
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

// Validates while parsing, without a tree; the elements are followed only for the errors'
// lines and names. Returns false when the document needs the tree after all.
bool streamFirstError(Source &Document, const QString &Url, xmlSchema *schema, Stream &stream,
                      FirstError &first)
{
    first.stream = &stream;
    const ErrorHandlerScope handlers(&first, keepFirst);

    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.getEntity = xmlSAX2GetEntity;
    sax.internalSubset = documentType;
    sax.reference = reference;
    sax.startElementNs = startElement;
    sax.endElementNs = endElement;
    rewind(Document);
    OwnedParser parser(
        xmlCreateIOParserCtxt(&sax, nullptr, readSource, nullptr, &Document, XML_CHAR_ENCODING_NONE));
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
    OwnedDoc doc(parser->myDoc);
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

std::optional<ValidationError> firstError(Source &Document, const QString &Url,
                                          const std::vector<SchemaFile> &Schemas, FirstError &first)
{
    const ExternalFiles files(ExternalFiles::Allow::LocalFiles);
    Owned<xmlSchema, xmlSchemaFree> schema;
    if (!Schemas.empty())
        schema = compile(Schemas);
    Stream stream;
    if (streamFirstError(Document, Url, schema.get(), stream, first))
        return first.error;
    first = FirstError();
    return treeFirstError(Document, Url, schema.get(), first);
}

// The decoder of the document's declared encoding, from the declaration at its start (UTF-8 when
// it declares none or one that is not known).
class LineDecoder
{
public:
    explicit LineDecoder(Source &Document)
    {
        rewind(Document);
        char head[200];
        const qint64 n = Document.read(head, sizeof head);
        static const QRegularExpression declaration(
            QStringLiteral(R"(^(?:\xEF\xBB\xBF)?<\?xml[^>]*encoding\s*=\s*["']([A-Za-z0-9._-]+)["'])"));
        const QRegularExpressionMatch match =
            declaration.match(QString::fromLatin1(head, static_cast<qsizetype>(std::max<qint64>(n, 0))));
        if (!match.hasMatch())
            return;
        if (const auto encoding =
                QStringConverter::encodingForName(match.captured(1).toLatin1().constData())) {
            decoder_ = QStringDecoder(*encoding, QStringConverter::Flag::Stateless);
            return;
        }
        const QString name = match.captured(1).toLower();
        cp1250_ = name == QLatin1String("windows-1250") || name == QLatin1String("cp1250");
    }
    [[nodiscard]] QString operator()(QByteArrayView Bytes)
    {
        return cp1250_ ? platform::codepage::toUnicode(Bytes.toByteArray(), 1250) : decoder_.decode(Bytes);
    }

private:
    QStringDecoder decoder_{QStringConverter::Utf8};
    bool cp1250_ = false;
};

// Hands the characters of line Line (1-based; without its line end and, on the first line, the
// byte-order mark) to Take in pieces, with the index of each piece's first character in the line,
// until Take returns false. Reads the document in steps of 64 KiB, so a line of any length costs
// no more memory than one step.
void forLine(Source &Document, long Line, const std::function<bool(QStringView, qsizetype)> &Take)
{
    if (Line <= 0)
        return;
    LineDecoder decode(Document);
    rewind(Document);
    constexpr qint64 kStep = 1 << 16;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kStep);
    long line = 1;
    qsizetype taken = 0;    // characters of the line handed on so far
    bool pendingCr = false; // the line's bytes so far end with a CR that a LF may follow
    bool atStart = true;    // at the document's first byte (where a byte-order mark may be)
    const auto hand = [&](QByteArrayView bytes) {
        const QString text = decode(bytes);
        if (text.isEmpty())
            return true;
        const bool more = Take(text, taken);
        taken += text.size();
        return more;
    };
    for (;;) {
        const qint64 n = Document.read(buffer.get(), kStep);
        if (n <= 0)
            break;
        QByteArrayView chunk(buffer.get(), static_cast<qsizetype>(n));
        if (atStart) {
            atStart = false;
            if (Line == 1 && chunk.startsWith("\xEF\xBB\xBF"))
                chunk = chunk.sliced(3);
        }
        while (line < Line && !chunk.isEmpty()) {
            const qsizetype end = chunk.indexOf('\n');
            if (end < 0) {
                chunk = {};
                break;
            }
            chunk = chunk.sliced(end + 1);
            ++line;
        }
        if (line < Line || chunk.isEmpty())
            continue;
        const qsizetype end = chunk.indexOf('\n');
        QByteArrayView bytes = end < 0 ? chunk : chunk.first(end);
        if (pendingCr && !(end == 0) && !hand("\r"))
            return;
        pendingCr = false;
        if (bytes.endsWith('\r')) {
            bytes.chop(1);
            pendingCr = end < 0; // a CR before the line's LF is no character of the line
        }
        if (!hand(bytes) || end >= 0)
            return;
    }
}

// The column (1-based) of an error that libxml2 gives none for: the element's start tag "<name"
// on the line, else the line's first character that is not blank; 0 for an empty line.
int columnOf(Source &Document, long Line, const QString &Element)
{
    const QString needle = Element.isEmpty() ? QString() : QLatin1Char('<') + Element;
    qsizetype firstText = -1, tag = -1;
    QString tail; // the end of the text before, where a tag cut in two starts
    forLine(Document, Line, [&](QStringView piece, qsizetype at) {
        if (firstText < 0)
            for (qsizetype i = 0; i < piece.size(); ++i)
                if (!piece[i].isSpace()) {
                    firstText = at + i;
                    break;
                }
        if (needle.isEmpty())
            return firstText < 0;
        const QString text = tail + piece;
        if (const qsizetype found = text.indexOf(needle); found >= 0) {
            tag = at - tail.size() + found;
            return false;
        }
        tail = text.right(needle.size() - 1);
        return true;
    });
    return static_cast<int>((tag >= 0 ? tag : firstText) + 1);
}

// At most kQuoteBefore characters of the line before the column and kQuoteAfter from it on, with
// "..." where the line goes on.
QString quoteOf(Source &Document, long Line, int Column)
{
    const qsizetype at = std::max(Column, 1) - 1;
    const qsizetype from = std::max<qsizetype>(0, at - kQuoteBefore), to = at + kQuoteAfter;
    QString quote;
    bool cutAtEnd = false;
    forLine(Document, Line, [&](QStringView piece, qsizetype start) {
        const qsizetype first = std::clamp(from - start, qsizetype(0), piece.size());
        const qsizetype last = std::clamp(to - start, qsizetype(0), piece.size());
        quote += piece.sliced(first, last - first);
        cutAtEnd = start + piece.size() > to;
        return !cutAtEnd;
    });
    if (from > 0 && !quote.isEmpty())
        quote.prepend(QStringLiteral("..."));
    if (cutAtEnd)
        quote += QStringLiteral("...");
    return quote;
}

void placeError(ValidationError &error, Source &document, const QString &element)
{
    if (error.column <= 0)
        error.column = columnOf(document, error.line, element);
    error.lineText = quoteOf(document, error.line, error.column);
}

std::optional<ValidationError> validateSource(Source &Document, const QString &Url,
                                              const std::vector<SchemaFile> &Schemas)
{
    FirstError first;
    std::optional<ValidationError> error = firstError(Document, Url, Schemas, first);
    if (error)
        placeError(*error, Document, first.element);
    return error;
}

} // namespace

QString lineOf(const QByteArray &Document, long Line)
{
    BytesSource source(Document);
    QString line;
    forLine(source, Line, [&line](QStringView piece, qsizetype) {
        line += piece;
        return true;
    });
    return line;
}

std::optional<ValidationError> validate(const QByteArray &Document, const QString &Url,
                                        const std::vector<SchemaFile> &Schemas)
{
    BytesSource source(Document);
    return validateSource(source, Url, Schemas);
}

std::optional<ValidationError> validate(platform::hostfs::InputFile &Document, const QString &Url,
                                        const std::vector<SchemaFile> &Schemas)
{
    FileSource source(Document);
    return validateSource(source, Url, Schemas);
}

} // namespace xml
