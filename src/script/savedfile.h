#pragma once

#include <QString>

#include <functional>

class QIODevice;

// Writes a file whole or not at all: `write` fills a temporary file beside `path`, which is
// renamed to `path` only once everything has been written. False, with `problem` set to the
// cause in the system's words ("No space left on device"), when it could not be; then nothing
// is left at `path` that was not there before, and no temporary file either.
bool saveWhole(const QString &path, const std::function<bool(QIODevice &)> &write,
               QString *problem);
