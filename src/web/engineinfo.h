#pragma once

#include <QString>
#include <QStringList>

// "Qt WebEngine X, Chromium Y": the engine this program runs with.
QString engineVersion();

// Why the engine cannot start in this process, or an empty text: as root, Chromium refuses to
// run with its sandbox on and ends the process with nothing said. `arguments` are the process's.
QString engineStartProblem(const QStringList &arguments);
