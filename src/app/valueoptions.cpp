/*
 * Reads the text given for each option, stores it where the caller points and answers with a usage
 * error, or with an empty string when all is well. What can be judged from one value is checked as
 * it is taken. Whether a -secret names anything depends on the other options and on the data
 * file's columns, so valueOptionsProblem and dataValuesProblem judge that afterwards, once
 * everything is in `values`.
 */
#include "valueoptions.h"

#include "datavalues.h"
#include "servername.h"

#include <climits>

namespace {
// The most rows one process runs at once: each is a page of its own, with its own process.
constexpr int MostParallelRows = 64;

// A whole number in plain digits, up to `most`; never more than seven digits, which no bound
// here needs and which cannot overflow.
std::optional<int> wholeNumber(const QString &text, int most)
{
    // The length is tested before toInt: seven digits give at most 9999999, which fits an int.
    // Leading zeros count, so "00000001" is refused.
    if (text.isEmpty() || text.size() > 7)
        return std::nullopt;
    // toInt alone would also take a sign and surrounding spaces.
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int number = text.toInt();
    return number <= most ? std::optional<int>(number) : std::nullopt;
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}
} // namespace

QString takeSeconds(int &seconds, const char *option, const QString &value)
{
    // INT_MAX / 1000 is 2147483: that many seconds make 2147483000 ms, which still fits an int,
    // while 2147484 is refused. `seconds` keeps its old value on an error.
    if (const std::optional<int> number = wholeNumber(value, INT_MAX / 1000)) {
        seconds = *number;
        return QString();
    }
    return QStringLiteral("%1 needs a whole number of seconds, 0 or more, not \"%2\"")
        .arg(QLatin1String(option), value);
}

QString takeFileName(QString &path, const char *option, const QString &value)
{
    if (value.isEmpty())
        return QStringLiteral("%1 needs a file name").arg(QLatin1String(option));
    path = value;
    return QString();
}

QString takeOutputName(QString &path, const char *option, const QString &value)
{
    if (value == QLatin1String("-"))
        return QStringLiteral("%1 cannot take \"-\": only -output writes to standard output (./- "
                              "names a file called -)")
            .arg(QLatin1String(option));
    return takeFileName(path, option, value);
}

QString notUtf8FileNameProblem(const QString &option, const QString &shown)
{
    return QStringLiteral("%1 needs a file name in UTF-8, not \"%2\"").arg(option, shown);
}

QString takeServerName(QStringList &servers, const QString &value)
{
    // The parse serves only as a check; its result is dropped and the text itself is stored.
    if (!parseServerName(value))
        return QStringLiteral("-accept-certificate needs a host name, HOST or HOST:PORT, not "
                              "\"%1\"")
            .arg(value);
    servers.append(value);
    return QString();
}

QString takeLineRange(std::optional<LineRange> &rows, const QString &value)
{
    QString problem;
    // Unlike a file name, a refused range does not leave the old value in place: `rows` is empty
    // afterwards.
    rows = parseLineRange(value, &problem);
    return rows ? QString() : QStringLiteral("-rows ") + problem;
}

QString takeShard(std::optional<Shard> &shard, const QString &value)
{
    QString problem;
    shard = parseShard(value, &problem);
    return shard ? QString() : QStringLiteral("-shard ") + problem;
}

QString takeParallelRows(std::optional<int> &rows, const QString &value)
{
    // wholeNumber has no lower bound, so "0" passes it and is stopped by the next test, while "65"
    // comes back empty. After an error `rows` holds 0 or nothing.
    rows = wholeNumber(value, MostParallelRows);
    if (rows && *rows >= 1)
        return QString();
    return QStringLiteral("-parallel needs a whole number of rows from 1 to %1, not \"%2\"")
        .arg(MostParallelRows)
        .arg(value);
}

QString takeVarOption(RunValues &values, const QString &argument)
{
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    // Not quoted past the '=': the value may be a password.
    if (equals < 0)
        return QStringLiteral("-var needs NAME=VALUE, not \"%1\"").arg(argument);
    const QString name = argument.left(equals).trimmed();
    if (const QString problem = valueNameProblem(name); !problem.isEmpty())
        return QStringLiteral("-var: ") + problem;
    if (values.named.contains(name))
        return QStringLiteral("-var %1 is given twice").arg(name);
    // One script line is one command: a line break in a value would be a new one.
    if (holdsLineBreak(argument))
        return QStringLiteral("-var %1: a value holds no line break").arg(name);
    // The value is everything after the first '=', untrimmed: "user= a=b" sets user to " a=b", and
    // "user=" sets an empty value.
    values.set(name, argument.mid(equals + 1));
    return QString();
}

QString takeSecretOption(RunValues &values, const QString &argument)
{
    // Tested before trimming, which would quietly remove a break at either end.
    if (holdsLineBreak(argument))
        return QStringLiteral("-secret: a name holds no line break");
    // Whether the name exists is not asked yet, as its -var may still follow on the line.
    values.secretNames.insert(argument.trimmed());
    return QString();
}

QString valueOptionsProblem(const RunValues &values)
{
    const QStringList unknown = secretsNamingNothing(values);
    if (unknown.isEmpty())
        return QString();
    return QStringLiteral("-secret %1 names no -var value").arg(shortList(unknown));
}

QString dataValuesProblem(const RunValues &values, const QStringList &columns,
                          const QString &dataPath)
{
    // A name clash is told before unknown secrets, and one problem is reported at a time.
    if (const QString name = valueNamingColumn(values, columns); !name.isEmpty())
        return QStringLiteral("-var %1 is also a column of %2").arg(name, dataPath);
    const QStringList unknown = secretsNamingNothing(values, columns);
    if (unknown.isEmpty())
        return QString();
    return QStringLiteral("-secret %1 names no -var value and no column of %2")
        .arg(shortList(unknown), dataPath);
}
