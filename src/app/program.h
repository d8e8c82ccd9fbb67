#pragma once

#include "commandline.h"
#include "runsettings.h"

#include <QStringList>

class Stravenor;

// The settings of every run the command line asks for, made once; a relative screenshot path is
// taken from the current folder.
RunSettings runSettingsFor(const LaunchOptions &options);

// Hands the run settings and a command-line script to the window, queues its start and shows the
// window (minimized in command-line mode; never on screen when headless). A batch (-data,
// -junit) starts its runs itself.
void launch(Stravenor &window, const LaunchOptions &options, const RunSettings &settings);
// The same, with the settings made from `options`.
void launch(Stravenor &window, const LaunchOptions &options);

// A run from the command line catches the signals that stop it from the process's start, before
// the application exists: one sent before its first row still ends it as a run.
void catchStopSignalsEarly(const LaunchOptions &options);

// The whole program for `arguments` inside the running application: builds the window, starts
// what the arguments ask for and runs the event loop. Returns the process's exit status; in
// command-line mode it tells the run's outcome (0 success, 1 failure, 2 script unreadable).
// `notUtf8` as parseLaunchOptions takes it.
int runProgram(const QStringList &arguments, const QStringList &notUtf8 = {});
