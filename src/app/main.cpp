#include "commandline.h"
#include "platform.h"
#include "program.h"
#include "toolkitlog.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const QStringList arguments = argumentList(argc, argv);
    const LaunchOptions options = parseLaunchOptions(arguments, argumentsNotUtf8(argc, argv));
    // Before anything of the toolkit or the engine can speak.
    quietToolkit(options);
    if (const std::optional<int> status = answerWithoutApplication(options))
        return *status;
    catchStopSignalsEarly(options);
    // Qt WebEngine shares GL contexts with the widgets; this must precede the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Runs that show no window need no display.
    chooseDefaultPlatform(options, arguments);
    QApplication app(argc, argv);
    // The application has taken the toolkit's options out of argv, as out of its arguments.
    return runProgram(QCoreApplication::arguments(), argumentsNotUtf8(argc, argv));
}
