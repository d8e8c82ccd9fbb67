#pragma once

#include "commandtype.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// How a program writes a script that the reader takes back exactly: Latin-1, one command per
// line, keyword, tab and value. What a line cannot hold goes outside the script, into a
// placeholder's value.

// Whether `value` can stand in a line as it is: every character Latin-1 and none a control
// character (a tab or a line break would end the field or the line), nothing at its ends that
// the reader trims, and no "{{", which a run given values reads as a placeholder.
bool writesAsItIs(const QString &value);

// One line: keyword, tab, value, line feed, in Latin-1; `value` must write as it is. An empty
// value is written as one space, which the reader trims to nothing: a keyword and a tab alone
// make a line the reader skips.
QByteArray scriptLine(CommandType type, const QString &value);

// "{{NAME}}".
QString placeholder(const QString &name);

// A name for a placeholder that stands for the value of a field called `hint` (its name or id):
// letters, digits, '.', '-' and '_' kept, any other run of characters a single '-', at most 40
// characters; `fallback` when nothing is left. Never one of `taken`: the second "password" is
// "password2", the third "password3".
QString placeholderName(const QString &hint, const QString &fallback, const QStringList &taken);

// A data file of one row, as -data reads it: UTF-8, a header line naming `columns`, then
// `values`, every field in double quotes, LF line ends.
QByteArray oneRowDataFile(const QStringList &columns, const QStringList &values);

// The name of the data file that goes beside the script `scriptFileName`: its base name with
// ".csv" ("login.txt" gives "login.csv"; "login.csv" gives "login-values.csv").
QString dataFileNameFor(const QString &scriptFileName);

// How a FORM_FLD_SET_VALUE on a file field names the files at the absolute `paths`: each
// relative to `scriptFolder` when it lies in it or below, else absolute, joined with "|".
// Nothing when a path holds "|", which would split it in two.
std::optional<QString> uploadValue(const QStringList &paths, const QString &scriptFolder);
