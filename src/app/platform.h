#pragma once

#include <QStringList>

struct LaunchOptions;

// True when the program must run on the offscreen platform: it shows no window (a headless run,
// a check, help or version), nothing chose a platform, and there is no display to connect to.
bool wantsOffscreenPlatform(const LaunchOptions &options, bool platformChosen, bool hasDisplay);
// The process's arguments, read before an application object exists to report them.
QStringList argumentList(int argc, char *argv[]);
// Applies wantsOffscreenPlatform to this process; call before the application object exists.
void chooseDefaultPlatform(const LaunchOptions &options, const QStringList &arguments);
