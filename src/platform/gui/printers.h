#pragma once
// The printers known to the system for the user: the CUPS destinations that the scheduler named
// by the user's CUPS settings (CUPS_SERVER, ~/.cups/client.conf, the local scheduler) reports,
// with the user's lpoptions instances.
#include <QStringList>

namespace platform::printers {

// Destination names in the order CUPS gives them; an instance is "queue/instance". Empty when no
// scheduler answers.
[[nodiscard]] QStringList printerNames();

} // namespace platform::printers
