// Writes the results file of a batch of 10,000 rows that each read 10 values (of 20 characters,
// some that need quoting, some a spreadsheet would run), as -output does at the end of a batch,
// every value through the batch's mask of every row's secret (a secret column's value), and
// reports the time to write it (target: under a second), the file's size, and how much the
// process grew while writing beyond the reports it was given.
// usage: bench_resultsfile [rows] [values]
#include "procstatus.h"
#include "report.h"
#include "resultsfile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? atoi(argv[1]) : 10000;
    const int values = argc > 2 ? atoi(argv[2]) : 10;
    QStringList names;
    for (int v = 0; v < values; ++v)
        names.append(QStringLiteral("value%1").arg(v));
    const long startKb = procStatusKb(QStringLiteral("self"), "VmRSS:");
    QList<RunReport> reports;
    reports.reserve(rows);
    SecretMask mask;
    for (int r = 0; r < rows; ++r) {
        mask.add(QStringLiteral("%1").arg(r * 7919 % 1000000, 6, 10, QLatin1Char('0')));
        RunReport report;
        report.row = r + 2;
        report.ok = r % 7 != 0;
        if (!report.ok)
            report.message = QStringLiteral("expected \"Thank you\" in #result, found \"Error\"");
        for (int v = 0; v < values; ++v)
            report.setRead(names.at(v), v % 3 == 0   ? QStringLiteral("A-%1, row %2").arg(v).arg(r)
                                        : v % 3 == 1 ? QStringLiteral("=HYPERLINK(%1)").arg(r)
                                                     : QStringLiteral("plain value %1").arg(r));
        reports.append(report);
    }
    const long givenKb = procStatusKb(QStringLiteral("self"), "VmRSS:");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("results.csv"));
    QElapsedTimer clock;
    clock.start();
    QString error;
    if (!writeResultsFile(path, names, reports, mask, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const qint64 ms = clock.elapsed();
    const long peakKb = procStatusKb(QStringLiteral("self"), "VmHWM:");
    std::fprintf(stderr,
                 "%d rows of %d values: written in %lld ms, %lld bytes; reports %ld kB, the "
                 "writing's growth beyond them at most %ld kB\n",
                 rows, values, static_cast<long long>(ms),
                 static_cast<long long>(QFileInfo(path).size()), givenKb - startKb,
                 peakKb - givenKb);
    return 0;
}
