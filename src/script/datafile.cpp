#include "datafile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

namespace {
// Windows-1252 where it differs from Latin-1; the five bytes it leaves undefined keep their
// Latin-1 meaning, as browsers read them.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The data files a run may read: far beyond any table meant for it, short of exhausting memory.
constexpr qint64 LargestFile = 256 * 1024 * 1024;

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}
} // namespace

QList<int> rowLines(const DataTable &table)
{
    QList<int> lines;
    lines.reserve(table.rows.size());
    for (const DataRow &row : table.rows)
        lines.append(row.line);
    return lines;
}

QString decodeDataText(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(view.size());
    for (const char byte : view) {
        const auto b = uchar(byte);
        text += (b >= 0x80 && b < 0xA0) ? QChar(Cp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

QChar dataDelimiter(const QString &headerLine, const QString &fileName)
{
    if (headerLine.contains(QLatin1Char('\t')) ||
        fileName.endsWith(QLatin1String(".tsv"), Qt::CaseInsensitive))
        return QLatin1Char('\t');
    if (headerLine.count(QLatin1Char(';')) > headerLine.count(QLatin1Char(',')))
        return QLatin1Char(';');
    return QLatin1Char(',');
}

namespace {
bool parseDataText(const QString &text, const QString &fileName, DataTable *table,
                   DataProblem *problem)
{
    *table = DataTable();
    const auto fail = [problem](int line, const QString &message) {
        *problem = DataProblem{line, message};
        return false;
    };

    // The header, its first line that holds anything, decides the delimiter.
    qsizetype headerStart = 0;
    while (headerStart < text.size() && isLineBreak(text.at(headerStart)))
        ++headerStart;
    if (headerStart >= text.size())
        return fail(0, QStringLiteral("the file is empty; its first line must name the columns"));
    qsizetype headerEnd = headerStart;
    while (headerEnd < text.size() && !isLineBreak(text.at(headerEnd)))
        ++headerEnd;
    const QChar delimiter = dataDelimiter(text.mid(headerStart, headerEnd - headerStart), fileName);

    int line = 1;
    bool header = true;
    qsizetype i = 0;
    while (i < text.size()) {
        // One record, which may span lines inside quotes.
        const int recordLine = line;
        QStringList fields;
        QString field;
        bool empty = true; // nothing on the line at all: skipped
        for (;;) {
            if (i >= text.size() || isLineBreak(text.at(i))) {
                fields.append(field);
                break;
            }
            empty = false;
            const QChar c = text.at(i);
            if (c == QLatin1Char('"') && field.isEmpty()) {
                const int quoteLine = line;
                ++i;
                // Whole runs between quotes at once: a field grown a character at a time
                // would take twice its size while it grows.
                for (;;) {
                    const qsizetype quote = text.indexOf(QLatin1Char('"'), i);
                    if (quote < 0)
                        return fail(quoteLine,
                                    QStringLiteral("a quoted field that starts on this line is "
                                                   "never closed"));
                    const QStringView run = QStringView(text).mid(i, quote - i);
                    for (qsizetype k = 0; k < run.size(); ++k) {
                        if (run[k] == u'\n' ||
                            (run[k] == u'\r' && (k + 1 >= run.size() || run[k + 1] != u'\n')))
                            ++line;
                    }
                    field += run;
                    i = quote + 1;
                    if (i < text.size() && text.at(i) == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        ++i;
                        continue;
                    }
                    break;
                }
                if (i < text.size() && text.at(i) != delimiter && !isLineBreak(text.at(i)))
                    return fail(line, QStringLiteral("text after the closing quote of a field; "
                                                     "a quote inside a quoted field is written "
                                                     "twice (\"\")"));
                if (i < text.size() && text.at(i) == delimiter) {
                    fields.append(field);
                    field.clear();
                    ++i;
                }
                continue;
            }
            if (c == delimiter) {
                fields.append(field);
                field.clear();
                ++i;
            } else {
                qsizetype end = i;
                while (end < text.size() && text.at(end) != delimiter && !isLineBreak(text.at(end)))
                    ++end;
                field += QStringView(text).mid(i, end - i);
                i = end;
            }
        }
        // The line break that ends the record: CRLF, LF or CR.
        if (i < text.size()) {
            if (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            ++i;
            ++line;
        }
        if (empty)
            continue;
        if (header) {
            header = false;
            QSet<QString> seen;
            for (qsizetype column = 0; column < fields.size(); ++column) {
                const QString name = fields.at(column).trimmed();
                if (name.isEmpty())
                    return fail(recordLine,
                                QStringLiteral("column %1 has no name").arg(column + 1));
                if (seen.contains(name))
                    return fail(recordLine,
                                QStringLiteral("the column name \"%1\" is given twice").arg(name));
                seen.insert(name);
                table->columns.append(name);
            }
            continue;
        }
        if (fields.size() != table->columns.size())
            return fail(recordLine, QStringLiteral("%1 fields, but the header names %2 columns")
                                        .arg(fields.size())
                                        .arg(table->columns.size()));
        table->rows.append(DataRow{recordLine, fields});
    }
    if (table->rows.isEmpty())
        return fail(0, QStringLiteral("no rows below the header line"));
    return true;
}

} // namespace

bool parseDataTable(const QByteArray &bytes, const QString &fileName, DataTable *table,
                    DataProblem *problem)
{
    return parseDataText(decodeDataText(bytes), fileName, table, problem);
}

bool readDataFile(const QString &path, DataTable *table, QString *error)
{
    QFile file(path);
    const QFileInfo info(path);
    if (info.isDir() || (info.exists() && !info.isFile())) {
        *error = path + QStringLiteral(": not a regular file");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": cannot be read: ") + file.errorString();
        return false;
    }
    if (file.size() > LargestFile) {
        *error = path + QStringLiteral(": larger than 256 MiB");
        return false;
    }
    // The bytes go as soon as they are text: the file, its text and its values are never all
    // held at once.
    const QString text = decodeDataText(file.readAll());
    file.close();
    DataProblem problem;
    if (parseDataText(text, info.fileName(), table, &problem))
        return true;
    *error = problem.line > 0 ? path + QLatin1Char(':') + QString::number(problem.line) +
                                    QStringLiteral(": ") + problem.message
                              : path + QStringLiteral(": ") + problem.message;
    return false;
}
