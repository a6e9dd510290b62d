#pragma once
// A new mail in the user's mail client, filled from the request.
#include "request/TessvarUtils.h"

#include <QStringList>

// SENDMAIL: RECIPIENT (1), SUBJECT (2), BODY (3), ATTACHMENT (4). RECIPIENT and ATTACHMENT may
// list several entries separated by ',' or ';'. Every "*CRLF*" of BODY is a line break. An
// attachment that is not an existing file is reported in a message box and left out. The mail
// client shows the message for the user to send; true when it took the message. A hand-over that
// fails (no mail client, for one) raises with its reason.
bool SendMail(const TStringList &List);

// The entries of a list separated by ',' or ';': the parts that are not empty, in order, each as
// written (blanks next to a separator belong to the entry).
[[nodiscard]] QStringList MailList(const QString &List);
