// Fuzzes the way a request file becomes the request list and how commands read it: any bytes
// must decode, split into lines and answer every parameter question without a crash, and the
// lines must hold neither line ends nor NUL characters.
#include "request/RequestFile.h"
#include "request/TessvarUtils.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

bool Setup()
{
    qputenv("TESSVAR_ANSI_CODEPAGE", "1250");
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    static const bool ready = Setup();
    (void)ready;
    const QByteArray bytes(reinterpret_cast<const char *>(Data), static_cast<qsizetype>(Size));
    TStringList list = LoadRequestList(bytes);
    list.SetAppDir(QStringLiteral("C:\\ZAVEX\\"));
    Check(list.Count() <= static_cast<int>(Size) + 1);
    for (int i = 0; i < list.Count(); ++i) {
        const QString &line = list[i];
        Check(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')) &&
              !line.contains(QChar(0)));
        if (i >= 64)
            continue;
        const QString key = TStringList::NameOf(line);
        const QString value = GetParametr(list, key, i, QString());
        Check(value.isEmpty() || (value.front().unicode() > 32 && value.back().unicode() > 32));
        if (!key.isEmpty())
            Check(list.IndexOfName(key) >= 0 && list.IndexOfName(key) <= i);
        (void)GetParametr(list, line, -i, line);
        (void)IsBooleanStrTrue(line, i % 2 == 0);
    }
    const QString command =
        GetParametr(list, QStringLiteral("COMMAND"), list.Count(), QStringLiteral("{APPDIR}"));
    (void)GetParametr(list, QStringLiteral("FILE"), 1, QString());
    (void)command;
    return 0;
}
