#include "commandline.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const QStringList arguments = argumentList(argc, argv);
    if (const std::optional<int> status = answerWithoutApplication(parseLaunchOptions(arguments)))
        return *status;
    // Qt WebEngine shares GL contexts with the widgets; this must precede the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Runs that show no window need no display.
    chooseDefaultPlatform(arguments);
    QApplication app(argc, argv);
    return runProgram(QCoreApplication::arguments());
}
