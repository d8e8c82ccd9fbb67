#include "scriptparser.h"

#include "keywords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>

namespace {
bool isValueSpace(uchar c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0;
}

const char *skipTabs(const char *p, const char *end)
{
    while (p != end && *p == '\t')
        ++p;
    return p;
}

const char *findTab(const char *p, const char *end)
{
    const void *tab = std::memchr(p, '\t', size_t(end - p));
    return tab ? static_cast<const char *>(tab) : end;
}

// Scripts repeat their values (WAIT 1000, one selector, one page): equal short values share one
// string, which spares each of their commands an allocation of its own.
class SharedValues
{
public:
    QString get(const char *p, qsizetype n)
    {
        if (n == 0)
            return QString();
        if (n > LongestShared)
            return QString::fromLatin1(p, n);
        QString &slot = m_slots[slotOf(p, n)];
        if (slot.size() != n || slot != QLatin1StringView(p, n))
            slot = QString::fromLatin1(p, n);
        return slot;
    }

private:
    // From the length and the first and last eight bytes: cheap, and an unlucky pair of values
    // only costs an allocation.
    static size_t slotOf(const char *p, qsizetype n)
    {
        quint64 head = 0, tail = 0;
        if (n >= 8) {
            std::memcpy(&head, p, 8);
            std::memcpy(&tail, p + n - 8, 8);
        } else {
            std::memcpy(&head, p, size_t(n));
        }
        const quint64 mixed =
            (head * 0x9E3779B97F4A7C15ull) ^ ((tail + quint64(n)) * 0xC2B2AE3D27D4EB4Full);
        return size_t(mixed >> 56); // 0-255
    }

    static constexpr qsizetype LongestShared = 64;
    std::array<QString, 256> m_slots;
};

bool isBlank(uchar c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

// One pass with no copies: every line is cut out of `data` in place, and a value is allocated
// only for a line that becomes a command.
void scanLine(const char *p, const char *end, int lineNo, ScriptScan &scan, bool listSkipped,
              SharedValues &values)
{
    p = skipTabs(p, end);
    const char *keyword = p;
    const char *keywordEnd = findTab(p, end);
    const char *value = skipTabs(keywordEnd, end);
    const auto skip = [&](SkippedLine::Reason reason) {
        ++scan.skippedCount;
        if (listSkipped)
            scan.skipped.append({lineNo, reason,
                                 reason == SkippedLine::UnknownKeyword
                                     ? QString::fromLatin1(keyword, keywordEnd - keyword)
                                     : QString()});
    };
    if (keyword == end || value == end)
        return skip(SkippedLine::NotTwoFields);
    const char *valueEnd = findTab(value, end);
    if (skipTabs(valueEnd, end) != end)
        return skip(SkippedLine::NotTwoFields);
    const std::optional<CommandType> type =
        commandFromKeyword(QLatin1StringView(keyword, keywordEnd - keyword));
    if (!type)
        return skip(SkippedLine::UnknownKeyword);
    while (value != valueEnd && isValueSpace(uchar(*value)))
        ++value;
    while (valueEnd != value && isValueSpace(uchar(valueEnd[-1])))
        --valueEnd;
    scan.commands.append(ScriptCommand(*type, values.get(value, valueEnd - value), lineNo));
}
} // namespace

ScriptScan scanScript(const char *data, qsizetype size, SkippedLines skipped)
{
    ScriptScan scan;
    if (size <= 0)
        return scan;
    const char *const end = data + size;
    // Room for as many commands as there can be, so the list never grows by copying itself, which
    // would hold the old and the new copy at once: no more than the lines, nor than the shortest
    // command line ("WAIT", a tab, one character, a line feed) fits into the bytes.
    const qsizetype lines = std::count(data, end, '\n') + 1;
    scan.commands.reserve(qMin(lines, (size + 1) / 7));
    SharedValues values;
    int lineNo = 0;
    for (const char *p = data;;) {
        const void *lf = std::memchr(p, '\n', size_t(end - p));
        const char *lineEnd = lf ? static_cast<const char *>(lf) : end;
        ++lineNo;
        if (lineEnd != p)
            scanLine(p, lineEnd, lineNo, scan, skipped == SkippedLines::Listed, values);
        if (!lf)
            break;
        p = lineEnd + 1;
    }
    // Only a script without commands is looked at again, and then only to its first text.
    scan.hasText = !scan.commands.isEmpty() ||
                   !std::all_of(data, end, [](char c) { return isBlank(uchar(c)); });
    return scan;
}

bool looksLikeUtf16(QByteArrayView bytes)
{
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff"))
        return true;
    // Enough of the start to judge by; a pair is a zero byte and an ASCII character.
    const qsizetype pairs = qMin(bytes.size(), qsizetype(4096)) / 2;
    qsizetype zeroSecond = 0, zeroFirst = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
        const uchar first = uchar(bytes[2 * i]), second = uchar(bytes[2 * i + 1]);
        if (second == 0 && first != 0 && first < 0x80)
            ++zeroSecond;
        else if (first == 0 && second != 0 && second < 0x80)
            ++zeroFirst;
    }
    return pairs >= 2 && (zeroSecond * 2 > pairs || zeroFirst * 2 > pairs);
}

bool readScriptFile(const QString &path, ScriptScan *scan, QString *problem, SkippedLines skipped)
{
    *scan = ScriptScan();
    const auto refuse = [problem](const QString &why) {
        if (problem)
            *problem = why;
        return false;
    };
    if (path.isEmpty())
        return refuse(QStringLiteral("no script file given"));
    // Judged before opening: opening a pipe waits for a writer, and a device may never end.
    const QFileInfo info(path);
    const QString name = info.absoluteFilePath();
    if (!info.exists())
        return refuse(QStringLiteral("%1 does not exist").arg(name));
    if (info.isDir())
        return refuse(QStringLiteral("%1 is a folder, not a script file").arg(name));
    if (!info.isFile())
        return refuse(QStringLiteral("%1 is not a regular file").arg(name));
    const QString tooLarge = QStringLiteral("%1 is larger than %2 MiB, the most a script may hold")
                                 .arg(name, QString::number(ScriptSizeLimit / (1024 * 1024)));
    if (info.size() > ScriptSizeLimit)
        return refuse(tooLarge);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return refuse(QStringLiteral("cannot open %1: %2").arg(name, file.errorString()));
    if (file.isSequential()) // replaced by something else since it was looked at
        return refuse(QStringLiteral("%1 is not a regular file").arg(name));
    // Bounded, as the file may grow while it is read; some files (in /proc) tell no size at all.
    QByteArray bytes(qsizetype(qMin(file.size(), ScriptSizeLimit)) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        const qint64 got = file.read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
            return refuse(QStringLiteral("cannot read %1: %2").arg(name, file.errorString()));
        if (got == 0)
            break;
        filled += qsizetype(got);
        if (filled > ScriptSizeLimit)
            return refuse(tooLarge);
        if (filled == bytes.size())
            bytes.resize(qsizetype(qMin(qint64(bytes.size()) * 2, ScriptSizeLimit + 1)));
    }
    file.close();
    bytes.truncate(filled);
    if (looksLikeUtf16(bytes))
        return refuse(QStringLiteral("%1 is saved as UTF-16 (\"Unicode\"); save it as Latin-1 "
                                     "(ISO 8859-1) or UTF-8")
                          .arg(name));
    *scan = scanScript(bytes, skipped);
    return true;
}

QString commandlessProblem(const ScriptScan &scan, const QString &path)
{
    if (!scan.commands.isEmpty() || !scan.hasText)
        return QString();
    const qsizetype n = scan.skippedCount;
    return QStringLiteral("no line of %1 is a command: %2 %3 skipped")
        .arg(QFileInfo(path).absoluteFilePath(), QString::number(n),
             n == 1 ? QStringLiteral("line") : QStringLiteral("lines"));
}

QString unusableScriptMessage(const QString &problem)
{
    return QStringLiteral("Error while parsing script. Invalid format or path. (%1)").arg(problem);
}

PreparedScript prepareScript(const QString &path, const QString &folder)
{
    PreparedScript script;
    script.path = path;
    // An empty path stays empty: it names no file, not the folder.
    const QString file = path.isEmpty() ? path : QDir(folder).absoluteFilePath(path);
    ScriptScan scan;
    if (!readScriptFile(file, &scan, &script.problem, SkippedLines::Counted))
        return script;
    // Random bytes or another kind of file would otherwise "succeed" without running anything.
    script.problem = commandlessProblem(scan, file);
    if (!script.usable())
        return script;
    script.commands = std::move(scan.commands);
    script.skippedLines = int(scan.skippedCount);
    return script;
}
