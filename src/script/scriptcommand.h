#pragma once

#include "commandtype.h"

#include <QList>
#include <QString>

#include <utility>

// One recognised line of a script.
struct ScriptCommand
{
    ScriptCommand() = default;
    ScriptCommand(CommandType type, QString value, int line = 0)
        : type(type), line(line), value(std::move(value))
    {}

    // The two numbers side by side: a large script holds millions of commands, and each is
    // smaller so.
    CommandType type = LOAD_ABSOLUTE_URL;
    int line = 0;  // 1-based line of the file it came from; 0 when not read from a file
    QString value; // the second field, trimmed

    friend bool operator==(const ScriptCommand &a, const ScriptCommand &b)
    {
        return a.type == b.type && a.value == b.value && a.line == b.line;
    }
};

using ScriptCommandList = QList<ScriptCommand>;
