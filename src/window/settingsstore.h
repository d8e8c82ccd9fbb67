#pragma once

#include <QSettings>

#include <memory>

// The one place that opens the program's settings store: the user's own store under the
// application's organization and name, falling back to the system-wide one on reads. A new
// object for every use; nothing keeps it open.
std::unique_ptr<QSettings> openSettingsStore();

// The key of the script path chosen last.
inline constexpr char LastScriptPathKey[] = "LastScriptPath";
