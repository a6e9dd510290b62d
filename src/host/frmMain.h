#pragma once
// The program's main form. It is never seen: it lies off screen and shows itself only while a
// chooser command runs. It owns the tray icon with its menu and the request folder's watcher,
// turns each change signal into a pass over the request files, dispatches each request, reports
// failed requests in the error list and ties the program's end to the end of DOSBox.
#include "host/Session.h"
#include "request/Dispatcher.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class TJvDirectorySpy;
struct TJvDirChanges;

enum TWorkingMode { womIdle, womWorking, womCancel };

class TfrmTessvar64MainForm : public QWidget, public TRequestHost
{
    Q_OBJECT
public:
    explicit TfrmTessvar64MainForm(TSession &ASession, QWidget *AOwner = nullptr);
    ~TfrmTessvar64MainForm() override;

    // Watches Dir for request files matching Mask; replaces any earlier watcher.
    void LoadSpyDirectory(const QString &Dir, const QString &Mask);
    // Starts DOSBox from its command line and ends the program when it ends.
    void RunStartup(const QString &CommandLine);
    // Adds a row to the error list (created on the first report) and brings the list up.
    void ShowError(const QString &Text, const QString &Detail) override;
    [[nodiscard]] TEETCertificatesCache *EETCertificatesCache() override;
    [[nodiscard]] const platform::eventloop::EndRequest *EndRequest() const override
    {
        return &Session.Ending;
    }
    // Brings the DOSBox window to the front (asked by a later start with -S); nothing without one.
    void ShowDosBox() override;
    // Ends the message loop (an end switch, an end signal, the tray's end item): at once when no
    // pass runs, else once the request in hand is done; the requests after it stay in the folder.
    // The request in hand is hurried: the session's end request is raised (transfers stop), every
    // window that waits on a person, now or later, is answered as its escape would (a card
    // payment's excepted), and a progress window is stopped as its stop button would.
    void EndWhenIdle();
    // Chooser mode: shows this form with the title, brings it to the front, runs Routine, then
    // brings DOSBox back and hides the form again (the form also when Routine raises).
    void RunChooser(const QString &Title, const std::function<void()> &Routine) override;

    [[nodiscard]] QString AppDir() const override { return Session.AppDir; }
    // Sets the session's work folder and names it in the tray icon's tip.
    void SetAppPath(const QString &Value);
    // The tray picture shown: 0 idle, 1 while a pass runs.
    [[nodiscard]] int IconIndex() const { return FIconIndex; }
    // The scan's state, and whether a change signal came while a pass ran.
    [[nodiscard]] TWorkingMode Mode() const { return WorkingMode; }
    [[nodiscard]] bool ChangeNoted() const { return AnyChangeInDir; }
    // The request folder's watcher; none before LoadSpyDirectory.
    [[nodiscard]] TJvDirectorySpy *Spy() const { return FSpy.get(); }
    // The title shown above a chooser.
    [[nodiscard]] QString ChooserTitle() const;
    // The tray menu's settings item and its end item.
    [[nodiscard]] QAction *SettingsItem() const { return actSetResolution; }
    [[nodiscard]] QAction *EndItem() const { return mniCancelApplication; }

    // The watcher's change signal: a pass, repeated while signals come during it; noted only
    // while a pass runs or the program ends, ignored from anything but a watcher.
    void OnSpyChange(QObject *Sender);
    // The tray menu opens: the settings item greys for good without a DOSBox configuration, and
    // the end item says whether it ends DOSBox too.
    void mnuTrayIconPopup();
    // The tray's end item: asks first while DOSBox runs, then ends the program as EndWhenIdle.
    void actCancelApplicationExecute();

protected:
    // One pass over the request files of Spy's folder, with the busy icon: those kept from
    // earlier passes, then those the watch reported finished (all of them, listed, when the
    // watch has just begun or lost events).
    virtual void GetAndExecuteFiles(TJvDirectorySpy *Spy);

private:
    // A request file to look at: its name in the request folder, and whether a listing found it.
    struct TPendingRequest
    {
        QString Name;
        bool Listed = false;
    };

    void actSetResolutionExecute();
    void ExecuteThreadTerminate();
    void SetIconIndex(int Index);
    void QueueRequests(const QString &Folder, const TJvDirChanges &Changes);
    void OnRemovalsDone();
    // Answers the windows that wait on a person, as EndWhenIdle says.
    void AnswerWaitingWindows();
    bool eventFilter(QObject *Watched, QEvent *Event) override;

    TSession &Session;
    TWorkingMode WorkingMode = womIdle;
    bool AnyChangeInDir = false;
    std::unique_ptr<TJvDirectorySpy> FSpy; // the one request-folder watcher
    QString FRequestMask;                  // its request files, as a listing mask

    // Children of the form, which deletes them.
    QMenu *mnuTrayIcon = nullptr;
    QAction *actSetResolution = nullptr;     // the tray's settings item
    QAction *actCancelApplication = nullptr; // ends the program
    QAction *mniCancelApplication = nullptr; // the tray's end item, which triggers actCancelApplication
    QList<QIcon> FTrayPictures;              // 0 idle, 1 busy
    QLabel *lblTitle = nullptr;
    QSystemTrayIcon *TrayIcon = nullptr;

    int FIconIndex = 0;
    TRequestDispatcher Dispatcher;
    QList<TPendingRequest> FPending; // oldest first; held or settling files stay here
    QTimer *FSettleTimer = nullptr;  // a look again at files that were settling
    bool FEndRequested = false;      // the loop ends when the pass in hand does
    bool FAnsweringWindows = false;  // windows shown from now on are answered at once
    // Deletes handled requests while the next ones of a pass run; made for the first pass of
    // more than one, and destroyed first: what it holds is deleted before the form goes.
    std::unique_ptr<TRequestRemovals> FRemovals;
};

// The names of the entries that match Path's mask, in the order in which the directory search
// returns them, hidden, system and read-only files included, folders only with IncludeFolders.
// True when the search ran to its end, false when nothing matched or the search failed.
bool BuildFileList(const QString &Path, QStringList &List, bool IncludeFolders);
