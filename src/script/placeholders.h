#pragma once

#include "scriptcommand.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Values a script takes from outside: {{NAME}} stands for a value given to the run (the command
// line's -var, or a row of data), {{env:NAME}} for an environment variable; where {{NAME}} is
// filled in, {{"{{"}} stands for "{{" itself. In the four JavaScript commands a value goes in as
// a JavaScript string literal, so that data can never become code; in the login of the URL that
// LOAD_ABSOLUTE_URL loads (`scheme://user:password@`, as written) it goes in percent-encoded, so
// that it stays the user or the password whatever it holds; elsewhere it is the text.

// How much filling in may make, in characters: of one command's value, and of the whole
// script. Far beyond any script meant to run, short of exhausting memory.
constexpr qsizetype LargestFilledValue = qsizetype(64) * 1024 * 1024;
constexpr qsizetype LargestFilledScript = qsizetype(256) * 1024 * 1024;

// "a, b, c" for a list that is short; else its first `shown` items and
// "…, and 9,980 more", so that a message stays one readable line.
QString shortList(const QStringList &items, qsizetype shown = 20);

// What one run is given from outside its script.
struct RunValues
{
    // {{NAME}} stands for a value only in a run given values; in any other it stays as written,
    // so that scripts whose JavaScript holds a literal "{{" keep working.
    bool given = false;
    QMap<QString, QString> named;
    QSet<QString> secretNames; // names whose values never show

    void set(const QString &name, const QString &value)
    {
        given = true;
        named.insert(name, value);
    }
};

// Values read from the page by FORM_FLD_GET_VALUE so far in a run, for the commands filled in
// as they come (FilledScript::readLater).
struct ReadValues
{
    QMap<QString, QString> values;
    // Names whose reading found nothing (the element had left the page): a later {{NAME}} of
    // them must not quietly become an empty text.
    QSet<QString> unread;
};

// Why `name` cannot be the name FORM_FLD_GET_VALUE reads into; empty when it can: letters,
// digits, '_', '-' and '.'.
QString readNameProblem(const QString &name);

// The names FORM_FLD_GET_VALUE reads into, in the order of their first reading.
QStringList readNames(const ScriptCommandList &commands);

// The value of an environment variable; nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<QString>(const QString &name)>;
// Reads this process's environment.
EnvironmentLookup processEnvironment();

// Why no placeholder could ever name a value called `name`; empty when one can.
QString valueNameProblem(const QString &name);

// What filling in a script found, on one line of it.
struct PlaceholderFinding
{
    enum Kind {
        Unfillable,         // names nothing: the run must not start
        KeptAsWritten,      // {{NAME}} in a run given no values
        QuotedInJavaScript, // '{{NAME}}' in JavaScript: the value brings quotes of its own
    };

    int line = 0;
    Kind kind = Unfillable;
    QString message;

    friend bool operator==(const PlaceholderFinding &a, const PlaceholderFinding &b)
    {
        return a.line == b.line && a.kind == b.kind && a.message == b.message;
    }
};

struct FilledScript
{
    ScriptCommandList commands; // every placeholder that could be filled in, filled in
    // Positions in `commands` of those that use a value read from the page on an earlier line:
    // they stay as written, to be filled in by fillReadValues when their turn comes.
    QList<qsizetype> readLater;
    QStringList secrets; // what must never show: environment values used, secrets, URL passwords
    QList<PlaceholderFinding> findings; // in line order

    bool canRun() const;
    // Why the run must not start, told once for the whole script: the first placeholder that
    // names nothing, its line, and one line for each such placeholder. Empty when it can run.
    struct Refusal
    {
        int line = 0;
        QString message;
        QStringList lines;
    };
    Refusal refusal() const;
};

// The commands of a run with their placeholders filled in. Types and line numbers stay as read.
// A {{NAME}} of a value read from the page on an earlier line is filled in at run time; one read
// only later, a name that cannot be read into, and a name read that is also given are refused.
FilledScript fillPlaceholders(const ScriptCommandList &commands, const RunValues &values,
                              const EnvironmentLookup &environment);

// `command`, one of FilledScript::readLater as written, filled in with what the run has read so
// far. `commands` holds the filled-in command; a finding that cannot be filled in (a value whose
// reading found nothing) ends the run.
FilledScript fillReadValues(const ScriptCommand &command, const RunValues &values,
                            const ReadValues &read, const EnvironmentLookup &environment);
