#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream(stdout) << QStringLiteral("Tessvar: the request host arrives in the next step.\n");
    return 0;
}
