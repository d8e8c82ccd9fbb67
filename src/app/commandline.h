#pragma once

#include <QString>
#include <QStringList>

class Stravenor;

// What the command line asks for. Only the first "-execute" counts, compared exactly; the
// element after it is the script path, whatever it holds. Everything else is ignored.
struct LaunchOptions
{
    bool commandLineMode = false;
    QString scriptPath;
};

LaunchOptions parseLaunchOptions(const QStringList &arguments);

// Hands a command-line script to the window, queues its start and shows the window
// (minimized in command-line mode).
void launch(Stravenor &window, const LaunchOptions &options);

// The whole program for `arguments` inside the running application: builds the window, starts
// what the arguments ask for and runs the event loop. Returns the process's exit status; in
// command-line mode it tells the run's outcome (0 success, 1 failure, 2 script unreadable).
int runProgram(const QStringList &arguments);
