#pragma once
// A new mail in the user's mail client, prepared and shown for the user to send or discard
// (xdg-email, started without a shell). The call returns when xdg-email has handed the message
// over, the event loop running meanwhile; some clients keep it until their window is closed.
#include <QString>
#include <QStringList>

namespace platform::mail {

struct Handover
{
    bool ok = false;   // the mail client took the message
    QString errorText; // why not, in the system's own words
};

// Recipients are plain addresses ("To"); attachments are host paths of existing files. The texts
// reach the client unchanged (Unicode, backslashes, CR LF and LF line breaks as given): they are
// handed to xdg-email inside a mailto address made here, so its shell never rewrites them.
// Empty subject or body are left out.
[[nodiscard]] Handover compose(const QStringList &to, const QString &subject, const QString &body,
                               const QStringList &attachments);

} // namespace platform::mail
