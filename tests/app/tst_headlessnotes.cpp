// What the page did during a headless run, noted in the transcript against the command it came
// with: its dialogs, its exceptions and console, its requests of the browser, and the element
// waits.
#include "headlessfixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

class HeadlessNotesTest : public QObject, public HeadlessFixture
{
    Q_OBJECT

private slots:
    void initTestCase();

    void pageDialogsAnsweredAndNoted();
    void scriptExceptionNoted();
    void pageConsoleNoted();
    void elementWaitToldInTheTranscript();
    void noWaitHintWhereWaitingCannotHelp_data();
    void noWaitHintWhereWaitingCannotHelp();
    void pageAsksNotedInTheTranscript();
    void waitForALoadThatNeverBegan_data();
    void waitForALoadThatNeverBegan();
};

void HeadlessNotesTest::initTestCase()
{
    setUpFixture();
}

void HeadlessNotesTest::pageDialogsAnsweredAndNoted()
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

void HeadlessNotesTest::scriptExceptionNoted()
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

// What the page logs as an error, and what it throws uncaught, is noted against the command in
// progress, masked and bounded; the rest of its console only with -verbose.
void HeadlessNotesTest::pageConsoleNoted()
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

// A search that fails at once ends with a hint at the wait after the failure, which stays as it
// was; a search that waited says how long.
void HeadlessNotesTest::elementWaitToldInTheTranscript()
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
void HeadlessNotesTest::noWaitHintWhereWaitingCannotHelp_data()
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

void HeadlessNotesTest::noWaitHintWhereWaitingCannotHelp()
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
void HeadlessNotesTest::pageAsksNotedInTheTranscript()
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

// A click that was to send a form, answered by the page with a message instead: the timeout
// says that no load began, with the page's own words (masked) when it shows some.
void HeadlessNotesTest::waitForALoadThatNeverBegan_data()
{
    QTest::addColumn<QByteArray>("message"); // what the page's alert says, HTML
    QTest::addColumn<QString>("note");
    QTest::newRow("the page says why")
        << QByteArray("The e-mail is\\n <b>already</b> taken")
        << "no page load began after the command; the page shows \"The e-mail is already taken\"";
    QTest::newRow("the page says nothing")
        << QByteArray() << "no page load began after the command";
    QTest::newRow("a secret in what it says")
        << QByteArray("Wrong password: Hunter2")
        << "no page load began after the command; the page shows \"Wrong password: ********\"";
}

void HeadlessNotesTest::waitForALoadThatNeverBegan()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, note);
    server.setPage("/refuses.html",
                   "<html><body><form action='/sent'><button id='send'>Send</button></form>"
                   "<p id='say' role='alert'></p><p aria-live='polite' hidden>hidden</p>"
                   "<script>document.forms[0].onsubmit = function (e) { e.preventDefault();"
                   " document.getElementById('say').innerHTML = " +
                       QByteArray(message.isEmpty() ? "''" : "'" + message + "'") +
                       "; };</script></body></html>");
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/refuses.html\nFORM_FLD_FIND\t#send\n"
                                "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.click()\n");
    const Result r = run(
        {"-headless", "-execute", path, "-timeout", "2", "-var", "pw=Hunter2", "-secret", "pw"});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.err, path + ":3: note: " + note + "\n" + path +
                        ":3: Timed out after 2 seconds waiting for the page to load: " + base() +
                        "/refuses.html\n");
}

QTEST_GUILESS_MAIN(HeadlessNotesTest)
#include "tst_headlessnotes.moc"
