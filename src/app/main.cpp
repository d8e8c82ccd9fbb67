#include "commandline.h"
#include "stravenor.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Stravenor window;
    const LaunchOptions options = parseLaunchOptions(QCoreApplication::arguments());
    launch(window, options);
    const int result = app.exec();
    // A scheduler must be able to tell a failed run from a good one.
    if (options.commandLineMode && window.outcome() != Stravenor::NoOutcome)
        return window.outcome();
    return result;
}
