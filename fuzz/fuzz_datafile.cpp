// libFuzzer target: the data-file reader must not crash, leak or misbehave on any bytes, and a
// table it accepts must keep its invariants.
#include "datafile.h"

#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
// Aborting makes a broken invariant a crash, which libFuzzer reports along with the input that
// caused it.
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_datafile: %s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Nothing is copied: the array points into the fuzzer's buffer, so it must not outlive this
    // call.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    // An upper bound whichever line ending the reader honours: "a\r\nb" gives 3, though CRLF ends
    // one line.
    const qsizetype lines = bytes.count('\n') + bytes.count('\r') + 1;
    for (const char *name : {"rows.csv", "rows.tsv"}) {
        DataTable table;
        DataProblem problem;
        if (!parseDataTable(bytes, QString::fromLatin1(name), &table, &problem)) {
            if (problem.message.isEmpty() || problem.line < 0 || problem.line > lines)
                fail("a refusal without a message or with a line outside the file");
            continue;
        }
        if (table.columns.isEmpty() || table.rows.isEmpty())
            fail("an accepted table without columns or rows");
        // A set drops duplicates, so a smaller size betrays a repeated name; QString() compares
        // equal to an empty name.
        const QSet<QString> names(table.columns.cbegin(), table.columns.cend());
        if (names.size() != table.columns.size() || names.contains(QString()))
            fail("a column name empty or repeated");
        // Starting at 0 makes the first row's line at least 1.
        int last = 0;
        for (const DataRow &row : table.rows) {
            if (row.values.size() != table.columns.size())
                fail("a row with another number of values than columns");
            if (row.line <= last || row.line > lines)
                fail("row lines out of order or range");
            last = row.line;
        }
    }
    return 0;
}
