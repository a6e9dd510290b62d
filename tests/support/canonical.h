#pragma once
// Exclusive XML canonicalisation 1.0 (without comments) of one element and everything below it,
// as a signature's exclusive c14n transform digests it: namespaces declared above the element
// are written where the subtree uses them, or where InclusivePrefixes names them ("#default"
// stands for the default namespace). The tests check our signed messages against it.
#include "xml/document.h"

#include <QStringList>

namespace xml {

[[nodiscard]] QByteArray exclusiveCanonical(Node Element, const QStringList &InclusivePrefixes = {});

} // namespace xml
