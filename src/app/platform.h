#pragma once

#include <QStringList>

struct LaunchOptions;

// True when the program must run on the offscreen platform: it shows no window (a headless run,
// a check, help or version), nothing chose a platform, and there is no display to connect to.
bool wantsOffscreenPlatform(const LaunchOptions &options, bool platformChosen, bool hasDisplay);
// The process's arguments, read before an application object exists to report them.
QStringList argumentList(int argc, char *argv[]);
// Which of the process's arguments are bytes that are not UTF-8, which no text holds: a name
// made of them names another file. One text per argument, empty for one that is UTF-8, else the
// argument with each byte that is not part of UTF-8 shown as \xNN; an empty list when every
// argument is UTF-8, and where arguments are text rather than bytes (Windows).
QStringList argumentsNotUtf8(int argc, char *argv[]);
// Applies wantsOffscreenPlatform to this process; call before the application object exists.
void chooseDefaultPlatform(const LaunchOptions &options, const QStringList &arguments);
