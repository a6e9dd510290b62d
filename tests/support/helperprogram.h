#pragma once
// Helper programs that a test starts (Xvfb, the window manager, xdotool) without QProcess: once
// QProcess has started a child, ThreadSanitizer no longer follows this process's locking and
// reports races that are none, so the support of the tests of threaded code starts its programs
// through posix_spawn. A HelperProgram owns its child: destroying it ends the child (SIGTERM, then
// SIGKILL) and reaps it; the child gets SIGKILL when the test program ends first, even by a crash.
//
//   HelperProgram xvfb;
//   xvfb.start(QStringLiteral("Xvfb"), {...}, HelperProgram::Output::Capture, /*discardErrors=*/true);
//   const QByteArray firstLine = xvfb.readLine(15000);
#include <QByteArray>
#include <QString>
#include <QStringList>

class HelperProgram
{
public:
    // Where the child's standard output goes: ours, nowhere, or a pipe that read*() empties.
    enum class Output { Inherit, Discard, Capture };

    HelperProgram() = default;
    ~HelperProgram() { stop(); }
    HelperProgram(const HelperProgram &) = delete;
    HelperProgram &operator=(const HelperProgram &) = delete;

    // Starts the program (looked up in PATH) with our environment; standard error goes to ours
    // or, with discardErrors, nowhere. Ends a child started before. False when it cannot start.
    bool start(const QString &program, const QStringList &args, Output output = Output::Inherit,
               bool discardErrors = false);
    // True while the child has not ended; reaps it once it has.
    [[nodiscard]] bool isRunning();
    // Waits up to timeoutMs for the child's end; true when it has ended (and is reaped).
    bool waitForEnd(int timeoutMs);
    // The exit code once ended (128 + the signal when a signal ended it); -1 before.
    [[nodiscard]] int exitCode() const { return exitCode_; }
    // The captured output up to and with its first line end, waiting up to timeoutMs for it;
    // what came so far when the time ran out or the output ended without one.
    QByteArray readLine(int timeoutMs);
    // The whole captured output, until the child closes it or timeoutMs passed.
    QByteArray readAll(int timeoutMs);
    // SIGTERM, and SIGKILL when the child has not ended after graceMs; reaps it.
    void stop(int graceMs = 5000);

    // Runs the program with our standard output and error and waits for its end, at most
    // timeoutMs (then it is killed); its exit code, -1 when it did not start or end.
    static int run(const QString &program, const QStringList &args, int timeoutMs = 30000);

private:
    // Reads what the pipe has, waiting up to timeoutMs for something; false at its end.
    bool readSome(int timeoutMs);
    void closeOutput();

    int pid_ = 0;
    int pidFd_ = -1;  // -1 where the system has no pidfds
    int output_ = -1; // the read end of the captured output
    int exitCode_ = -1;
    QByteArray buffer_;
};
