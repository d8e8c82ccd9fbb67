#include "enginelog.h"

#include <QByteArray>
#include <QtGlobal>

void quietEngineLog()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Appended, so that on a repeated flag ours wins, as the user asked for quiet here.
    if (!flags.isEmpty())
        flags += ' ';
    flags += "--disable-logging --log-level=3";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}
