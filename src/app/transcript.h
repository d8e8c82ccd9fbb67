#pragma once

#include "stravenor.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <limits>

// "PATH:LINE: ", where every report about one line of a script starts.
QString scriptLineTag(const QString &path, int line);
// scriptLineTag, or "PATH: " for a report about no line (`line` 0).
QString scriptTag(const QString &path, int line);

// Takes back a progress line on a terminal: to the line's start, and clears it.
inline constexpr char ClearLine[] = "\r\033[K";

// Writes `text` and a line break to `stream` at once, so lines keep their order with the
// other stream's.
void printLine(FILE *stream, const QString &text);

// `text` as one line of ours: line breaks shown as \n, other control characters (ESC and so
// the terminal's escape sequences) as \xNN, format characters (a right-to-left override, say)
// as \uNNNN, and cut with an ellipsis past `longest` characters, so that a page can neither
// forge lines of our output, nor steer the terminal, nor make a name read as another.
QString terminalText(const QString &text,
                     qsizetype longest = std::numeric_limits<qsizetype>::max() - 2);
// terminalText cut past 1000 characters, so that a page cannot flood our output either.
QString noteText(const QString &text);

// A text of the window with the option its `hint` points to: "(-downloads DIR saves it)" after
// it, or "-check lists them" inside its own closing parenthesis.
QString withHint(const QString &text, Stravenor::Hint hint);
// The note told of a failed load, just before its failure.
QString loadFailureNote(const QString &reason, Stravenor::Hint hint);

// The row of a data file that the window runs, for the transcript.
struct TranscriptRow
{
    int line = 0;            // the row's data-file line; 0: a run without data
    QStringList lines;       // what the transcript printed for the row, for a report
    QList<int> commandLines; // which of `lines` are a command's own line
    QList<int> outLines;     // which went to standard output, after the row's number and a tab
    // Where the row's lines go instead, when rows run at once and their lines must keep the
    // rows' order; the progress line is then its matter too.
    std::function<void(FILE *, const QString &)> write;
};

// The transcript of an unattended run: one line per command on standard output, then the
// success text there, or the failure on standard error with the page's dialogs and the
// script's exceptions noted there as they happen. The page's console errors are noted too; with
// `pageLog`, everything else it logs as well. With `row`, every line is kept in it, and a row of
// data is named: first on a line of standard output, after "PATH:LINE: " on standard error.
void reportRun(Stravenor &window, const QString &scriptPath, bool pageLog = false,
               TranscriptRow *row = nullptr);

// The note that `count` lines of the script hold no command and are skipped.
void noteSkippedLines(const QString &scriptPath, int count, TranscriptRow *row = nullptr);

// A run with the window: the page's console on standard error as the engine showed it, "js: TEXT",
// but masked, and why a load failed, "note: the load failed: REASON".
void echoPageConsole(Stravenor &window);
