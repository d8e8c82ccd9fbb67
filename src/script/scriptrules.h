#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The rules by which the script language reads a command's value, shared by the run and the
// check so that both judge a script alike.

// The page that LOAD_RELATIVE_URL loads: the current page's folder (its last non-empty path
// segment dropped, also after a trailing slash; escapes such as "%3F" kept) with `value` appended.
// Scheme, host and port are kept; user info, query and fragment are not.
QUrl resolveRelativeUrl(const QUrl &current, const QString &value);

// Whether LOAD_ABSOLUTE_URL can load `url`: it has a scheme, and a host where the web needs one.
// The engine shows a blank page for anything else and reports it loaded.
bool isAbsoluteLoadUrl(const QUrl &url);

// Whether LOAD_RELATIVE_URL can start from `page`: a page on the web or a file, which has folders.
bool hasFolders(const QUrl &page);

constexpr int WaitLimitMs = 60000;   // the longest WAIT taken as written
constexpr int WaitFallbackMs = 1000; // what a WAIT out of range waits instead

// The delay of a WAIT command in milliseconds: a number from 0 to 60000 as written, anything
// out of range 1000, text that is not a number 0.
int waitDelayFor(const QString &value);

// The value of FORM_FLD_SET_ATTR, `name=value`.
struct AttributeAssignment
{
    QString name; // may be empty ("=x"): the page refuses it, and nothing is set
    QString value;
};

// The name and value of a FORM_FLD_SET_ATTR value; nothing unless it holds exactly one '='.
std::optional<AttributeAssignment> splitAttribute(const QString &text);

// Whether a page takes `name` as an attribute name: an XML name (a letter, '_' or ':' first,
// then letters, digits, '.', '-', '_', ':' and combining marks). Pages refuse anything else.
bool isValidAttributeName(const QString &name);

// The steps of a FORM_FLD_FIND selector: `>>>` (which is no CSS) separates a selector for a
// frame or a shadow host from one searched inside it. A `>>>` in a quoted string, after a
// backslash or in a comment is CSS and does not separate. A selector without `>>>` is one step,
// exactly as written; the steps of a chain are trimmed. An empty step (`>>> a`, `a >>>`) makes
// the selector one the engine rejects: nothing is returned.
QStringList selectorSteps(const QString &selector);
