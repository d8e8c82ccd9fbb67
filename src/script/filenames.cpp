/*
 * Works out file names and paths as text, without opening or making a file. safeFileName cleans a
 * suggested name, then hands it to numberedFileName, which alone applies the length limit. That
 * limit counts UTF-8 bytes while QString counts UTF-16 units, so utf8Size and startWithin
 * translate between the two.
 */
#include "filenames.h"

#include <QDir>
#include <QFileInfo>

namespace {
qsizetype utf8Size(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

qsizetype utf8Size(QStringView text)
{
    qsizetype size = 0;
    for (const char32_t c : text.toUcs4())
        size += utf8Size(c);
    return size;
}

// The longest start of `text` that takes at most `bytes` in UTF-8, in whole characters: a
// surrogate pair is never split.
QString startWithin(QStringView text, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        qsizetype next = end + 1;
        char32_t c = text.at(end).unicode();
        // An unpaired surrogate is taken as one unit and counts as three bytes.
        if (text.at(end).isHighSurrogate() && next < text.size() &&
            text.at(next).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(end), text.at(next));
            ++next;
        }
        used += utf8Size(c);
        // Stops before `end` moves, so the character that does not fit stays out: "aé" within 2
        // bytes gives "a".
        if (used > bytes)
            break;
        end = next;
    }
    return text.left(end).toString();
}
} // namespace

QString safeFileName(const QString &suggested)
{
    QString name = suggested;
    const qsizetype cut =
        qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    QString kept;
    kept.reserve(name.size());
    for (const char32_t c : name.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        // A format character (a right-to-left override, say) makes a name read as another.
        if (c >= 0x20 && c != 0x7f && category != QChar::Other_Control &&
            category != QChar::Other_Format)
            kept.append(QString::fromUcs4(&c, 1));
    }
    // Trimmed after the filter, since a dropped character may have stood in front of a dot or
    // space.
    qsizetype first = 0;
    while (first < kept.size() && (kept.at(first) == QLatin1Char('.') || kept.at(first).isSpace()))
        ++first;
    qsizetype end = kept.size();
    while (end > first && (kept.at(end - 1) == QLatin1Char('.') || kept.at(end - 1).isSpace()))
        --end;
    kept = kept.mid(first, end - first);
    // With n = 1 no number is added; the call only fits the length.
    return kept.isEmpty() ? QStringLiteral("download") : numberedFileName(kept, 1);
}

QString numberedFileName(const QString &name, int n)
{
    const QString number = n <= 1 ? QString() : QStringLiteral(" (%1)").arg(n);
    // A dot at position 0 starts no extension: ".profile" with n = 2 becomes ".profile (2)".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QStringView stem = dot <= 0 ? QStringView(name) : QStringView(name).left(dot);
    const QStringView extension = dot <= 0 ? QStringView() : QStringView(name).mid(dot);
    // For "report.csv" with n = 2 this is 255 - 4 - 4 = 247 bytes for the stem. A very long
    // extension makes it negative.
    const qsizetype room = LongestFileName - utf8Size(number) - utf8Size(extension);
    // Room for a character of any size before the extension, or the extension goes too.
    if (room < 4)
        return startWithin(name, LongestFileName - utf8Size(number)) + number;
    return startWithin(stem, room) + number + extension.toString();
}

QStringList uploadPaths(const QString &value, const QString &scriptFolder)
{
    QStringList paths;
    const QDir folder(scriptFolder);
    // From folder /data/run, "a.txt|../b.txt" gives /data/run/a.txt and /data/b.txt.
    for (const QString &part : value.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        paths.append(QDir::cleanPath(folder.absoluteFilePath(part)));
    return paths;
}

QString rowScreenshotPath(const QString &base, int row)
{
    // The dot is looked for in the name alone, so one in a folder is not taken for an extension:
    // "out.d/fail" for row 17 becomes "out.d/fail-17".
    const QString name = QFileInfo(base).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString tagged =
        dot > 0 ? name.left(dot) + QLatin1Char('-') + QString::number(row) + name.mid(dot)
                : name + QLatin1Char('-') + QString::number(row);
    return base.left(base.size() - name.size()) + tagged;
}

QString rowDownloadFolder(const QString &folder, int row)
{
    return folder + QStringLiteral("/row-%1").arg(row);
}
