// A program on the Qt-Core libraries alone (platform, inhouse, request): it serves the request
// files named on its command line through the dispatcher, answering each with its command's name
// on standard output. Its test checks that it runs without a display and links no GUI library,
// so the layering of the libraries cannot rot.
#include "request/Dispatcher.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

class ConsoleHost : public TRequestHost
{
public:
    void RunChooser(const QString &, const std::function<void()> &Routine) override { Routine(); }
    void ShowDosBox() override {}
    void ShowError(const QString &Text, const QString &) override
    {
        std::printf("error: %s\n", Text.toUtf8().constData());
    }
};

TCommandRoutine Echo(const QString &)
{
    return [](const TRequest &R) {
        std::printf("%s\n", R.List.Values(QStringLiteral("COMMAND")).trimmed().toUtf8().constData());
    };
}

} // namespace

int main(int argc, char **argv)
{
    const QCoreApplication app(argc, argv);
    ConsoleHost host;
    TRequestDispatcher dispatcher(host, Echo);
    for (const QString &file : QCoreApplication::arguments().mid(1))
        dispatcher.ExecuteRequestFile(file);
    return 0;
}
