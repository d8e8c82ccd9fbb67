#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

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

// The row of a data file that the window runs, for the transcript.
struct TranscriptRow
{
    int line = 0;               // the row's data-file line; 0: a run without data
    QStringList lines;          // what the transcript printed for the row, for a report
    bool progressShown = false; // a progress line stands on standard error, to be cleared first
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
// but masked.
void echoPageConsole(Stravenor &window);
