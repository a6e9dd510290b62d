#pragma once
#include <QString>

// A file name without a folder part (no '\', '/' or ':') is taken in Dir, which ends with a
// separator; with MustExist only when such a file is there. Any other name comes back unchanged.
[[nodiscard]] QString CompleteFileName(const QString &Name, const QString &Dir, bool MustExist);
