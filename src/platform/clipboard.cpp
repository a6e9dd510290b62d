#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform::clipboard {

QString text()
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

void setText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

} // namespace platform::clipboard
