#pragma once
// The built program serving a temporary work folder, for end-to-end tests of the commands:
// requests are dropped into its request folder and the test waits until each is gone.
#include "support/TessvarProcess.h"
#include "support/skip.h"
#include "support/x11session.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <unistd.h>

class CommandHost : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (program_ != nullptr) {
            EXPECT_TRUE(t_.quit(program_));
        }
    }

    // Starts the program on the work folder with these environment entries ("NAME=value").
    void serve(const QStringList &extraEnv = {})
    {
        program_ = t_.start({QStringLiteral("-P") + t_.work()}, extraEnv);
        t_.waitUntilServing(program_);
    }

    // Starts the program through Launcher (its arguments and then the program's command line), in
    // the environment the test program gets from TessvarProcess.
    void serveThrough(const QStringList &launcher, const QStringList &extraEnv = {})
    {
        auto *p = new QProcess;
        owned_.reset(p);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QStringList entries{QStringLiteral("QT_QPA_PLATFORM=offscreen"),
                                  QStringLiteral("XDG_RUNTIME_DIR=") + t_.runtime(),
                                  QStringLiteral("TESSVAR_MSGBOX_LOG=") + t_.log(QStringLiteral("msgbox")),
                                  QStringLiteral("TESSVAR_ERRORLIST_LOG=") + t_.log(QStringLiteral("errors")),
                                  QStringLiteral("TESSVAR_TEST_OPENED=") + t_.log(QStringLiteral("opened")),
                                  QStringLiteral("TESSVAR_REPORT_AUTOCLOSE=1"),
                                  QStringLiteral("TESSVAR_ANSI_CODEPAGE=1250"),
                                  QStringLiteral("PATH=") + t_.bin() + QLatin1Char(':') +
                                      env.value(QStringLiteral("PATH"))};
        for (const QString &entry : entries + extraEnv)
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(launcher.first(), launcher.mid(1) + QStringList{QStringLiteral(TESSVAR_BINARY),
                                                                 QStringLiteral("-P") + t_.work()});
        ASSERT_TRUE(p->waitForStarted());
        program_ = p;
        t_.waitUntilServing(program_);
    }

    // Starts the program in a mount namespace of its own, after Script (run by sh with Args as $0,
    // $1, ...) has mounted what the test needs and ended with  exec "$@"  on the program's command
    // line. False when this machine does not let the test mount (not root, no unshare, no right).
    [[nodiscard]] bool serveWithMounts(const QString &script, const QStringList &args)
    {
        if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            return false;
        const QStringList launcher{QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"),
                                   QStringLiteral("-c"), script};
        if (QProcess::execute(launcher.first(),
                              launcher.mid(1) + args + QStringList{QStringLiteral("true")}) != 0)
            return false;
        serveThrough(launcher + args);
        return true;
    }

    // Starts the program with Folder a RAM disk of 4 MiB in a mount namespace of its own; false
    // where this machine does not let the test mount.
    [[nodiscard]] bool serveWithRamDisk(const QString &folder)
    {
        QDir().mkpath(folder);
        return serveWithMounts(QStringLiteral("mount -t tmpfs -o size=4m tmpfs \"$0\" && exec \"$@\""),
                               {folder});
    }
    // A path as the program sees it in its own mount namespace.
    [[nodiscard]] QString seenByProgram(const QString &path) const
    {
        return QStringLiteral("/proc/%1/root").arg(program_->processId()) + path;
    }

    // Drops a request and waits until it has been executed.
    void run(const QString &name, const QByteArray &request)
    {
        t_.put(name, request);
        ASSERT_TRUE(t_.waitGone(name)) << name.toStdString();
    }

    // A path in the request folder.
    [[nodiscard]] QString req(const QString &name) const { return t_.request(name); }
    [[nodiscard]] static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(bytes);
    }

    TessvarProcess t_;
    QProcess *program_ = nullptr;
    std::unique_ptr<QProcess> owned_;
};

// The built program on a private X server with a window manager, for the commands that show a
// window the test answers with the real pointer and keyboard.
class X11CommandHost : public CommandHost
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(X11Session::available()) << "Xvfb and openbox are needed";
        ASSERT_TRUE(session_.start()) << session_.error().toStdString();
    }
    void TearDown() override
    {
        CommandHost::TearDown();
        session_.stop();
    }

    X11Session session_;
};

// The built program in a mount namespace of its own in which the folder "plny" of the work folder
// is a RAM disk of 4 MiB, for the commands that must keep old files when the disk fills up. Base
// is CommandHost or a fixture of requests built on it.
template <class Base = CommandHost> class RamDiskHost : public Base
{
protected:
    void SetUp() override
    {
        if (!this->serveWithRamDisk(full_))
            TESSVAR_SKIP_FOR_MISSING("needs root, unshare and the right to mount a RAM disk of its own");
    }
    // The folder as the program sees it.
    [[nodiscard]] QString inside() const { return this->seenByProgram(full_); }

    const QString full_ = this->t_.work() + QStringLiteral("/plny");
};
