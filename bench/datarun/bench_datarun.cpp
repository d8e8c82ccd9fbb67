// Runs a login script (load, two fields, submit, check) over 200 rows of data through the real
// window, offscreen, against a form served on 127.0.0.1, each row on a fresh page. Reports the
// whole batch's wall time against 200 times one row's time in its commands (target: below
// 1.3x), and this process's memory after row 200 against after row 10 (target: within 20 MB).
// usage: bench_datarun [rows]
#include "datarun.h"
#include "modalcatcher.h"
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
#include <vector>

namespace {
// Resident memory of this process in kB (Linux); 0 elsewhere.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
    const int rowCount = argc > 1 ? std::max(10, atoi(argv[1])) : 200;

    TestServer server;
    if (!server.start())
        return 1;
    server.setPage("/login", "<html><body><form action='/welcome'>"
                             "<input id='user' name='user'>"
                             "<input id='pw' name='pw' type='password'></form></body></html>");
    server.setPage("/welcome", "<html><body><p id='welcome'>welcome</p></body></html>");
    const QString script = dir.filePath("login.txt");
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write("LOAD_ABSOLUTE_URL\t" + server.url("/login").toEncoded() +
               "\nFORM_FLD_FIND\t#user\nFORM_FLD_SET_VALUE\t{{user}}\n"
               "FORM_FLD_FIND\t#pw\nFORM_FLD_SET_VALUE\t{{password}}\n"
               "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.form.submit();\n"
               "FORM_FLD_FIND\t#welcome\n");
    file.close();

    DataRun::Setup setup;
    setup.script = prepareScript(script, QCoreApplication::applicationDirPath());
    setup.table.columns = QStringList{"user", "password"};
    for (int i = 0; i < rowCount; ++i) {
        setup.table.rows.append(
            DataRow{i + 2, {QStringLiteral("user%1").arg(i), QStringLiteral("pw-%1").arg(i)}});
        setup.rows.append(i);
    }

    Stravenor window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    ModalCatcher catcher;
    std::vector<qint64> rowMs;
    qint64 commandMs = 0;
    long kbAfter10 = 0, kbAfterLast = 0;
    int failed = 0;
    QObject::connect(
        &window, &Stravenor::commandFinished, &window,
        [&](int, const QString &, const QString &, bool, qint64 ms) { commandMs += ms; });
    QObject::connect(&window, &Stravenor::runEnded, &window,
                     [&](Stravenor::Outcome outcome, const QString &, int) {
                         failed += outcome == Stravenor::Succeeded ? 0 : 1;
                         rowMs.push_back(commandMs);
                         commandMs = 0;
                     });
    QObject::connect(&window, &Stravenor::runSettled, &window, [&] {
        if (rowMs.size() == 10)
            kbAfter10 = residentKb();
        if (int(rowMs.size()) == rowCount)
            kbAfterLast = residentKb();
    });
    QElapsedTimer batch;
    qint64 batchMs = 0;
    QObject::connect(&window, &Stravenor::runSettled, &window, [&] {
        if (int(rowMs.size()) == rowCount)
            batchMs = batch.elapsed();
    });
    DataRun run(window, setup);
    batch.start();
    run.start();
    // The batch closes the window when it is done, which ends the loop. A plain event loop, not
    // a test's wait: that one sleeps between passes and would make every step wait for it.
    QTimer::singleShot(30 * 60 * 1000, &app, &QCoreApplication::quit);
    app.exec();
    if (catcher.boxes().isEmpty())
        return 1;

    std::vector<qint64> sorted = rowMs;
    std::sort(sorted.begin(), sorted.end());
    const qint64 median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    const double ratio = median > 0 ? double(batchMs) / double(median * rowCount) : 0.0;
    std::printf("rows: %d, failed: %d\n", rowCount, failed);
    std::printf("batch: %lld ms; one row in its commands (median): %lld ms\n",
                static_cast<long long>(batchMs), static_cast<long long>(median));
    std::printf("batch / (%d x one row): %.2f (target < 1.30)\n", rowCount, ratio);
    std::printf("memory after row 10: %ld kB, after row %d: %ld kB, growth: %ld kB "
                "(target < 20480)\n",
                kbAfter10, rowCount, kbAfterLast, kbAfterLast - kbAfter10);
    return failed == 0 ? 0 : 1;
}
