// Values read from the page as a batch gives them back: the results file, the JUnit report and
// the transcript, whatever the rows hold and however many run at once.
#include "headlessfixture.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

// Runs scripts in headless mode against one small page from the fixture's server and checks what
// each run leaves behind: its exit status, its standard output and error, the CSV of values read,
// and the JUnit XML. The setup slot registers that page once; the tests then write their own
// script and data files into the fixture's folder and hand them to run(). Status 1 stands for a
// run with a failure and status 2 for one refused at the start, which is why the refusal tests
// also require empty standard output. Server and folder are shared by the tests, so leftovers
// matter.
class HeadlessOutputTest : public QObject, public HeadlessFixture
{
    Q_OBJECT

private slots:
    void initTestCase();

    void resultsOfEveryRow();
    void unusableResultsFileStopsBeforeAnyRow_data();
    void unusableResultsFileStopsBeforeAnyRow();
    void readNamesAreCheckedBeforeAnyRow();
    void readNamesThatAreResultsColumns_data();
    void readNamesThatAreResultsColumns();
};

void HeadlessOutputTest::initTestCase()
{
    setUpFixture();
    // Both elements start empty: a test's script fills #result itself, while #pin, being a
    // password field, gives a value that must come back masked.
    server.setPage("/order.html", "<html><body><p id='result'></p>"
                                  "<input id='pin' type='password'></body></html>");
}

// Cells a spreadsheet would run, a comma and quotes, a failure, a secret read back from a
// password field and one the page echoes: the same file at one row at a time and at three.
void HeadlessOutputTest::resultsOfEveryRow()
{
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/order.html\n"
                                "FORM_FLD_FIND\t#result\n"
                                "FORM_FLD_EXE_JAVA_SCRIPT\tthis.textContent = {{text}};\n"
                                "FORM_FLD_GET_VALUE\tshown\n"
                                "FORM_FLD_FIND\t#pin\n"
                                "FORM_FLD_SET_VALUE\t{{pin}}\n"
                                "FORM_FLD_GET_VALUE\tcode\n"
                                "FORM_FLD_FIND\t#result\n"
                                "FORM_FLD_EXPECT_VALUE\t{{expect}}\n");
    const QString data = dir.filePath(QStringLiteral("orders.csv"));
    QVERIFY(writeFile(data, "name,text,pin,expect\n"
                            "plain,Thank you,1111,Thank\n"
                            "formula,\"=HYPERLINK(\"\"http://x\"\")\",2222,=\n"
                            "taken,\"Error, taken\",3333,Thank\n"
                            "at,@SUM(A1),4444,Thank\n"
                            "echo,pin is 5555,5555,pin\n"));
    // A cell that begins with = or @ gets a leading apostrophe, so a spreadsheet takes it for
    // text. The rule looks at the start of the whole cell: in row 5 the shown cell becomes
    // '@SUM(A1), while the message quoting the same text begins with "expected" and stays as it
    // is. Lines end in CRLF.
    const QByteArray expected =
        "line,status,message,shown,code\r\n"
        "2,ok,,Thank you,********\r\n"
        "3,ok,,\"'=HYPERLINK(\"\"http://x\"\")\",********\r\n"
        "4,failed,\"expected \"\"Thank\"\" in #result, found \"\"Error, taken\"\"\","
        "\"Error, taken\",********\r\n"
        "5,failed,\"expected \"\"Thank\"\" in #result, found \"\"@SUM(A1)\"\"\",'@SUM(A1),"
        "********\r\n"
        "6,ok,,pin is ********,********\r\n";

    QString oneAtATime;
    // The single lane must come first, since its output is the reference for the run with three.
    for (const char *lanes : {"1", "3"}) {
        const QString results = dir.filePath(QStringLiteral("results-%1.csv").arg(lanes));
        const QString junit = dir.filePath(QStringLiteral("results-%1.xml").arg(lanes));
        const Result result = run({"-headless", "-execute", path, "-data", data, "-secret", "pin",
                                   "-parallel", lanes, "-output", results, "-junit", junit});
        // Rows 4 and 5 miss their expectation, and the batch still goes on to row 6.
        QCOMPARE(result.status, 1);
        QCOMPARE(readFile(results), expected);
        const QByteArray report = readFile(junit);
        QVERIFY2(report.contains("<property name=\"shown\" value=\"pin is ********\"/>"),
                 report.constData());
        QVERIFY2(report.contains("<property name=\"code\" value=\"********\"/>"),
                 report.constData());
        QString out = result.out.join('\n');
        QVERIFY2(out.contains(QStringLiteral("6\t4\tFORM_FLD_GET_VALUE\tshown\tok\t")),
                 qPrintable(out));
        // The first number is the row's line in the data file, the second the command's line in
        // the script. Only the time is left open, as it differs from run to run.
        QVERIFY2(out.contains(QRegularExpression(
                     QStringLiteral("\n6\t4\tFORM_FLD_GET_VALUE\tshown\tok\t\\d+ ms\t= pin is "
                                    "\\*{8}\n"))),
                 qPrintable(out));
        QVERIFY2(out.contains(QRegularExpression(
                     QStringLiteral("\n2\t7\tFORM_FLD_GET_VALUE\tcode\tok\t\\d+ ms\t= \\*{8}\n"))),
                 qPrintable(out));
        // The results file needs no search of its own, as it was compared byte for byte above.
        for (const char *secret : {"1111", "2222", "3333", "4444", "5555"}) {
            QVERIFY2(!out.contains(QLatin1String(secret)), secret);
            QVERIFY2(!result.err.contains(QLatin1String(secret)), secret);
            QVERIFY2(!report.contains(secret), secret);
        }
        // Times are blanked before the comparison; what remains must match in content and in
        // order, so rows that finish out of turn may not be printed that way.
        out.replace(QRegularExpression(QStringLiteral("\\d+ ms")), QStringLiteral("_ ms"));
        if (oneAtATime.isEmpty())
            oneAtATime = out;
        else
            QCOMPARE(out, oneAtATime);
    }
}

void HeadlessOutputTest::unusableResultsFileStopsBeforeAnyRow_data()
{
    QTest::addColumn<QString>("output"); // under the test's folder
    QTest::addColumn<QString>("problem");

    // DIR is replaced in the test by the path of its folder.
    QTest::newRow("folder missing") << "missing/results.csv"
                                    << "DIR/missing is not a folder";
    QTest::newRow("a folder") << "."
                              << "it is a folder";
}

void HeadlessOutputTest::unusableResultsFileStopsBeforeAnyRow()
{
    QFETCH(QString, output);
    QFETCH(QString, problem);
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/order.html\n");
    // Cleaning turns the "." row into the folder's own path, the form in which the message is
    // expected to name it.
    const QString target = QDir::cleanPath(dir.filePath(output));
    const Result result = run({"-headless", "-execute", path, "-output", target});
    QCOMPARE(result.status, 2);
    QVERIFY(result.out.isEmpty());
    QCOMPARE(result.err.trimmed(),
             QStringLiteral("stravenor: -output: %1 cannot be written: %2")
                 .arg(target, QString(problem).replace(QStringLiteral("DIR"), dir.path())));
}

// A name read that a column also gives, or a value used before it is read, stops the batch
// before its first row, as a placeholder that names nothing does; -check tells the same.
void HeadlessOutputTest::readNamesAreCheckedBeforeAnyRow()
{
    const QString data = dir.filePath(QStringLiteral("names.csv"));
    QVERIFY(writeFile(data, "order\nA-1\n"));
    const QString taken = script("LOAD_ABSOLUTE_URL\t$BASE/order.html\n"
                                 "FORM_FLD_FIND\t#result\n"
                                 "FORM_FLD_GET_VALUE\torder\n");
    Result result = run({"-headless", "-execute", taken, "-data", data});
    QCOMPARE(result.status, 2);
    QVERIFY(result.out.isEmpty());
    QCOMPARE(result.err.trimmed(), taken + QStringLiteral(":3: \"order\" is read from the page "
                                                          "here, but a value of that name is "
                                                          "also given to this run"));

    const QString early = script("LOAD_ABSOLUTE_URL\t$BASE/order.html\n"
                                 "FORM_FLD_FIND\t#result\n"
                                 "FORM_FLD_SET_VALUE\t{{total}}\n"
                                 "FORM_FLD_GET_VALUE\ttotal\n"
                                 "FORM_FLD_SET_VALUE\t{{total}}\n");
    result = run({"-headless", "-execute", early});
    QCOMPARE(result.status, 2);
    QVERIFY(result.out.isEmpty());
    const QString told = early + QStringLiteral(":3: {{total}} names a value read from the page "
                                                "only on line 4, after this one");
    QCOMPARE(result.err.trimmed(), told);
    result = run({"-check", early});
    // The check reports the problem as a warning on standard output and ends with 1, where the run
    // writes to standard error and ends with 2.
    QCOMPARE(result.status, 1);
    QVERIFY2(result.out.contains(early + QStringLiteral(":3: warning: {{total}} names a value "
                                                        "read from the page only on line 4, "
                                                        "after this one: the run does not start")),
             qPrintable(result.out.join('\n')));
    QCOMPARE(result.out.last(), QStringLiteral("5 commands, 0 skipped lines, 1 warning"));
}

// The results file's own columns cannot also be names read: with -output, such a name is refused
// before any row, as a column of the data file is; without it, the script runs as it did.
void HeadlessOutputTest::readNamesThatAreResultsColumns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withOutput");

    for (const char *name : {"line", "status", "message"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, with -output").arg(name))) << name << true;
        QTest::newRow(qPrintable(QStringLiteral("%1, without").arg(name))) << name << false;
    }
    // Only an exact match is a clash, so a name that merely begins with "line" is accepted.
    QTest::newRow("another name, with -output") << "lines" << true;
}

void HeadlessOutputTest::readNamesThatAreResultsColumns()
{
    QFETCH(QString, name);
    QFETCH(bool, withOutput);
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/order.html\n"
                                "FORM_FLD_FIND\t#result\n"
                                "FORM_FLD_GET_VALUE\tfirst\n"
                                "FORM_FLD_GET_VALUE\t" +
                                name.toLatin1() + "\n");
    const QString results = dir.filePath(QStringLiteral("columns.csv"));
    // The data rows share this file name, so a file left by another one would falsify the checks
    // on its existence.
    QFile::remove(results);
    QStringList arguments{"-headless", "-execute", path};
    if (withOutput)
        arguments << "-output" << results;
    // Cases without -output do load the page; their requests must not count against a later
    // refused case.
    server.clearRequests();
    const Result result = run(arguments);
    if (!withOutput || name == QLatin1String("lines")) {
        QVERIFY2(result.status == 0, qPrintable(result.err));
        // The results file is written for a script without a data file too, but only when asked
        // for.
        QCOMPARE(QFileInfo::exists(results), withOutput);
        return;
    }
    QCOMPARE(result.status, 2);
    QVERIFY(result.out.isEmpty());
    QCOMPARE(result.err.trimmed(),
             path + QStringLiteral(":4: \"%1\" is read from the page here, but the -output file "
                                   "has a column of that name already")
                        .arg(name));
    // Empty output alone would not prove that the page was left untouched.
    QVERIFY(server.requests().isEmpty());
    QVERIFY(!QFileInfo::exists(results));
}

QTEST_GUILESS_MAIN(HeadlessOutputTest)
#include "tst_headlessoutput.moc"
