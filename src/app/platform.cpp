#include "platform.h"

#include "commandline.h"

#include <QLoggingCategory>

bool wantsOffscreenPlatform(const LaunchOptions &options, bool platformChosen, bool hasDisplay)
{
    return options.windowless() && !platformChosen && !hasDisplay;
}

QStringList argumentList(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void chooseDefaultPlatform(const LaunchOptions &options, const QStringList &arguments)
{
    bool platformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("-platform") ||
            arguments.at(i) == QLatin1String("--platform"))
            platformChosen = true;
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const bool hasDisplay =
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    const bool hasDisplay = true;
#endif
    if (wantsOffscreenPlatform(options, platformChosen, hasDisplay)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The engine's report on its graphics set-up would bury what the run prints.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext=false"));
    }
}
