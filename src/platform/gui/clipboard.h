#pragma once
// The desktop clipboard's text (QClipboard: the X11 CLIPBOARD selection, or Wayland's). Main
// thread only; what we put there stays offered while the program runs.
#include <QString>

namespace platform::clipboard {

// The clipboard's text; '' when it holds no text.
[[nodiscard]] QString text();
// Puts Text on the clipboard in place of what it held.
void setText(const QString &text);

} // namespace platform::clipboard
