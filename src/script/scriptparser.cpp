#include "scriptparser.h"

#include "keywords.h"

#include <QFile>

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

// One pass with no copies: every line is cut out of `data` in place, and a value is allocated
// only for a line that becomes a command.
void scanLine(const char *p, const char *end, int lineNo, ScriptScan &scan)
{
    p = skipTabs(p, end);
    const char *keyword = p;
    const char *keywordEnd = findTab(p, end);
    const char *value = skipTabs(keywordEnd, end);
    if (keyword == end || value == end) {
        scan.skipped.append({lineNo, SkippedLine::NotTwoFields, QString()});
        return;
    }
    const char *valueEnd = findTab(value, end);
    if (skipTabs(valueEnd, end) != end) {
        scan.skipped.append({lineNo, SkippedLine::NotTwoFields, QString()});
        return;
    }
    const QLatin1StringView keywordText(keyword, keywordEnd - keyword);
    const std::optional<CommandType> type = commandFromKeyword(keywordText);
    if (!type) {
        scan.skipped.append({lineNo, SkippedLine::UnknownKeyword, QString(keywordText)});
        return;
    }
    while (value != valueEnd && isValueSpace(uchar(*value)))
        ++value;
    while (valueEnd != value && isValueSpace(uchar(valueEnd[-1])))
        --valueEnd;
    scan.commands.append(
        ScriptCommand(*type, QString::fromLatin1(value, valueEnd - value), lineNo));
}
} // namespace

ScriptScan scanScript(const char *data, qsizetype size)
{
    ScriptScan scan;
    if (size <= 0)
        return scan;
    const char *const end = data + size;
    int lineNo = 0;
    for (const char *p = data;;) {
        const void *lf = std::memchr(p, '\n', size_t(end - p));
        const char *lineEnd = lf ? static_cast<const char *>(lf) : end;
        ++lineNo;
        if (lineEnd != p)
            scanLine(p, lineEnd, lineNo, scan);
        if (!lf)
            return scan;
        p = lineEnd + 1;
    }
}

bool readScriptFile(const QString &path, ScriptScan *scan)
{
    *scan = ScriptScan();
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    *scan = scanScript(bytes);
    return true;
}
