// A single run of the built program, headless: its transcript, its failures, the files and
// answers it refuses, what it keeps on standard error and what a kept profile carries.
#include "headlessfixture.h"
#include "scriptparser.h"
#include "testfiles.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

// Runs the built program on small scripts written on the spot and compares exit status, standard
// output and standard error with what each case expects. Scripts and expectations hold
// placeholders such as $BASE or $SCRIPT, which the tests fill in once the server's address and the
// script's path are known. The tests share the fixture's folder, its script counter and its
// server, whose record of requests has to be cleared before a test may conclude that a page was
// not asked for. The larger tests are tables: a function ending in _data lists the cases, and its
// partner runs once for each row.
class HeadlessRunTest : public QObject, public HeadlessFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name, once, before the tests; if it fails, none of them runs.
    void initTestCase();

    void successPrintsOneLinePerCommand();
    // The suffix _data ties this slot to failures(): Qt Test calls it first, then runs failures()
    // once for each row it added.
    void failures_data();
    void failures();
    void percentSignsPrintedAsWritten();
    void badInput_data();
    void badInput();
    void onlyOurLinesOnStandardError_data();
    void onlyOurLinesOnStandardError();
    void profileKeepsCookies();
    void engineThatCannotStartSaysWhy_data();
    void engineThatCannotStartSaysWhy();
};

void HeadlessRunTest::initTestCase()
{
    setUpFixture();
}

void HeadlessRunTest::successPrintsOneLinePerCommand()
{
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
                                "\n"
                                "a line that is skipped\n"
                                "FORM_FLD_FIND\t#user\n"
                                "FORM_FLD_SET_VALUE\tada\n"
                                "WAIT\t300\n");
    const Result r = run({"-headless", "-execute", path});
    QCOMPARE(r.status, 0);
    // Four commands and the closing line; the empty line and the skipped one leave no trace on
    // standard output.
    QCOMPARE(r.out.size(), 5);
    // Five fields parted by tabs: line number, keyword, value, outcome and time taken. Both ends
    // are anchored, so extra text before or after the fields fails the match.
    const QRegularExpression line(
        QStringLiteral("^(\\d+)\\t([A-Z_]+)\\t(.*)\\t(ok|failed)\\t(\\d+) ms$"));
    // The address is expected as it was loaded, with the server's real base in it; the other
    // values stand as written in the script.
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

void HeadlessRunTest::failures_data()
{
    // Names and types here must agree with the QFETCH lines in failures(), which look the columns
    // up by name while the test runs.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("failedLine");
    // What standard error tells of the failed line, in order; $BASE stands for the server.
    QTest::addColumn<QStringList>("told");

    // The WAIT between load and search makes the failing command the third line.
    QTest::newRow("failing search")
        << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/form.html\nWAIT\t1\nFORM_FLD_FIND\t#missing\n")
        << QStringList() << 3 << QStringList{"Can not find element with CSS selector: #missing"};
    // The failure is the address alone, as callers match it; the reason is a note just before.
    const QStringList failedLoad{"note: the load failed: HTTP 500",
                                 "Error while loading url: $BASE/error.html"};
    QTest::newRow("failed load") << QByteArray("WAIT\t1\nLOAD_ABSOLUTE_URL\t$BASE/error.html\n")
                                 << QStringList() << 2 << failedLoad;
    // The limit of one second is shorter than the page takes. With no -timeout the same page loads
    // to its end, as the holder in profileKeepsCookies() shows by ending with status 0.
    QTest::newRow("load timed out")
        << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/slow.html\n") << QStringList{"-timeout", "1"} << 1
        << QStringList{"Timed out after 1 second waiting for the page to load: $BASE/slow.html"};
    // The page's own script starts the load that fails: the command that waited is named.
    QTest::newRow("failed load started by a script")
        << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#user\n"
                      "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tlocation.href = "
                      "'/error.html';\n")
        << QStringList() << 3 << failedLoad;
}

// Runs one script that has to fail and checks both streams: standard error names file, line and
// reason, and the transcript ends with the failed command.
void HeadlessRunTest::failures()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, options);
    QFETCH(int, failedLine);
    QFETCH(QStringList, told);

    const QString path = script(text);
    const Result r = run(QStringList{"-headless", "-execute", path} + options);
    QCOMPARE(r.status, 1);
    // The lines told are joined into one text before the search, so they must stand next to each
    // other and in this order; a note that came after its failure would not pass.
    QString expected;
    for (const QString &line : told)
        expected += QStringLiteral("%1:%2: %3\n")
                        .arg(path)
                        .arg(failedLine)
                        .arg(QString(line).replace("$BASE", base()));
    QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    QVERIFY(!r.out.isEmpty());
    // The transcript's last line belongs to the failed command: nothing runs after it, and no
    // closing line claims success.
    QVERIFY2(r.out.last().startsWith(QString::number(failedLine) + '\t'), qPrintable(r.out.last()));
    QVERIFY(r.out.last().contains(QStringLiteral("\tfailed\t")));
}

// Text holding percent signs must come out unchanged. QString::arg() takes a percent sign with a
// digit for a place to fill in, so a message built by putting a path or value in first and filling
// further places afterwards would garble names like this one.
void HeadlessRunTest::percentSignsPrintedAsWritten()
{
    // Percent-encoded URLs hold "%5B" and the like; a path may hold "%2".
    const QString path = dir.filePath(QStringLiteral("100%2 sure%1.txt"));
    QVERIFY(writeFile(path, "LOAD_ABSOLUTE_URL\tdata:text/html,<p>%5Bq%5D</p>\nWAIT\tsoon\n"
                            "FORM_FLD_FIND\t#nope\n"));

    const Result r = run({"-headless", "-execute", path});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.out.at(0).startsWith(QStringLiteral("1\tLOAD_ABSOLUTE_URL\tdata:text/html,<p>%5Bq%5D"
                                                   "</p>\tok\t")),
             qPrintable(r.out.at(0)));
    QVERIFY2(r.err.contains(path + ":3: Can not find element with CSS selector: #nope\n"),
             qPrintable(r.err));

    // -check prints its findings on standard output, where a run prints its transcript, and so
    // puts the path through another message.
    const Result check = run({"-check", path});
    QVERIFY2(check.out.contains(path + ":2: warning: \"soon\" is not a number of milliseconds: "
                                       "WAIT does not wait"),
             qPrintable(check.out.join('\n')));
}

// Files that are no script, odd lines, odd folders and odd answers: each ends at once with a
// clear word, and none passes for a success that ran nothing.
void HeadlessRunTest::badInput_data()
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
    // The bracket stays open here: each row that uses this adds its own reason. Most close it as
    // well; the row of random bytes stops earlier and leaves the end of the message unchecked.
    const QString unusable = "$SCRIPT: Error while parsing script. Invalid format or path. (";
    const QByteArray form = "LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#user\n";

    // Reading this device never reaches an end, so the file has to be refused for its kind and not
    // after reading it.
    QTest::newRow("endless device")
        << "/dev/zero" << QByteArray() << execute << 2
        << QStringList{unusable + "$SCRIPT is not a regular file)\n"} << QStringList() << QString();
    QTest::newRow("endless device, check")
        << "/dev/zero" << QByteArray() << check << 2
        << QStringList{unusable + "$SCRIPT is not a regular file)\n"} << QStringList() << QString();
    // Opening a named pipe for reading normally blocks until something opens it for writing.
    // Nothing does here, so a program that simply opened the script would hang.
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
    // The same file that runs with status 0 gives status 1 under -check, since one line is
    // skipped. The zero byte is shown as a backslash and a 0, so the message stays readable text.
    QTest::newRow("zero byte in a line, check")
        << "text" << zeroInKeyword << check << 1 << QStringList()
        << QStringList{"$SCRIPT:3: skipped: unknown keyword \"WA\\0IT\"",
                       "3 commands, 1 skipped line, 0 warnings"}
        << QString();

    // These 7 characters become 14 bytes of UTF-16, which follow the two bytes of the byte order
    // mark in the row below.
    const QString wait = QStringLiteral("WAIT\t1\n");
    QTest::newRow("saved as UTF-16")
        << "text"
        << "\xff\xfe" + QByteArray(reinterpret_cast<const char *>(wait.utf16()), wait.size() * 2)
        << execute << 2
        << QStringList{unusable + "$SCRIPT is saved as UTF-16 (\"Unicode\"); save it as Latin-1 "
                                  "(ISO 8859-1) or UTF-8)\n"}
        << QStringList() << QString();
    // The fixed seed gives the same 4096 bytes on each run, so a failure can be repeated. The
    // values go from 1 to 255, as the upper bound is left out; zero bytes have rows of their own
    // above.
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

    // The names stand for "q?x", "h#y" and "a%41". The relative load has to keep them encoded: a
    // bare ? would begin a query, a bare # a fragment, and decoding the last one twice would turn
    // it into "aA".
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
        << QStringList{"$SCRIPT:1: note: the load failed: the server sent no page, as with 204 "
                       "No Content\n$SCRIPT:1: Error while loading url: $BASE/nocontent\n"}
        << QStringList() << QString();
    QTest::newRow("no content, allowed to fail")
        << "text"
        << form + "FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR\tlocation.href = '/nocontent'\n"
                  "FORM_FLD_SET_VALUE\tx\n"
        << execute << 0 << QStringList() << QStringList{"4\tFORM_FLD_SET_VALUE\tx\tok"}
        << QString();

    // The picture's name has no folder, so it has to land in the folder the run was started from;
    // badInput() looks for it there.
    QTest::newRow("relative screenshot") << "text" << form + "FORM_FLD_FIND\t#missing\n"
                                         << execute + QStringList{"-screenshot", "shot.png"} << 1
                                         << QStringList() << QStringList() << "shot.png";

    // The exception's text is five million characters long. The note keeps the first 1000, of
    // which "the script threw: " takes 18, and ends with an ellipsis. A script that throws does
    // not fail the run, hence status 0.
    QTest::newRow("exception of 5 MB")
        << "text" << form + "FORM_FLD_EXE_JAVA_SCRIPT\tthrow 'ab'.repeat(2500000)\n"
        << execute << 0
        << QStringList{"$SCRIPT:3: note: " +
                       ("the script threw: " + QString("ab").repeated(2500000)).left(1000) +
                       QChar(0x2026) + "\n"}
        << QStringList() << QString();
}

// Makes the kind of file the row asks for, runs the program from a new folder of its own, then
// compares status and output. A source that is none of the three known words is itself the path to
// run.
void HeadlessRunTest::badInput()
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
        // The file is first written as a proper script, then stretched to one byte over the limit,
        // so that its size alone is the reason to refuse it.
        path = script("WAIT\t1\n");
        QFile big(path);
        QVERIFY(big.resize(ScriptSizeLimit + 1)); // sparse: no disk space taken
    } else if (source == QLatin1String("fifo")) {
#ifdef Q_OS_UNIX
        // Counting up gives each pipe a new name; mkfifo() fails on a name that already exists.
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
    // A new folder for each row, so a file found there afterwards was written by this run.
    const QString start = dir.filePath(QStringLiteral("start%1").arg(++scripts));
    QVERIFY(QDir().mkpath(start));
    // Takes its text by value because replace() changes the string it is called on; the
    // expectations themselves stay as the row gave them.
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
        // Only the start is compared, as a command's line ends with the time it took.
        const bool found = std::any_of(r.out.cbegin(), r.out.cend(),
                                       [&](const QString &o) { return o.startsWith(fill(line)); });
        QVERIFY2(found, qPrintable(r.out.join('\n')));
    }
    // A note quotes the page, of whatever length, on one line a reader can take in.
    for (const QString &line : r.err.split('\n')) {
        // The bound leaves room for the 1000 characters kept, the ellipsis, the line number and
        // the word note; the path is added as its length depends on the folder.
        if (line.contains(QLatin1String(": note: ")))
            QVERIFY2(line.size() <= 1100 + path.size(), qPrintable(line.left(200)));
    }
    if (!file.isEmpty()) {
        const QString beside = QFileInfo(QStringLiteral(STRAVENOR_BINARY)).dir().filePath(file);
        // A stray picture beside the program is removed before anything is checked: a failed
        // QVERIFY leaves the function at once, and the file would stay there. The result is kept
        // and checked last.
        const bool strayed = QFile::remove(beside);
        QVERIFY(QFile::exists(QDir(start).filePath(file)));
        QVERIFY(!strayed);
    }
}

// The toolkit and the engine talk on standard error of their own accord (no runtime folder, the
// sandbox off, no graphics, the page's console); a run without a window shows none of it, only
// what we print, unless asked to.
void HeadlessRunTest::onlyOurLinesOnStandardError_data()
{
    QTest::addColumn<QStringList>("arguments");   // $EXAMPLE: the headless example; $SCRIPT
    QTest::addColumn<QStringList>("environment"); // NAME=VALUE
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("ours"); // every line of ours, in order
    QTest::addColumn<bool>("othersShown");

    const QStringList example{"-headless", "-execute", "$EXAMPLE"};
    QTest::newRow("headless example") << example << QStringList() << 0 << QStringList() << false;
    // A platform the caller has already set must not bring the toolkit's messages back.
    QTest::newRow("platform chosen by the caller")
        << example << QStringList{"QT_QPA_PLATFORM=offscreen"} << 0 << QStringList() << false;
    QTest::newRow("check") << QStringList{"-check", "$EXAMPLE"} << QStringList() << 0
                           << QStringList() << false;
    QTest::newRow("version") << QStringList{"-version"} << QStringList() << 0 << QStringList()
                             << false;
    QTest::newRow("help") << QStringList{"-help"} << QStringList() << 0 << QStringList() << false;
    // Our own warning is no toolkit message. A missing folder is refused before the run: a socket
    // that nobody listens to any more is found only as the picture is written.
#ifdef Q_OS_UNIX
    QTest::newRow("screenshot that cannot be saved")
        << QStringList{"-headless", "-execute", "$SCRIPT", "-screenshot", "$CLOSED_SOCKET"}
        << QStringList() << 1
        << QStringList{"$SCRIPT:2: Can not find element with CSS selector: #missing",
                       "$SCRIPT:2: note: a page that builds its form after it has loaded needs "
                       "time: -element-wait SECONDS lets FORM_FLD_FIND wait for the element",
                       "$SCRIPT: note: the screenshot could not be saved: $CLOSED_SOCKET: "
                       "Connection refused"}
        << false;
#endif
    // The two rows from here on ask for the messages of others, one by option and one by Qt's own
    // logging variable. They expect no line of ours, so a single line on standard error is enough
    // to pass.
    QTest::newRow("-verbose") << example + QStringList{"-verbose"} << QStringList() << 0
                              << QStringList() << true;
    QTest::newRow("logging rules of the user's")
        << example << QStringList{"QT_LOGGING_RULES=qt.webenginecontext.debug=true"} << 0
        << QStringList() << true;
}

// Compares standard error as a whole, not by searching in it, so that one line too many already
// fails the rows that should be quiet.
void HeadlessRunTest::onlyOurLinesOnStandardError()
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
#ifdef Q_OS_UNIX
    // Only the row that names the socket needs it; the others skip this block.
    if (arguments.contains(QStringLiteral("$CLOSED_SOCKET"))) {
        // Its file stays once the socket is closed; connecting to it is refused.
        const QString socketPath = dir.filePath(QStringLiteral("closed.socket"));
        // bind() refuses a path that exists, so a file left there has to go first.
        QFile::remove(socketPath);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(socketPath);
        // Strictly less, because the path needs a zero byte after it. The copy below does not
        // bring one along; it comes from the structure having been zeroed.
        QVERIFY(size_t(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(socket >= 0);
        // bind() creates the file. listen() is never called, so nothing can accept a connection at
        // this path.
        QCOMPARE(::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ::close(socket);
        arguments.replaceInStrings("$CLOSED_SOCKET", socketPath);
        ours.replaceInStrings("$CLOSED_SOCKET", socketPath);
    }
#endif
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
        // Same lines, same order and nothing else; for most rows that means an empty standard
        // error.
        QCOMPARE(err, ours);
    }
}

// A cookie set in one run is sent by the next run on the same profile folder, and by no run
// without it; one folder serves one process at a time.
void HeadlessRunTest::profileKeepsCookies()
{
    // One cookie with an expiry, one for the session only: a login may set either.
    server.setPage("/setcookie.html", "<html><body><script>"
                                      "document.cookie = 'kept=yes; max-age=3600; path=/';"
                                      "document.cookie = 'session=yes; path=/';"
                                      "</script></body></html>");
    server.setPage("/seen.html", "<html><body>seen</body></html>");
    // Neither this folder nor its parent is made here: the first run has to create it, which is
    // checked after that run.
    const QString profile = dir.filePath(QStringLiteral("profiles/one"));
    const QString set = script("LOAD_ABSOLUTE_URL\t$BASE/setcookie.html\nWAIT\t100\n");
    const QString seen = script("LOAD_ABSOLUTE_URL\t$BASE/seen.html\n");

    Result r = run({"-headless", "-execute", set, "-profile", profile});
    QCOMPARE(r.status, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QVERIFY(QFileInfo(profile).isDir());

    // While one run holds the folder, another is refused before it loads anything.
    QProcess holder;
    holder.setProcessEnvironment(environment());
    // Clears the record so that the wait below sees the holder's own request, and so that -1 for
    // seen.html further down means it was not asked for.
    server.clearRequests();
    holder.start(QStringLiteral(STRAVENOR_BINARY),
                 {"-headless", "-execute", script("LOAD_ABSOLUTE_URL\t$BASE/slow.html\n"),
                  "-profile", profile});
    // The request for the page shows that the holder is past its start and has the folder in use.
    // Starting the second run sooner would leave open which of the two gets the folder.
    QVERIFY(QTest::qWaitFor([&] { return server.requestedAt("/slow.html") >= 0; }, 30000));
    r = run({"-headless", "-execute", seen, "-profile", profile});
    QCOMPARE(r.status, 2);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith(QStringLiteral("stravenor: -profile: %1 is in use by another run")
                                  .arg(QFileInfo(profile).absoluteFilePath())),
             qPrintable(r.err));
    QCOMPARE(server.requestedAt("/seen.html"), -1);
    // The folder is free again only when the holder has ended, so the next run must wait for that.
    // Status 0 shows that the refused run did not disturb it.
    QVERIFY(QTest::qWaitFor([&] { return holder.state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(holder.exitCode(), 0);

    r = run({"-headless", "-execute", seen, "-profile", profile});
    QCOMPARE(r.status, 0);
    // The server's record shows what was really sent. Both cookies must be there, though a browser
    // usually drops the session cookie when it closes.
    const QByteArray cookies = server.requestHeader("/seen.html", "Cookie");
    QVERIFY2(cookies.contains("kept=yes") && cookies.contains("session=yes"), cookies.constData());

    // Without the folder every run starts with no cookies, as it always did.
    server.clearRequests();
    QCOMPARE(run({"-headless", "-execute", seen}).status, 0);
    QVERIFY(server.requestedAt("/seen.html") >= 0);
    QCOMPARE(server.requestHeader("/seen.html", "Cookie"), QByteArray());
}

// Three ways into the program that must all give the same explanation, even -check, which loads no
// page. @S stands for the script, @R for the report file.
void HeadlessRunTest::engineThatCannotStartSaysWhy_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("check") << QStringList{"-check", "@S"};
    QTest::newRow("headless run") << QStringList{"-headless", "-execute", "@S"};
    QTest::newRow("batch") << QStringList{"-headless", "-execute", "@S", "-junit", "@R"};
}

// As root with the sandbox on, the engine ended the process at once with nothing said.
void HeadlessRunTest::engineThatCannotStartSaysWhy()
{
#ifdef Q_OS_UNIX
    // Any other user is skipped, as the refusal expected below is for root alone.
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
    // The message must also name the setting that lets the program start, not just the reason it
    // did not.
    QVERIFY(r.err.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1")));
}

// Guiless: the test itself needs no display, as the program under test runs in a process of its
// own.
QTEST_GUILESS_MAIN(HeadlessRunTest)
#include "tst_headlessrun.moc"
