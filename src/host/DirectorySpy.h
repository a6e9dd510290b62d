#pragma once
// A component that watches one folder with a background thread and raises OnChange in the main
// thread for each change the system signals. The watch thread hands each change over and waits
// until the handler has returned; changes made meanwhile are signalled again right after it.
#include "inhouse/Exception.h"
#include "inhouse/controls/ZKompoType.h"
#include "platform/dirwatch.h"

#include <QMutex>
#include <QObject>
#include <QThread>
#include <QWaitCondition>

#include <cstdint>
#include <exception>
#include <initializer_list>

enum TJvDirMask {
    dmFileNameChange,
    dmDirnameChange,
    dmAttributesChange,
    dmSizeChange,
    dmLastWriteChange,
    dmSecurityChange
};

// A set of TJvDirMask: bit n stands for the n-th value.
class TJvDirMasks
{
public:
    constexpr TJvDirMasks() = default;
    constexpr TJvDirMasks(std::initializer_list<TJvDirMask> Masks)
    {
        for (TJvDirMask m : Masks)
            Bits_ |= static_cast<std::uint8_t>(1u << m);
    }
    static constexpr TJvDirMasks FromBits(std::uint8_t Bits)
    {
        TJvDirMasks s;
        s.Bits_ = Bits;
        return s;
    }
    [[nodiscard]] constexpr bool Contains(TJvDirMask m) const { return Bits_ & (1u << m); }
    [[nodiscard]] constexpr std::uint8_t Bits() const { return Bits_; }
    constexpr bool operator==(const TJvDirMasks &) const = default;

private:
    std::uint8_t Bits_ = 0;
};

TESSVAR_EXCEPTION_CLASS(EJvDirectoryError, Exception)

class TJvDirectoryThread : public QThread
{
    Q_OBJECT
public:
    TJvDirMasks FMask;
    QString FDir;
    bool FRecu = false;
    std::exception_ptr FatalException; // what ended the body, when something did

    // SuspendThread / ResumeThread: a thread not started yet is started by Resume.
    void Suspend();
    void Resume();
    [[nodiscard]] bool Suspended() const;
    // Frees the object once the body has ended (at once when it never started).
    void SetFreeOnTerminate();
    // Sets the terminated flag and ends a wait in progress.
    void Terminate();

    // Blocks until every watch thread of the process has ended its body, at most TimeoutMs.
    static bool WaitForAll(int TimeoutMs);

signals:
    // Connected to the spy with a blocking queued connection: the body waits for the handler.
    void Draw();

protected:
    void run() override;

private:
    void Execute();
    bool WaitWhileSuspended();

    mutable QMutex lock_;
    QWaitCondition resumed_;
    bool suspended_ = false;
    bool terminated_ = false;
    platform::dirwatch::ChangeNotification *notification_ = nullptr; // the body's, for Terminate()
};

class TJvDirectorySpy : public QObject
{
    Q_OBJECT
public:
    explicit TJvDirectorySpy(QObject *AOwner);
    ~TJvDirectorySpy() override;

    [[nodiscard]] bool Active() const { return FActive; }
    void SetActive(bool Value);
    [[nodiscard]] const QString &Directory() const { return FDir; }
    void SetDirectory(const QString &Value);
    [[nodiscard]] TJvDirMasks Mask() const { return FMask; }
    void SetMask(TJvDirMasks Value);
    [[nodiscard]] bool Recursive() const { return FRecursive; }
    void SetRecursive(bool Value);

    QString StringTag; // free text for the user of the component
    TNotifyEvent OnChange;

    void DoChange();
    void RestartThread();
    [[nodiscard]] TJvDirectoryThread *Thread() const { return FThread; }

private:
    void NewThread();
    void ReleaseThread();

    bool FActive = false;
    TJvDirMasks FMask;
    QString FDir;
    bool FRecursive = false;
    TJvDirectoryThread *FThread = nullptr;
};
