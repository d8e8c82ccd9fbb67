#include "platform.h"

#include <QLoggingCategory>

bool wantsOffscreenPlatform(const QStringList &arguments, bool platformChosen, bool hasDisplay)
{
    if (platformChosen || hasDisplay)
        return false;
    static const QStringList windowless = {"-headless", "-check",   "-help",
                                           "--help",    "-version", "--version"};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (windowless.contains(arguments.at(i)))
            return true;
    }
    return false;
}

QStringList argumentList(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void chooseDefaultPlatform(const QStringList &arguments)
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
    if (wantsOffscreenPlatform(arguments, platformChosen, hasDisplay)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The engine's report on its graphics set-up would bury what the run prints.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext=false"));
    }
}
