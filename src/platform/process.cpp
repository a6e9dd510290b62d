// Starting programs: Windows command lines split into argv, program lookup, posix_spawn.
#include "platform/process.h"

#include "platform/hostfs.h"
#include "platform/process_internal.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <vector>

extern char **environ;

namespace platform::process {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Appends the backslashes that stand before position i of text and moves i past them; a quote
// that follows an odd number of them is taken as a plain character.
void takeBackslashes(const QString &text, qsizetype &i, QString &arg)
{
    qsizetype count = 0;
    while (i < text.size() && text[i] == QLatin1Char('\\')) {
        ++count;
        ++i;
    }
    if (i < text.size() && text[i] == QLatin1Char('"')) {
        arg += QString(count / 2, QLatin1Char('\\'));
        if (count % 2 != 0) {
            arg += QLatin1Char('"');
            ++i;
        }
    } else {
        arg += QString(count, QLatin1Char('\\'));
    }
}

// One argument from position i: blanks separate unless quoted; "" inside quotes gives one quote
// and ends the quoted part.
QString takeArgument(const QString &text, qsizetype &i)
{
    QString arg;
    bool quoted = false;
    while (i < text.size() && (quoted || !isBlank(text[i]))) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\')) {
            takeBackslashes(text, i, arg);
        } else if (c != QLatin1Char('"')) {
            arg += c;
            ++i;
        } else if (quoted && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
            arg += QLatin1Char('"');
            i += 2;
            quoted = false;
        } else {
            quoted = !quoted;
            ++i;
        }
    }
    return arg;
}

// The program name: quoted (up to the next quote, nothing escaped) or up to the first blank.
QString takeProgram(const QString &text, qsizetype &i)
{
    if (text[i] == QLatin1Char('"')) {
        const qsizetype close = text.indexOf(QLatin1Char('"'), i + 1);
        const qsizetype end = close < 0 ? text.size() : close;
        const QString program = text.mid(i + 1, end - i - 1);
        i = close < 0 ? text.size() : close + 1;
        return program;
    }
    const qsizetype start = i;
    while (i < text.size() && !isBlank(text[i]))
        ++i;
    return text.mid(start, i - start);
}

QString withoutDosExtension(const QString &name)
{
    static const QRegularExpression ext(QStringLiteral("\\.(exe|com|bat)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString bare = name;
    bare.remove(ext);
    return bare;
}

bool hasFolder(const QString &name)
{
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
           (name.size() >= 2 && name[1] == QLatin1Char(':'));
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

QString findProgram(const QString &name)
{
    QStringList candidates{name};
    const QString bare = withoutDosExtension(name);
    if (bare != name && !bare.isEmpty())
        candidates << bare;
    for (const QString &candidate : std::as_const(candidates)) {
        if (hasFolder(candidate)) {
            const QString host = hostfs::toHostPath(candidate);
            if (isExecutableFile(host))
                return host;
            continue;
        }
        for (const QString &spelling : {candidate, candidate.toLower()}) {
            const QString found = QStandardPaths::findExecutable(spelling);
            if (!found.isEmpty())
                return found;
        }
    }
    // An existing file that may not be run: posix_spawn reports why.
    const QString host = hasFolder(name) ? hostfs::toHostPath(name) : QString();
    return QFileInfo(host).isFile() ? host : QString();
}

Started failure(int error)
{
    Started started;
    started.error = error;
    started.errorText = QString::fromLocal8Bit(std::strerror(error));
    return started;
}

// Our environment with the extra "NAME=value" entries, each replacing a variable of its name.
std::vector<QByteArray> environmentWith(const QStringList &extra)
{
    std::vector<QByteArray> env;
    for (char **e = environ; e && *e; ++e)
        env.emplace_back(*e);
    for (const QString &entry : extra) {
        const QByteArray bytes = entry.toLocal8Bit();
        const QByteArray prefix = bytes.left(bytes.indexOf('=') + 1);
        std::erase_if(env, [&](const QByteArray &v) { return !prefix.isEmpty() && v.startsWith(prefix); });
        env.push_back(bytes);
    }
    return env;
}

std::vector<char *> pointersTo(std::vector<QByteArray> &strings)
{
    std::vector<char *> pointers;
    for (QByteArray &s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Pins the calling thread to the first processor it may use while it lives, so that a child
// spawned meanwhile starts pinned (before its first instruction) and inherits nothing else.
class FirstCpuScope
{
public:
    explicit FirstCpuScope(bool active)
    {
        if (!active || sched_getaffinity(0, sizeof(saved_), &saved_) != 0)
            return;
        cpu_set_t first;
        CPU_ZERO(&first);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &first);
                break;
            }
        }
        active_ = sched_setaffinity(0, sizeof(first), &first) == 0;
    }
    ~FirstCpuScope()
    {
        if (active_)
            sched_setaffinity(0, sizeof(saved_), &saved_);
    }
    FirstCpuScope(const FirstCpuScope &) = delete;
    FirstCpuScope &operator=(const FirstCpuScope &) = delete;

private:
    cpu_set_t saved_{};
    bool active_ = false;
};

// The child's attributes: default signal handling and an empty signal mask.
struct SpawnSetup
{
    posix_spawnattr_t attr{};
    posix_spawn_file_actions_t actions{};
    SpawnSetup()
    {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;
};

} // namespace

QStringList splitCommandLine(const QString &commandLine)
{
    QStringList argv;
    qsizetype i = 0;
    while (i < commandLine.size() && isBlank(commandLine[i]))
        ++i;
    if (i == commandLine.size())
        return argv;
    argv << takeProgram(commandLine, i);
    for (;;) {
        while (i < commandLine.size() && isBlank(commandLine[i]))
            ++i;
        if (i == commandLine.size())
            return argv;
        argv << takeArgument(commandLine, i);
    }
}

Started start(const QStringList &argv, const StartOptions &options)
{
    const QString program = argv.isEmpty() || argv.first().isEmpty() ? QString() : findProgram(argv.first());
    if (program.isEmpty())
        return failure(ENOENT);
    SpawnSetup setup;
    if (!options.workingDir.isEmpty()) {
        const QString dir = hostfs::toHostPath(options.workingDir);
        if (!QFileInfo(dir).isDir())
            return failure(ENOENT);
        posix_spawn_file_actions_addchdir_np(&setup.actions, QFile::encodeName(dir).constData());
    }
    std::vector<QByteArray> args{QFile::encodeName(program)};
    for (qsizetype k = 1; k < argv.size(); ++k)
        args.push_back(argv[k].toLocal8Bit());
    std::vector<QByteArray> env = environmentWith(options.extraEnvironment);
    std::vector<char *> argp = pointersTo(args);
    std::vector<char *> envp = pointersTo(env);

    pid_t pid = 0;
    int error = 0;
    {
        const FirstCpuScope pinned(options.firstCpuOnly);
        error = posix_spawn(&pid, argp[0], &setup.actions, &setup.attr, argp.data(), envp.data());
    }
    if (error != 0)
        return failure(error);
    detail::adopt(pid); // held and reaped by the reaper from now on
    Started started;
    started.pid = pid;
    return started;
}

// An unquoted program name with blanks ("C:\Program Files\x.exe a") is tried word by word: the
// shortest run of words up to a blank that names a program is the program.
Started startCommandLine(const QString &commandLine, const StartOptions &options)
{
    QStringList argv = splitCommandLine(commandLine);
    const QString line = commandLine.trimmed();
    if (argv.isEmpty() || line.startsWith(QLatin1Char('"')) || !findProgram(argv.first()).isEmpty())
        return start(argv, options);
    for (qsizetype end = line.indexOf(QLatin1Char(' ')); end > 0;) {
        end = line.indexOf(QLatin1Char(' '), end + 1);
        const QString name = end < 0 ? line : line.left(end);
        if (!findProgram(name).isEmpty()) {
            argv = splitCommandLine(QStringLiteral("x") + line.mid(name.size()));
            argv.first() = name;
            break;
        }
    }
    return start(argv, options);
}

bool openWithShell(const QString &target)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    const QString what = scheme.match(target).hasMatch() ? target : hostfs::toHostPath(target);
    if (what.isEmpty())
        return false;
    // Detached: the opener is reaped by the system, never by us.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {what});
}

} // namespace platform::process
