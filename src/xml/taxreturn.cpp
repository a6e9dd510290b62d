#include "xml/taxreturn.h"

#include "xml/libxml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <memory>

namespace xml {

namespace {

void keepFirst(void *data, xmlErrorPtr e) noexcept
{
    try {
        auto *first = static_cast<QString *>(data);
        if (e != nullptr && e->level >= XML_ERR_ERROR && first->isEmpty())
            *first = QString::fromUtf8(e->message != nullptr ? e->message : "").trimmed() +
                     QStringLiteral(" (line %1)").arg(e->line);
    } catch (...) {
        // Out of memory while keeping the text: the generic text stands instead.
    }
}

// Entities: the source's records are copied with their entities expanded (libxml2 refuses an
// expansion out of all proportion to the document), as the target does not declare them; an
// external entity is never read, and a source that uses one is refused rather than copied without
// its text. The target keeps its own references, which its own declarations serve.
enum class Entities { Kept, Expanded };

OwnedDoc parse(const QByteArray &bytes, Entities entities)
{
    QString first;
    const ExternalFiles files(ExternalFiles::Allow::Nothing);
    const ErrorHandlerScope scope(&first, keepFirst); // the first error of parsing goes to a text
    const int expand = entities == Entities::Expanded ? XML_PARSE_NOENT : 0;
    OwnedDoc doc(xmlReadMemory(bytes.constData(), static_cast<int>(bytes.size()), nullptr, nullptr,
                               XML_PARSE_NONET | XML_PARSE_BIG_LINES | expand));
    if (!files.refusal().isEmpty())
        throw DocumentError(files.refusal().toStdString());
    if (!doc || !first.isEmpty())
        throw DocumentError(first.isEmpty() ? std::string("The XML document cannot be parsed.")
                                            : first.toStdString());
    return doc;
}

bool named(const xmlNode *node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, chars(name)) == 0;
}

bool isRecord(const xmlNode *node)
{
    return named(node, "VetaUA") || named(node, "VetaUB") || named(node, "VetaUD");
}

xmlNode *firstChild(xmlNode *parent, const char *name)
{
    for (xmlNode *child = parent->children; child != nullptr; child = child->next)
        if (named(child, name))
            return child;
    return nullptr;
}

xmlNode *topLevel(xmlDoc *doc, const char *name)
{
    return firstChild(reinterpret_cast<xmlNode *>(doc), name);
}

xmlNode *newChild(xmlNode *parent, const char *name)
{
    OwnedNode child(xmlNewDocNode(parent->doc, nullptr, chars(name), nullptr));
    if (!child || xmlAddChild(parent, child.get()) == nullptr)
        throw std::bad_alloc();
    return child.release();
}

QByteArray byteOrderMark(const QByteArray &bytes)
{
    for (const char *mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"})
        if (bytes.startsWith(mark))
            return mark;
    return {};
}

QByteArray save(xmlDoc *doc, const QByteArray &mark)
{
    // A document that declares no encoding is UTF-8 and is written so, with a declaration that
    // names none either (libxml2 would otherwise write its non-ASCII characters as references).
    const bool declared = doc->encoding != nullptr;
    const platform::Owned<xmlBuffer, xmlBufferFree> buffer(xmlBufferCreate());
    if (!buffer)
        throw std::bad_alloc();
    xmlSaveCtxt *save =
        xmlSaveToBuffer(buffer.get(), declared ? reinterpret_cast<const char *>(doc->encoding) : "UTF-8",
                        declared ? 0 : XML_SAVE_NO_DECL);
    if (save == nullptr)
        throw DocumentError("The XML document cannot be written in its encoding.");
    const long written = xmlSaveDoc(save, doc);
    if (xmlSaveClose(save) < 0 || written < 0)
        throw DocumentError("The XML document cannot be written in its encoding.");
    QByteArray bytes = mark;
    if (!declared) {
        bytes += "<?xml version=\"" +
                 QByteArray(doc->version != nullptr ? reinterpret_cast<const char *>(doc->version) : "1.0") +
                 '"';
        if (doc->standalone == 1)
            bytes += " standalone=\"yes\"";
        else if (doc->standalone == 0)
            bytes += " standalone=\"no\"";
        bytes += "?>\n";
    }
    const QByteArray content(reinterpret_cast<const char *>(xmlBufferContent(buffer.get())),
                             xmlBufferLength(buffer.get()));
    // The encoder writes a byte-order mark of its own for some encodings.
    bytes += !mark.isEmpty() && content.startsWith(mark) ? content.mid(mark.size()) : content;
    return bytes;
}

} // namespace

std::optional<QByteArray> mergeTaxReturn(const QByteArray &Source, const QByteArray &Target,
                                         const QString &FormTag, const QString &Scope,
                                         const std::function<bool(MergeQuestion)> &Ask)
{
    initLibxml();
    const QByteArray form = FormTag.toUtf8();
    const OwnedDoc source = parse(Source, Entities::Expanded);
    const OwnedDoc target = parse(Target, Entities::Kept);

    xmlNode *pisemnost = topLevel(target.get(), "Pisemnost");
    if (pisemnost == nullptr) {
        if (!Ask(MergeQuestion::NoPisemnost))
            return std::nullopt;
        // A document has one top-level element: a second one would make the file unreadable.
        if (xmlDocGetRootElement(target.get()) != nullptr)
            throw DocumentError("Only one top level element is allowed.");
        pisemnost = newChild(reinterpret_cast<xmlNode *>(target.get()), "Pisemnost");
    }
    xmlNode *formNode = firstChild(pisemnost, form.constData());
    if (formNode == nullptr) {
        if (!Ask(MergeQuestion::NoForm))
            return std::nullopt;
        formNode = newChild(pisemnost, form.constData());
    }
    for (xmlNode *child = formNode->last; child != nullptr;) {
        xmlNode *previous = child->prev;
        if (isRecord(child)) {
            xmlUnlinkNode(child);
            const OwnedNode removed(child);
        }
        child = previous;
    }
    xmlNode *sourcePisemnost = topLevel(source.get(), "Pisemnost");
    xmlNode *sourceForm =
        sourcePisemnost != nullptr ? firstChild(sourcePisemnost, form.constData()) : nullptr;
    if (sourceForm != nullptr) {
        for (xmlNode *child = sourceForm->children; child != nullptr; child = child->next) {
            if (!isRecord(child))
                continue;
            OwnedNode copy(xmlDocCopyNode(child, target.get(), 1));
            if (!copy || xmlAddChild(formNode, copy.get()) == nullptr)
                throw std::bad_alloc();
            (void)copy.release(); // the form holds it now
        }
        xmlNode *vetaD = firstChild(formNode, "VetaD");
        if (vetaD == nullptr)
            vetaD = newChild(formNode, "VetaD");
        if (xmlSetProp(vetaD, chars("uv_rozsah"), chars(Scope.toUtf8())) == nullptr)
            throw std::bad_alloc();
    }
    return save(target.get(), byteOrderMark(Target));
}

} // namespace xml
