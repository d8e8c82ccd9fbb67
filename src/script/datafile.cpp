#include "datafile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <optional>
#include <utility>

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
bool fail(DataProblem *problem, int line, const QString &message)
{
    *problem = DataProblem{line, message};
    return false;
}

// The delimiter, as the header decides it: the first line that holds anything. Nothing for a
// text of no lines but empty ones.
std::optional<QChar> headerDelimiter(const QString &text, const QString &fileName)
{
    qsizetype start = 0;
    while (start < text.size() && isLineBreak(text.at(start)))
        ++start;
    if (start >= text.size())
        return std::nullopt;
    qsizetype end = start;
    while (end < text.size() && !isLineBreak(text.at(end)))
        ++end;
    return dataDelimiter(text.mid(start, end - start), fileName);
}

// One record of a data file: a line, or more when a quoted field holds line breaks.
struct Record
{
    int line = 0; // where it starts
    QStringList fields;
    bool blank = false; // nothing on the line at all: skipped
};

// Reads a data file's text a record at a time, counting its lines.
class RecordReader
{
public:
    RecordReader(const QString &text, QChar delimiter) : m_text(text), m_delimiter(delimiter) {}

    bool atEnd() const { return m_at >= m_text.size(); }

    // The next record; false, with `problem` set, on a quote that is never closed or text after
    // a closing one.
    bool read(Record *record, DataProblem *problem)
    {
        *record = Record{m_line, {}, atLineEnd()};
        QString field;
        while (!atLineEnd()) {
            const QChar c = m_text.at(m_at);
            if (c == QLatin1Char('"') && field.isEmpty()) {
                if (!readQuoted(field, problem))
                    return false;
            } else if (c == m_delimiter) {
                record->fields.append(std::exchange(field, QString()));
                ++m_at;
            } else {
                readPlain(field);
            }
        }
        record->fields.append(field);
        skipLineBreak();
        return true;
    }

private:
    bool atLineEnd() const { return atEnd() || isLineBreak(m_text.at(m_at)); }

    void readPlain(QString &field)
    {
        qsizetype end = m_at;
        while (end < m_text.size() && m_text.at(end) != m_delimiter && !isLineBreak(m_text.at(end)))
            ++end;
        field += QStringView(m_text).mid(m_at, end - m_at);
        m_at = end;
    }

    // From an opening quote to the end of the field; a quote inside is written twice.
    bool readQuoted(QString &field, DataProblem *problem)
    {
        const int quoteLine = m_line;
        ++m_at;
        // Whole runs between quotes at once: a field grown a character at a time would take
        // twice its size while it grows.
        for (;;) {
            const qsizetype quote = m_text.indexOf(QLatin1Char('"'), m_at);
            if (quote < 0)
                return fail(problem, quoteLine,
                            QStringLiteral("a quoted field that starts on this line is never "
                                           "closed"));
            const QStringView run = QStringView(m_text).mid(m_at, quote - m_at);
            countLines(run);
            field += run;
            m_at = quote + 1;
            if (atEnd() || m_text.at(m_at) != QLatin1Char('"'))
                break;
            field += QLatin1Char('"');
            ++m_at;
        }
        if (!atLineEnd() && m_text.at(m_at) != m_delimiter)
            return fail(problem, m_line,
                        QStringLiteral("text after the closing quote of a field; a quote inside "
                                       "a quoted field is written twice (\"\")"));
        return true;
    }

    void countLines(QStringView run)
    {
        for (qsizetype k = 0; k < run.size(); ++k) {
            if (run[k] == u'\n' ||
                (run[k] == u'\r' && (k + 1 >= run.size() || run[k + 1] != u'\n')))
                ++m_line;
        }
    }

    // The line break that ends a record: CRLF, LF or CR.
    void skipLineBreak()
    {
        if (atEnd())
            return;
        if (m_text.at(m_at) == QLatin1Char('\r') && m_at + 1 < m_text.size() &&
            m_text.at(m_at + 1) == QLatin1Char('\n'))
            ++m_at;
        ++m_at;
        ++m_line;
    }

    const QString &m_text;
    const QChar m_delimiter;
    qsizetype m_at = 0;
    int m_line = 1;
};

bool takeHeader(const Record &record, DataTable *table, DataProblem *problem)
{
    QSet<QString> seen;
    for (qsizetype column = 0; column < record.fields.size(); ++column) {
        const QString name = record.fields.at(column).trimmed();
        if (name.isEmpty())
            return fail(problem, record.line,
                        QStringLiteral("column %1 has no name").arg(column + 1));
        if (seen.contains(name))
            return fail(problem, record.line,
                        QStringLiteral("the column name \"%1\" is given twice").arg(name));
        seen.insert(name);
        table->columns.append(name);
    }
    return true;
}

bool takeRow(Record &&record, DataTable *table, DataProblem *problem)
{
    if (record.fields.size() != table->columns.size())
        return fail(problem, record.line,
                    QStringLiteral("%1 fields, but the header names %2 columns")
                        .arg(record.fields.size())
                        .arg(table->columns.size()));
    table->rows.append(DataRow{record.line, std::move(record.fields)});
    return true;
}

bool parseDataText(const QString &text, const QString &fileName, DataTable *table,
                   DataProblem *problem)
{
    *table = DataTable();
    const std::optional<QChar> delimiter = headerDelimiter(text, fileName);
    if (!delimiter)
        return fail(problem, 0,
                    QStringLiteral("the file is empty; its first line must name the columns"));
    RecordReader reader(text, *delimiter);
    Record record;
    while (!reader.atEnd()) {
        if (!reader.read(&record, problem))
            return false;
        if (record.blank)
            continue;
        // The header is the first record, and names one column at least.
        const bool taken = table->columns.isEmpty() ? takeHeader(record, table, problem)
                                                    : takeRow(std::move(record), table, problem);
        if (!taken)
            return false;
    }
    if (table->rows.isEmpty())
        return fail(problem, 0, QStringLiteral("no rows below the header line"));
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
