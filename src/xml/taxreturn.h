#pragma once
// Merging the records of a tax-return filing: the records VetaUA, VetaUB and VetaUD of the form
// element below Pisemnost are taken from a source document into a target document in place of
// the target's own, and the target's VetaD gets the attribute uv_rozsah.
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace xml {

// A document that cannot be parsed or changed; what() is libxml2's text or ours.
class DocumentError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class MergeQuestion {
    NoPisemnost, // the target has no top-level Pisemnost: create one?
    NoForm,      // its Pisemnost has no form element: create one?
};

// Merges Source into Target (both the files' bytes; each is parsed in its declared encoding,
// without network access and without reading any external entity; the source's records are copied
// with their entities expanded, so the saved target never names one it does not declare; a source
// that uses an external entity raises) for the form element FormTag and gives
// the target's new bytes, in the target's encoding and with its byte-order mark. Ask is asked
// before an element is created; false gives nothing (the target stays as it was). Raises
// DocumentError.
[[nodiscard]] std::optional<QByteArray> mergeTaxReturn(const QByteArray &Source, const QByteArray &Target,
                                                       const QString &FormTag, const QString &Scope,
                                                       const std::function<bool(MergeQuestion)> &Ask);

} // namespace xml
