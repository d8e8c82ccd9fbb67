// The built program's -check of a script, and its command line: what it refuses, its help and
// its version.
#include "headlessfixture.h"
#include "testfiles.h"

#include <QRegularExpression>
#include <QtTest>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

// Runs the built program with chosen arguments and compares its exit status and output with tables
// of expected values. Qt Test calls each slot whose name ends in _data first and then the slot of
// the same name once per row, where QFETCH reads that row's columns by name and type. The fixture
// supplies the script files, the local server and run(), which returns the status, the output
// lines and the error text. The check tests compare the whole output exactly, while the command
// line table looks for fragments.
class HeadlessCheckTest : public QObject, public HeadlessFixture
{
    Q_OBJECT

private slots:
    void initTestCase();

    void check_data();
    void check();
    void checkKnowsTheDownloadsFolder_data();
    void checkKnowsTheDownloadsFolder();
    void commandLineErrors_data();
    void commandLineErrors();
    void versionNamesTheEngine_data();
    void versionNamesTheEngine();
};

// Qt Test finds this slot by its name and calls it once, before the first test function, so what
// the fixture sets up is shared by the rows that follow.
void HeadlessCheckTest::initTestCase()
{
    setUpFixture();
}

// A row passes with status 0 only when there is nothing to report; a single warning or skipped
// line is enough for status 1.
void HeadlessCheckTest::check_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines"); // without the "PATH:" in front, unless "$PATH"

    // The text is wrapped in QByteArray because Qt Test stores a bare string literal as a QString,
    // which would not match the column's type.
    QTest::newRow("clean") << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
                                         "FORM_FLD_FIND\tform > input[name=user]\n"
                                         "FORM_FLD_SET_VALUE\tx\nWAIT\t10\n")
                           << 0 << QStringList{"4 commands, 0 skipped lines, 0 warnings"};
    QTest::newRow("one of each") << QByteArray("WAIT\t-1\nno tab\n") << 1
                                 << QStringList{
                                        "1: warning: -1 is outside 0 to 60000 milliseconds: "
                                        "WAIT waits 1000",
                                        "2: skipped: not a keyword and a value separated by a tab",
                                        "1 command, 1 skipped line, 1 warning",
                                    };
    QTest::newRow("every kind of finding")
        << QByteArray("LOAD_ABSOLUTE_URL\tno-scheme.html\n"
                      "FORM_FLD_SET_VALUE\tearly\n"
                      "form_fld_find\t#a\n"
                      "just text\n"
                      "FORM_FLD_FIND\tinput[name=\n"
                      "FORM_FLD_SET_ATTR\tnoequals\n"
                      "WAIT\tsoon\n"
                      "WAIT\t90000\n")
        << 1
        << QStringList{
               "1: warning: \"no-scheme.html\" is not an absolute URL: the run fails here",
               "2: warning: FORM_FLD_SET_VALUE before any FORM_FLD_FIND: the run fails here",
               "3: skipped: unknown keyword \"form_fld_find\" (did you mean FORM_FLD_FIND?)",
               "4: skipped: not a keyword and a value separated by a tab",
               "5: warning: \"input[name=\" is not a valid CSS selector: the run fails here",
               "6: warning: \"noequals\" is not in the form name=value: the run fails here",
               "7: warning: \"soon\" is not a number of milliseconds: WAIT does not wait",
               "8: warning: 90000 is outside 0 to 60000 milliseconds: WAIT waits 1000",
               "6 commands, 2 skipped lines, 6 warnings",
           };
    QTest::newRow("chains of steps")
        << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
                      "FORM_FLD_FIND\tiframe#pay >>> form input[name='a>>>b']\n"
                      "FORM_FLD_FIND\tx-card >>> input[\n"
                      "FORM_FLD_FIND\t#pay >>>\n")
        << 1
        << QStringList{"3: warning: \"x-card >>> input[\" is not a valid CSS selector: the run "
                       "fails here",
                       "4: warning: \"#pay >>>\" is not a valid CSS selector: the run fails here",
                       "4 commands, 0 skipped lines, 2 warnings"};
    QTest::newRow("text without a command")
        << QByteArray("just words\n\nmore words\n") << 1
        << QStringList{"1: skipped: not a keyword and a value separated by a tab",
                       "3: skipped: not a keyword and a value separated by a tab",
                       "$PATH: a run refuses the script: no line of $PATH is a command: 2 lines "
                       "skipped",
                       "0 commands, 2 skipped lines, 0 warnings"};
}

void HeadlessCheckTest::check()
{
    QFETCH(QByteArray, text);
    QFETCH(int, status);
    QFETCH(QStringList, lines);

    const QString path = script(text);
    // Clears what earlier runs may have left, so that the last check of this function speaks of
    // this run alone.
    server.clearRequests();
    const Result r = run({"-check", path});
    QCOMPARE(r.status, status);
    QStringList expected;
    for (const QString &line : lines) {
        // Builds the full line in one of three ways. "$PATH: a run refuses..." has each $PATH
        // replaced; "4 commands, 0 skipped lines, 0 warnings" has a comma and no colon, so it is
        // taken for the totals and stays as it is; "2: skipped: ..." becomes the path, a colon and
        // that text. A totals line that contained a colon would wrongly get the path in front.
        if (line.startsWith(QLatin1String("$PATH")))
            expected.append(QString(line).replace("$PATH", path));
        else
            expected.append(line.contains(QLatin1String(", ")) && !line.contains(QLatin1Char(':'))
                                ? line
                                : path + ':' + line);
    }
    // Compares whole lists, so an extra, missing or reordered line fails too.
    QCOMPARE(r.out, expected);
    QVERIFY(server.requests().isEmpty()); // nothing ran
}

void HeadlessCheckTest::checkKnowsTheDownloadsFolder_data()
{
    QTest::addColumn<QString>("folder");  // relative to the folder the check starts in
    QTest::addColumn<QString>("problem"); // empty: none
    QTest::newRow("there") << "files" << QString();
    // A folder that does not exist yet is no problem, even two levels deep, as long as nothing in
    // the way is a file.
    QTest::newRow("made by the run") << "new/deeper" << QString();
    QTest::newRow("a file") << "taken.txt"
                            << "it is not a folder";
    // The reason names the file that blocks the way, not the folder that was asked for, so the
    // expected text needs the start folder, which is known only when the test runs.
    QTest::newRow("under a file") << "taken.txt/sub"
                                  << "$START/taken.txt is not a folder";
}

// Told before a run that could fetch its files and then fail to keep them.
void HeadlessCheckTest::checkKnowsTheDownloadsFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, problem);

    // A new folder for each row, removed when the function returns. It is passed to run() as the
    // folder to start in, which is what the relative -downloads value is resolved against.
    QTemporaryDir start;
    QVERIFY(QDir(start.path()).mkdir(QStringLiteral("files")));
    QVERIFY(writeFile(start.filePath(QStringLiteral("taken.txt")), QByteArray()));
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n");
    const Result r = run({"-check", path, "-downloads", folder}, {}, start.path());
    QCOMPARE(r.status, problem.isEmpty() ? 0 : 1);
    QStringList expected;
    if (!problem.isEmpty())
        expected << QStringLiteral("%1: warning: downloads cannot be saved in %2: %3")
                        .arg(path, start.filePath(folder),
                             QString(problem).replace("$START", start.path()));
    expected << (problem.isEmpty() ? "1 command, 0 skipped lines, 0 warnings"
                                   : "1 command, 0 skipped lines, 1 warning");
    QCOMPARE(r.out, expected);
    // Looking for the parent is enough, since "new/deeper" cannot exist without "new".
    QVERIFY(!QFileInfo::exists(start.filePath(QStringLiteral("new")))); // nothing made
}

// The out and err columns hold fragments to look for, not whole outputs. A fragment left as
// QString() is found in any text, so it makes no demand on that stream. Usage errors and
// unreadable scripts both end with status 2, apart from the 1 that a check with findings gives.
void HeadlessCheckTest::commandLineErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString missing = QStringLiteral("/nonexistent/stravenor/job.txt");
    QTest::newRow("missing script")
        << QStringList{"-headless", "-execute", missing} << 2 << QString()
        << missing + ": Error while parsing script. Invalid format or path.";
    QTest::newRow("check of a missing script")
        << QStringList{"-check", missing} << 2 << QString()
        << missing + ": Error while parsing script. Invalid format or path.";
    // This and the later rows that name x.txt expect a complaint about the options and none about
    // the script, so the options have to be judged before the script is read.
    QTest::newRow("bad timeout")
        << QStringList{"-headless", "-execute", "x.txt", "-timeout", "soon"} << 2 << QString()
        << "stravenor: -timeout needs a whole number of seconds, 0 or more, not \"soon\"";
    QTest::newRow("headless without a script")
        << QStringList{"-headless"} << 2 << QString() << "stravenor: -headless needs -execute PATH";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "Stravenor 1.0" << QString();
    QTest::newRow("help") << QStringList{"-help"} << 0 << "Usage: stravenor" << QString();
    QTest::newRow("help names the values")
        << QStringList{"-help"} << 0 << "-var NAME=VALUE" << QString();
    QTest::newRow("help names the element wait")
        << QStringList{"-help"} << 0 << "-element-wait SECONDS" << QString();
    QTest::newRow("bad element wait")
        << QStringList{"-check", "x.txt", "-element-wait", "0.5"} << 2 << QString()
        << "stravenor: -element-wait needs a whole number of seconds, 0 or more, not \"0.5\"";
    QTest::newRow("-var without a name")
        << QStringList{"-headless", "-execute", "x.txt", "-var", "user"} << 2 << QString()
        << "stravenor: -var needs NAME=VALUE, not \"user\"";
    QTest::newRow("-profile without a folder")
        << QStringList{"-headless", "-execute", "x.txt", "-profile"} << 2 << QString()
        << "stravenor: -profile needs a value";
    // Folders cannot be created under /proc, even by root, so this row fails the same way whoever
    // runs the tests.
    QTest::newRow("-profile folder that cannot be made")
        << QStringList{"-headless", "-execute", "x.txt", "-profile", "/proc/stravenor/p"} << 2
        << QString() << "stravenor: -profile: cannot create the folder /proc/stravenor/p";
    // The one -var defines the name pw, so "pass" matches nothing. A mismatch is an error and not
    // an option quietly ignored.
    QTest::newRow("-secret that names no -var")
        << QStringList{"-check", "x.txt", "-var", "pw=x", "-secret", "pass"} << 2 << QString()
        << "stravenor: -secret pass names no -var value";
    QTest::newRow("-rows without -data")
        << QStringList{"-headless", "-execute", "x.txt", "-rows", "2-5"} << 2 << QString()
        << "stravenor: -rows needs -data FILE";
    // 5/4 is well formed but breaks K <= N; the -rows case after it likewise has a first line, 9,
    // beyond its last, 2.
    QTest::newRow("bad -shard") << QStringList{"-headless", "-execute", "x.txt", "-data",
                                               "d.csv",     "-shard",   "5/4"}
                                << 2 << QString()
                                << "stravenor: -shard needs K/N (1 <= K <= N), not \"5/4\"";
    QTest::newRow("bad -rows")
        << QStringList{"-headless", "-execute", "x.txt", "-data", "d.csv", "-rows", "9-2"} << 2
        << QString() << "stravenor: -rows needs data-file lines A-B or A- (1 <= A <= B), not";
    // An unknown option cannot claim a value, so r.xml is listed as well and the message is in the
    // plural. The stray argument row below pins the singular form.
    QTest::newRow("unknown option")
        << QStringList{"-headless", "-execute", "x.txt", "-junti", "r.xml"} << 2 << QString()
        << "stravenor: unknown options or stray arguments: \"-junti\", \"r.xml\"\n"
           "Try \"stravenor -help\" for the options.";
    // Two dashes are not a general alternative to one: --version is accepted in a row above,
    // --junit is not.
    QTest::newRow("double-dash form")
        << QStringList{"-headless", "-execute", "x.txt", "--junit", "r.xml"} << 2 << QString()
        << "\"--junit\", \"r.xml\"";
    QTest::newRow("mistyped -secret")
        << QStringList{"-headless", "-execute", "x.txt", "-var", "pw=x", "-secert", "pw"} << 2
        << QString() << "\"-secert\", \"pw\"";
    QTest::newRow("stray argument")
        << QStringList{"-headless", "-execute", "x.txt", "extra"} << 2 << QString()
        << "stravenor: unknown option or stray argument: \"extra\"";
    // Qt's application object takes -platform and its value for itself, so they must not be
    // reported as unknown; the run gets as far as the missing script.
    QTest::newRow("toolkit's own options taken")
        << QStringList{"-platform", "offscreen", "-check", "/nonexistent/x.txt"} << 2 << QString()
        << "/nonexistent/x.txt: Error while parsing script.";
    QTest::newRow("one value given twice")
        << QStringList{"-headless", "-execute", "x.txt", "-timeout", "20", "-timeout", "1"} << 2
        << QString() << "stravenor: -timeout is given twice";
    QTest::newRow("-junit given twice")
        << QStringList{"-headless", "-execute", "x.txt", "-junit", "a.xml", "-junit", "b.xml"} << 2
        << QString() << "stravenor: -junit is given twice";
    QTest::newRow("-execute given twice")
        << QStringList{"-headless", "-execute", "x.txt", "-execute", "y.txt"} << 2 << QString()
        << "stravenor: -execute is given twice";
    QTest::newRow("-data without -execute") << QStringList{"-check", "x.txt", "-data", "d.csv"} << 2
                                            << QString() << "stravenor: -data needs -execute PATH";
    QTest::newRow("-parallel without -data")
        << QStringList{"-headless", "-execute", "x.txt", "-parallel", "2"} << 2 << QString()
        << "stravenor: -parallel needs -data FILE";
    // 0 and 65 lie just outside the range 1 to 64 on either side; the others are a word, a
    // negative number and an argument that is present but empty. The value is part of the row's
    // name, which keeps the five rows apart in the results.
    for (const char *bad : {"0", "65", "two", "-1", ""})
        QTest::newRow(qPrintable(QStringLiteral("-parallel %1").arg(QLatin1String(bad))))
            << QStringList{"-headless", "-execute", "x.txt", "-data", "d.csv", "-parallel", bad}
            << 2 << QString()
            << QStringLiteral("stravenor: -parallel needs a whole number of rows from 1 to 64, "
                              "not \"%1\"")
                   .arg(QLatin1String(bad));
    QTest::newRow("-parallel with a kept profile")
        << QStringList{"-headless", "-execute", "x.txt",    "-data", "d.csv",
                       "-parallel", "2",        "-profile", "p"}
        << 2 << QString()
        << "stravenor: -parallel above 1 cannot be used with -profile DIR, which every row shares";
    QTest::newRow("help names -parallel")
        << QStringList{"-help"} << 0 << "-parallel N" << QString();
}

void HeadlessCheckTest::commandLineErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const Result r = run(arguments);
    QCOMPARE(r.status, status);
    // The lines are joined again so that a failure shows the whole output and a fragment may span
    // a line break.
    QVERIFY2(r.out.join('\n').contains(out), qPrintable(r.out.join('\n')));
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
}

void HeadlessCheckTest::versionNamesTheEngine_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("-version") << QStringLiteral("-version");
    QTest::newRow("--version") << QStringLiteral("--version");
}

// The first line stays as scripts that read it know it; the second names the engine that the
// program was built against, so a report tells which Chromium a page met.
void HeadlessCheckTest::versionNamesTheEngine()
{
    QFETCH(QString, option);
    const Result r = run({option});
    QCOMPARE(r.status, 0);
    // The expected versions come from the Qt WebEngine that this test itself links, so the test
    // and the program have to use the same one.
    const QString engine =
        QStringLiteral("Qt WebEngine %1, Chromium %2")
            .arg(QLatin1String(qWebEngineVersion()), QLatin1String(qWebEngineChromiumVersion()));
    // An exact list: the program prints these two lines and nothing after them.
    QCOMPARE(r.out, QStringList({QStringLiteral("Stravenor 1.0"), engine}));
    // Checks the expected text itself, since the comparison above would also pass if both sides
    // carried the same malformed version. It asks for Qt 6 with three numbers; of Chromium's
    // version, just the first number and its dot.
    QVERIFY(QRegularExpression(QStringLiteral("^Qt WebEngine 6\\.\\d+\\.\\d+, Chromium \\d+\\."))
                .match(engine)
                .hasMatch());
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
}

// The guiless main creates a QCoreApplication, so the test process itself needs no display. The
// moc include below is required because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(HeadlessCheckTest)
#include "tst_headlesscheck.moc"
