#pragma once

#include <QLoggingCategory>

// Our own warnings, told apart from the toolkit's: shown as "Stravenor: MESSAGE".
Q_DECLARE_LOGGING_CATEGORY(stravenorLog)
