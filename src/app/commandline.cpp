#include "commandline.h"

#include "stravenor.h"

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
