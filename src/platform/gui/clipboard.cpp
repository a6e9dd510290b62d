#include "platform/gui/clipboard.h"

#include "platform/eventloop.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform::clipboard {
namespace {

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return a;
}

// Whether the CLIPBOARD selection's owner is a window of this program's X connection (every
// resource a client creates carries the client's resource-id base).
bool ownedByUs(xcb_connection_t *c, xcb_atom_t clipboard)
{
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
    std::free(reply);
    const xcb_setup_t *setup = xcb_get_setup(c);
    return owner != XCB_NONE && (owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

// Makes the server send us an event stamped with its current time: a zero-length append to a
// property of the root window.
void provokeTimestamp(xcb_connection_t *c)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_change_property(c, XCB_PROP_MODE_APPEND, root, atom(c, "_TESSVAR_TIMESTAMP"), XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(c);
}

} // namespace

QString text()
{
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

// X11 refuses a new selection owner whose time stamp is older than the current owner's. The
// toolkit stamps with the time of the last event it has seen, which is stale when another
// program took the clipboard since: then the new time is fetched and the text set again.
void setText(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(text, QClipboard::Clipboard);
    xcb_connection_t *c = x11Connection();
    if (c == nullptr)
        return;
    const xcb_atom_t selection = atom(c, "CLIPBOARD");
    for (int attempt = 0; attempt < 50 && !ownedByUs(c, selection); ++attempt) {
        provokeTimestamp(c);
        eventloop::wait(20, QEventLoop::ExcludeUserInputEvents);
        clipboard->setText(text, QClipboard::Clipboard);
    }
}

} // namespace platform::clipboard
