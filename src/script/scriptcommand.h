#pragma once

#include "commandtype.h"

#include <QList>
#include <QString>

// One recognised line of a script.
struct ScriptCommand
{
    ScriptCommand() = default;
    ScriptCommand(CommandType type, const QString &value, int line = 0)
        : type(type), value(value), line(line)
    {}

    CommandType type = LOAD_ABSOLUTE_URL;
    QString value; // the second field, trimmed
    int line = 0;  // 1-based line of the file it came from; 0 when not read from a file

    friend bool operator==(const ScriptCommand &a, const ScriptCommand &b)
    {
        return a.type == b.type && a.value == b.value && a.line == b.line;
    }
};

using ScriptCommandList = QList<ScriptCommand>;
