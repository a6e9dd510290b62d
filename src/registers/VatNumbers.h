#pragma once
// The VAT number (DIČ) of a line of a partner list, and its two parts. A list line starts with
// the number; the rest of the line is the partner's own data, carried along untouched.
#include <QString>

// The line trimmed, its first word (words end at a blank or character 7), trimmed again and in
// upper case; empty when the line holds no word.
[[nodiscard]] QString ExtractDIC(const QString &Line);
// The country code: the first two characters, trimmed, upper case.
[[nodiscard]] QString ExtractStatDIC(const QString &Text);
// The number without its country code: the characters from the third on, trimmed.
[[nodiscard]] QString ExtractNumDIC(const QString &Text);
// A number the Czech register answers for: its country code is exactly "CZ".
[[nodiscard]] bool IsCzechDIC(const QString &Dic);
