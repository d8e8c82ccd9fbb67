#pragma once

#include "placeholders.h"
#include "scriptparser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>

// One thing a script check reports: a line that will be skipped, or a command that will fail
// or surprise at run time.
struct CheckFinding
{
    int line = 0;
    bool skipped = false; // else a warning
    QString reason;
    bool note = false; // neither: told for information, the script is fine

    friend bool operator==(const CheckFinding &a, const CheckFinding &b)
    {
        return a.line == b.line && a.skipped == b.skipped && a.reason == b.reason &&
               a.note == b.note;
    }
};

// Everything that can be told without a web engine, in line order. `selectorValid` answers for
// each FORM_FLD_FIND command in order; without it, selectors are not judged.
QList<CheckFinding> checkScript(const ScriptScan &scan,
                                const std::optional<QList<bool>> &selectorValid = {});

// What filling in the placeholders found: a placeholder that names nothing is a warning, one
// used as written a note.
QList<CheckFinding> placeholderFindings(const FilledScript &filled);

// Why downloads could not be saved in the absolute folder `folder`, which a run makes when
// missing; empty when they can.
QString downloadFolderProblem(const QString &folder);

// Reads the script at `path` as a run given `values` would, prints every finding and a summary
// to `out`, secrets masked, and returns the exit status: 0 nothing found but notes, 1 findings,
// 2 the file cannot be read. `downloadFolder`, when not empty, is checked as a run would use it.
int checkScriptFile(const QString &path, const RunValues &values, FILE *out, FILE *err,
                    const QString &downloadFolder = QString());
