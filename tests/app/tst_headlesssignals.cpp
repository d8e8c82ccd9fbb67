// A headless run stopped by a signal, as a scheduler's timeout or a CI cancel stops it.
#include "headlessfixture.h"
#include "junitcases.h"
#include "testfiles.h"

#include <QProcess>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

class HeadlessSignalsTest : public QObject, public HeadlessFixture
{
    Q_OBJECT

private slots:
    void initTestCase();

    void stoppedBySignal_data();
    void stoppedBySignal();
    void stoppedBeforeTheFirstRow_data();
    void stoppedBeforeTheFirstRow();
    void hangUpIgnoredByNohup();
};

namespace {
#ifdef Q_OS_LINUX
// Whether the process `pid` has a handler of its own for `signal` yet, as Linux tells.
bool catchesSignal(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}
#endif

// Waits up to a minute for `process` to end; false, having killed it, when it did not.
bool waitForEnd(QProcess &process)
{
    if (QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000))
        return true;
    process.kill();
    process.waitForFinished();
    return false;
}
} // namespace

void HeadlessSignalsTest::initTestCase()
{
    setUpFixture();
}

// A scheduler's timeout or a CI cancel while row 3 of 5 waits: the run stops at once, the row
// in progress fails, and what ran is still summed up and reported, with the status a shell
// expects of a process ended by the signal. A second signal while stopping ends it at once.
void HeadlessSignalsTest::stoppedBySignal_data()
{
#ifdef Q_OS_UNIX
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("data");
    QTest::addColumn<int>("count"); // signals sent
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("junit");

    QTest::newRow("SIGTERM in row 3") << int(SIGTERM) << true << 1 << "SIGTERM" << true;
    QTest::newRow("SIGINT in row 3") << int(SIGINT) << true << 1 << "SIGINT" << true;
    QTest::newRow("SIGTERM, a single run") << int(SIGTERM) << false << 1 << "SIGTERM" << false;
    QTest::newRow("SIGINT, a single run with a report")
        << int(SIGINT) << false << 1 << "SIGINT" << true;
    QTest::newRow("SIGTERM twice") << int(SIGTERM) << true << 2 << "SIGTERM" << true;
    // A closed terminal or a lost session.
    QTest::newRow("SIGHUP in row 3") << int(SIGHUP) << true << 1 << "SIGHUP" << true;
    QTest::newRow("SIGHUP, a single run") << int(SIGHUP) << false << 1 << "SIGHUP" << false;
#endif
}

void HeadlessSignalsTest::stoppedBySignal()
{
#ifndef Q_OS_UNIX
    QSKIP("POSIX signals only");
#else
    QFETCH(int, signal);
    QFETCH(bool, data);
    QFETCH(int, count);
    QFETCH(QString, name);
    QFETCH(bool, junit);

    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\nWAIT\t{{pause}}\n"
                                "FORM_FLD_FIND\t#user\n");
    const QString dataPath = dir.filePath(QStringLiteral("stopped.csv"));
    QVERIFY(writeFile(dataPath, "name,pause\nr1,0\nr2,0\nr3,60000\nr4,0\nr5,0\n"));
    const QString report = dir.filePath(QStringLiteral("stopped.xml"));
    const QString results = dir.filePath(QStringLiteral("stopped-results.csv"));
    const QString page = dir.filePath(QStringLiteral("stopped-report/index.html"));
    QFile::remove(report);
    QFile::remove(results);
    QFile::remove(page);
    QStringList arguments{"-headless", "-execute", path};
    if (junit)
        arguments << "-junit" << report << "-output" << results << "-report"
                  << QFileInfo(page).path();
    if (data)
        arguments << "-data" << dataPath;
    else
        arguments << "-var"
                  << "pause=60000";

    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(STRAVENOR_BINARY), arguments);
    QVERIFY(process.waitForStarted(10000));
    // The signal comes while the slow row waits: its load has been told.
    const QByteArray slowRowLoaded = data ? "4\t1\tLOAD_ABSOLUTE_URL" : "1\tLOAD_ABSOLUTE_URL";
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += process.readAllStandardOutput();
            return out.contains(slowRowLoaded) || process.state() == QProcess::NotRunning;
        },
        60000));
    QCOMPARE(process.state(), QProcess::Running);
    for (int i = 0; i < count; ++i)
        QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QVERIFY2(waitForEnd(process), "still running a minute after the signal");
    out += process.readAllStandardOutput();
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signal);
    if (count > 1)
        return; // ended at once: what it wrote by then is not known

    const QStringList lines = QString::fromLocal8Bit(out).split('\n', Qt::SkipEmptyParts);
    const JUnitCases cases = readJUnit(report);
    QCOMPARE(cases.valid, junit);
    QFile resultsFile(results);
    QCOMPARE(resultsFile.open(QIODevice::ReadOnly), junit);
    if (junit)
        QCOMPARE(QString::fromUtf8(resultsFile.readAll()),
                 QStringLiteral("line,status,message\r\n") +
                     (data ? QStringLiteral("2,ok,\r\n3,ok,\r\n4,failed,stopped by %1\r\n")
                           : QStringLiteral("\"\",failed,stopped by %1\r\n"))
                         .arg(name));
    QFile pageFile(page);
    QCOMPARE(pageFile.open(QIODevice::ReadOnly), junit);
    if (junit) {
        // Whole, with the rows that ran, the one stopped among them.
        const QString html = QString::fromUtf8(pageFile.readAll());
        QVERIFY(html.endsWith(QLatin1String("</html>\n")));
        QCOMPARE(html.count(QLatin1String("<div id=\"")), data ? 3 : 1);
        QVERIFY2(html.contains(data
                                   ? QStringLiteral("<b>failed</b> Row 4: r3 (")
                                   : QStringLiteral("<b>failed</b> ") + QFileInfo(path).fileName()),
                 qPrintable(html));
        QVERIFY2(html.contains(QStringLiteral(":2: stopped by ") + name), qPrintable(html));
    }
    if (data) {
        QCOMPARE(lines.last(), QStringLiteral("2 of 3 rows succeeded; failed rows: 4; stopped by "
                                              "%1, 2 rows not run")
                                   .arg(name));
        QVERIFY2(err.contains(path + ":2: row 4: stopped by " + name), qPrintable(err));
        QCOMPARE(cases.cases, (QStringList{"row 2: r1|", "row 3: r2|",
                                           "row 4: r3|" + path + ":2: stopped by " + name}));
    } else {
        QVERIFY2(err.contains(path + ":2: stopped by " + name), qPrintable(err));
        if (junit)
            QCOMPARE(cases.cases, QStringList{QFileInfo(path).fileName() + "|" + path +
                                              ":2: stopped by " + name});
    }
    // Nothing ran past the stopped command.
    QCOMPARE(lines.filter(QStringLiteral("FORM_FLD_FIND")).size(), data ? 2 : 0);
#endif
}

// A signal as soon as the program can catch one, long before its page exists: no row runs, and
// the run still ends as one stopped later does, with its summary and its report, of no rows.
void HeadlessSignalsTest::stoppedBeforeTheFirstRow_data()
{
    QTest::addColumn<bool>("data");
    QTest::addColumn<bool>("junit");

    QTest::newRow("rows, with a report") << true << true;
    QTest::newRow("a single run, with a report") << false << true;
    QTest::newRow("a single run") << false << false;
}

void HeadlessSignalsTest::stoppedBeforeTheFirstRow()
{
#ifndef Q_OS_LINUX
    QSKIP("tells when the handler is in place from /proc");
#else
    QFETCH(bool, data);
    QFETCH(bool, junit);

    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#user\n");
    const QString dataPath = dir.filePath(QStringLiteral("early.csv"));
    QVERIFY(writeFile(dataPath, "name\nr1\nr2\nr3\n"));
    const QString report = dir.filePath(QStringLiteral("early.xml"));
    const QString page = dir.filePath(QStringLiteral("early-report/index.html"));
    QFile::remove(report);
    QFile::remove(page);
    QStringList arguments{"-headless", "-execute", path};
    if (junit)
        arguments << "-junit" << report << "-report" << QFileInfo(page).path();
    if (data)
        arguments << "-data" << dataPath;

    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(STRAVENOR_BINARY), arguments);
    QVERIFY(process.waitForStarted(10000));
    // Before its handler is in place a signal ends any process, before main() even runs.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return catchesSignal(process.processId(), SIGTERM) ||
                   process.state() == QProcess::NotRunning;
        },
        60000));
    QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
    QVERIFY2(waitForEnd(process), "still running a minute after the signal");
    const QStringList out =
        QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + SIGTERM);

    if (data)
        QCOMPARE(out, QStringList{"0 of 0 rows succeeded; stopped by SIGTERM, 3 rows not run"});
    else
        QCOMPARE(out, QStringList());
    QCOMPARE(err.contains(path + ": stopped by SIGTERM"), !data);
    const JUnitCases cases = readJUnit(report);
    QCOMPARE(cases.valid, junit);
    QCOMPARE(cases.cases, QStringList());
    QFile pageFile(page);
    QCOMPARE(pageFile.open(QIODevice::ReadOnly), junit);
    if (junit) {
        // No row, and the summary says why: never that a run that did not start succeeded.
        const QString html = QString::fromUtf8(pageFile.readAll());
        QVERIFY(html.endsWith(QLatin1String("</html>\n")));
        QCOMPARE(html.count(QLatin1String("<div id=\"")), 0);
        QVERIFY2(html.contains(data ? QStringLiteral("0 of 0 rows succeeded; stopped by SIGTERM, "
                                                     "3 rows not run")
                                    : path + QStringLiteral(": stopped by SIGTERM")),
                 qPrintable(html));
    }
#endif
}

// Started with nohup, a run is meant to outlive its terminal: a SIGHUP changes nothing.
void HeadlessSignalsTest::hangUpIgnoredByNohup()
{
#ifndef Q_OS_UNIX
    QSKIP("POSIX signals only");
#else
    const QString path =
        script("LOAD_ABSOLUTE_URL\t$BASE/form.html\nWAIT\t3000\nFORM_FLD_FIND\t#user\n");
    QProcess process;
    process.setProcessEnvironment(environment());
    // What nohup(1) does before it runs a program.
    process.start(QStringLiteral("/bin/sh"),
                  {"-c", "trap '' HUP; exec \"$0\" \"$@\"", QStringLiteral(STRAVENOR_BINARY),
                   "-headless", "-execute", path});
    QVERIFY(process.waitForStarted(10000));
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += process.readAllStandardOutput();
            return out.contains("1\tLOAD_ABSOLUTE_URL") || process.state() == QProcess::NotRunning;
        },
        60000));
    QCOMPARE(process.state(), QProcess::Running);
    QCOMPARE(::kill(pid_t(process.processId()), SIGHUP), 0);
    QVERIFY2(waitForEnd(process), "still running a minute after the signal");
    out += process.readAllStandardOutput();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
    QVERIFY(out.contains("3\tFORM_FLD_FIND"));
#endif
}

QTEST_GUILESS_MAIN(HeadlessSignalsTest)
#include "tst_headlesssignals.moc"
