#pragma once

#include "placeholders.h"
#include "scriptparser.h"

#include <QList>
#include <QString>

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

// Puts `findings` in line order, keeping the order of each line's own.
void sortByLine(QList<CheckFinding> &findings);
