// The command line of the recording window, -record FILE [-start URL]: what it refuses, and the
// program opening the window on its first page.
#include "commandline.h"
#include "headlessfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <algorithm>

// Checks the options -record and -start at two levels. The table of options_data() goes through
// parseLaunchOptions() in this process, where the usage error and both parsed values are compared,
// and usageText() is searched for the same options. The other tests start the real program with a
// file or folder under the fixture's dir and judge it by exit status, error output, the requests
// that reached the fixture's server and what is on disk. initTestCase() sets the fixture up before
// them.
class RecordCommandLineTest : public QObject, public HeadlessFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { setUpFixture(); }
    void options_data();
    void options();
    void helpNamesIt();
    void misuseWritesNothing();
    void aFolderIsRefusedAtStart();
    void opensTheWindowOnItsFirstPage();
};

// A refused line has its parsed values compared too, so a row with a usage error also states what
// was read beside the fault.
void RecordCommandLineTest::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("recordPath");
    QTest::addColumn<QString>("startAddress");
    QTest::addColumn<QString>("usageError"); // empty: the line is used

    QTest::newRow("a file") << QStringList{"-record", "login.txt"} << "login.txt" << QString()
                            << QString();
    QTest::newRow("a file and a first page")
        << QStringList{"-record", "login.txt", "-start", "https://example.org/login"} << "login.txt"
        << "https://example.org/login" << QString();
    QTest::newRow("a first page as typed in an address field")
        << QStringList{"-start", "example.org", "-record", "login.txt"} << "login.txt"
        << "example.org" << QString();
    // An empty file name counts as a value that was given, so it gets another message than -record
    // at the end of the line.
    QTest::newRow("no file name") << QStringList{"-record", ""} << QString() << QString()
                                  << "-record needs a file name";
    QTest::newRow("no value") << QStringList{"-record"} << QString() << QString()
                              << "-record needs a value";
    // The first value stays when an option comes twice: a.txt is kept and b.txt dropped.
    QTest::newRow("given twice") << QStringList{"-record", "a.txt", "-record", "b.txt"} << "a.txt"
                                 << QString() << "-record is given twice";
    QTest::newRow("a first page given twice")
        << QStringList{"-record", "a.txt", "-start", "a.org", "-start", "b.org"} << "a.txt"
        << "a.org"
        << "-start is given twice";
    QTest::newRow("a first page alone")
        << QStringList{"-start", "https://example.org/"} << QString() << "https://example.org/"
        << "-start needs -record FILE";
    // A scheme without a host is refused, and the text goes into the message, not into
    // startAddress.
    QTest::newRow("a first page that is no address")
        << QStringList{"-record", "a.txt", "-start", "http://"} << "a.txt" << QString()
        << "-start needs an address, not \"http://\"";
    QTest::newRow("an empty first page") << QStringList{"-record", "a.txt", "-start", ""} << "a.txt"
                                         << QString() << "-start needs an address, not \"\"";
    // The three rows below share one message. -record stands before the other option in one of
    // them and after it in two, so the order on the line does not matter.
    const QString apart =
        QStringLiteral("-record opens a window of its own: not with -execute, -check or -headless");
    QTest::newRow("with -execute")
        << QStringList{"-record", "a.txt", "-execute", "b.txt"} << "a.txt" << QString() << apart;
    QTest::newRow("with -check") << QStringList{"-check", "b.txt", "-record", "a.txt"} << "a.txt"
                                 << QString() << apart;
    QTest::newRow("with -headless")
        << QStringList{"-headless", "-record", "a.txt"} << "a.txt" << QString() << apart;
}

void RecordCommandLineTest::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, recordPath);
    QFETCH(QString, startAddress);
    QFETCH(QString, usageError);
    const LaunchOptions o = parseLaunchOptions(QStringList{"stravenor"} + arguments);
    QCOMPARE(o.usageError, usageError);
    QCOMPARE(o.recordPath, recordPath);
    QCOMPARE(o.startAddress, startAddress);
}

// -help, and so the manual page made from it.
void RecordCommandLineTest::helpNamesIt()
{
    const QString help = usageText();
    QVERIFY(help.contains(QStringLiteral("stravenor -record FILE [-start URL]")));
    // The two spaces before and after match the entry in the list of options, which the usage line
    // checked above could not satisfy.
    QVERIFY(help.contains(QStringLiteral("  -record FILE  ")));
    QVERIFY(help.contains(QStringLiteral("  -start URL  ")));
}

// A wrong line is told before any window or page, and leaves no file behind.
void RecordCommandLineTest::misuseWritesNothing()
{
    const QString recorded = dir.filePath(QStringLiteral("misuse.txt"));
    const Result result =
        run({"-record", recorded, "-headless", "-execute", script("LOAD_ABSOLUTE_URL\t$BASE/\n")});
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains(QStringLiteral("-record opens a window of its own")),
             qPrintable(result.err));
    QVERIFY(result.out.isEmpty());
    QVERIFY(!QFileInfo::exists(recorded));
}

// A folder cannot take the script: told at once, as for every output, before a page loads.
void RecordCommandLineTest::aFolderIsRefusedAtStart()
{
    const QString folder = dir.filePath(QStringLiteral("a-folder"));
    QVERIFY(QDir().mkpath(folder));
    // Requests of earlier tests are dropped, so that the empty list checked below speaks for this
    // run alone.
    server.clearRequests();
    const Result result =
        run({"-record", folder, "-start", QString::fromLatin1(base() + "/form.html")},
            {{"QT_QPA_PLATFORM", "offscreen"}});
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains(
                 QStringLiteral("stravenor: -record: %1 cannot be written: it is a folder\n")
                     .arg(folder)),
             qPrintable(result.err));
    QVERIFY(server.requests().isEmpty());
    QVERIFY(QFileInfo(folder).isDir());
}

// `stravenor -record FILE -start URL` opens the recording window, which loads the page; the file
// is written only when saved.
void RecordCommandLineTest::opensTheWindowOnItsFirstPage()
{
    const QString recorded = dir.filePath(QStringLiteral("opened.txt"));
    server.clearRequests();
    QProcess process;
    process.setProcessEnvironment(environment({{"QT_QPA_PLATFORM", "offscreen"}}));
    // Started directly rather than through run(), whose result holds an exit status: a window that
    // opens stays open, and the program would not end by itself.
    process.start(QStringLiteral(STRAVENOR_BINARY),
                  {"-record", recorded, "-start", QString::fromLatin1(base() + "/form.html")});
    QVERIFY(process.waitForStarted(10000));
    // qWaitFor() keeps the event loop going between its polls and gives up after 30 seconds. The
    // prefix match also accepts a request with more after the path.
    const bool loaded = QTest::qWaitFor(
        [&] {
            const QStringList requests = server.requests();
            return std::any_of(requests.cbegin(), requests.cend(), [](const QString &r) {
                return r.startsWith(QLatin1String("/form.html"));
            });
        },
        30000);
    // Read before kill(), after which the state says nothing about the window. The checks wait
    // until the process has ended because a failed QVERIFY leaves the function at once.
    const bool stillOpen = process.state() == QProcess::Running;
    process.kill();
    process.waitForFinished();
    QVERIFY2(loaded, process.readAllStandardError().constData());
    QVERIFY(stillOpen);
    QVERIFY(!QFileInfo::exists(recorded));
}

QTEST_GUILESS_MAIN(RecordCommandLineTest)
#include "tst_recordcommandline.moc"
