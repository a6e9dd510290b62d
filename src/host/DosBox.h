#pragma once
// The DOSBox process and its window: start, placement, close button, front, end together.
#include "platform/windows.h"

#include <QString>

#include <functional>

// The full path of DOSBox's configuration file; set once at start.
extern QString DosBoxCfgPath;
// The DOSBox window found after the start (0 until found).
extern platform::windows::WindowId DosBoxWindow;

// True while the DOSBox process that we started runs.
[[nodiscard]] bool IsDosBoxRunning();
// Starts DOSBox from its command line, places its window, removes its close button and brings
// it to the front; OnEnd runs once, in the main thread, when the process ends.
void RunWithDisableCloseButton(const QString &CommandLine, std::function<void()> OnEnd);
// Command X: removes the close button of our terminal window or of the foreground Zavex window.
void DisableCloseButton(bool CheckCaption);
// Ends the DOSBox process we started: politely, then forcibly after GraceMs.
void StopDosBox(int GraceMs);
