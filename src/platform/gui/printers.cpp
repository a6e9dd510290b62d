/*
 * Lists the CUPS destinations from the default connection, adds "/instance" to a name when an
 * instance is set, and frees the list before returning.
 */
#include "platform/gui/printers.h"

#include <cups/cups.h>

namespace platform::printers {

QStringList printerNames()
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name = QString::fromUtf8(dests[i].name);
        if (dests[i].instance != nullptr)
            name += QLatin1Char('/') + QString::fromUtf8(dests[i].instance);
        names.append(name);
    }
    cupsFreeDests(count, dests);
    return names;
}

} // namespace platform::printers
