/*
 * Swaps in a Qt message handler that hands fatal messages to the handler it replaced and drops the
 * rest.
 */
#include "toolkitlog.h"

#include "commandline.h"
#include "enginelog.h"

#include <QtGlobal>

namespace {
QtMessageHandler toolkitHandler = nullptr;

void passFatalOnly(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg)
        toolkitHandler(type, context, message);
}
} // namespace

bool wantsQuietToolkit(const LaunchOptions &options, bool userLoggingRules)
{
    return options.windowless() && !options.verbose && !userLoggingRules;
}

void quietToolkit(const LaunchOptions &options)
{
    if (!wantsQuietToolkit(options, qEnvironmentVariableIsSet("QT_LOGGING_RULES")))
        return;
    // The handler returned is the one in force until now, which passFatalOnly needs for fatal
    // messages.
    toolkitHandler = qInstallMessageHandler(passFatalOnly);
    quietEngineLog();
}
