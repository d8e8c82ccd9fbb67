#include "settingsstore.h"

#include <QCoreApplication>

std::unique_ptr<QSettings> openSettingsStore()
{
    // User scope: an ordinary user cannot write the system-wide store, so a choice kept there
    // would never be remembered. Reads still fall back to the system-wide store.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QCoreApplication::organizationName(),
                                       QCoreApplication::applicationName());
}
