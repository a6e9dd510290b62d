#pragma once
// One instance per work folder, and the two messages one instance sends another.
//
// The named mutex is a lock file, the main window found by its class and name is a local
// socket; both live in a private folder of $XDG_RUNTIME_DIR (else of the temporary folder) and
// are named after a name that compares exactly (the program uses the work folder's canonical
// path). The lock goes away with the process that holds it, whatever way the process ends. A
// socket whose path there would not fit a socket address lives in a short folder of our own.
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

namespace platform::instance {

enum class Message { ShowDosBox, Quit }; // bring DOSBox to the front; end the program

// True when this process now holds the lock named Name (the first instance), false when
// another process holds it or it cannot be created. Held until the process ends.
[[nodiscard]] bool acquireMutex(const QString &Name);

// True while a process holds the mutex named Name: an instance runs, or is starting and does not
// listen yet. Looked up without taking the lock, so a starting instance never finds it taken.
[[nodiscard]] bool mutexHeld(const QString &Name);

// The main window of the first instance: receives the messages posted to Class + Name.
class MessageWindow : public QObject
{
    Q_OBJECT
public:
    explicit MessageWindow(QObject *parent = nullptr);
    ~MessageWindow() override;
    // Starts taking messages for Class + Name; false when that is not possible (see errorText()).
    [[nodiscard]] bool listen(const QString &Class, const QString &Name);
    // Why the last listen() failed: the socket's path and the system's reason.
    [[nodiscard]] QString errorText() const { return error_; }
    // Called in the main thread for each message.
    std::function<void(Message)> onMessage;

private:
    void takeConnection();
    QLocalServer *server_;
    QString error_;
};

// Sends the message to the first instance's window of Class + Name when one listens; false (and
// nothing else) when there is none.
bool postMessage(const QString &Class, const QString &Name, Message What);

// The folder that holds the locks and sockets (created with mode 0700 when missing).
[[nodiscard]] QString runtimeFolder();
// The socket of the window of Class + Name when the locks and sockets are in Folder: in Folder
// where its path fits a socket address, else in /tmp/tessvar-<uid> (made with mode 0700 and
// used only when it is this user's alone) under a name that also tells Folder apart.
[[nodiscard]] QString socketPathIn(const QString &Folder, const QString &Class, const QString &Name);

} // namespace platform::instance
