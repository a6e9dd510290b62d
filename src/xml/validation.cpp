#include "xml/validation.h"

#include "platform/codepage.h"
#include "xml/libxml.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <memory>

namespace xml {

namespace {

template <auto Free> struct Deleter
{
    template <typename T> void operator()(T *p) const noexcept { Free(p); }
};
template <typename T, auto Free> using Owned = std::unique_ptr<T, Deleter<Free>>;

// Keeps the first error (not a warning) that libxml2 reports.
struct FirstError
{
    std::optional<ValidationError> error;
    QString element; // the qualified name of the element the first error names
    // While compiling, a schema that cannot be loaded (libxml2 only warns and skips it) counts.
    bool compiling = false;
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
        ValidationError error;
        error.reason = QString::fromUtf8(e->message != nullptr ? e->message : "").trimmed();
        error.line = e->line;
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

std::optional<ValidationError> firstError(const QByteArray &Document, const QString &Url,
                                          const std::vector<SchemaFile> &Schemas, FirstError &first)
{
    initLibxml();
    Owned<xmlSchema, xmlSchemaFree> schema;
    if (!Schemas.empty())
        schema = compile(Schemas);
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
    Owned<xmlSchemaValidCtxt, xmlSchemaFreeValidCtxt> validator(xmlSchemaNewValidCtxt(schema.get()));
    if (!validator)
        throw std::bad_alloc();
    xmlSchemaSetValidStructuredErrors(validator.get(), keepFirst, &first);
    const int result = xmlSchemaValidateDoc(validator.get(), doc.get());
    if (result != 0 && !first.error)
        first.error = ValidationError{QStringLiteral("The document is not valid."), 0, 0, {}};
    return first.error;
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
