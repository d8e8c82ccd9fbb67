// Where a run writes, as a caller sees it: standard output for "-output -", devices and FIFOs
// written into, a link in a shared report folder replaced, and every output that would destroy
// an input or another output, or could not be written, refused before the first page loads.
#include "headlessfixture.h"
#include "nulldevice.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

class HeadlessWritingTest : public QObject, public HeadlessFixture
{
    Q_OBJECT

private slots:
    void initTestCase();

    void resultsOnStandardOutput_data();
    void resultsOnStandardOutput();
    void devicesAndFifosAreWrittenInto();
    void outputThatIsAnotherFileIsRefused_data();
    void outputThatIsAnotherFileIsRefused();
    void unwritableOutputIsRefusedBeforeTheFirstCommand_data();
    void unwritableOutputIsRefusedBeforeTheFirstCommand();
    void linksPlantedInTheReportFolderAreReplaced();

private:
    QString data;
    QString orders;
};

namespace {
const QByteArray Results = "line,status,message,shown\r\n"
                           "2,ok,,Thank you\r\n"
                           "3,failed,\"expected \"\"Thank\"\" in #result, found \"\"Sorry\"\"\","
                           "Sorry\r\n";

bool isCharacterDevice(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat info = {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode);
#else
    Q_UNUSED(path);
    return true;
#endif
}
} // namespace

void HeadlessWritingTest::initTestCase()
{
    setUpFixture();
    server.setPage("/order.html", "<html><body><p id='result'></p></body></html>");
    orders = script("LOAD_ABSOLUTE_URL\t$BASE/order.html\n"
                    "FORM_FLD_FIND\t#result\n"
                    "FORM_FLD_EXE_JAVA_SCRIPT\tthis.textContent = {{text}};\n"
                    "FORM_FLD_GET_VALUE\tshown\n"
                    "FORM_FLD_EXPECT_VALUE\tThank\n");
    data = dir.filePath(QStringLiteral("orders.csv"));
    QVERIFY(writeFile(data, "text\nThank you\nSorry\n"));
}

// The results alone on standard output, the transcript and the summary on standard error: also
// when standard output is a file that /dev/stdout names, whose transcript must not be lost.
void HeadlessWritingTest::resultsOnStandardOutput_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("toFile"); // standard output sent to a file, not a pipe

    QTest::newRow("-") << "-" << false;
    QTest::newRow("/dev/stdout, a pipe") << "/dev/stdout" << false;
#ifdef Q_OS_UNIX
    QTest::newRow("/dev/stdout, a file") << "/dev/stdout" << true;
    QTest::newRow("-, a file") << "-" << true;
#endif
}

void HeadlessWritingTest::resultsOnStandardOutput()
{
    QFETCH(QString, output);
    QFETCH(bool, toFile);
    const QString log = dir.filePath(
        QStringLiteral("run-%1.log").arg(QString::fromLatin1(QTest::currentDataTag()).remove('/')));
    QFile::remove(log);
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(dir.path());
    if (toFile)
        process.setStandardOutputFile(log);
    process.start(QStringLiteral(STRAVENOR_BINARY),
                  {"-headless", "-execute", orders, "-data", data, "-output", output});
    QVERIFY(process.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 90000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(process.exitCode() == 1, qPrintable(err));
    QCOMPARE(toFile ? readFile(log) : process.readAllStandardOutput(), Results);
    QVERIFY2(err.contains(QStringLiteral("2\t1\tLOAD_ABSOLUTE_URL\t")), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("\n3\t4\tFORM_FLD_GET_VALUE\tshown\tok\t")),
             qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("1 of 2 rows succeeded; failed rows: 3\n")),
             qPrintable(err));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("-"))));
}

// A null device stays the device it is (as /dev/null must, for a run as root), a FIFO's reader
// gets the results, and the FIFO stays.
void HeadlessWritingTest::devicesAndFifosAreWrittenInto()
{
#ifndef Q_OS_UNIX
    QSKIP("devices and FIFOs as Unix has them");
#else
    const QString folder = dir.filePath(QStringLiteral("devices"));
    QVERIFY(QDir().mkpath(folder));
    const QString null = nullDevice(folder);
    const QString fifo = folder + QStringLiteral("/results.fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A reader from before the run: the results wait in the FIFO until read.
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    const Result result =
        run({"-headless", "-execute", orders, "-data", data, "-output", fifo, "-junit", null});
    QByteArray got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        got.append(buffer, n);
    ::close(reader);
    QVERIFY2(result.status == 1, qPrintable(result.err));
    QCOMPARE(got, Results);
    QVERIFY(isCharacterDevice(null));
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
#endif
}

// Each row names, relative to the test's folder: the script is script.txt there, the data file
// data.csv, the report folder report/ (its page and pictures). Exit status 2 before any page
// loads, the file named intact, and the two options told.
void HeadlessWritingTest::outputThatIsAnotherFileIsRefused_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("told"); // "A and B name the same file: PATH", PATH in the folder

    QTest::newRow("the data file") << QStringList{"-data", "data.csv", "-output", "data.csv"}
                                   << "-output and -data name the same file: data.csv";
    QTest::newRow("the script, through a link")
        << QStringList{"-junit", "script-link.txt"}
        << "-junit and -execute name the same file: script-link.txt";
    QTest::newRow("the script as a picture of a failure")
        << QStringList{"-screenshot", "./script.txt"}
        << "-screenshot and -execute name the same file: ./script.txt";
    QTest::newRow("another output, spelled another way")
        << QStringList{"-output", "x.csv", "-junit", "sub/../x.csv"}
        << "-junit and -output name the same file: sub/../x.csv";
    QTest::newRow("the data file as a row's picture")
        << QStringList{"-data", "data-3.csv", "-screenshot", "data.csv"}
        << "-screenshot and -data name the same file: data-3.csv";
    QTest::newRow("the report's page")
        << QStringList{"-report", "report", "-junit", "report/index.html"}
        << "-report and -junit name the same file: report/index.html";
    QTest::newRow("the data file as a picture the report takes")
        << QStringList{"-data", "report/row-2-end.png", "-report", "report"}
        << "-report and -data name the same file: report/row-2-end.png";
}

void HeadlessWritingTest::outputThatIsAnotherFileIsRefused()
{
    QFETCH(QStringList, options);
    QFETCH(QString, told);
    const QString folder = dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/report")));
    const QByteArray script = "LOAD_ABSOLUTE_URL\t" + base() + "/order.html\n";
    QVERIFY(writeFile(folder + QStringLiteral("/script.txt"), script));
    QVERIFY(QFile::link(QStringLiteral("script.txt"), folder + QStringLiteral("/script-link.txt")));
    for (const char *name : {"data.csv", "data-3.csv", "report/row-2-end.png"})
        QVERIFY(writeFile(folder + QLatin1Char('/') + name, "text\nThank you\nSorry\n"));
    server.clearRequests();
    const Result result =
        run(QStringList{"-headless", "-execute", folder + QStringLiteral("/script.txt")} + options,
            {}, folder);
    QCOMPARE(result.status, 2);
    QVERIFY(result.out.isEmpty());
    QCOMPARE(result.err,
             QStringLiteral("stravenor: %1\nTry \"stravenor -help\" for the options.\n")
                 .arg(told.section(QStringLiteral(": "), 0, 0) + QStringLiteral(": ") + folder +
                      QLatin1Char('/') + told.section(QStringLiteral(": "), 1)));
    QVERIFY(server.requests().isEmpty());
    QCOMPARE(readFile(folder + QStringLiteral("/script.txt")), script);
    for (const char *name : {"data.csv", "data-3.csv", "report/row-2-end.png"})
        QCOMPARE(readFile(folder + QLatin1Char('/') + name),
                 QByteArray("text\nThank you\nSorry\n"));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/report/index.html")));
}

// Found before the first command, with the reason, rather than after the run has been lost.
// In the test's folder: "locked/" may not be written by anyone, "ro.csv" is read-only, "taken/"
// and "report-taken/index.html/" are folders, "gone.csv" is a link into a missing folder.
void HeadlessWritingTest::unwritableOutputIsRefusedBeforeTheFirstCommand_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("told"); // after "stravenor: ", FOLDER standing for the folder

    QTest::newRow("a missing folder")
        << QStringList{"-junit", "missing/r.xml"}
        << "-junit: FOLDER/missing/r.xml cannot be written: FOLDER/missing is not a folder";
    QTest::newRow("a read-only file")
        << QStringList{"-output", "ro.csv"}
        << "-output: FOLDER/ro.csv cannot be written: it is read-only";
    QTest::newRow("a folder without write permission")
        << QStringList{"-screenshot", "locked/fail.png"}
        << "-screenshot: FOLDER/locked/fail.png cannot be written: FOLDER/locked cannot be "
           "written to";
    QTest::newRow("a folder where a row's picture goes")
        << QStringList{"-data", "rows.csv", "-screenshot", "taken.png"}
        << "-screenshot: FOLDER/taken-3.png cannot be written: it is a folder";
    QTest::newRow("a link into a missing folder")
        << QStringList{"-output", "gone.csv"}
        << "-output: FOLDER/gone.csv cannot be written: it is a link into FOLDER/nowhere, a "
           "folder that does not exist";
    QTest::newRow("a report page that is a folder")
        << QStringList{"-report", "report-taken"}
        << "-report: FOLDER/report-taken cannot be written: FOLDER/report-taken/index.html is a "
           "folder";
}

void HeadlessWritingTest::unwritableOutputIsRefusedBeforeTheFirstCommand()
{
    QFETCH(QStringList, options);
    QFETCH(QString, told);
    const QString folder = dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    const QDir in(folder);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(in.mkpath(QStringLiteral("report-taken/index.html")));
    QVERIFY(in.mkpath(QStringLiteral("taken-3.png")));
    QVERIFY(in.mkdir(QStringLiteral("locked")));
    QVERIFY(QFile::setPermissions(in.filePath(QStringLiteral("locked")),
                                  QFile::ReadOwner | QFile::ExeOwner));
    QVERIFY(writeFile(in.filePath(QStringLiteral("ro.csv")), "kept"));
    QVERIFY(QFile::setPermissions(in.filePath(QStringLiteral("ro.csv")), QFile::ReadOwner));
    QVERIFY(QFile::link(in.filePath(QStringLiteral("nowhere/gone.csv")),
                        in.filePath(QStringLiteral("gone.csv"))));
    QVERIFY(writeFile(in.filePath(QStringLiteral("rows.csv")), "text\nThank you\nSorry\n"));
    server.clearRequests();
    const Result result = run(QStringList{"-headless", "-execute", orders} + options, {}, folder);
    QCOMPARE(result.status, 2);
    QVERIFY(result.out.isEmpty());
    QCOMPARE(result.err.trimmed(), QStringLiteral("stravenor: ") +
                                       QString(told).replace(QStringLiteral("FOLDER"), folder));
    QVERIFY(server.requests().isEmpty());
    QCOMPARE(readFile(in.filePath(QStringLiteral("ro.csv"))), QByteArray("kept"));
    QVERIFY(QFileInfo(in.filePath(QStringLiteral("gone.csv"))).isSymLink());
    QVERIFY(QFile::setPermissions(in.filePath(QStringLiteral("locked")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// A shared folder holds links planted under the names the report writes: each is replaced by the
// report's own file, and what it led to stays as it was. The folder named may itself be a link.
void HeadlessWritingTest::linksPlantedInTheReportFolderAreReplaced()
{
    const QString shared = dir.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(shared));
    QVERIFY(QFile::link(shared, dir.filePath(QStringLiteral("shared-link"))));
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    QVERIFY(writeFile(victim, "precious"));
    const QStringList planted{"index.html", "row-2-end.png", "row-3-failure.png"};
    for (const QString &name : planted)
        QVERIFY(QFile::link(victim, QDir(shared).filePath(name)));
    const Result result = run({"-headless", "-execute", orders, "-data", data, "-report",
                               dir.filePath(QStringLiteral("shared-link"))});
    QVERIFY2(result.status == 1, qPrintable(result.err));
    QCOMPARE(readFile(victim), QByteArray("precious"));
    for (const QString &name : planted) {
        const QFileInfo info(QDir(shared).filePath(name));
        QVERIFY2(!info.isSymLink() && info.isFile(), qPrintable(name));
    }
    QVERIFY(readFile(QDir(shared).filePath(QStringLiteral("index.html"))).endsWith("</html>\n"));
    QVERIFY(readFile(QDir(shared).filePath(QStringLiteral("row-3-failure.png")))
                .startsWith("\x89PNG\r\n\x1a\n"));
}

QTEST_GUILESS_MAIN(HeadlessWritingTest)
#include "tst_headlesswriting.moc"
