#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A data file: CSV or TSV text whose first line names the columns and of which every further
// record is one row, a set of values for one run of a script.

struct DataRow
{
    int line = 0; // the file line where the row starts
    QStringList values;
};

struct DataTable
{
    QStringList columns;
    QList<DataRow> rows;
};

// The data-file line of each row, in file order.
QList<int> rowLines(const DataTable &table);

// Why a data file cannot be used, and the file line it is about (0: the whole file).
struct DataProblem
{
    int line = 0;
    QString message;
};

// UTF-8 text, without its byte-order mark; bytes that are not valid UTF-8 are read as
// Windows-1252, the usual encoding of a spreadsheet saved as CSV on Windows.
QString decodeDataText(const QByteArray &bytes);

// Tab when the header holds one or the file name ends in ".tsv"; otherwise semicolon when the
// header holds more of them than commas; otherwise comma.
QChar dataDelimiter(const QString &headerLine, const QString &fileName);

// Reads the whole text (RFC 4180 quoting, CRLF or LF, empty lines skipped). False, with
// `problem` set, on a row with another number of fields than the header, an empty or repeated
// column name, an unclosed quote or text after a closing quote, or a file without rows.
bool parseDataTable(const QByteArray &bytes, const QString &fileName, DataTable *table,
                    DataProblem *problem);

// parseDataTable on the file at `path`; `error` reads "PATH:LINE: MESSAGE" or "PATH: MESSAGE".
bool readDataFile(const QString &path, DataTable *table, QString *error);
