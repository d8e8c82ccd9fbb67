#pragma once

#include "scriptcommand.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// A line of a script that holds no command.
struct SkippedLine
{
    enum Reason { NotTwoFields, UnknownKeyword };

    int line = 0; // 1-based
    Reason reason = NotTwoFields;
    QString firstField; // the would-be keyword (Latin-1, as read), for UnknownKeyword

    friend bool operator==(const SkippedLine &a, const SkippedLine &b)
    {
        return a.line == b.line && a.reason == b.reason && a.firstField == b.firstField;
    }
};

struct ScriptScan
{
    QList<ScriptCommand> commands;
    QList<SkippedLine> skipped; // empty when the skipped lines were only counted
    qsizetype skippedCount = 0; // every skipped line, listed or not
    bool hasText = false;       // some line holds more than white space (tab, CR, space, VT, FF)
};

// Whether a scan lists its skipped lines or only counts them: a run needs no more than the count,
// and a list costs memory for every line of a large file of junk.
enum class SkippedLines { Listed, Counted };

// Classifies the bytes of a script file: Latin-1, every byte a character (a zero byte too),
// lines at LF, fields at runs of TAB, exactly two fields, exact keyword, value trimmed of
// 0x09-0x0D, 0x20 and 0xA0. Empty lines are neither commands nor skipped lines. Line numbers count
// every LF-separated line, empty ones included.
ScriptScan scanScript(const char *data, qsizetype size,
                      SkippedLines skipped = SkippedLines::Listed);
inline ScriptScan scanScript(const QByteArray &bytes, SkippedLines skipped = SkippedLines::Listed)
{
    return scanScript(bytes.constData(), bytes.size(), skipped);
}

// The largest script read, in bytes. A script is read whole into memory; beyond this a file is
// more likely a mistake (a log, a disk image) than a script, and is refused unread.
constexpr qint64 ScriptSizeLimit = qint64(64) * 1024 * 1024;

// Whether `bytes` are UTF-16 text (Windows Notepad's "Unicode"): a UTF-16 byte-order mark, or
// mostly ASCII characters each paired with a zero byte. Read as Latin-1 they hold no command.
bool looksLikeUtf16(QByteArrayView bytes);

// Reads the whole file at `path` (relative to the current directory) into `scan`. False when it
// cannot be read as a script: no path, not a regular file (a folder, a device or a pipe, which
// may never end or never answer), larger than ScriptSizeLimit, saved as UTF-16, or unreadable;
// `*problem` then says why, naming the file, and `scan` is empty.
bool readScriptFile(const QString &path, ScriptScan *scan, QString *problem = nullptr,
                    SkippedLines skipped = SkippedLines::Listed);

// Why a script that was read cannot run: it holds text, yet no line of it is a command, which is
// no script at all (random bytes, another kind of file). Empty when it can run, also when it
// holds no text (no lines, or only blank ones): such a run succeeds at once, doing nothing.
// `path` names the file.
QString commandlessProblem(const ScriptScan &scan, const QString &path);

// What the user is told when a script cannot be used, `problem` saying why.
QString unusableScriptMessage(const QString &problem);

// A script read once, ready for any number of runs: a batch reads its file once, so that every
// row runs the same script and its skipped lines are told once.
struct PreparedScript
{
    QString path;               // as given: what the run's texts name
    ScriptCommandList commands; // as written: each run fills in its own placeholders
    int skippedLines = 0;
    QString problem; // why it cannot be used (readScriptFile, commandlessProblem); empty: it can
    bool usable() const { return problem.isEmpty(); }
};

// Reads the script at `path`, a relative one from `folder`, without changing the current folder.
PreparedScript prepareScript(const QString &path, const QString &folder);
