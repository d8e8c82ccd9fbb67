#pragma once

#include "placeholders.h"

#include <QString>

#include <cstdio>

// Why downloads could not be saved in the absolute folder `folder`, which a run makes when
// missing; empty when they can.
QString downloadFolderProblem(const QString &folder);

// Reads the script at `path` as a run given `values` would, prints every finding and a summary
// to `out`, secrets masked, and returns the exit status: 0 nothing found but notes, 1 findings,
// 2 the file cannot be read. `downloadFolder`, when not empty, is checked as a run would use it.
int checkScriptFile(const QString &path, const RunValues &values, FILE *out, FILE *err,
                    const QString &downloadFolder = QString());
