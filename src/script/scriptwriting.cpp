/*
 * Builds the text of a script and of the data file beside it, all as return values; no file is
 * written here. A value that passes writesAsItIs() can go into scriptLine() directly. For any
 * other, placeholderName() and placeholder() make the text that stands in the script, and
 * oneRowDataFile() carries the value itself.
 */
#include "scriptwriting.h"

#include "keywords.h"

#include <QDir>

#include <algorithm>

namespace {
// What the reader trims from both ends of a value.
bool isTrimmed(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0;
}

constexpr qsizetype LongestName = 40;

QByteArray quoted(const QString &field)
{
    QByteArray out = "\"";
    // A quote inside a field is doubled, so a"b is written as "a""b"; commas and line breaks need
    // no more than the quotes around the field.
    out += field.toUtf8().replace('"', "\"\"");
    out += '"';
    return out;
}

QByteArray csvLine(const QStringList &fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += quoted(fields.at(i));
    }
    return line + '\n';
}
} // namespace

bool writesAsItIs(const QString &value)
{
    if (value.isEmpty())
        return true;
    if (isTrimmed(value.front()) || isTrimmed(value.back()))
        return false;
    if (value.contains(QLatin1String("{{")))
        return false;
    return std::all_of(value.cbegin(), value.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        // U+0080 to U+009F are control characters too. The upper bound of 0xFF is what lets
        // toLatin1() in scriptLine() keep every character.
        return u >= 0x20 && u <= 0xFF && u != 0x7F && !(u >= 0x80 && u < 0xA0);
    });
}

QByteArray scriptLine(CommandType type, const QString &value)
{
    // Release builds usually leave Q_ASSERT out, so the caller has to check the value beforehand.
    Q_ASSERT(writesAsItIs(value));
    return commandName(type).toLatin1() + '\t' +
           (value.isEmpty() ? QByteArray(" ") : value.toLatin1()) + '\n';
}

QString placeholder(const QString &name)
{
    return QStringLiteral("{{") + name + QStringLiteral("}}");
}

QString placeholderName(const QString &hint, const QString &fallback, const QStringList &taken)
{
    QString name;
    for (const QChar c : hint) {
        const bool kept = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                          c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_');
        if (kept)
            name += c;
        else if (!name.isEmpty() && !name.endsWith(QLatin1Char('-')))
            name += QLatin1Char('-');
    }
    // Cut before the dashes are chopped, as the cut may leave one at the end, and before a number
    // is added, which it could otherwise remove. "User name[]" is "User-name-" here and ends as
    // "User-name".
    name.truncate(LongestName);
    while (name.endsWith(QLatin1Char('-')))
        name.chop(1);
    if (name.isEmpty())
        name = fallback;
    if (!taken.contains(name))
        return name;
    for (int n = 2;; ++n) {
        const QString numbered = name + QString::number(n);
        if (!taken.contains(numbered))
            return numbered;
    }
}

QByteArray oneRowDataFile(const QStringList &columns, const QStringList &values)
{
    return csvLine(columns) + csvLine(values);
}

QString dataFileNameFor(const QString &scriptFileName)
{
    const qsizetype dot = scriptFileName.lastIndexOf(QLatin1Char('.'));
    // A dot in first place begins the name rather than a suffix: ".login" gives ".login.csv".
    const QString base = dot > 0 ? scriptFileName.left(dot) : scriptFileName;
    const QString name = base + QStringLiteral(".csv");
    return name == scriptFileName ? base + QStringLiteral("-values.csv") : name;
}

std::optional<QString> uploadValue(const QStringList &paths, const QString &scriptFolder)
{
    const QDir folder(scriptFolder);
    QStringList written;
    for (const QString &path : paths) {
        if (path.contains(QLatin1Char('|')))
            return std::nullopt;
        const QString relative = folder.relativeFilePath(path);
        // The slash in "../" matters: a file called "..data" lies in the folder. Between two
        // Windows drives there is no relative path, and relativeFilePath() returns an absolute
        // one.
        const bool below = !relative.startsWith(QLatin1String("../")) &&
                           relative != QLatin1String("..") && !QDir::isAbsolutePath(relative);
        written.append(below ? relative : QDir::cleanPath(path));
    }
    return written.join(QLatin1Char('|'));
}
