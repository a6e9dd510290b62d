/*
 * Finds the XDG user folders from the environment and user-dirs.dirs, and writes desktop entry
 * text for a Link. An existing target that is not an executable file becomes a Type=Link entry.
 * Anything else, including a missing path, becomes an Application entry. Its Windows-style
 * argument string is split, each word is quoted by Exec rules, and the whole line is then escaped
 * as a string value.
 */
#include "platform/gui/shell.h"

#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace platform::shell {

namespace {

// A value that is not absolute, including an empty one, is ignored, and the code falls back to
// ~/.config.
QString configHome()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    return config.startsWith(QLatin1Char('/')) ? config : QDir::homePath() + QStringLiteral("/.config");
}

QString dataHome()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    return data.startsWith(QLatin1Char('/')) ? data : QDir::homePath() + QStringLiteral("/.local/share");
}

// One line of user-dirs.dirs: XDG_DESKTOP_DIR="$HOME/Desktop" or an absolute path in quotes.
QString userDirFromLine(const QString &line, const QString &key)
{
    // Returns empty when the line does not match. With home /home/u, XDG_DESKTOP_DIR="$HOME/Work/"
    // gives /home/u/Work.
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(key))
        return QString();
    QString value = trimmed.mid(key.size());
    if (value.size() < 2 || !value.startsWith(QLatin1Char('"')) || !value.endsWith(QLatin1Char('"')))
        return QString();
    // Only \" is unescaped; any other backslash sequence stays as written.
    value = value.mid(1, value.size() - 2).replace(QStringLiteral("\\\""), QStringLiteral("\""));
    if (value.startsWith(QLatin1String("$HOME")))
        value = QDir::homePath() + value.mid(5);
    // A relative result is rejected, so userFolder falls back to its default.
    if (!value.startsWith(QLatin1Char('/')))
        return QString();
    // Trailing slashes are removed, but a lone "/" is kept.
    while (value.size() > 1 && value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

// A value of the "string" kind: backslash and control characters escaped.
QString escapeValue(const QString &value)
{
    QString out;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    // Only a leading space becomes \s, so it is not lost to the whitespace trimmed after '='.
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

// One argument of the Exec key: quoted when it holds a reserved character, '%' doubled.
QString execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = argument.isEmpty();
    for (const QChar c : argument)
        quote = quote || reserved.contains(c);
    QString out;
    for (const QChar c : argument) {
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                      c == QLatin1Char('\\')))
            out += QLatin1Char('\\');
        out += c;
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
    }
    return quote ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

QString execLine(const QString &target, const QString &arguments)
{
    // The dummy first word stands in for the program, so the rest splits as arguments. It is then
    // replaced by the target, which is quoted like every other word.
    QStringList argv = process::splitCommandLine(QStringLiteral("x ") + arguments);
    argv[0] = target;
    QStringList quoted;
    for (const QString &argument : argv)
        quoted.append(execArgument(argument));
    return quoted.join(QLatin1Char(' '));
}

bool isDocument(const QString &target)
{
    // Directories and non-executable files count as documents.
    const QFileInfo info(target);
    return info.exists() && !(info.isFile() && info.isExecutable());
}

} // namespace

QString userFolder(UserFolder which)
{
    struct Entry
    {
        const char *key;
        const char *fallback;
    };
    static constexpr Entry entries[] = {{"XDG_DESKTOP_DIR=", "/Desktop"},
                                        {"XDG_DOCUMENTS_DIR=", "/Documents"},
                                        {"XDG_TEMPLATES_DIR=", "/Templates"}};
    // The entries follow the enum's order: Desktop, Documents, Templates.
    const Entry &entry = entries[static_cast<int>(which)];
    QFile dirs(configHome() + QStringLiteral("/user-dirs.dirs"));
    if (dirs.open(QIODevice::ReadOnly)) {
        QString found;
        // At most 64 KiB is read, and the last matching line wins.
        for (const QByteArray &line : dirs.read(1 << 16).split('\n')) {
            const QString dir = userDirFromLine(QString::fromUtf8(line), QLatin1String(entry.key));
            if (!dir.isEmpty())
                found = dir;
        }
        if (!found.isEmpty())
            return found;
    }
    return QDir::homePath() + QLatin1String(entry.fallback);
}

QString applicationsFolder()
{
    return dataHome() + QStringLiteral("/applications");
}

QString autostartFolder()
{
    return configHome() + QStringLiteral("/autostart");
}

QString trashFolder()
{
    return dataHome() + QStringLiteral("/Trash/files");
}

QByteArray desktopEntry(const Link &link)
{
    QStringList lines{QStringLiteral("[Desktop Entry]")};
    if (isDocument(link.target)) {
        lines << QStringLiteral("Type=Link")
              << QStringLiteral("URL=") +
                     escapeValue(QUrl::fromLocalFile(link.target).toString(QUrl::FullyEncoded));
    } else {
        lines << QStringLiteral("Type=Application")
              << QStringLiteral("Exec=") + escapeValue(execLine(link.target, link.arguments));
        if (!link.workingDir.isEmpty())
            lines << QStringLiteral("Path=") + escapeValue(link.workingDir);
    }
    // Name goes at index 2, after the group header and the Type line, ahead of URL or Exec.
    lines.insert(2, QStringLiteral("Name=") + escapeValue(link.name));
    if (!link.iconFile.isEmpty())
        lines << QStringLiteral("Icon=") + escapeValue(link.iconFile);
    // Every line, the last included, ends in a newline, and the text is encoded as UTF-8.
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

} // namespace platform::shell
