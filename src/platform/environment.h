#pragma once
// The environment variables the program reads: our own (TESSVAR_*), the locale's, OpenSSL's CA
// locations (SSL_CERT_FILE, SSL_CERT_DIR) and the display's (DISPLAY, WAYLAND_DISPLAY,
// QT_QPA_PLATFORM), taken once
// at start and kept, so no code path reads the environment while it works. The program loads
// them in its start-up; a test that changes the environment loads them again.
#include <QString>

namespace platform::environment {

// Takes the variables from the process environment now.
void load();
// The value of Name at the last load (the first call loads); empty when it was not set.
[[nodiscard]] QString value(const char *Name);
[[nodiscard]] bool isSet(const char *Name);
// Counts the loads, so a module that derives something from the values knows when to derive it
// again.
[[nodiscard]] int generation();

} // namespace platform::environment
