#include "toolkitlog.h"

#include "commandline.h"
#include "enginelog.h"
#include "stravenorlog.h"

#include <QtGlobal>

namespace {
QtMessageHandler toolkitHandler = nullptr;

void passOursOnly(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool ours =
        context.category && qstrcmp(context.category, stravenorLog().categoryName()) == 0;
    if (ours || type == QtFatalMsg)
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
    toolkitHandler = qInstallMessageHandler(passOursOnly);
    quietEngineLog();
}
