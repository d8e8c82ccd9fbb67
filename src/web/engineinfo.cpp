#include "engineinfo.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>

QString engineVersion()
{
    return QStringLiteral("Qt WebEngine %1, Chromium %2")
        .arg(QLatin1String(qWebEngineVersion()), QLatin1String(qWebEngineChromiumVersion()));
}
