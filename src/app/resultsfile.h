#pragma once

#include "report.h"
#include "secretmask.h"

#include <QList>
#include <QString>
#include <QStringList>

// A cell of a CSV file (RFC 4180): quoted where it holds a comma, a quote or a line break. A cell
// that a spreadsheet would take for a formula (it starts with '=', '+', '-', '@', a tab or a
// carriage return) gets a leading "'", so that it shows as the text it is and never runs. What the
// reports show escaped (a NUL, other control characters: xmlSafeText) is escaped here too.
QString csvCell(const QString &text);

// The results file's own columns, before one for each name read: "line", "status", "message".
QStringList resultsFileColumns();

// Writes the results of `runs` to `path` as CSV (writeOutput): a header line, then one
// line per run in order: the row's data-file line (empty for a run without data), "ok" or
// "failed", the failure's message, and the value read into each of `readNames` (empty when none
// was). Every text passes through `mask`. False, with `error` set, when it cannot be written.
bool writeResultsFile(const QString &path, const QStringList &readNames,
                      const QList<RunReport> &runs, const SecretMask &mask, QString *error);
