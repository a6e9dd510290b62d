#pragma once
// Message boxes with the Windows flags and results. Every box the program shows goes through
// show(); a hook answers boxes without showing them (tests, and the built binary under test:
// see host/TestHooks.h).
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace platform::msgbox {

enum Flags : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
    MB_TASKMODAL = 0x2000,
    MB_SETFOREGROUND = 0x10000,
    MB_TOPMOST = 0x40000,
};

enum Result : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

struct Call
{
    QString text;
    QString caption;
    unsigned flags = 0;
};
using Hook = std::function<int(const Call &)>;

// Installs a hook that answers every box instead of showing it; an empty hook removes it.
void setHook(Hook hook);
// The hook's answer for a box, when a hook is installed: the program's own message dialogs answer
// through it too.
[[nodiscard]] std::optional<int> hookAnswer(const Call &call);
// The first button of a box with these flags: IDOK, IDYES, IDRETRY or IDABORT.
[[nodiscard]] int defaultAnswer(unsigned flags);
// Shows a modal box and returns the button pressed. A box with an owner window stands above it
// (its child, in its layer) and takes input while the owner is disabled for the question. A text
// taller than two thirds of the work area scrolls, so that the box and its buttons stay on screen.
int show(const QString &text, const QString &caption, unsigned flags = MB_OK, QWidget *owner = nullptr);

} // namespace platform::msgbox
