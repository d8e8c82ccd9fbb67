// Runs a login script (load, two fields, submit, check) over rows of data through the real batch,
// headless and offscreen, against a form served on 127.0.0.1, each row on a fresh page, up to
// `parallel` rows at once. The transcript goes to standard output as in a real run; the figures
// go to standard error: rows per second, this process's peak memory, its memory after row 100
// and after the last (target: within 20 MB), and the run time of one row (median).
//
// With "fixed", it measures instead what a row costs beyond its commands: one batch whose rows
// load one small page and one whose rows load two; the second load is a load alone, so a row of
// the first costs its fixed part plus one load.
//
// usage: bench_datarun [rows] [parallel] [K/N (a shard)]
//        bench_datarun fixed [rows]
#include "datarun.h"
#include "procstatus.h"
#include "rowselection.h"
#include "stravenor.h"
#include "testserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
struct Figures
{
    qint64 wallMs = 0;
    int rows = 0;
    int failed = 0;
    qint64 medianRowMs = 0;
    long kbAfter100 = 0;
    long kbAfterLast = 0;
    long peakKb = 0;
};

// Runs `scriptText` over `rowCount` rows (those of `shard`, when given) in `parallel` lanes.
Figures runBatch(const QString &scriptPath, const QByteArray &scriptText, int rowCount,
                 int parallel, const std::optional<Shard> &shard)
{
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly))
        std::exit(1);
    file.write(scriptText);
    file.close();

    DataRun::Setup setup;
    setup.script = prepareScript(scriptPath, QCoreApplication::applicationDirPath());
    setup.table.columns = QStringList{"user", "password"};
    QList<int> lines;
    for (int i = 0; i < rowCount; ++i) {
        setup.table.rows.append(
            DataRow{i + 2, {QStringLiteral("user%1").arg(i), QStringLiteral("pw-%1").arg(i)}});
        lines.append(i + 2);
    }
    setup.rows = selectRows(lines, std::nullopt, shard);
    setup.parallel = parallel;

    Stravenor window;
    RunSettings settings;
    settings.headless = true;
    window.setRunSettings(settings);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    Figures figures;
    figures.rows = int(setup.rows.size());
    QElapsedTimer batch;
    DataRun run(window, setup);
    QObject::connect(&run, &DataRun::rowDone, &run, [&](int done) {
        if (done == 100)
            figures.kbAfter100 = procStatusKb(QStringLiteral("self"), "VmRSS:");
        if (done == figures.rows) {
            figures.kbAfterLast = procStatusKb(QStringLiteral("self"), "VmRSS:");
            figures.wallMs = batch.elapsed();
        }
    });
    batch.start();
    run.start();
    // The batch closes the window when it is done, which ends the loop. A plain event loop, not
    // a test's wait: that one sleeps between passes and would make every step wait for it.
    QTimer::singleShot(60 * 60 * 1000, qApp, &QCoreApplication::quit);
    qApp->exec();
    std::vector<qint64> times;
    for (const RunReport &report : run.reports()) {
        times.push_back(report.ms);
        figures.failed += report.ok ? 0 : 1;
    }
    std::sort(times.begin(), times.end());
    figures.medianRowMs = times.empty() ? 0 : times[times.size() / 2];
    figures.peakKb = procStatusKb(QStringLiteral("self"), "VmHWM:");
    return figures;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
    const bool fixed = argc > 1 && qstrcmp(argv[1], "fixed") == 0;
    const int argRows = argc > (fixed ? 2 : 1) ? atoi(argv[fixed ? 2 : 1]) : 200;
    const int rowCount = std::max(10, argRows);
    const int parallel = argc > 2 && !fixed ? std::max(1, atoi(argv[2])) : 1;
    std::optional<Shard> shard;
    if (argc > 3 && !fixed) {
        QString error;
        shard = parseShard(QString::fromLocal8Bit(argv[3]), &error);
        if (!shard) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 2;
        }
    }

    TestServer server;
    if (!server.start())
        return 1;
    server.setPage("/login", "<html><body><form action='/welcome'>"
                             "<input id='user' name='user'>"
                             "<input id='pw' name='pw' type='password'></form></body></html>");
    server.setPage("/welcome", "<html><body><p id='welcome'>welcome</p></body></html>");
    const QByteArray login = server.url("/login").toEncoded();
    const QByteArray welcome = server.url("/welcome").toEncoded();

    if (fixed) {
        const Figures one =
            runBatch(dir.filePath("one.txt"), "LOAD_ABSOLUTE_URL\t" + welcome + "\n", rowCount, 1,
                     std::nullopt);
        const Figures two =
            runBatch(dir.filePath("two.txt"),
                     "LOAD_ABSOLUTE_URL\t" + welcome + "\nLOAD_ABSOLUTE_URL\t" + login + "\n",
                     rowCount, 1, std::nullopt);
        const double perOne = double(one.wallMs) / one.rows;
        const double perTwo = double(two.wallMs) / two.rows;
        std::fprintf(stderr,
                     "rows: %d; one load a row: %.1f ms a row, two loads: %.1f ms a row\n"
                     "a load on a page in use: %.1f ms; fixed cost of a row: %.1f ms\n",
                     rowCount, perOne, perTwo, perTwo - perOne, perOne - (perTwo - perOne));
        return one.failed + two.failed == 0 ? 0 : 1;
    }

    const Figures f = runBatch(dir.filePath("login.txt"),
                               "LOAD_ABSOLUTE_URL\t" + login +
                                   "\nFORM_FLD_FIND\t#user\nFORM_FLD_SET_VALUE\t{{user}}\n"
                                   "FORM_FLD_FIND\t#pw\nFORM_FLD_SET_VALUE\t{{password}}\n"
                                   "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.form."
                                   "submit();\nFORM_FLD_FIND\t#welcome\n",
                               rowCount, parallel, shard);
    std::fprintf(stderr, "rows: %d, parallel: %d, failed: %d\n", f.rows, parallel, f.failed);
    std::fprintf(stderr, "batch: %lld ms, %.2f rows/s; one row (median): %lld ms\n",
                 static_cast<long long>(f.wallMs), f.wallMs > 0 ? 1000.0 * f.rows / f.wallMs : 0.0,
                 static_cast<long long>(f.medianRowMs));
    std::fprintf(stderr, "peak memory: %ld kB\n", f.peakKb);
    if (f.kbAfter100 > 0)
        std::fprintf(stderr,
                     "memory after row 100: %ld kB, after row %d: %ld kB, growth: %ld kB "
                     "(target < 20480)\n",
                     f.kbAfter100, f.rows, f.kbAfterLast, f.kbAfterLast - f.kbAfter100);
    return f.failed == 0 ? 0 : 1;
}
