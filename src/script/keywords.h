#pragma once

#include "commandtype.h"

#include <QString>

#include <optional>

// The keyword of command number `type`; empty for a number that names no command.
QString commandName(int type);

// The command whose keyword is exactly `text` (case-sensitive, untrimmed).
std::optional<CommandType> commandFromKeyword(QLatin1StringView text);
