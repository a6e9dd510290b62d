#pragma once
// Reading one value of an ini-style file the way Windows reads private profiles: sections and
// keys without regard to case, the first section of a name and its first key count, the value
// trimmed and freed of one pair of enclosing quotes. Lines that are not "key=value" (such as
// DOSBox's [autoexec] commands) are skipped.
#include <QString>

[[nodiscard]] QString ReadIniString(const QString &FileName, const QString &Section, const QString &Key,
                                    const QString &Default);
