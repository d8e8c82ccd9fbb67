#include "keywords.h"

namespace {
constexpr const char *Keywords[CommandTypeCount] = {
    "LOAD_ABSOLUTE_URL",
    "LOAD_RELATIVE_URL",
    "FORM_FLD_FIND",
    "FORM_FLD_SET_VALUE",
    "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL",
    "FORM_FLD_EXE_JAVA_SCRIPT",
    "FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR",
    "FORM_FLD_EXE_JAVA_SCRIPT_FORCE_EXIT",
    "FORM_FLD_SET_ATTR",
    "WAIT",
};
} // namespace

QString commandName(int type)
{
    if (type < 0 || type >= CommandTypeCount)
        return QString();
    return QString::fromLatin1(Keywords[type]);
}

std::optional<CommandType> commandFromKeyword(QLatin1StringView text)
{
    for (int i = 0; i < CommandTypeCount; ++i) {
        if (text == QLatin1StringView(Keywords[i]))
            return CommandType(i);
    }
    return std::nullopt;
}
