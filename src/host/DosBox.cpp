// Placeholder until the DOSBox module lands.
#include "host/DosBox.h"

QString DosBoxCfgPath;
platform::windows::WindowId DosBoxWindow = 0;

bool IsDosBoxRunning() { return false; }
void RunWithDisableCloseButton(const QString &, std::function<void()>) {}
void DisableCloseButton(bool) {}
void StopDosBox(int) {}
