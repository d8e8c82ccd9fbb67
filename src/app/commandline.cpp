#include "commandline.h"

#include "stravenor.h"

#include <QCoreApplication>
#include <QTimer>

LaunchOptions parseLaunchOptions(const QStringList &arguments)
{
    LaunchOptions options;
    const qsizetype index = arguments.indexOf(QStringLiteral("-execute"));
    if (index > 0 && index + 1 < arguments.size()) {
        options.commandLineMode = true;
        options.scriptPath = arguments.at(index + 1);
    }
    return options;
}

void launch(Stravenor &window, const LaunchOptions &options)
{
    if (options.commandLineMode) {
        window.setCommandLineScript(options.scriptPath);
        QTimer::singleShot(0, &window, SLOT(ExecuteFromCmdLine()));
        window.showMinimized();
    } else {
        window.show();
    }
}

int runProgram(const QStringList &arguments)
{
    Stravenor window;
    const LaunchOptions options = parseLaunchOptions(arguments);
    launch(window, options);
    const int result = QCoreApplication::exec();
    // A scheduler must be able to tell a failed run from a good one.
    if (options.commandLineMode && window.outcome() != Stravenor::NoOutcome)
        return window.outcome();
    return result;
}
