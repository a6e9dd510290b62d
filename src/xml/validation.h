#pragma once
// Validation of a document against XML schemas with libxml2. One schema is compiled as it is;
// several become one wrapper schema: an xs:import for a schema with a target namespace, an
// xs:include for one without. The
// document is validated while it is parsed, without building its tree (a document with a
// document type declaration or an xml:id attribute is parsed into a tree first, as the validator
// treats its entities, defaulted attributes and IDs only there), without network access, without
// loading an external DTD and without expanding entities; the schemas read only their own files and the local
// files they include (a schema that names a remote one fails to compile), each opened as a regular
// file by our own open (xml/libxml.h: a FIFO or a device fails the compile at once).
#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>
#include <vector>

namespace platform::hostfs {
class InputFile;
}

namespace xml {

// The most of the offending line that an error quotes: characters before the error's column and
// from the column on. Only that much of a line is ever held, however long the line.
inline constexpr qsizetype kQuoteBefore = 80;
inline constexpr qsizetype kQuoteAfter = 80;

struct SchemaFile
{
    QString path;      // host path of the schema file
    QString nameSpace; // its target namespace, empty for none
};

// The first error (warnings do not count) of parsing or validating the document.
struct ValidationError
{
    QString reason; // libxml2's text, without its trailing line break
    long line = 0;  // 1-based; 0 when unknown
    // 1-based. Where libxml2 gives none (a validation error names only an element), the column of
    // the element's start tag "<name" on its line, else of the line's first character that is not
    // blank; 0 for an empty or unknown line.
    int column = 0;
    // The text of that line of the document around the column: at most kQuoteBefore characters
    // before it and kQuoteAfter from it on, with "..." at an end where the line goes on.
    QString lineText;
};

// The schemas cannot be compiled; what() is the first error libxml2 reported while compiling.
class SchemaCompileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Validates Document (its bytes; Url names it for messages and relative references) against
// Schemas; with no schema only well-formedness is checked. Returns the first error, or nothing
// for a valid document. Raises SchemaCompileError.
[[nodiscard]] std::optional<ValidationError> validate(const QByteArray &Document, const QString &Url,
                                                      const std::vector<SchemaFile> &Schemas);
// The same for the document in File, read from its first byte as each pass needs it (the
// document is never held whole), so memory does not grow with the document's size.
[[nodiscard]] std::optional<ValidationError>
validate(platform::hostfs::InputFile &Document, const QString &Url, const std::vector<SchemaFile> &Schemas);

// The whole text of line Line (1-based) of Document, without its line end; decoded as the
// document's declared encoding says (UTF-8 when it declares none or one that is not known).
[[nodiscard]] QString lineOf(const QByteArray &Document, long Line);

} // namespace xml
