#include "keywords.h"

#include <cstring>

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

constexpr qsizetype keywordLength(CommandType type)
{
    qsizetype n = 0;
    while (Keywords[type][n] != '\0')
        ++n;
    return n;
}

// The switch below groups the keywords by length; these keep it honest.
static_assert(keywordLength(WAIT) == 4);
static_assert(keywordLength(FORM_FLD_FIND) == 13);
static_assert(keywordLength(LOAD_ABSOLUTE_URL) == 17 && keywordLength(LOAD_RELATIVE_URL) == 17 &&
              keywordLength(FORM_FLD_SET_ATTR) == 17);
static_assert(keywordLength(FORM_FLD_SET_VALUE) == 18);
static_assert(keywordLength(FORM_FLD_EXE_JAVA_SCRIPT) == 24);
static_assert(keywordLength(FORM_FLD_EXE_JAVA_SCRIPT_FORCE_EXIT) == 35);
static_assert(keywordLength(FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL) == 42);
static_assert(keywordLength(FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR) == 44);
} // namespace

QString commandName(int type)
{
    if (type < 0 || type >= CommandTypeCount)
        return QString();
    return QString::fromLatin1(Keywords[type]);
}

std::optional<CommandType> commandFromKeyword(QLatin1StringView text)
{
    const char *s = text.data();
    const auto is = [s, n = size_t(text.size())](CommandType type) {
        return std::memcmp(s, Keywords[type], n) == 0;
    };
    switch (text.size()) {
    case 4:
        if (is(WAIT))
            return WAIT;
        break;
    case 13:
        if (is(FORM_FLD_FIND))
            return FORM_FLD_FIND;
        break;
    case 17:
        if (is(LOAD_ABSOLUTE_URL))
            return LOAD_ABSOLUTE_URL;
        if (is(LOAD_RELATIVE_URL))
            return LOAD_RELATIVE_URL;
        if (is(FORM_FLD_SET_ATTR))
            return FORM_FLD_SET_ATTR;
        break;
    case 18:
        if (is(FORM_FLD_SET_VALUE))
            return FORM_FLD_SET_VALUE;
        break;
    case 24:
        if (is(FORM_FLD_EXE_JAVA_SCRIPT))
            return FORM_FLD_EXE_JAVA_SCRIPT;
        break;
    case 35:
        if (is(FORM_FLD_EXE_JAVA_SCRIPT_FORCE_EXIT))
            return FORM_FLD_EXE_JAVA_SCRIPT_FORCE_EXIT;
        break;
    case 42:
        if (is(FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL))
            return FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL;
        break;
    case 44:
        if (is(FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR))
            return FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR;
        break;
    }
    return std::nullopt;
}
