#pragma once

#include <QString>

#include <cstdio>

class Stravenor;

// "PATH:LINE: ", where every report about one line of a script starts.
QString scriptLineTag(const QString &path, int line);

// Writes `text` and a line break to `stream` at once, so lines keep their order with the
// other stream's.
void printLine(FILE *stream, const QString &text);

// `text` as one line of ours: line breaks shown as \n, other control characters as spaces, and
// cut with an ellipsis past 1000 characters, so that a page can neither forge lines of our
// output nor flood it.
QString noteText(const QString &text);

// The transcript of an unattended run: one line per command on standard output, then the
// success text there, or the failure on standard error with the page's dialogs and the
// script's exceptions noted there as they happen.
// The page's console errors are noted too; with `pageLog`, everything else it logs as well.
void reportRun(Stravenor &window, const QString &scriptPath, bool pageLog = false);

// A run with the window: the page's console on standard error as the engine showed it, "js: TEXT",
// but masked.
void echoPageConsole(Stravenor &window);
