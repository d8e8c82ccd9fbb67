#pragma once

#include "scriptcommand.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A line of a script that holds no command.
struct SkippedLine
{
    enum Reason { NotTwoFields, UnknownKeyword };

    int line = 0; // 1-based
    Reason reason = NotTwoFields;
    QString firstField; // the would-be keyword (Latin-1, as read), for UnknownKeyword

    friend bool operator==(const SkippedLine &a, const SkippedLine &b)
    {
        return a.line == b.line && a.reason == b.reason && a.firstField == b.firstField;
    }
};

struct ScriptScan
{
    QList<ScriptCommand> commands;
    QList<SkippedLine> skipped;
};

// Classifies the bytes of a script file: Latin-1, every byte a character (a zero byte too),
// lines at LF, fields at runs of TAB, exactly two fields, exact keyword, value trimmed of 0x09-0x0D, 0x20
// and 0xA0. Empty lines are neither commands nor skipped lines. Line numbers count every
// LF-separated line, empty ones included.
ScriptScan scanScript(const char *data, qsizetype size);
inline ScriptScan scanScript(const QByteArray &bytes)
{
    return scanScript(bytes.constData(), bytes.size());
}

// Reads the whole file at `path` (relative to the current directory) into `scan`.
// False when it cannot be opened; `scan` is then empty.
bool readScriptFile(const QString &path, ScriptScan *scan);
