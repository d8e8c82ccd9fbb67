#pragma once

#include <QtGlobal>

// The script commands; each enumerator is spelled like its keyword in a script file. The first
// ten are the language's own; the two after them read the page, and a build without them skips
// their lines as it skips any unknown one.
enum CommandType : qint32 {
    LOAD_ABSOLUTE_URL = 0,
    LOAD_RELATIVE_URL = 1,
    FORM_FLD_FIND = 2,
    FORM_FLD_SET_VALUE = 3,
    FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL = 4,
    FORM_FLD_EXE_JAVA_SCRIPT = 5,
    FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR = 6,
    FORM_FLD_EXE_JAVA_SCRIPT_FORCE_EXIT = 7,
    FORM_FLD_SET_ATTR = 8,
    WAIT = 9,
    FORM_FLD_GET_VALUE = 10,
    FORM_FLD_EXPECT_VALUE = 11,
};

constexpr int BaseCommandCount = 10; // LOAD_ABSOLUTE_URL to WAIT
constexpr int CommandTypeCount = 12;

// The commands that act on the element the last FORM_FLD_FIND found.
constexpr bool isElementCommand(CommandType type)
{
    return (type >= FORM_FLD_SET_VALUE && type <= FORM_FLD_SET_ATTR) ||
           type == FORM_FLD_GET_VALUE || type == FORM_FLD_EXPECT_VALUE;
}

// The commands that wait for a page to load, which replaces the page an element was found on.
constexpr bool waitsForLoad(CommandType type)
{
    return type == LOAD_ABSOLUTE_URL || type == LOAD_RELATIVE_URL ||
           type == FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL ||
           type == FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR;
}

// The four commands whose value is JavaScript code.
constexpr bool isJavaScriptCommand(CommandType type)
{
    return type == FORM_FLD_EXE_JAVA_SCRIPT || type == FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL ||
           type == FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR ||
           type == FORM_FLD_EXE_JAVA_SCRIPT_FORCE_EXIT;
}
