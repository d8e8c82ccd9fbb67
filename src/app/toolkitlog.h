#pragma once

struct LaunchOptions;

// True when the toolkit's and the engine's own messages are kept off standard error: a run
// without a window (headless, a check, help, version), unless -verbose is given or the user
// chose what Qt logs through QT_LOGGING_RULES.
bool wantsQuietToolkit(const LaunchOptions &options, bool userLoggingRules);

// Applies wantsQuietToolkit to this process; call before the application object exists. A fatal
// message still shows.
void quietToolkit(const LaunchOptions &options);
