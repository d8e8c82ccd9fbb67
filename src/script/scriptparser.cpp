#include "scriptparser.h"

#include "keywords.h"

#include <QFile>

namespace {
bool isValueSpace(uchar c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0;
}
} // namespace

ScriptScan scanScript(const char *data, qsizetype size)
{
    ScriptScan scan;
    const qsizetype end = qstrnlen(data, size);
    QByteArray text(data, end);
    const QList<QByteArray> lines = text.split('\n');
    int lineNo = 0;
    for (const QByteArray &line : lines) {
        ++lineNo;
        if (line.isEmpty())
            continue;
        QList<QByteArray> fields;
        for (const QByteArray &f : line.split('\t')) {
            if (!f.isEmpty())
                fields.append(f);
        }
        if (fields.size() != 2) {
            scan.skipped.append({lineNo, SkippedLine::NotTwoFields, QString()});
            continue;
        }
        const auto type = commandFromKeyword(QLatin1StringView(fields[0]));
        if (!type) {
            scan.skipped.append(
                {lineNo, SkippedLine::UnknownKeyword, QString::fromLatin1(fields[0])});
            continue;
        }
        const QByteArray &v = fields[1];
        qsizetype b = 0, e = v.size();
        while (b < e && isValueSpace(uchar(v[b])))
            ++b;
        while (e > b && isValueSpace(uchar(v[e - 1])))
            --e;
        scan.commands.append({*type, QString::fromLatin1(v.constData() + b, e - b), lineNo});
    }
    return scan;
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
