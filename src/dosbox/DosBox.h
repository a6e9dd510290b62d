#pragma once
// The DOSBox process and its window: start, placement, close button, front, end together.
#include "dosbox/ExecuteThread.h"
#include "dosbox/ScreenUtil.h"
#include "platform/gui/windows.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

// DOSBox as the program knows it: its configuration file, the window found after the start and
// the waiter of the process that we started. The program has one, in its session.
struct TDosBox
{
    // The full path of DOSBox's configuration file; set once at start.
    QString DosBoxCfgPath;
    // The DOSBox window found after the start (0 until found); never cleared.
    platform::windows::WindowId DosBoxWindow = 0;
    // Owns the thread that waits for the DOSBox process we started.
    TDosBoxWaiter DosBoxWaitThread;
};

// True while the DOSBox process that we started runs.
[[nodiscard]] bool IsDosBoxRunning(const TDosBox &DosBox);
// Starts DOSBox from its command line, places its window, removes its close button and brings
// it to the front. OnEnd is attached before the waiting thread starts and runs once, from the
// main thread's event loop, when the process ends. A failed start shows the system's error text
// in a box and leaves everything as it was.
void RunWithDisableCloseButton(TDosBox &DosBox, const QString &CommandLine, std::function<void()> OnEnd);
// Command X: removes the close button of our terminal window or of the foreground Zavex window.
void DisableCloseButton(bool CheckCaption);
// Ends the DOSBox process we started: politely, then forcibly after GraceMs. The end handler of
// RunWithDisableCloseButton is not run for it: whoever stops DOSBox ends the program.
void StopDosBox(TDosBox &DosBox, int GraceMs);

// The DOSBox window size from the dosbox.cfg at CfgPath ([sdl] windowresolution, the value that
// counts for DOSBox: dosbox/IniFile.h); nullptr when the file or the value is missing or blank.
// A value that does not parse gives a size of 0 by 0.
[[nodiscard]] std::unique_ptr<TResolution> GetDosBoxResolution(const QString &CfgPath);
// Where the DOSBox window goes: centred in the work area when the size fits it, else centred on
// the screen when it fits that, else 0,0. Both areas are taken from the screen's origin.
[[nodiscard]] QPoint DosBoxWindowPosition(const TResolution *Size, QSize Screen, QSize WorkArea);

// The window search: the wanted process and caption (empty: any non-empty caption), the window
// found (0: none yet).
struct TGetWindowParam
{
    qint64 ProcID = 0;
    QString WindowCaption;
    platform::windows::WindowId Result = 0;
};
// One step of the search: false (stop) when Wnd is the wanted window, stored in Param.Result.
bool MyGetWindow(platform::windows::WindowId Wnd, TGetWindowParam &Param);
// The first top-level window of the process with a non-empty caption (equal to WindowCaption
// when that is not empty); 0 when there is none or ProcessId is 0.
[[nodiscard]] platform::windows::WindowId ProcessIdToWindowHandle(qint64 ProcessId,
                                                                  const QString &WindowCaption);
// The terminal window of our own console: the window that WINDOWID names when we run in a
// terminal and that window exists; 0 otherwise.
[[nodiscard]] platform::windows::WindowId FindConsoleHandle();
