#pragma once

#include <QString>
#include <QUrl>

// The progress bar's value before the command at zero-based `index` of `count`: the quotient
// first, in double precision, truncated; 0 is raised to 1, the bar's minimum.
int progressFor(int index, int count);

// The page that LOAD_RELATIVE_URL loads: the current page's folder (its last non-empty path
// segment dropped, also after a trailing slash) with `value` appended. Scheme, host and port are
// kept; user info, query and fragment are not.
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
