// The built program run as a child process, headless, against pages served on 127.0.0.1: what
// a scheduler or CI job sees on standard output, standard error and in the exit status.
#include "payload.h"
#include "scriptparser.h"
#include "smalldisk.h"
#include "testserver.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
struct Result
{
    int status = -1;
    QStringList out; // lines of standard output
    QString err;
};
} // namespace

class HeadlessTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void successPrintsOneLinePerCommand();
    void failures_data();
    void failures();
    void passwordNeverPrinted();
    void pageDialogsAnsweredAndNoted();
    void scriptExceptionNoted();
    void percentSignsPrintedAsWritten();
    void screenshotOfTheFailedPage();
    void check_data();
    void check();
    void checkKnowsTheDownloadsFolder_data();
    void checkKnowsTheDownloadsFolder();
    void commandLineErrors_data();
    void commandLineErrors();
    void versionNamesTheEngine_data();
    void versionNamesTheEngine();
    void loginWithValuesFromOutside();
    void secretShowsNowhere();
    void missingValueStopsBeforeTheFirstCommand_data();
    void missingValueStopsBeforeTheFirstCommand();
    void badInput_data();
    void badInput();
    void onlyOurLinesOnStandardError_data();
    void onlyOurLinesOnStandardError();
    void pageConsoleNoted();
    void profileKeepsCookies();
    void rowsOfDataRunAlone();
    void rowsAtOnceTellWhatRowsAloneTell();
    void junitOfARunWithoutData();
    void badDataStopsBeforeAnyRow_data();
    void badDataStopsBeforeAnyRow();
    void elementWaitToldInTheTranscript();
    void noWaitHintWhereWaitingCannotHelp_data();
    void noWaitHintWhereWaitingCannotHelp();
    void pageAsksNotedInTheTranscript();
    void screenshotOnAFullDisk();
    void engineThatCannotStartSaysWhy_data();
    void engineThatCannotStartSaysWhy();
    void stoppedBySignal_data();
    void stoppedBySignal();
    void uploadReachesTheServer_data();
    void uploadReachesTheServer();
    void eachRowWaitsForTheDownloadItsLastClickStarts_data();
    void eachRowWaitsForTheDownloadItsLastClickStarts();

private:
    QString script(const QByteArray &text);
    Result run(const QStringList &arguments, const QMap<QString, QString> &environment = {},
               const QString &workingDirectory = QString());
    QByteArray base() const { return "http://127.0.0.1:" + QByteArray::number(server.port()); }

    TestServer server;
    QTemporaryDir dir;
    int scripts = 0;
};

void HeadlessTest::initTestCase()
{
    QVERIFY(QFileInfo::exists(QStringLiteral(STRAVENOR_BINARY)));
    QVERIFY(dir.isValid());
    QVERIFY(server.start());
    server.setPage("/form.html", "<html><body><form action='/done'>"
                                 "<input id='user' name='user'>"
                                 "<input id='pw' name='pw' type='password'></form>"
                                 "<p style='color:red'>form</p></body></html>");
    server.setPage("/done", "<html><body><p id='ok'>ok</p></body></html>");
    TestServer::Route error;
    error.status = 500;
    error.body = "<html><body>boom</body></html>";
    server.setRoute("/error.html", error);
    TestServer::Route slow;
    slow.delayMs = 5000;
    slow.body = "<html><body>slow</body></html>";
    server.setRoute("/slow.html", slow);
    TestServer::Route noContent;
    noContent.status = 204;
    server.setRoute("/nocontent", noContent);
    server.setPage("/upload.html",
                   "<html><body><form method='post' action='/upload' "
                   "enctype='multipart/form-data'><input type='file' name='doc' id='doc'>"
                   "<button id='send' type='submit'>send</button></form></body></html>");
    server.setPage("/upload", "<html><body><p id='done'>received</p></body></html>");
    // Folders whose names hold escapes; the server looks pages up by the decoded path.
    for (const char *folder : {"/q?x/", "/h#y/", "/a%41/"}) {
        server.setPage(QLatin1String(folder) + "p.html", "<html><body>p</body></html>");
        server.setPage(QLatin1String(folder) + "t.html",
                       "<html><body><p id='t'>t</p></body></html>");
    }
}

QString HeadlessTest::script(const QByteArray &text)
{
    const QString path = dir.filePath(QStringLiteral("script%1.txt").arg(++scripts));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QByteArray(text).replace("$BASE", base()));
    return path;
}

// Runs the program with no display and no platform chosen, as on a server, while this
// process's event loop keeps serving pages.
Result HeadlessTest::run(const QStringList &arguments, const QMap<QString, QString> &environment,
                         const QString &workingDirectory)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // As on a fresh server: no session, and no logging chosen.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        if (it.value().isNull()) // not set at all
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(STRAVENOR_BINARY), arguments);
    Result result;
    if (!process.waitForStarted(10000))
        return result;
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 90000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        result.status = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput())
                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

void HeadlessTest::successPrintsOneLinePerCommand()
{
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
                                "\n"
                                "a line that is skipped\n"
                                "FORM_FLD_FIND\t#user\n"
                                "FORM_FLD_SET_VALUE\tada\n"
                                "WAIT\t300\n");
    const Result r = run({"-headless", "-execute", path});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out.size(), 5);
    const QRegularExpression line(
        QStringLiteral("^(\\d+)\\t([A-Z_]+)\\t(.*)\\t(ok|failed)\\t(\\d+) ms$"));
    const QList<QStringList> expected = {{"1", "LOAD_ABSOLUTE_URL", base() + "/form.html"},
                                         {"4", "FORM_FLD_FIND", "#user"},
                                         {"5", "FORM_FLD_SET_VALUE", "ada"},
                                         {"6", "WAIT", "300"}};
    for (int i = 0; i < expected.size(); ++i) {
        const QRegularExpressionMatch m = line.match(r.out.at(i));
        QVERIFY2(m.hasMatch(), qPrintable(r.out.at(i)));
        QCOMPARE((QStringList{m.captured(1), m.captured(2), m.captured(3)}), expected.at(i));
        QCOMPARE(m.captured(4), QStringLiteral("ok"));
    }
    // The WAIT's own time is in its line.
    QVERIFY(line.match(r.out.at(3)).captured(5).toInt() >= 300);
    QCOMPARE(r.out.last(), QStringLiteral("Script %1 successfully executed!").arg(path));
}

void HeadlessTest::failures_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("failedLine");
    QTest::addColumn<QString>("message"); // $BASE stands for the server

    QTest::newRow("failing search")
        << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/form.html\nWAIT\t1\nFORM_FLD_FIND\t#missing\n")
        << QStringList() << 3 << "Can not find element with CSS selector: #missing";
    QTest::newRow("failed load") << QByteArray("WAIT\t1\nLOAD_ABSOLUTE_URL\t$BASE/error.html\n")
                                 << QStringList() << 2
                                 << "Error while loading url: $BASE/error.html (HTTP 500)";
    QTest::newRow("load timed out")
        << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/slow.html\n") << QStringList{"-timeout", "1"} << 1
        << "Timed out after 1 second waiting for the page to load: $BASE/slow.html";
    // The page's own script starts the load that fails: the command that waited is named.
    QTest::newRow("failed load started by a script")
        << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#user\n"
                      "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tlocation.href = "
                      "'/error.html';\n")
        << QStringList() << 3 << "Error while loading url: $BASE/error.html (HTTP 500)";
}

void HeadlessTest::failures()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, options);
    QFETCH(int, failedLine);
    QFETCH(QString, message);

    const QString path = script(text);
    const Result r = run(QStringList{"-headless", "-execute", path} + options);
    QCOMPARE(r.status, 1);
    const QString expected = QStringLiteral("%1:%2: %3\n")
                                 .arg(path)
                                 .arg(failedLine)
                                 .arg(QString(message).replace("$BASE", base()));
    QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    QVERIFY(!r.out.isEmpty());
    QVERIFY2(r.out.last().startsWith(QString::number(failedLine) + '\t'), qPrintable(r.out.last()));
    QVERIFY(r.out.last().contains(QStringLiteral("\tfailed\t")));
}

void HeadlessTest::passwordNeverPrinted()
{
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
                                "FORM_FLD_FIND\t#pw\n"
                                "FORM_FLD_SET_VALUE\tHunter2-secret\n"
                                "FORM_FLD_EXE_JAVA_SCRIPT\tthis.value.length\n"
                                "FORM_FLD_SET_ATTR\tdata-x=Hunter2-secret\n"
                                "FORM_FLD_FIND\t#nothing\n");
    const Result r = run({"-headless", "-execute", path});
    QCOMPARE(r.status, 1);
    const QString all = r.out.join('\n') + r.err;
    QVERIFY2(!all.contains(QStringLiteral("Hunter2")), qPrintable(all));
    QVERIFY(r.out.at(2).contains(QStringLiteral("\t********\t")));
}

void HeadlessTest::pageDialogsAnsweredAndNoted()
{
    // An alert while the page loads, a two-line confirm from a command: nobody can answer them,
    // so the run must neither wait for its timeout nor fail.
    server.setPage("/alerts.html", "<html><body><input id='in'>"
                                   "<script>alert('Welcome')</script></body></html>");
    const QString path =
        script("LOAD_ABSOLUTE_URL\t$BASE/alerts.html\n"
               "FORM_FLD_FIND\t#in\n"
               "FORM_FLD_EXE_JAVA_SCRIPT\t"
               "this.setAttribute('data-answer', confirm('Really\\nsend?'))\n"
               "FORM_FLD_FIND\t#in[data-answer=false]\n"
               "FORM_FLD_EXE_JAVA_SCRIPT\tfor (var i = 0; i < 50; ++i) alert(i)\n");
    QElapsedTimer clock;
    clock.start();
    const Result r = run({"-headless", "-timeout", "20", "-execute", path});
    QCOMPARE(r.status, 0);
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(r.out.last(), QStringLiteral("Script %1 successfully executed!").arg(path));
    QVERIFY2(r.err.contains(path + ":1: note: the page's alert was closed: Welcome\n"),
             qPrintable(r.err));
    QVERIFY2(
        r.err.contains(path + ":3: note: the page's confirm was answered Cancel: Really\\nsend?\n"),
        qPrintable(r.err));
    // A page that keeps opening dialogs gets a bounded number of notes.
    QCOMPARE(r.err.count(QStringLiteral(": note: ")), 21);
    QVERIFY2(r.err.contains(path + ":5: note: the page's alert was closed: 17\n"),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(path + ":5: note: the page keeps opening dialogs; the rest are closed "
                                   "unnoted\n"),
             qPrintable(r.err));
    QVERIFY(!r.err.contains(QStringLiteral("closed: 18")));
}

void HeadlessTest::scriptExceptionNoted()
{
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
                                "FORM_FLD_FIND\t#user\n"
                                "FORM_FLD_EXE_JAVA_SCRIPT\tthis.value = 'a'; nope()\n");
    const Result r = run({"-headless", "-execute", path});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.contains(path + ":3: note: the script threw: ReferenceError: nope is not "
                                   "defined\n"),
             qPrintable(r.err));
}

void HeadlessTest::percentSignsPrintedAsWritten()
{
    // Percent-encoded URLs hold "%5B" and the like; a path may hold "%2".
    const QString path = dir.filePath(QStringLiteral("100%2 sure%1.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("LOAD_ABSOLUTE_URL\tdata:text/html,<p>%5Bq%5D</p>\nWAIT\tsoon\n"
               "FORM_FLD_FIND\t#nope\n");
    file.close();

    const Result r = run({"-headless", "-execute", path});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.out.at(0).startsWith(QStringLiteral("1\tLOAD_ABSOLUTE_URL\tdata:text/html,<p>%5Bq%5D"
                                                   "</p>\tok\t")),
             qPrintable(r.out.at(0)));
    QVERIFY2(r.err.contains(path + ":3: Can not find element with CSS selector: #nope\n"),
             qPrintable(r.err));

    const Result check = run({"-check", path});
    QVERIFY2(check.out.contains(path + ":2: warning: \"soon\" is not a number of milliseconds: "
                                       "WAIT does not wait"),
             qPrintable(check.out.join('\n')));
}

void HeadlessTest::screenshotOfTheFailedPage()
{
    const QString shot = dir.filePath(QStringLiteral("failed.png"));
    const QString failing = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#missing\n");
    QCOMPARE(run({"-headless", "-execute", failing, "-screenshot", shot}).status, 1);
    QImage image;
    QVERIFY(image.load(shot, "PNG"));
    QVERIFY(image.width() > 100 && image.height() > 100);
    // The page itself, not an empty view: its red text is in the picture.
    bool red = false;
    for (int y = 0; y < image.height() && !red; ++y) {
        for (int x = 0; x < image.width() && !red; ++x) {
            const QColor c = image.pixelColor(x, y);
            red = c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    }
    QVERIFY(red);

    // A run that succeeds leaves no picture.
    const QString unused = dir.filePath(QStringLiteral("unused.png"));
    const QString passing = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n");
    QCOMPARE(run({"-headless", "-execute", passing, "-screenshot", unused}).status, 0);
    QVERIFY(!QFile::exists(unused));
}

void HeadlessTest::check_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines"); // without the "PATH:" in front, unless "$PATH"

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

void HeadlessTest::check()
{
    QFETCH(QByteArray, text);
    QFETCH(int, status);
    QFETCH(QStringList, lines);

    const QString path = script(text);
    server.clearRequests();
    const Result r = run({"-check", path});
    QCOMPARE(r.status, status);
    QStringList expected;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("$PATH")))
            expected.append(QString(line).replace("$PATH", path));
        else
            expected.append(line.contains(QLatin1String(", ")) && !line.contains(QLatin1Char(':'))
                                ? line
                                : path + ':' + line);
    }
    QCOMPARE(r.out, expected);
    QVERIFY(server.requests().isEmpty()); // nothing ran
}

void HeadlessTest::checkKnowsTheDownloadsFolder_data()
{
    QTest::addColumn<QString>("folder");  // relative to the folder the check starts in
    QTest::addColumn<QString>("problem"); // empty: none
    QTest::newRow("there") << "files" << QString();
    QTest::newRow("made by the run") << "new/deeper" << QString();
    QTest::newRow("a file") << "taken.txt"
                            << "it is not a folder";
    QTest::newRow("under a file") << "taken.txt/sub"
                                  << "$START/taken.txt is not a folder";
}

// Told before a run that could fetch its files and then fail to keep them.
void HeadlessTest::checkKnowsTheDownloadsFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, problem);

    QTemporaryDir start;
    QVERIFY(QDir(start.path()).mkdir(QStringLiteral("files")));
    QFile taken(start.filePath(QStringLiteral("taken.txt")));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.close();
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
    QVERIFY(!QFileInfo::exists(start.filePath(QStringLiteral("new")))); // nothing made
}

void HeadlessTest::commandLineErrors_data()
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
    QTest::newRow("-profile folder that cannot be made")
        << QStringList{"-headless", "-execute", "x.txt", "-profile", "/proc/stravenor/p"} << 2
        << QString() << "stravenor: -profile: cannot create the folder /proc/stravenor/p";
    QTest::newRow("-secret that names no -var")
        << QStringList{"-check", "x.txt", "-var", "pw=x", "-secret", "pass"} << 2 << QString()
        << "stravenor: -secret pass names no -var value";
    QTest::newRow("-rows without -data")
        << QStringList{"-headless", "-execute", "x.txt", "-rows", "2-5"} << 2 << QString()
        << "stravenor: -rows needs -data FILE";
    QTest::newRow("bad -shard") << QStringList{"-headless", "-execute", "x.txt", "-data",
                                               "d.csv",     "-shard",   "5/4"}
                                << 2 << QString()
                                << "stravenor: -shard needs K/N (1 <= K <= N), not \"5/4\"";
    QTest::newRow("bad -rows")
        << QStringList{"-headless", "-execute", "x.txt", "-data", "d.csv", "-rows", "9-2"} << 2
        << QString() << "stravenor: -rows needs data-file lines A-B or A- (1 <= A <= B), not";
    QTest::newRow("unknown option")
        << QStringList{"-headless", "-execute", "x.txt", "-junti", "r.xml"} << 2 << QString()
        << "stravenor: unknown options or stray arguments: \"-junti\", \"r.xml\"\n"
           "Try \"stravenor -help\" for the options.";
    QTest::newRow("double-dash form")
        << QStringList{"-headless", "-execute", "x.txt", "--junit", "r.xml"} << 2 << QString()
        << "\"--junit\", \"r.xml\"";
    QTest::newRow("mistyped -secret")
        << QStringList{"-headless", "-execute", "x.txt", "-var", "pw=x", "-secert", "pw"} << 2
        << QString() << "\"-secert\", \"pw\"";
    QTest::newRow("stray argument")
        << QStringList{"-headless", "-execute", "x.txt", "extra"} << 2 << QString()
        << "stravenor: unknown option or stray argument: \"extra\"";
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

namespace {
// Quotes, a backslash, a space, a percent and a plus sign: written differently in JavaScript, in
// a URL and in a form's query. Every form of it still holds "Xyzzy".
const QString Password = QStringLiteral("Xyzzy\"42\\ q%7+");
const QString PasswordVariable = QStringLiteral("STRAVENOR_TEST_PASSWORD");
} // namespace

void HeadlessTest::loginWithValuesFromOutside()
{
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
                                "FORM_FLD_FIND\t#user\n"
                                "FORM_FLD_SET_VALUE\t{{user}}\n"
                                "FORM_FLD_FIND\t#pw\n"
                                "FORM_FLD_SET_VALUE\t{{env:STRAVENOR_TEST_PASSWORD}}\n"
                                "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.form.submit()\n"
                                "FORM_FLD_FIND\t#ok\n");
    server.clearRequests();
    const Result r =
        run({"-headless", "-execute", path, "-var", "user=ada"}, {{PasswordVariable, Password}});
    QCOMPARE(r.status, 0);
    // The page got both values as they are.
    const QString sent =
        QStringLiteral("/done?user=ada&pw=") +
        QString::fromLatin1(QUrl::toPercentEncoding(Password, " ")).replace(' ', '+');
    QVERIFY2(server.requests().contains(sent), qPrintable(server.requests().join(' ')));
    QVERIFY2(r.out.at(2).startsWith(QStringLiteral("3\tFORM_FLD_SET_VALUE\tada\tok\t")),
             qPrintable(r.out.at(2)));
    QVERIFY2(r.out.at(4).startsWith(QStringLiteral("5\tFORM_FLD_SET_VALUE\t********\tok\t")),
             qPrintable(r.out.at(4)));
    const QString all = r.out.join('\n') + r.err;
    QVERIFY2(!all.contains(QStringLiteral("Xyzzy")), qPrintable(all));
}

// The password is used, echoed by the page, thrown, put into a URL that fails, and checked: it
// shows in the clear nowhere.
void HeadlessTest::secretShowsNowhere()
{
    const QByteArray closed = QByteArray::number(TestServer::closedPort());
    const QString path =
        script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
               "FORM_FLD_FIND\t#pw\n"
               "FORM_FLD_SET_VALUE\t{{env:STRAVENOR_TEST_PASSWORD}}\n"
               "FORM_FLD_FIND\t#user\n"
               "FORM_FLD_EXE_JAVA_SCRIPT\talert('Wrong: ' + {{env:STRAVENOR_TEST_PASSWORD}}); "
               "throw new Error('rejected ' + document.getElementById('pw').value);\n"
               "LOAD_ABSOLUTE_URL\thttp://{{user}}:{{env:STRAVENOR_TEST_PASSWORD}}@127.0.0.1:" +
               closed +
               "/login?pw={{env:STRAVENOR_TEST_PASSWORD}}\n"
               "LOAD_ABSOLUTE_URL\tno-scheme/{{env:STRAVENOR_TEST_PASSWORD}}\n");
    const QMap<QString, QString> environment{{PasswordVariable, Password}};

    const Result r = run({"-headless", "-execute", path, "-var", "user=ada"}, environment);
    QCOMPARE(r.status, 1);
    const QString port = QString::fromLatin1(closed);
    for (const QString &expected :
         {path + ":5: note: the page's alert was closed: Wrong: ********\n",
          path + ":5: note: the script threw: Error: rejected ********\n",
          path + ":6: Error while loading url: http://ada:********@127.0.0.1:" + port +
              "/login?pw=******** (connection refused)\n"})
        QVERIFY2(r.err.contains(expected), qPrintable(r.err));

    const Result check = run({"-check", path, "-var", "user=ada"}, environment);
    QCOMPARE(check.status, 1);
    QVERIFY2(check.out.contains(path + ":7: warning: \"no-scheme/********\" is not an absolute "
                                       "URL: the run fails here"),
             qPrintable(check.out.join('\n')));

    const QString all = r.out.join('\n') + r.err + check.out.join('\n') + check.err;
    QVERIFY2(!all.contains(QStringLiteral("Xyzzy")), qPrintable(all));
}

void HeadlessTest::missingValueStopsBeforeTheFirstCommand_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("err"); // lines of standard error, "PATH" for the script
    QTest::addColumn<QStringList>("checkOut");

    const QStringList values{"-var", "email=ada@example.org", "-var", "name=Ada"};
    QTest::newRow("unknown name")
        << values << 2
        << QStringList{"PATH:3: {{emial}} names no value given to this run (given: email, name) "
                       "(and 1 more that cannot be filled in; -check lists them)"}
        << QStringList{"PATH:3: warning: {{emial}} names no value given to this run (given: email, "
                       "name): the run does not start",
                       "PATH:4: warning: {{env:STRAVENOR_TEST_UNSET}} names an environment "
                       "variable that is not set: the run does not start",
                       "4 commands, 0 skipped lines, 2 warnings"};
    // Without values {{emial}} is text; the environment is read all the same.
    QTest::newRow("no values")
        << QStringList() << 2
        << QStringList{"PATH:4: {{env:STRAVENOR_TEST_UNSET}} names an environment variable that "
                       "is not set"}
        << QStringList{"PATH:3: note: {{emial}} used as written: no -var or data given",
                       "PATH:4: warning: {{env:STRAVENOR_TEST_UNSET}} names an environment "
                       "variable that is not set: the run does not start",
                       "4 commands, 0 skipped lines, 1 warning"};
}

void HeadlessTest::missingValueStopsBeforeTheFirstCommand()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QStringList, err);
    QFETCH(QStringList, checkOut);

    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
                                "FORM_FLD_FIND\t#user\n"
                                "FORM_FLD_SET_VALUE\t{{emial}}\n"
                                "FORM_FLD_SET_VALUE\t{{env:STRAVENOR_TEST_UNSET}}\n");
    server.clearRequests();
    const Result r = run(QStringList{"-headless", "-execute", path} + options);
    QCOMPARE(r.status, status);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err.split('\n', Qt::SkipEmptyParts).filter(path),
             QStringList(err).replaceInStrings("PATH", path));
    QVERIFY(server.requests().isEmpty());

    const Result check = run(QStringList{"-check", path} + options);
    QCOMPARE(check.status, 1);
    QCOMPARE(check.out, QStringList(checkOut).replaceInStrings("PATH", path));
}

void HeadlessTest::commandLineErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const Result r = run(arguments);
    QCOMPARE(r.status, status);
    QVERIFY2(r.out.join('\n').contains(out), qPrintable(r.out.join('\n')));
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
}

void HeadlessTest::versionNamesTheEngine_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("-version") << QStringLiteral("-version");
    QTest::newRow("--version") << QStringLiteral("--version");
}

// The first line stays as scripts that read it know it; the second names the engine that the
// program was built against, so a report tells which Chromium a page met.
void HeadlessTest::versionNamesTheEngine()
{
    QFETCH(QString, option);
    const Result r = run({option});
    QCOMPARE(r.status, 0);
    const QString engine =
        QStringLiteral("Qt WebEngine %1, Chromium %2")
            .arg(QLatin1String(qWebEngineVersion()), QLatin1String(qWebEngineChromiumVersion()));
    QCOMPARE(r.out, QStringList({QStringLiteral("Stravenor 1.0"), engine}));
    QVERIFY(QRegularExpression(QStringLiteral("^Qt WebEngine 6\\.\\d+\\.\\d+, Chromium \\d+\\."))
                .match(engine)
                .hasMatch());
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
}

// Files that are no script, odd lines, odd folders and odd answers: each ends at once with a
// clear word, and none passes for a success that ran nothing.
void HeadlessTest::badInput_data()
{
    QTest::addColumn<QString>("source"); // "text", or the kind of file the script is
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("arguments"); // $SCRIPT stands for the script's path
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("err"); // each in standard error; $BASE for the server
    QTest::addColumn<QStringList>("out"); // each the start of a line of standard output
    QTest::addColumn<QString>("file");    // to be written into the starting folder

    const QStringList execute{"-headless", "-execute", "$SCRIPT"};
    const QStringList check{"-check", "$SCRIPT"};
    const QString unusable = "$SCRIPT: Error while parsing script. Invalid format or path. (";
    const QByteArray form = "LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#user\n";

    QTest::newRow("endless device")
        << "/dev/zero" << QByteArray() << execute << 2
        << QStringList{unusable + "$SCRIPT is not a regular file)\n"} << QStringList() << QString();
    QTest::newRow("endless device, check")
        << "/dev/zero" << QByteArray() << check << 2
        << QStringList{unusable + "$SCRIPT is not a regular file)\n"} << QStringList() << QString();
    QTest::newRow("pipe nobody writes to")
        << "fifo" << QByteArray() << execute << 2
        << QStringList{unusable + "$SCRIPT is not a regular file)\n"} << QStringList() << QString();
    QTest::newRow("over the size limit")
        << "over the limit" << QByteArray() << execute << 2
        << QStringList{unusable + "$SCRIPT is larger than 64 MiB, the most a script may hold)\n"}
        << QStringList() << QString();

    const QByteArray zeroInKeyword =
        form + QByteArray("WA\0IT\t1\n", 8) + "FORM_FLD_SET_VALUE\tx\n";
    QTest::newRow("zero byte in a line")
        << "text" << zeroInKeyword << execute << 0
        << QStringList{"$SCRIPT: note: 1 line skipped (run -check $SCRIPT to list it)\n"}
        << QStringList{"4\tFORM_FLD_SET_VALUE\tx\tok"} << QString();
    QTest::newRow("zero byte in a line, check")
        << "text" << zeroInKeyword << check << 1 << QStringList()
        << QStringList{"$SCRIPT:3: skipped: unknown keyword \"WA\\0IT\"",
                       "3 commands, 1 skipped line, 0 warnings"}
        << QString();

    const QString wait = QStringLiteral("WAIT\t1\n");
    QTest::newRow("saved as UTF-16")
        << "text"
        << "\xff\xfe" + QByteArray(reinterpret_cast<const char *>(wait.utf16()), wait.size() * 2)
        << execute << 2
        << QStringList{unusable + "$SCRIPT is saved as UTF-16 (\"Unicode\"); save it as Latin-1 "
                                  "(ISO 8859-1) or UTF-8)\n"}
        << QStringList() << QString();
    QByteArray noise;
    QRandomGenerator random(13);
    for (int i = 0; i < 4096; ++i)
        noise += char(random.bounded(1, 256));
    QTest::newRow("random bytes") << "text" << noise << execute << 2
                                  << QStringList{unusable + "no line of $SCRIPT is a command: "}
                                  << QStringList() << QString();

    QTest::newRow("lines skipped at run time")
        << "text" << form + "click the button\nwait\t5\nFORM_FLD_SET_VALUE\tx\n"
        << execute << 0
        << QStringList{"$SCRIPT: note: 2 lines skipped (run -check $SCRIPT to list them)\n"}
        << QStringList{"5\tFORM_FLD_SET_VALUE\tx\tok"} << QString();

    for (const char *folder : {"q%3Fx", "h%23y", "a%2541"}) {
        QTest::addRow("relative load from a folder named %s", folder)
            << "text"
            << "LOAD_ABSOLUTE_URL\t$BASE/" + QByteArray(folder) +
                   "/p.html\nLOAD_RELATIVE_URL\tt.html\nFORM_FLD_FIND\t#t\n"
            << execute << 0 << QStringList()
            << QStringList{"2\tLOAD_RELATIVE_URL\tt.html\tok", "3\tFORM_FLD_FIND\t#t\tok"}
            << QString();
    }

    QTest::newRow("no content")
        << "text" << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/nocontent\n") << execute << 1
        << QStringList{"$SCRIPT:1: Error while loading url: $BASE/nocontent (the server sent no "
                       "page, as with 204 No Content)\n"}
        << QStringList() << QString();
    QTest::newRow("no content, allowed to fail")
        << "text"
        << form + "FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR\tlocation.href = '/nocontent'\n"
                  "FORM_FLD_SET_VALUE\tx\n"
        << execute << 0 << QStringList() << QStringList{"4\tFORM_FLD_SET_VALUE\tx\tok"}
        << QString();

    QTest::newRow("relative screenshot") << "text" << form + "FORM_FLD_FIND\t#missing\n"
                                         << execute + QStringList{"-screenshot", "shot.png"} << 1
                                         << QStringList() << QStringList() << "shot.png";

    QTest::newRow("exception of 5 MB")
        << "text" << form + "FORM_FLD_EXE_JAVA_SCRIPT\tthrow 'ab'.repeat(2500000)\n"
        << execute << 0
        << QStringList{"$SCRIPT:3: note: " +
                       ("the script threw: " + QString("ab").repeated(2500000)).left(1000) +
                       QChar(0x2026) + "\n"}
        << QStringList() << QString();
}

void HeadlessTest::badInput()
{
    QFETCH(QString, source);
    QFETCH(QByteArray, text);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, err);
    QFETCH(QStringList, out);
    QFETCH(QString, file);

    QString path;
    if (source == QLatin1String("text")) {
        path = script(text);
    } else if (source == QLatin1String("over the limit")) {
        path = script("WAIT\t1\n");
        QFile big(path);
        QVERIFY(big.resize(ScriptSizeLimit + 1)); // sparse: no disk space taken
    } else if (source == QLatin1String("fifo")) {
#ifdef Q_OS_UNIX
        path = dir.filePath(QStringLiteral("fifo%1").arg(++scripts));
        QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
#else
        QSKIP("no named pipes here");
#endif
    } else {
#ifdef Q_OS_UNIX
        path = source;
#else
        QSKIP("no such device here");
#endif
    }
    const QString start = dir.filePath(QStringLiteral("start%1").arg(++scripts));
    QVERIFY(QDir().mkpath(start));
    const auto fill = [&](QString s) {
        return s.replace("$SCRIPT", path).replace("$BASE", base());
    };
    for (QString &argument : arguments)
        argument = fill(argument);

    const Result r = run(arguments, {}, start);
    QCOMPARE(r.status, status);
    for (const QString &part : err)
        QVERIFY2(r.err.contains(fill(part)), qPrintable(r.err.left(4000)));
    for (const QString &line : out) {
        const bool found = std::any_of(r.out.cbegin(), r.out.cend(),
                                       [&](const QString &o) { return o.startsWith(fill(line)); });
        QVERIFY2(found, qPrintable(r.out.join('\n')));
    }
    // A note quotes the page, of whatever length, on one line a reader can take in.
    for (const QString &line : r.err.split('\n')) {
        if (line.contains(QLatin1String(": note: ")))
            QVERIFY2(line.size() <= 1100 + path.size(), qPrintable(line.left(200)));
    }
    if (!file.isEmpty()) {
        const QString beside = QFileInfo(QStringLiteral(STRAVENOR_BINARY)).dir().filePath(file);
        const bool strayed = QFile::remove(beside);
        QVERIFY(QFile::exists(QDir(start).filePath(file)));
        QVERIFY(!strayed);
    }
}

// The toolkit and the engine talk on standard error of their own accord (no runtime folder, the
// sandbox off, no graphics, the page's console); a run without a window shows none of it, only
// what we print, unless asked to.
void HeadlessTest::onlyOurLinesOnStandardError_data()
{
    QTest::addColumn<QStringList>("arguments");   // $EXAMPLE: the headless example; $SCRIPT
    QTest::addColumn<QStringList>("environment"); // NAME=VALUE
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("ours"); // every line of ours, in order
    QTest::addColumn<bool>("othersShown");

    const QStringList example{"-headless", "-execute", "$EXAMPLE"};
    QTest::newRow("headless example") << example << QStringList() << 0 << QStringList() << false;
    QTest::newRow("platform chosen by the caller")
        << example << QStringList{"QT_QPA_PLATFORM=offscreen"} << 0 << QStringList() << false;
    QTest::newRow("check") << QStringList{"-check", "$EXAMPLE"} << QStringList() << 0
                           << QStringList() << false;
    QTest::newRow("version") << QStringList{"-version"} << QStringList() << 0 << QStringList()
                             << false;
    QTest::newRow("help") << QStringList{"-help"} << QStringList() << 0 << QStringList() << false;
    // Our own warning is no toolkit message.
    QTest::newRow("screenshot that cannot be saved")
        << QStringList{"-headless", "-execute", "$SCRIPT", "-screenshot", "/nonexistent/s/x.png"}
        << QStringList() << 1
        << QStringList{"$SCRIPT:2: Can not find element with CSS selector: #missing",
                       "$SCRIPT:2: note: a page that builds its form after it has loaded needs "
                       "time: -element-wait SECONDS lets FORM_FLD_FIND wait for the element",
                       "$SCRIPT: note: the screenshot could not be saved: /nonexistent/s/x.png: "
                       "No such file or directory"}
        << false;
    QTest::newRow("-verbose") << example + QStringList{"-verbose"} << QStringList() << 0
                              << QStringList() << true;
    QTest::newRow("logging rules of the user's")
        << example << QStringList{"QT_LOGGING_RULES=qt.webenginecontext.debug=true"} << 0
        << QStringList() << true;
}

void HeadlessTest::onlyOurLinesOnStandardError()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    QFETCH(int, status);
    QFETCH(QStringList, ours);
    QFETCH(bool, othersShown);

    const QString example = QStringLiteral(STRAVENOR_EXAMPLES "/offline-form.txt");
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#missing\n");
    arguments.replaceInStrings("$EXAMPLE", example).replaceInStrings("$SCRIPT", path);
    ours.replaceInStrings("$SCRIPT", path);
    QMap<QString, QString> env;
    for (const QString &setting : environment)
        env.insert(setting.section('=', 0, 0), setting.section('=', 1));

    const Result r = run(arguments, env);
    QCOMPARE(r.status, status);
    QVERIFY(!r.out.isEmpty());
    const QStringList err = r.err.split('\n', Qt::SkipEmptyParts);
    if (othersShown) {
        QVERIFY2(err.size() > ours.size(), qPrintable(r.err));
    } else {
        QCOMPARE(err, ours);
    }
}

// What the page logs as an error, and what it throws uncaught, is noted against the command in
// progress, masked and bounded; the rest of its console only with -verbose.
void HeadlessTest::pageConsoleNoted()
{
    server.setPage("/console.html",
                   "<html><body><input id='pw' type='password'>"
                   "<button id='b' onclick=\"console.error('typed ' + "
                   "document.getElementById('pw').value); console.log('clicked')\">b</button>"
                   "<button id='many' onclick=\"for (var i = 0; i < 40; ++i) "
                   "console.error('again ' + i)\">m</button>"
                   "<script>console.info('loaded'); throw new Error('at load')</script>"
                   "</body></html>");
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/console.html\n"
                                "FORM_FLD_FIND\t#pw\n"
                                "FORM_FLD_SET_VALUE\tHunter2-secret\n"
                                "FORM_FLD_FIND\t#b\n"
                                "FORM_FLD_EXE_JAVA_SCRIPT\tthis.click()\n"
                                "FORM_FLD_FIND\t#many\n"
                                "FORM_FLD_EXE_JAVA_SCRIPT\tthis.click()\n");
    const Result r = run({"-headless", "-execute", path});
    QCOMPARE(r.status, 0);
    const QString note = path + QStringLiteral(":%1: note: the page logged");
    for (const QString &expected :
         {note.arg(1) + " an error: Uncaught Error: at load\n",
          note.arg(5) + " an error: typed ********\n", note.arg(7) + " an error: again 17\n"})
        QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    QVERIFY2(r.err.contains(path + ":7: note: the page keeps logging; the rest is left out\n"),
             qPrintable(r.err));
    QCOMPARE(r.err.count(QStringLiteral(": note: the page ")), 21);
    QVERIFY(!r.err.contains(QStringLiteral("again 18")));
    for (const char *hidden : {"Hunter2", "clicked", "loaded", "js:"})
        QVERIFY2(!r.err.contains(hidden), qPrintable(r.err));

    const Result verbose = run({"-headless", "-execute", path, "-verbose"});
    QCOMPARE(verbose.status, 0);
    QVERIFY2(verbose.err.contains(note.arg(1) + ": loaded\n"), qPrintable(verbose.err));
    QVERIFY2(verbose.err.contains(note.arg(5) + ": clicked\n"), qPrintable(verbose.err));
    QVERIFY2(!verbose.err.contains(QStringLiteral("Hunter2")), qPrintable(verbose.err));
}

// A cookie set in one run is sent by the next run on the same profile folder, and by no run
// without it; one folder serves one process at a time.
void HeadlessTest::profileKeepsCookies()
{
    // One cookie with an expiry, one for the session only: a login may set either.
    server.setPage("/setcookie.html", "<html><body><script>"
                                      "document.cookie = 'kept=yes; max-age=3600; path=/';"
                                      "document.cookie = 'session=yes; path=/';"
                                      "</script></body></html>");
    server.setPage("/seen.html", "<html><body>seen</body></html>");
    const QString profile = dir.filePath(QStringLiteral("profiles/one"));
    const QString set = script("LOAD_ABSOLUTE_URL\t$BASE/setcookie.html\nWAIT\t100\n");
    const QString seen = script("LOAD_ABSOLUTE_URL\t$BASE/seen.html\n");

    Result r = run({"-headless", "-execute", set, "-profile", profile});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QVERIFY(QFileInfo(profile).isDir());

    // While one run holds the folder, another is refused before it loads anything.
    QProcess holder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    holder.setProcessEnvironment(env);
    server.clearRequests();
    holder.start(QStringLiteral(STRAVENOR_BINARY),
                 {"-headless", "-execute", script("LOAD_ABSOLUTE_URL\t$BASE/slow.html\n"),
                  "-profile", profile});
    QVERIFY(QTest::qWaitFor([&] { return server.requestedAt("/slow.html") >= 0; }, 30000));
    r = run({"-headless", "-execute", seen, "-profile", profile});
    QCOMPARE(r.status, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith(QStringLiteral("stravenor: -profile: %1 is in use by another run")
                                  .arg(QFileInfo(profile).absoluteFilePath())),
             qPrintable(r.err));
    QCOMPARE(server.requestedAt("/seen.html"), -1);
    QVERIFY(QTest::qWaitFor([&] { return holder.state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(holder.exitCode(), 0);

    r = run({"-headless", "-execute", seen, "-profile", profile});
    QCOMPARE(r.status, 0);
    const QByteArray cookies = server.requestHeader("/seen.html", "Cookie");
    QVERIFY2(cookies.contains("kept=yes") && cookies.contains("session=yes"), cookies.constData());

    // Without the folder every run starts with no cookies, as it always did.
    server.clearRequests();
    QCOMPARE(run({"-headless", "-execute", seen}).status, 0);
    QVERIFY(server.requestedAt("/seen.html") >= 0);
    QCOMPARE(server.requestHeader("/seen.html", "Cookie"), QByteArray());
}

namespace {
// The testcases of a JUnit report: "NAME|failure message" or "NAME|" each, and its system-out.
struct JUnitCases
{
    bool valid = false;
    QStringList cases;
    QStringList outs;
    QStringList screenshots;
};

JUnitCases readJUnit(const QString &path)
{
    JUnitCases found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("testcase")) {
            found.cases.append(xml.attributes().value("name").toString() + QLatin1Char('|'));
            found.outs.append(QString());
        } else if (xml.name() == QLatin1String("failure")) {
            found.cases.last() += xml.attributes().value("message").toString();
        } else if (xml.name() == QLatin1String("system-out")) {
            found.outs.last() = xml.readElementText();
        } else if (xml.name() == QLatin1String("property") &&
                   xml.attributes().value("name") == QLatin1String("screenshot")) {
            found.screenshots.append(xml.attributes().value("value").toString());
        }
    }
    found.valid = !xml.hasError();
    return found;
}
} // namespace

// One script over five rows of data: each row runs on its own fresh page, the third fails
// and the batch goes on; the transcript, the summary, the screenshot and the report tell which,
// and the secret column shows nowhere.
void HeadlessTest::rowsOfDataRunAlone()
{
    // A row that finds a cookie or stored item of an earlier row renames #user, and its search
    // for #user fails.
    const QString path =
        script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
               "FORM_FLD_FIND\t#user\n"
               "FORM_FLD_EXE_JAVA_SCRIPT\tif (document.cookie.indexOf('seen=') >= 0 || "
               "localStorage.getItem('seen')) this.id = 'leaked'; document.cookie = 'seen=1'; "
               "localStorage.setItem('seen', '1');\n"
               "FORM_FLD_FIND\t#user\n"
               "FORM_FLD_SET_VALUE\t{{user}}\n"
               "FORM_FLD_FIND\t#pw\n"
               "FORM_FLD_SET_VALUE\t{{password}}\n"
               "FORM_FLD_FIND\t{{target}}\n");
    const QString data = dir.filePath(QStringLiteral("people.csv"));
    {
        QFile file(data);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("user,password,target\r\n"
                   "ada,Secret-Alpha,#user\r\n"
                   "\"Lovelace, Ada\",Secret-Beta,#pw\r\n"
                   "bob,Secret-Gamma,#missing\r\n"
                   "\r\n"
                   "carol,Secret-Delta,#user\r\n"
                   "dan,Secret-Epsilon,#pw\r\n");
    }
    const QString shot = dir.filePath(QStringLiteral("rows/fail.png"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("rows"))));
    const QString junit = dir.filePath(QStringLiteral("rows/report.xml"));
    const Result r = run({"-headless", "-execute", path, "-data", data, "-secret", "password",
                          "-screenshot", shot, "-junit", junit});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out.last(), QStringLiteral("4 of 5 rows succeeded; failed rows: 4"));
    QCOMPARE(r.err.split('\n', Qt::SkipEmptyParts).filter(path),
             (QStringList{path + ":8: row 4: Can not find element with CSS selector: #missing",
                          path + ":8: row 4: note: a page that builds its form after it has "
                                 "loaded needs time: -element-wait SECONDS lets FORM_FLD_FIND "
                                 "wait for the element"}));
    // Every command's line starts with its row; the rows ran in order.
    QStringList rowsSeen;
    for (const QString &line : r.out.mid(0, r.out.size() - 1)) {
        const QString row = line.section(QLatin1Char('\t'), 0, 0);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\t\\d+\\t")).match(line).hasMatch() ||
                     line.contains(QStringLiteral("successfully executed")),
                 qPrintable(line));
        if (rowsSeen.isEmpty() || rowsSeen.last() != row)
            rowsSeen.append(row);
    }
    QCOMPARE(rowsSeen, (QStringList{"2", "3", "4", "6", "7"}));
    QCOMPARE(r.out.filter(QStringLiteral("successfully executed")).size(), 4);
    // A quoted value with its comma, as the row gave it.
    QVERIFY(!r.out
                 .filter(QRegularExpression(QStringLiteral("^3\t5\tFORM_FLD_SET_VALUE\t"
                                                           "Lovelace, Ada\tok\t")))
                 .isEmpty());

    QDir rows(dir.filePath(QStringLiteral("rows")));
    QCOMPARE(rows.entryList({"fail*.png"}, QDir::Files), QStringList{"fail-4.png"});
    QVERIFY(!QImage(rows.filePath(QStringLiteral("fail-4.png"))).isNull());

    const JUnitCases report = readJUnit(junit);
    QVERIFY(report.valid);
    QCOMPARE(report.cases, (QStringList{"row 2: ada|", "row 3: Lovelace, Ada|",
                                        "row 4: bob|" + path +
                                            ":8: Can not find element with CSS selector: "
                                            "#missing",
                                        "row 6: carol|", "row 7: dan|"}));
    QCOMPARE(report.screenshots, QStringList{rows.filePath(QStringLiteral("fail-4.png"))});
    QVERIFY(report.outs.at(2).contains(QStringLiteral("4\t8\tFORM_FLD_FIND\t#missing\tfailed")));

    QFile xml(junit);
    QVERIFY(xml.open(QIODevice::ReadOnly));
    const QString all = r.out.join('\n') + r.err + QString::fromUtf8(xml.readAll());
    QVERIFY(all.contains(QStringLiteral("********")));
    QVERIFY2(!all.contains(QStringLiteral("Secret-")), qPrintable(all));
}

namespace {
// A JUnit report with its times taken out: everything else must be the same however rows ran.
QString junitWithoutTimes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll())
        .replace(QRegularExpression(QStringLiteral("(time|timestamp)=\"[^\"]*\"")),
                 QStringLiteral("\\1=\"\""))
        .replace(QRegularExpression(QStringLiteral("\\d+ ms")), QStringLiteral("_ ms"));
}
} // namespace

// Rows run three at once tell what they tell when they run one after another: the same lines in
// the same order (apart from times), the same summary, status, report and screenshots. Rows that
// finish at once and rows that take long are mixed, so that later rows end before earlier ones,
// and nothing of one row reaches another that runs beside it.
void HeadlessTest::rowsAtOnceTellWhatRowsAloneTell()
{
    const QString path =
        script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
               "FORM_FLD_FIND\t#user\n"
               "FORM_FLD_EXE_JAVA_SCRIPT\tif (document.cookie.indexOf('seen=') >= 0 || "
               "localStorage.getItem('seen')) this.id = 'leaked'; document.cookie = 'seen=1'; "
               "localStorage.setItem('seen', '1');\n"
               "WAIT\t{{wait}}\n"
               "FORM_FLD_FIND\t#user\n"
               "FORM_FLD_SET_VALUE\t{{user}}\n"
               "FORM_FLD_EXE_JAVA_SCRIPT\tif ({{user}}.startsWith('x')) alert('no ' + {{user}});\n"
               "FORM_FLD_FIND\t{{target}}\n");
    const QString data = dir.filePath(QStringLiteral("lanes.csv"));
    {
        QFile file(data);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("user,wait,target\n"
                   "ada,900,#user\n"
                   "bob,0,#missing\n"
                   "cy,0,#pw\n"
                   "xdan,600,#none\n"
                   "eve,0,#user\n"
                   "fay,300,#gone\n"
                   "gus,0,#pw\n");
    }
    struct Outcome
    {
        Result result;
        QStringList out;
        QStringList err;
        QString junit;
        QStringList shots;
    };
    const auto runWith = [&](const QString &lanes) {
        Outcome o;
        const QString folder = dir.filePath(QStringLiteral("lanes-") + lanes);
        QDir().mkpath(folder);
        const QString junit = folder + QStringLiteral("/report.xml");
        QStringList arguments{"-headless",
                              "-execute",
                              path,
                              "-data",
                              data,
                              "-screenshot",
                              folder + QStringLiteral("/fail.png"),
                              "-junit",
                              junit};
        if (lanes != QLatin1String("default"))
            arguments << QStringLiteral("-parallel") << lanes;
        o.result = run(arguments);
        for (const QString &line : o.result.out)
            o.out.append(QString(line).replace(QRegularExpression(QStringLiteral("\\d+ ms$")),
                                               QStringLiteral("_ ms")));
        o.err = o.result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        o.junit = junitWithoutTimes(junit).replace(folder, QStringLiteral("FOLDER"));
        o.shots = QDir(folder).entryList({"*.png"}, QDir::Files);
        for (const QString &shot : o.shots) {
            if (QImage(folder + QLatin1Char('/') + shot).isNull())
                o.shots.append(QStringLiteral("unreadable ") + shot);
        }
        return o;
    };
    // A row that met another's cookie or stored item would rename #user and fail on line 5.
    const Outcome alone = runWith(QStringLiteral("default"));
    QCOMPARE(alone.result.status, 1);
    QCOMPARE(alone.out.last(), QStringLiteral("4 of 7 rows succeeded; failed rows: 3, 5, 7"));
    QCOMPARE(alone.shots, (QStringList{"fail-3.png", "fail-5.png", "fail-7.png"}));
    QVERIFY2(alone.err.join(QLatin1Char('\n'))
                 .contains(QStringLiteral(":7: row 5: note: the page's alert was "
                                          "closed: no xdan")),
             qPrintable(alone.result.err));

    const Outcome atOnce = runWith(QStringLiteral("3"));
    QCOMPARE(atOnce.result.status, alone.result.status);
    QCOMPARE(atOnce.out, alone.out);
    QCOMPARE(atOnce.err, alone.err);
    QCOMPARE(atOnce.junit, alone.junit);
    QCOMPARE(atOnce.shots, alone.shots);
    // One lane is the batch as it always ran.
    const Outcome oneLane = runWith(QStringLiteral("1"));
    QCOMPARE(oneLane.out, alone.out);
    QCOMPARE(oneLane.err, alone.err);
}

void HeadlessTest::junitOfARunWithoutData()
{
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#user\n");
    const QString junit = dir.filePath(QStringLiteral("single.xml"));
    const Result r = run({"-headless", "-execute", path, "-junit", junit});
    QCOMPARE(r.status, 0);
    // The transcript stays as it is without a report.
    QCOMPARE(r.out.size(), 3);
    QVERIFY(r.out.at(0).startsWith(QStringLiteral("1\tLOAD_ABSOLUTE_URL\t")));
    QCOMPARE(r.out.last(), QStringLiteral("Script %1 successfully executed!").arg(path));
    const JUnitCases report = readJUnit(junit);
    QVERIFY(report.valid);
    QCOMPARE(report.cases, QStringList{QFileInfo(path).fileName() + "|"});
    QCOMPARE(report.outs.first().split('\n'), r.out);
}

void HeadlessTest::badDataStopsBeforeAnyRow_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("err");       // DATA and PATH stand for the files
    QTest::addColumn<QByteArray>("script"); // empty: one that fills in target and pw

    const QByteArray good = "user,target\nada,#user\nbob,#user\n";
    QTest::newRow("ragged row") << QByteArray("user,target\nada,#user\nbob\n") << QStringList()
                                << "DATA:3: 1 fields, but the header names 2 columns"
                                << QByteArray();
    QTest::newRow("empty column name") << QByteArray("user,,target\nada,1,#user\n") << QStringList()
                                       << "DATA:1: column 2 has no name" << QByteArray();
    QTest::newRow("placeholder naming no column")
        << good << QStringList{"-var", "x=1"}
        << "PATH:3: {{pw}} names no value given to this run (given: target, user, x)"
        << QByteArray();
    QTest::newRow("-secret naming nothing")
        << good << QStringList{"-secret", "pw"}
        << "-secret pw names no -var value and no column of DATA" << QByteArray();
    QTest::newRow("shard beyond the rows")
        << good << QStringList{"-shard", "3/3", "-var", "pw=x"}
        << "DATA: note: shard 3/3 takes no row: nothing to run" << QByteArray();
    QTest::newRow("-rows past the end")
        << good << QStringList{"-rows", "9-12", "-var", "pw=x"}
        << "stravenor: -rows takes no row of DATA: its rows are on lines 2 to 3" << QByteArray();
    QTest::newRow("-rows far past the end")
        << good << QStringList{"-rows", "99999999999-", "-var", "pw=x"}
        << "stravenor: -rows takes no row of DATA: its rows are on lines 2 to 3" << QByteArray();
    QTest::newRow("-var naming a column") << good << QStringList{"-var", "user=x"}
                                          << "-var user is also a column of DATA" << QByteArray();
    // Filled in with row 3's value, the command's value would pass the bound; the first rows
    // would fit.
    QTest::newRow("a row too large to fill in")
        << QByteArray("user,target,pw\nada,#user,x\nbob,#user," + QByteArray(1100000, 'y') + "\n")
        << QStringList()
        << "PATH:2: the value filled in would hold more than 64 MiB, the most a command's value "
           "may hold"
        << "LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_SET_VALUE\t" +
               QByteArray("{{pw}}").repeated(62) + "\n";
}

void HeadlessTest::badDataStopsBeforeAnyRow()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, options);
    QFETCH(QString, err);
    QFETCH(QByteArray, script);

    const QString path = this->script(
        !script.isEmpty()
            ? script
            : QByteArray("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t{{target}}\n"
                         "FORM_FLD_SET_VALUE\t{{pw}}\n"));
    const QString dataPath = dir.filePath(QStringLiteral("bad.csv"));
    QFile file(dataPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    file.close();
    const QString junit = dir.filePath(QStringLiteral("bad.xml"));
    QFile::remove(junit);
    server.clearRequests();
    const Result r = run(
        QStringList{"-headless", "-execute", path, "-data", dataPath, "-junit", junit} + options);
    QCOMPARE(r.status, err.contains("shard") ? 0 : 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains(QString(err).replace("DATA", dataPath).replace("PATH", path)),
             qPrintable(r.err));
    QVERIFY(server.requests().isEmpty());
    QVERIFY(!QFileInfo::exists(junit));
}

// A search that fails at once ends with a hint at the wait after the failure, which stays as it
// was; a search that waited says how long.
void HeadlessTest::elementWaitToldInTheTranscript()
{
    server.setPage("/late.html", "<html><body><script>setTimeout(function () {"
                                 " document.body.innerHTML = '<input id=\"email\">'; }, 800);"
                                 "</script></body></html>");
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/late.html\nFORM_FLD_FIND\t#email\n"
                                "FORM_FLD_SET_VALUE\tada\n");
    const QString hint = path + ":2: note: a page that builds its form after it has loaded needs "
                                "time: -element-wait SECONDS lets FORM_FLD_FIND wait for the "
                                "element";

    Result r = run({"-headless", "-execute", path});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.err.split('\n', Qt::SkipEmptyParts),
             (QStringList{path + ":2: Can not find element with CSS selector: #email", hint}));

    r = run({"-headless", "-execute", path, "-element-wait", "5"});
    QCOMPARE(r.status, 0);
    const QStringList err = r.err.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(err.size(), 1);
    QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(path) +
                                ":2: note: the element appeared after \\d+ ms$")
                 .match(err.first())
                 .hasMatch(),
             qPrintable(r.err));

    // Waited for in vain: no hint, the wait is told.
    const QString never = script("LOAD_ABSOLUTE_URL\t$BASE/late.html\nFORM_FLD_FIND\t#never\n");
    r = run({"-headless", "-execute", never, "-element-wait", "1"});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.endsWith(never + ":2: Can not find element with CSS selector: #never\n"),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(QRegularExpression(":2: note: waited \\d+ ms; the element did not "
                                               "appear\n")),
             qPrintable(r.err));

    // The check takes the option as the run does.
    r = run({"-check", path, "-element-wait", "5"});
    QCOMPARE(r.status, 0);
}

// No hint at a wait where no wait could help: a selector the engine rejects, or a search on the
// page of a load that failed.
void HeadlessTest::noWaitHintWhereWaitingCannotHelp_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("failure");
    QTest::newRow("selector the engine rejects")
        << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t##\n")
        << ":2: Can not find element with CSS selector: ##";
    QTest::newRow("page whose load failed")
        << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#user\n"
                      "FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR\tlocation.href = "
                      "'/error.html'\nFORM_FLD_FIND\t#user\n")
        << ":4: Can not find element with CSS selector: #user";
}

void HeadlessTest::noWaitHintWhereWaitingCannotHelp()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, failure);
    const QString path = this->script(script);
    const Result r = run({"-headless", "-execute", path});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.err, path + failure + "\n");
}

// What the page asked of the browser is told on the line of the command it came with, and is no
// command that did nothing: -strict lets the run go on.
void HeadlessTest::pageAsksNotedInTheTranscript()
{
    server.setPage(
        "/asks.html",
        "<html><body><script>Notification.requestPermission().then(function (p) {"
        " var e = document.createElement('p'); e.id = p; document.body.appendChild(e);"
        " });</script><a id=\"mail\" href=\"mailto:ada@example.org\">m</a></body></html>");
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/asks.html\nFORM_FLD_FIND\t#denied\n"
                                "FORM_FLD_FIND\t#mail\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.click()\n"
                                "WAIT\t300\n");
    const Result r = run({"-headless", "-execute", path, "-strict", "-element-wait", "10"});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.contains(
                 QRegularExpression("^" + QRegularExpression::escape(path) +
                                        ":[12]: note: the page asked for notifications; denied$",
                                    QRegularExpression::MultilineOption)),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(QRegularExpression(
                 "^" + QRegularExpression::escape(path) +
                     ":[45]: note: the page went to mailto:ada@example.org, a link for another "
                     "program; it was not followed$",
                 QRegularExpression::MultilineOption)),
             qPrintable(r.err));
}

// A picture that does not fit leaves nothing at its path, says so, and the report does not list
// it; the rows go on.
void HeadlessTest::screenshotOnAFullDisk()
{
    SmallDisk disk(dir.filePath(QStringLiteral("full")));
    if (disk.path().isEmpty())
        QSKIP("needs root to mount a small file system");
    QVERIFY(disk.fill(1024));
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#{{id}}\n");
    const QString data = dir.filePath(QStringLiteral("full.csv"));
    QFile file(data);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("id\nmissing\ngone\n");
    file.close();
    const QString junit = dir.filePath(QStringLiteral("full.xml"));
    const Result r = run({"-headless", "-execute", path, "-data", data, "-screenshot",
                          disk.path() + "/fail.png", "-junit", junit});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out.last(), QStringLiteral("0 of 2 rows succeeded; failed rows: 2, 3"));
    for (const char *row : {"2", "3"})
        QVERIFY2(r.err.contains(QStringLiteral("%1: row %2: note: the screenshot could not be "
                                               "saved: %3/fail-%2.png: No space left on device")
                                    .arg(path, QLatin1String(row), disk.path())),
                 qPrintable(r.err));
    QCOMPARE(disk.entries(), QStringList());
    const JUnitCases report = readJUnit(junit);
    QVERIFY(report.valid);
    QCOMPARE(report.cases.size(), 2);
    QCOMPARE(report.screenshots, QStringList());
}

void HeadlessTest::engineThatCannotStartSaysWhy_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("check") << QStringList{"-check", "@S"};
    QTest::newRow("headless run") << QStringList{"-headless", "-execute", "@S"};
    QTest::newRow("batch") << QStringList{"-headless", "-execute", "@S", "-junit", "@R"};
}

// As root with the sandbox on, the engine ended the process at once with nothing said.
void HeadlessTest::engineThatCannotStartSaysWhy()
{
#ifdef Q_OS_UNIX
    if (geteuid() != 0)
        QSKIP("only root meets the engine's refusal");
#endif
    QFETCH(QStringList, arguments);
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#user\n");
    arguments.replaceInStrings(QStringLiteral("@S"), path);
    arguments.replaceInStrings(QStringLiteral("@R"), dir.filePath(QStringLiteral("root.xml")));
    const Result r = run(arguments, {{"QTWEBENGINE_DISABLE_SANDBOX", QString()}});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.startsWith(QStringLiteral("stravenor: the web engine cannot start: it refuses "
                                             "to run as root with its sandbox on.")),
             qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1")));
}

// A scheduler's timeout or a CI cancel while row 3 of 5 waits: the run stops at once, the row
// in progress fails, and what ran is still summed up and reported, with the status a shell
// expects of a process ended by the signal. A second signal while stopping ends it at once.
void HeadlessTest::stoppedBySignal_data()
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
#endif
}

void HeadlessTest::stoppedBySignal()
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
    QFile file(dataPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("name,pause\nr1,0\nr2,0\nr3,60000\nr4,0\nr5,0\n");
    file.close();
    const QString report = dir.filePath(QStringLiteral("stopped.xml"));
    QFile::remove(report);
    QStringList arguments{"-headless", "-execute", path};
    if (junit)
        arguments << "-junit" << report;
    if (data)
        arguments << "-data" << dataPath;
    else
        arguments << "-var"
                  << "pause=60000";

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(env);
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
    const bool ended =
        QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    QVERIFY2(ended, "still running a minute after the signal");
    out += process.readAllStandardOutput();
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signal);
    if (count > 1)
        return; // ended at once: what it wrote by then is not known

    const QStringList lines = QString::fromLocal8Bit(out).split('\n', Qt::SkipEmptyParts);
    const JUnitCases cases = readJUnit(report);
    QCOMPARE(cases.valid, junit);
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

// Nothing is on screen in a headless run, nor in the windows of rows run beside the first, yet
// the field's chooser opens and the server gets each file's exact bytes.
void HeadlessTest::uploadReachesTheServer_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("alone") << 0;
    QTest::newRow("rows two at once") << 3;
}

void HeadlessTest::uploadReachesTheServer()
{
    QFETCH(int, rows);
    QList<QByteArray> files;
    for (int n = 0; n < qMax(1, rows); ++n) {
        const QByteArray bytes = payload(300 * 1024 + n, quint32(n + 1));
        QFile file(dir.filePath(QStringLiteral("invoice%1.bin").arg(n)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        files.append(bytes);
    }
    server.clearUploads();
    // Relative to the script's folder.
    const QString path = script(QByteArray("LOAD_ABSOLUTE_URL\t$BASE/upload.html\n"
                                           "FORM_FLD_FIND\t#doc\n"
                                           "FORM_FLD_SET_VALUE\tinvoice") +
                                (rows ? "{{n}}" : "0") +
                                ".bin\n"
                                "FORM_FLD_FIND\t#send\n"
                                "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.click()\n"
                                "FORM_FLD_FIND\t#done\n");
    QStringList arguments{"-headless", "-execute", path};
    if (rows) {
        const QString data = dir.filePath(QStringLiteral("uploads.csv"));
        QFile file(data);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("n\n");
        for (int n = 0; n < rows; ++n)
            file.write(QByteArray::number(n) + "\n");
        file.close();
        arguments << "-data" << data << "-parallel"
                  << "2";
    }
    const Result r = run(arguments);
    QVERIFY2(r.status == 0, qPrintable(r.out.join('\n') + r.err));
    QCOMPARE(server.uploads().size(), files.size());
    QSet<QByteArray> sent, received;
    for (const QByteArray &bytes : files)
        sent.insert(sha256(bytes));
    for (const TestServer::Upload &upload : server.uploads()) {
        QVERIFY(upload.fileName.startsWith("invoice"));
        received.insert(upload.sha256);
    }
    QCOMPARE(received, sent);
}

void HeadlessTest::eachRowWaitsForTheDownloadItsLastClickStarts_data()
{
    QTest::addColumn<QString>("lanes");
    QTest::newRow("rows one by one") << QStringLiteral("1");
    QTest::newRow("rows two at once") << QStringLiteral("2");
}

// The server answers only after the script has run out of commands.
void HeadlessTest::eachRowWaitsForTheDownloadItsLastClickStarts()
{
    QFETCH(QString, lanes);
    constexpr int Rows = 3;
    for (int n = 1; n <= Rows; ++n) {
        TestServer::Route late;
        late.contentType = "text/csv";
        late.body = "row," + QByteArray::number(n) + "\n";
        late.delayMs = 400;
        late.headers.append(
            {"Content-Disposition", "attachment; filename=late-" + QByteArray::number(n) + ".csv"});
        server.setRoute(QStringLiteral("/late-%1.csv").arg(n), late);
    }
    server.setPage("/late.html", "<html><body><a id='late' href='#'>late</a></body></html>");
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/late.html\n"
                                "FORM_FLD_FIND\t#late\n"
                                "FORM_FLD_EXE_JAVA_SCRIPT\tthis.href = '/late-' + {{n}} + '.csv'; "
                                "this.click();\n");
    const QString data = dir.filePath(QStringLiteral("late.csv"));
    {
        QFile file(data);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("n\n1\n2\n3\n");
    }
    const QString folder = dir.filePath(QStringLiteral("late-") + lanes);
    const Result r = run(
        {"-headless", "-execute", path, "-data", data, "-parallel", lanes, "-downloads", folder});
    QVERIFY2(r.status == 0, qPrintable(r.out.join('\n') + r.err));
    for (int n = 1; n <= Rows; ++n) {
        // Each row's folder is named by its line in the data file.
        QFile file(QStringLiteral("%1/row-%2/late-%3.csv").arg(folder).arg(n + 1).arg(n));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QCOMPARE(file.readAll(), "row," + QByteArray::number(n) + "\n");
    }
    QCOMPARE(r.err.count(QStringLiteral(":3: row ")), Rows);
    QCOMPARE(r.err.count(QStringLiteral("note: saved download ")), Rows);
}

QTEST_GUILESS_MAIN(HeadlessTest)
#include "tst_headless.moc"
