/*
 * Names the engine the program runs with and, on Unix other than Darwin, tells whether running as
 * root with the sandbox on would keep it from starting.
 */
#include "engineinfo.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
#include <unistd.h>
#endif

QString engineVersion()
{
    return QStringLiteral("Qt WebEngine %1, Chromium %2")
        .arg(QLatin1String(qWebEngineVersion()), QLatin1String(qWebEngineChromiumVersion()));
}

QString engineStartProblem(const QStringList &arguments)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // One match is enough for the empty text. The variable counts once set, even to 0; the flags
    // are searched as text, while an argument must match whole.
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX") ||
        qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
            .contains(QLatin1String("--no-sandbox")) ||
        arguments.contains(QLatin1String("--no-sandbox")))
        return QString();
    return QStringLiteral("the web engine cannot start: it refuses to run as root with its "
                          "sandbox on. Run as another user, or where the sandbox cannot work (a "
                          "container, a CI job) set QTWEBENGINE_DISABLE_SANDBOX=1");
#else
    Q_UNUSED(arguments);
    return QString();
#endif
}
