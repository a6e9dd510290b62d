/*
 * Starts DOSBox, finds and prepares its window, and ends it, all through the platform window and
 * process layers. RunWithDisableCloseButton chains the steps: it reads the window size from the
 * configuration, computes a position, hands it to DOSBox as SDL_VIDEO_WINDOW_POS, polls for the
 * first captioned window, pauses, searches again, then places the window and gives the pid to the
 * TDosBox's waiter. IsDosBoxRunning and StopDosBox work only through that waiter, so they see only
 * a process that RunWithDisableCloseButton started.
 */
#include "dosbox/DosBox.h"

#include "dosbox/IniFile.h"
#include "inhouse/controls/uZUtilsWindows.h"
#include "inhouse/uZUtils.h"
#include "platform/gui/msgbox.h"
#include "platform/hostfs.h"
#include "platform/process.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>

namespace windows = platform::windows;
namespace process = platform::process;
using platform::windows::WindowId;

namespace {

// How long the start waits at most for DOSBox's first window, then the pause that follows it.
constexpr int kWindowWaitMs = 10000;
// Polling every 100 ms within the 10 s limit gives at most about 100 window searches.
constexpr int kWindowPollMs = 100;
constexpr int kSettleMs = 3000;
// A caption is read into room for 256 characters.
constexpr qsizetype kMaxCaption = 256;

// Letters a to z upper-cased, every other character as it is.
QString AsciiUpper(const QString &s)
{
    QString upper = s;
    // Only ASCII letters change, so the caption test in DisableCloseButton does not depend on
    // locale case rules.
    for (QChar &c : upper)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return upper;
}

// The screen and its work area as the primary screen reports them.
void ScreenSizes(QSize &Screen, QSize &WorkArea)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen both sizes are default QSize values (width and height -1), so
    // DosBoxWindowPosition returns 0,0 for any size.
    Screen = screen ? screen->geometry().size() : QSize();
    WorkArea = screen ? screen->availableGeometry().size() : QSize();
}

// Waits, with the event loop alive, until the process shows a captioned window or ends; bounded.
void WaitForFirstWindow(qint64 Pid)
{
    const QDeadlineTimer deadline(kWindowWaitMs);
    // Stops on the first of three events: a captioned window appears, the process has exited, or
    // the deadline passes.
    while (ProcessIdToWindowHandle(Pid, QString()) == 0 && process::isRunning(Pid) && !deadline.hasExpired())
        Wait(kWindowPollMs);
}

// Places, unlocks and raises the window of the freshly started DOSBox.
void PrepareWindow(WindowId Wnd, QPoint Position)
{
    windows::move(Wnd, Position.x(), Position.y());
    windows::removeCloseButton(Wnd);
    ForceForegroundWindow(Wnd);
}

} // namespace

bool IsDosBoxRunning(const TDosBox &DosBox)
{
    return DosBox.DosBoxWaitThread.IsRunning();
}

std::unique_ptr<TResolution> GetDosBoxResolution(const QString &CfgPath)
{
    if (!platform::hostfs::fileExists(CfgPath))
        return nullptr;
    const QString value =
        ReadIniString(CfgPath, QStringLiteral("sdl"), QStringLiteral("windowresolution"), QString());
    if (value.trimmed().isEmpty())
        return nullptr;
    return std::make_unique<TResolution>(value);
}

QPoint DosBoxWindowPosition(const TResolution *Size, QSize Screen, QSize WorkArea)
{
    // Example: a size of 1280x800, a screen of 1920x1080 and a work area of 1920x1040 fit the work
    // area, giving ((1920-1280)/2, (1040-800)/2) = (320, 120).
    if (Size == nullptr || Size->Width <= 0 || Size->Height <= 0)
        return {0, 0};
    if (Screen.width() < Size->Width || Screen.height() < Size->Height)
        return {0, 0};
    if (WorkArea.width() >= Size->Width && WorkArea.height() >= Size->Height)
        return {(WorkArea.width() - Size->Width) / 2, (WorkArea.height() - Size->Height) / 2};
    return {(Screen.width() - Size->Width) / 2, (Screen.height() - Size->Height) / 2};
}

bool MyGetWindow(WindowId Wnd, TGetWindowParam &Param)
{
    if (windows::windowPid(Wnd) != Param.ProcID)
        return true;
    // The caption is cut to 256 characters, so a wanted caption longer than that can never match.
    const QString caption = windows::title(Wnd).left(kMaxCaption);
    if (!caption.isEmpty() && (Param.WindowCaption.isEmpty() || caption == Param.WindowCaption)) {
        Param.Result = Wnd;
        return false;
    }
    return true;
}

WindowId ProcessIdToWindowHandle(qint64 ProcessId, const QString &WindowCaption)
{
    TGetWindowParam param;
    param.ProcID = ProcessId;
    param.WindowCaption = WindowCaption;
    if (ProcessId == 0)
        return 0;
    const QList<WindowId> all = windows::topLevelWindows();
    // The first matching window in topLevelWindows order wins, because MyGetWindow returns false
    // for it and the loop breaks.
    for (WindowId w : all)
        if (!MyGetWindow(w, param))
            break;
    return param.Result;
}

WindowId FindConsoleHandle()
{
    return windows::consoleWindow();
}

void DisableCloseButton(bool CheckCaption)
{
    // The console window is used as it stands; only the active-window fallback is checked against
    // the caption when CheckCaption is set.
    WindowId Wnd = FindConsoleHandle();
    if (Wnd == 0) {
        Wnd = windows::activeWindow();
        if (Wnd != 0 && CheckCaption && !AsciiUpper(windows::title(Wnd)).contains(QLatin1String("ZAVEX")))
            Wnd = 0;
    }
    if (Wnd != 0)
        windows::removeCloseButton(Wnd); // the window manager redraws the frame by itself
}

void RunWithDisableCloseButton(TDosBox &DosBox, const QString &CommandLine, std::function<void()> OnEnd)
{
    const std::unique_ptr<TResolution> Size = GetDosBoxResolution(DosBox.DosBoxCfgPath);
    QSize screen;
    QSize workArea;
    ScreenSizes(screen, workArea);
    const QPoint position = DosBoxWindowPosition(Size.get(), screen, workArea);

    process::StartOptions options;
    options.firstCpuOnly = true;
    // SDL reads this variable for the initial window position, so DOSBox opens at the point
    // PrepareWindow later moves it to.
    options.extraEnvironment
        << QStringLiteral("SDL_VIDEO_WINDOW_POS=%1,%2").arg(position.x()).arg(position.y());
    const process::Started started = process::startCommandLine(CommandLine, options);
    if (!started.ok()) {
        platform::msgbox::show(started.errorText, QStringLiteral("TESSVAR"), platform::msgbox::MB_ICONERROR);
        return;
    }

    WaitForFirstWindow(started.pid);
    // The window is searched again after the pause, and only this second result is stored and
    // prepared.
    Wait(kSettleMs);
    const WindowId Wnd = ProcessIdToWindowHandle(started.pid, QString());
    DosBox.DosBoxWindow = Wnd;
    if (Wnd != 0)
        PrepareWindow(Wnd, position);
    // The waiter starts only after a successful start and after the window work, so OnEnd cannot
    // run before the window has been prepared.
    DosBox.DosBoxWaitThread.Start(started.pid, std::move(OnEnd));
}

void StopDosBox(TDosBox &DosBox, int GraceMs)
{
    // The pid is 0 once the waiter has handled the end or been stopped, so a second call, or one
    // made after DOSBox has ended, does nothing.
    const qint64 pid = DosBox.DosBoxWaitThread.Pid();
    if (pid == 0)
        return;
    // Stopping the waiter first drops OnEnd, so the process end caused by terminate below does not
    // reach the end handler.
    DosBox.DosBoxWaitThread.Stop();
    process::terminate(pid);
    // A process still alive after GraceMs is killed and waited for one more GraceMs.
    if (!process::waitForExitWithEvents(pid, GraceMs)) {
        process::kill(pid);
        process::waitForExitWithEvents(pid, GraceMs);
    }
}
