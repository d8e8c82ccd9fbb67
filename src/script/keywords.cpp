/*
 * Translates between command numbers and keywords through one table. The position in it is the
 * CommandType value, so its order must follow the enum. An entry left out still compiles, as the
 * array is padded with empty views.
 */
#include "keywords.h"

namespace {
// Sizes are worked out at compile time, so a lookup compares a size before any byte.
constexpr QLatin1StringView Keywords[CommandTypeCount] = {
    QLatin1StringView("LOAD_ABSOLUTE_URL"),
    QLatin1StringView("LOAD_RELATIVE_URL"),
    QLatin1StringView("FORM_FLD_FIND"),
    QLatin1StringView("FORM_FLD_SET_VALUE"),
    QLatin1StringView("FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL"),
    QLatin1StringView("FORM_FLD_EXE_JAVA_SCRIPT"),
    QLatin1StringView("FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR"),
    QLatin1StringView("FORM_FLD_EXE_JAVA_SCRIPT_FORCE_EXIT"),
    QLatin1StringView("FORM_FLD_SET_ATTR"),
    QLatin1StringView("WAIT"),
    QLatin1StringView("FORM_FLD_GET_VALUE"),
    QLatin1StringView("FORM_FLD_EXPECT_VALUE"),
};
} // namespace

QString commandName(int type)
{
    if (type < 0 || type >= CommandTypeCount)
        return QString();
    return QString(Keywords[type]);
}

std::optional<CommandType> commandFromKeyword(QLatin1StringView text)
{
    // Whole keywords are compared, which matters because four of them begin with
    // FORM_FLD_EXE_JAVA_SCRIPT.
    for (int i = 0; i < CommandTypeCount; ++i) {
        if (text == Keywords[i])
            return CommandType(i);
    }
    return std::nullopt;
}
