#pragma once

#include <QString>

// "Qt WebEngine X, Chromium Y": the engine this program runs with.
QString engineVersion();
