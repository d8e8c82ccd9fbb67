// Running scripts against real pages served on 127.0.0.1: every command, every failure, and
// the continuations that must (and must not) move a run on.
#include "runfixture.h"
#include "testmain.h"

#include <QDateTime>
#include <QProgressBar>
#include <QPushButton>
#include <QWebEngineView>

using SI = StravenorInspector;

namespace {
// The form submits with GET, so its field values show up in the address the server records. The
// name field has exactly two attributes, id and name; the rows in setAttribute_data that expect
// `attributes.length === 2` rely on that, so a third attribute here would break them.
const QByteArray FormPage = R"(<html><body>
<form id="f" action="/submitted" method="get">
  <input id="name" name="name"><input id="pw" name="pw" type="password">
  <input id="other" name="other">
</form>
<a id="link" href="next.html">next</a>
</body></html>)";

// The id is what a script looks for after submitting the form: finding #done shows that the run
// waited for this page and did not search the form page.
const QByteArray SubmittedPage = "<html><body><p id='done'>thanks</p></body></html>";
} // namespace

// Most tests here follow one path: write a script with $BASE for the server's address, start it in
// the fixture's window, wait for an outcome, then check the box, the requests the server saw, or
// the page itself. What is true only while a box is open is read in the catcher's onBox handler,
// because the window changes again once the box is gone.
class RunnerTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test knows these three by name: initTestCase runs once before the first test, init and
    // cleanup run around each test function and, where there is a data table, around each of its
    // rows.
    void initTestCase();
    void init();
    void cleanup();

    void allCommandsRunInOrder();
    void progressAndStatusForEachCommand();
    void emptyScriptSucceedsAtOnce();
    // A slot ending in _data is not a test of its own. Qt Test calls it to fill the table, then
    // runs the slot of the same name once per row.
    void failures_data();
    void failures();
    void failureShowsRestoredControls();
    void successBoxWhileControlsStayDisabled();
    void ignoreLoadErrorIsConsumedByTheFirstLoad();
    void successfulLoadConsumesIgnoreFlagToo();
    void fileToDownloadIsALoadAllowedToFail();
    void noContentIsALoadAllowedToFail();
    void replacedNavigationIsNoLoadWithoutPage();
    void forceExitEndsTheRunAfterTwoSeconds();
    void elementSurvivesALoadButTouchesNothingNew();
    void setAttribute_data();
    void setAttribute();
    void waitValues_data();
    void waitValues();
    void strayLoadDoesNotMoveTheRunOn();
    void staleWaitNeverReachesTheNextRun();
    void valueArrivesExactly();
    void passwordValueIsMasked();
    void closeWhenFinishedClosesAfterTheBox();
    void crashedPageFailsAtOnce();
    void scriptExceptionsAreToldAndTheRunGoesOn_data();
    void scriptExceptionsAreToldAndTheRunGoesOn();
    void pageDialogOpensABoxWhenSomeoneIsThere();
    void pageDialogsAnsweredWhenNobodyIsThere_data();
    void pageDialogsAnsweredWhenNobodyIsThere();
    void loadRightAfterTheWindowOpens_data();
    void loadRightAfterTheWindowOpens();

private:
    // Shared by all the tests. The server's routes are set once in initTestCase and stay for the
    // whole program, while setUp and tearDown are called around each test.
    RunFixture f;
};

// The routes must be in place before the first script runs. Scripts also load /error.html,
// /slow.html and /nocontent, for which this function sets no route by name.
void RunnerTest::initTestCase()
{
    QVERIFY(f.server().start());
    f.server().setPage("/form.html", FormPage);
    f.server().setPage("/submitted", SubmittedPage);
    // Two folders deep on purpose: loading next.html relative to /a/b/page.html must give
    // /a/b/next.html, and a run that resolved it against the server's root would ask for
    // /next.html instead.
    f.server().setPage("/a/b/page.html", "<html><body><p id='p'>b</p></body></html>");
    f.server().setPage("/a/b/next.html", "<html><body><p id='n'>next</p></body></html>");
    f.server().setPage("/plain.html", "<html><body><p id='plain'>plain</p></body></html>");
    f.server().serveTroublePages();
    // The delay of one second keeps this page from arriving at once, so
    // replacedNavigationIsNoLoadWithoutPage has a time in which the first navigation is already
    // stopped and the second has not yet answered.
    TestServer::Route late;
    late.delayMs = 1000;
    late.body = "<html><body><p id='late'>late</p></body></html>";
    f.server().setRoute("/late.html", late);
    TestServer::Route redirect;
    redirect.status = 302;
    redirect.location = "/plain.html";
    f.server().setRoute("/redirect", redirect);
    // Two steps, a redirect and then an answer without a page. The failure is expected to name
    // /nocontent, where the redirect led, and not the address the script asked for.
    TestServer::Route toNoContent;
    toNoContent.status = 302;
    toNoContent.location = "/nocontent";
    f.server().setRoute("/redirect-to-nocontent", toNoContent);
    // Sent as an attachment, so the engine treats it as a download and the view keeps the page it
    // had.
    f.server().setRoute("/report.bin", TestServer::attachment("not a page", QByteArray()));
    // Navigates by itself shortly after loading, as pages with a meta refresh or a script do.
    f.server().setPage("/wanders.html",
                       "<html><body><p id='w'>w</p><script>setTimeout(function () {"
                       " location.href = '/plain.html'; }, 300);</script></body></html>");
    // The same wandering page with a failing target: a load the script never asked for, which ends
    // in an error while the run is busy with something else.
    f.server().setPage("/wanders-to-error.html",
                       "<html><body><p id='w'>w</p><script>setTimeout(function () {"
                       " location.href = '/error.html'; }, 300);</script></body></html>");
}

void RunnerTest::init()
{
    f.setUp();
}

// Qt Test calls this after a failed test too, so the fixture is taken down whichever way the test
// ended.
void RunnerTest::cleanup()
{
    f.tearDown();
    // Checked after tearDown, so a window or box that is still visible is held against the test
    // that left it there and does not disturb the next one.
    QVERIFY(noVisibleTopLevel());
}

// The commands depend on one another, so the final request proves the steps before it. SET_ATTR
// stores data-seen=yes, the script copies this.dataset.seen into the field named other, and the
// submit sends both that and the value Ada.
void RunnerTest::allCommandsRunInOrder()
{
    f.start("LOAD_ABSOLUTE_URL\t$BASE/a/b/page.html\n"
            "LOAD_RELATIVE_URL\tnext.html\n"
            "LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_FIND\t#name\n"
            "FORM_FLD_SET_VALUE\tAda\n"
            "FORM_FLD_SET_ATTR\tdata-seen=yes\n"
            "FORM_FLD_EXE_JAVA_SCRIPT\tthis.form.elements.other.value = this.dataset.seen\n"
            "WAIT\t50\n"
            "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.form.submit()\n"
            "FORM_FLD_FIND\t#done\n");
    QVERIFY(f.waitForOutcome());
    QCOMPARE(f.outcomeText(),
             QStringLiteral("Script %1 successfully executed!").arg(f.ui().lineEdit->text()));
    QVERIFY(!f.outcomeIsFailure());
    QCOMPARE(f.catcher().boxes().constFirst().title, QStringLiteral("Stravenor"));

    const QStringList requests = f.server().requests();
    QVERIFY(requests.contains("/a/b/page.html"));
    QVERIFY(requests.contains("/a/b/next.html"));
    // name=Ada comes from SET_VALUE and other=yes from SET_ATTR by way of the script. The password
    // field was left alone but is still sent, empty. Had the submit run before any of those steps,
    // a value would be missing here.
    QVERIFY2(requests.contains("/submitted?name=Ada&pw=&other=yes"),
             qPrintable(requests.join(' ')));
    QCOMPARE(f.evaluate("document.getElementById('done').textContent").toString(),
             QStringLiteral("thanks"));
    // The run must be over by the time its outcome has been seen, with nothing left running in the
    // window.
    QCOMPARE(SI::runState(f.window()), int(Stravenor::Idle));
}

void RunnerTest::progressAndStatusForEachCommand()
{
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#name\nWAIT\t1\n");
    QVERIFY(f.waitForOutcome());
    // The bar starts at 1, then shows the share of commands in whole percent, rounded down: with
    // three commands 1/3 gives 33, 2/3 gives 66 and 3/3 gives 100.
    QCOMPARE(f.progressValues(), (QList<int>{1, 33, 66, 100}));
    // One message for each command, in script order. The address appears with the server's real
    // base in it, as the command used it.
    QCOMPARE(f.statusMessages(),
             (QStringList{
                 QStringLiteral("Executing command LOAD_ABSOLUTE_URL with value \"%1/form.html\"")
                     .arg(f.base()),
                 QStringLiteral("Executing command FORM_FLD_FIND with value \"#name\""),
                 QStringLiteral("Executing command WAIT with value \"1\"")}));
    QVERIFY(f.window().statusBar()->currentMessage().isEmpty());
    QVERIFY(!SI::progressBar(f.window())->isVisible());
}

// A script without commands is a success, not an error, and it still fills the bar and opens the
// box.
void RunnerTest::emptyScriptSucceedsAtOnce()
{
    bool sawFullBar = false;
    // Read while the box is open, since the bar is hidden after a run. The flag starts out false,
    // so the test also fails if no box ever opens.
    f.catcher().onBox = [&](const ModalCatcher::Box &) {
        sawFullBar = SI::progressBar(f.window())->value() == 100 &&
                     f.window().statusBar()->currentMessage().isEmpty();
    };
    // Blank lines, as an editor on Windows saves them, are no text.
    f.start("\n\r\n \t\r\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(!f.outcomeIsFailure());
    QVERIFY(sawFullBar);
    QVERIFY(f.statusMessages().isEmpty());
}

// Each row gives a script, the load bound in seconds and the failure expected. Rows with 60 must
// fail for their own reason long before the bound; the rows with 1 or 2 are about reaching it.
// $BASE in the message is filled in by failures().
void RunnerTest::failures_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("message");

    const QByteArray form = "LOAD_ABSOLUTE_URL\t$BASE/form.html\n";
    QTest::newRow("no such element") << form + "FORM_FLD_FIND\t#nope\n"
                                     << 60 << "Can not find element with CSS selector: #nope";
    // "##" is not valid CSS, so the engine's search throws instead of finding nothing. The user is
    // told the same as for an element that is not there.
    QTest::newRow("selector the engine rejects")
        << form + "FORM_FLD_FIND\t##\n"
        << 60 << "Can not find element with CSS selector: ##";
    // The page has loaded, but no FORM_FLD_FIND has run yet, so there is no current element to
    // give the value to.
    QTest::newRow("element command before any search") << form + "FORM_FLD_SET_VALUE\tx\n"
                                                       << 60 << "Can not find web element";
    QTest::newRow("attribute without =") << form + "FORM_FLD_FIND\t#name\nFORM_FLD_SET_ATTR\tab\n"
                                         << 60
                                         << "Error in attribute format ab. Must be in format: "
                                            "attribute_name=attribute_value";
    // For a failed load the expected text has two lines: the reason, then the error with its
    // address. The box itself shows just the second line, as loadRightAfterTheWindowOpens expects.
    QTest::newRow("error status")
        << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/error.html\n") << 60
        << "the load failed: HTTP 500\nError while loading url: $BASE/error.html";
    QTest::newRow("missing page")
        << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/missing.html\n") << 60
        << "the load failed: HTTP 404\nError while loading url: $BASE/missing.html";
    // The address is put together here because its port is not the server's, so $BASE cannot stand
    // for it. The same bytes go into the script and into the expected message.
    const QByteArray closed =
        "http://127.0.0.1:" + QByteArray::number(TestServer::closedPort()) + "/x.html";
    QTest::newRow("closed port")
        << "LOAD_ABSOLUTE_URL\t" + closed + "\n"
        << 60
        << "the load failed: connection refused\nError while loading url: " +
               QString::fromLatin1(closed);
    // The engine would show a blank page for these and report it loaded.
    QTest::newRow("address without a scheme")
        << form + "LOAD_ABSOLUTE_URL\texample.org/page\n"
        << 60 << "the load failed: not an absolute URL\nError while loading url: example.org/page";
    // This one has a scheme, so a check for the scheme alone would let it through; the missing
    // host must be noticed as well.
    QTest::newRow("web address without a host")
        << form + "LOAD_ABSOLUTE_URL\thttp://\n"
        << 60 << "the load failed: not an absolute URL\nError while loading url: http://";
    // A data: address has no path with folders, so there is nothing that next.html could be
    // relative to. The reason names the current page, the last line the address as the script
    // wrote it.
    QTest::newRow("relative address on a page without folders")
        << QByteArray("LOAD_ABSOLUTE_URL\tdata:text/html,plain\nLOAD_RELATIVE_URL\tnext.html\n")
        << 60
        << "the load failed: the current page, data:text/html,plain, has no folder to load it "
           "from\nError while loading url: next.html";
    // A file never finishes loading as a page: the run must not wait for the bound.
    QTest::newRow("file to download") << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/report.bin\n") << 60
                                      << "the load failed: a file to download, which is not "
                                         "saved\nError while loading url: $BASE/report.bin";
    // The script command has no address of its own to report, so the message must take it from the
    // navigation the page began: report.bin, not form.html.
    QTest::newRow("script that loads a file to download")
        << form + "FORM_FLD_FIND\t#name\n"
                  "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tlocation.href = '/report.bin'\n"
        << 60
        << "the load failed: a file to download, which is not saved\nError while loading url: "
           "$BASE/report.bin";
    // A server that answers with no content leaves the view where it was, with no page loaded:
    // the run must not wait for the bound.
    const QString noPage = "the load failed: the server sent no page, as with 204 No "
                           "Content\nError while loading url: $BASE/nocontent";
    QTest::newRow("no content") << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/nocontent\n") << 60
                                << noPage;
    // The same message as the row above although the script asks for another address, because the
    // answer without a page came from the end of the redirect.
    QTest::newRow("redirect to no content")
        << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/redirect-to-nocontent\n") << 60 << noPage;
    QTest::newRow("relative load of no content") << form + "LOAD_RELATIVE_URL\tnocontent\n"
                                                 << 60 << noPage;
    QTest::newRow("script that loads no content")
        << form + "FORM_FLD_FIND\t#name\n"
                  "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tlocation.href = '/nocontent'\n"
        << 60 << noPage;
    // The bound here is 2 seconds, and the message must name the page that was being waited for.
    QTest::newRow("slow page times out")
        << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/slow.html\n") << 2
        << "Timed out after 2 seconds waiting for the page to load: $BASE/slow.html";
    // The script runs without error but starts no navigation, so the wait can end only at the
    // bound. With no new address to name, the message names the page still in the view.
    QTest::newRow("script that loads nothing")
        << form + "FORM_FLD_FIND\t#name\nFORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.value=1\n"
        << 2 << "Timed out after 2 seconds waiting for the page to load: $BASE/form.html";
    // A page stuck in its own script never answers; the run must not wait for it forever.
    QTest::newRow("script that never returns")
        << form + "FORM_FLD_FIND\t#name\nFORM_FLD_EXE_JAVA_SCRIPT\twhile (true) {}\n"
        << 1 << "Timed out after 1 second waiting for the page to answer: $BASE/form.html";
}

// Runs one row of failures_data and then checks that the window has let go of the run, whatever
// the reason for the failure was.
void RunnerTest::failures()
{
    QFETCH(QByteArray, script);
    QFETCH(int, timeout);
    QFETCH(QString, message);

    // The current settings are read, changed in one place and set again, so the fixture's other
    // settings stay as they were. This has to happen before start, since the run is to use the new
    // bound.
    RunSettings settings = f.window().runSettings();
    settings.loadTimeoutSeconds = timeout;
    f.window().setRunSettings(settings);
    f.start(script);
    QVERIFY(f.waitForOutcome());
    QVERIFY(f.outcomeIsFailure());
    QCOMPARE(f.toldFailure(), QString(message).replace("$BASE", f.base()));
    QCOMPARE(f.catcher().boxes().constFirst().title, QStringLiteral("Stravenor"));
    // The window keeps the text of the box. What toldFailure returns can be longer, because it
    // also holds the reason for a failed load.
    QCOMPARE(SI::errorMessage(f.window()), f.outcomeText());
    QCOMPARE(SI::runState(f.window()), int(Stravenor::Idle));
    // -1 stands for no current command. An index left over from the failed run would mean the
    // window still holds a place in the old script.
    QCOMPARE(SI::currentIndex(f.window()), -1);
}

// On failure the window is put back in order first and the box opens afterwards. On success the
// order is the other way round, as the next test pins down.
void RunnerTest::failureShowsRestoredControls()
{
    bool restored = false;
    f.catcher().onBox = [&](const ModalCatcher::Box &) {
        restored = f.ui().btnStart->isEnabled() && f.ui().btnChoose->isEnabled() &&
                   !SI::progressBar(f.window())->isVisible() &&
                   f.window().statusBar()->currentMessage().isEmpty();
    };
    f.start("LOAD_ABSOLUTE_URL\t$BASE/error.html\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(restored);
}

// While the success box is open the run still holds the window: buttons disabled, bar full, last
// command in the status bar. Code that runs from the box must not count on being able to start
// another script.
void RunnerTest::successBoxWhileControlsStayDisabled()
{
    bool held = false;
    f.catcher().onBox = [&](const ModalCatcher::Box &) {
        held = !f.ui().btnStart->isEnabled() && !f.ui().btnChoose->isEnabled() &&
               SI::progressBar(f.window())->isVisible() &&
               SI::progressBar(f.window())->value() == 100 &&
               f.window().statusBar()->currentMessage() ==
                   QStringLiteral("Executing command WAIT with value \"1\"");
    };
    f.start("WAIT\t1\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(held);
    // Once the box has closed, the controls come back and the bar and status are cleared.
    QVERIFY(f.ui().btnStart->isEnabled());
    QVERIFY(!SI::progressBar(f.window())->isVisible());
    QVERIFY(f.window().statusBar()->currentMessage().isEmpty());
}

// The permission to fail covers one load. The 500 from /error.html is passed over and uses it up,
// the form loads normally, and the 404 from /missing.html then ends the run like any other failed
// load.
void RunnerTest::ignoreLoadErrorIsConsumedByTheFirstLoad()
{
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_FIND\t#name\n"
            "FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR\tlocation.href = '/error.html'\n"
            "LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_FIND\t#name\n"
            "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tlocation.href = '/missing.html'\n");
    QVERIFY(f.waitForOutcome());
    QCOMPARE(f.toldFailure(),
             QStringLiteral("the load failed: HTTP 404\nError while loading url: %1/missing.html")
                 .arg(f.base()));
    // Without this check the test could pass with the first navigation never made, and then no
    // error would have been ignored at all.
    QVERIFY(f.server().requests().contains("/error.html"));
    QVERIFY(!SI::ignoreLoadError(f.window()));
}

// The flag belongs to the next load, not to the next failure. /plain.html loads well and still
// uses it up, so the 500 that follows is told; otherwise a permission could linger and hide a much
// later error.
void RunnerTest::successfulLoadConsumesIgnoreFlagToo()
{
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_FIND\t#name\n"
            "FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR\tlocation.href = '/plain.html'\n"
            "LOAD_ABSOLUTE_URL\t$BASE/error.html\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(f.outcomeIsFailure());
    QCOMPARE(f.toldFailure(),
             QStringLiteral("the load failed: HTTP 500\nError while loading url: %1/error.html")
                 .arg(f.base()));
}

// A download ends without a new page, so the form stays in the view. The run must count this as
// the load that was allowed to fail, go on, and still be able to find and fill #name there.
void RunnerTest::fileToDownloadIsALoadAllowedToFail()
{
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_FIND\t#name\n"
            "FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR\tlocation.href = '/report.bin'\n"
            "FORM_FLD_FIND\t#name\n"
            "FORM_FLD_SET_VALUE\tstill here\n");
    QVERIFY(f.waitForOutcome(20000));
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QVERIFY(f.server().requests().contains("/report.bin"));
    QVERIFY(!SI::ignoreLoadError(f.window()));
    QCOMPARE(f.evaluate("document.getElementById('name').value").toString(),
             QStringLiteral("still here"));
}

// An answer with no content also leaves the old page in place, and it too must both use up the
// permission and let the run go on.
void RunnerTest::noContentIsALoadAllowedToFail()
{
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_FIND\t#name\n"
            "FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR\tlocation.href = '/nocontent'\n"
            "FORM_FLD_FIND\t#name\n"
            "FORM_FLD_SET_VALUE\tstill here\n");
    QVERIFY(f.waitForOutcome(20000));
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QVERIFY(f.server().requests().contains("/nocontent"));
    QVERIFY(!SI::ignoreLoadError(f.window()));
    QCOMPARE(f.evaluate("document.getElementById('name').value").toString(),
             QStringLiteral("still here"));
}

// A navigation that another replaces is stopped as a load without a page is; the run waits for
// the one that replaced it.
void RunnerTest::replacedNavigationIsNoLoadWithoutPage()
{
    RunSettings settings = f.window().runSettings();
    settings.loadTimeoutSeconds = 20;
    f.window().setRunSettings(settings);
    // The script asks for /slow.html and, 100 ms later, for /late.html, which answers after
    // another second. If the stop of the first were taken for a load without a page, the run would
    // fail at about 100 ms; instead it has to reach the late page and find #late.
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_FIND\t#name\n"
            "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tlocation.href = '/slow.html'; "
            "setTimeout(function () { location.href = '/late.html'; }, 100)\n"
            "FORM_FLD_FIND\t#late\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    // Shows that the first navigation had really reached the server, so there was something to
    // replace.
    QVERIFY(f.server().requests().contains("/slow.html"));
}

// This command ends the run as a success two seconds later, whatever comes of the navigation it
// started. The failed load must not turn it into a failure, and the command after it must not run.
void RunnerTest::forceExitEndsTheRunAfterTwoSeconds()
{
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_FIND\t#name\n"
            "FORM_FLD_EXE_JAVA_SCRIPT_FORCE_EXIT\tlocation.href = '/error.html'\n"
            "LOAD_ABSOLUTE_URL\t$BASE/never.html\n");
    // Waits for the request itself, because its time is the start of the measurement. requestedAt
    // gives -1 for an address nobody asked for, so a value above 0 means the script has run.
    QTRY_VERIFY(f.server().requestedAt("/error.html") > 0);
    const qint64 exitAt = f.server().requestedAt("/error.html");
    QVERIFY(f.waitForOutcome());
    const qint64 boxAt = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(!f.outcomeIsFailure());
    // The request reaches the server a little after the command started, so slightly less than the
    // full 2000 ms may be left to measure; 1900 allows for that.
    QVERIFY2(boxAt - exitAt >= 1900, qPrintable(QString::number(boxAt - exitAt)));
    QCOMPARE(f.server().requestedAt("/never.html"), -1);
    QVERIFY(SI::ignoreLoadError(f.window()));

    // The flag is carried into the next run: its first failed load counts as a success.
    f.catcher().clear();
    f.start("LOAD_ABSOLUTE_URL\t$BASE/error.html\nLOAD_ABSOLUTE_URL\t$BASE/plain.html\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(!f.outcomeIsFailure());
    // The failing first load has used up the flag that was carried over, so it does not travel on
    // to a third run.
    QVERIFY(!SI::ignoreLoadError(f.window()));
}

// The element found belongs to the document that the second load replaced. Commands on it still
// succeed but change only the old element, not the field of the same id in the new page. A script
// has to search again after a load to reach the new one.
void RunnerTest::elementSurvivesALoadButTouchesNothingNew()
{
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_FIND\t#name\n"
            "LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_SET_ATTR\tdata-x=1\n"
            "FORM_FLD_SET_VALUE\tchanged\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(!f.outcomeIsFailure());
    QCOMPARE(f.evaluate("document.querySelectorAll('[data-x]').length").toInt(), 0);
    QCOMPARE(f.evaluate("document.getElementById('name').value").toString(), QString());
}

// The text is split at the = sign and neither side is trimmed: "title= b" sets a value that begins
// with a space, and " a = b " has a name with spaces, which the page refuses. A refused name
// leaves the element with its two attributes and does not fail the run.
void RunnerTest::setAttribute_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("check"); // JavaScript on #name whose result must be true
    QTest::newRow("a=") << QByteArray("a=") << "el.getAttribute('a') === ''";
    QTest::newRow("name=value") << QByteArray("title=hello")
                                << "el.getAttribute('title') === 'hello'";
    QTest::newRow("value keeps its spaces") << QByteArray("title= b") << "el.title === ' b'";
    QTest::newRow("name with a space is refused quietly")
        << QByteArray(" a = b ") << "el.attributes.length === 2";
    QTest::newRow("empty name is refused quietly")
        << QByteArray("=b") << "el.attributes.length === 2";
    // The value has to reach the page as data. Pasted unescaped into a script, the quote and
    // bracket would end the string early and the rest would run as code.
    QTest::newRow("quotes stay text")
        << QByteArray("title=\"');alert(1);//") << "el.title === \"\\\"');alert(1);//\"";
}

void RunnerTest::setAttribute()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, check);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#name\nFORM_FLD_SET_ATTR\t" +
            value + "\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    // The row's check is put inside a function so that it can refer to the field as el; the result
    // must be the JavaScript value true.
    QVERIFY(f.evaluate("(function () { var el = document.getElementById('name'); return " + check +
                       "; })()")
                .toBool());
}

// The delay is in milliseconds. 60000 is the longest wait taken as written; 60001 and negative
// numbers fall back to 1000, and text that is no number counts as 0.
void RunnerTest::waitValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("delay");
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("60000") << "60000" << 60000;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("text") << "soon" << 0;
    QTest::newRow("-5") << "-5" << 1000;
    QTest::newRow("60001") << "60001" << 1000;
}

void RunnerTest::waitValues()
{
    QFETCH(QString, value);
    QFETCH(int, delay);
    // A second short WAIT follows, so the run has to move on from the first one and not merely end
    // with it.
    f.start("WAIT\t" + value.toLatin1() + "\nWAIT\t1\n");
    // Only the 60000 row comes in here. The others must finish within 5 seconds below, which 60001
    // could not do if it were taken literally.
    if (delay > 1000) {
        // Still waiting when any shorter wait would have ended; the run ends only when stopped.
        QVERIFY(!f.waitForOutcome(1500));
        QCOMPARE(SI::runState(f.window()), int(Stravenor::Running));
        // stopRun reports that there was a run to stop, and the text given to it becomes the text
        // of the outcome.
        QVERIFY(f.window().stopRun(QStringLiteral("stopped")));
        QVERIFY(f.waitForOutcome(5000));
        QCOMPARE(f.outcomeText(), QStringLiteral("stopped"));
        return;
    }
    // Every delay, 0 included, goes on and ends the run.
    QVERIFY(f.waitForOutcome(5000));
    QVERIFY(!f.outcomeIsFailure());
}

// wanders.html goes to /plain.html by itself after 300 ms, in the middle of the 1500 ms WAIT. If
// the end of that load were taken as the end of the current command, next.html would be requested
// more than a second too early.
void RunnerTest::strayLoadDoesNotMoveTheRunOn()
{
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    f.start("LOAD_ABSOLUTE_URL\t$BASE/wanders.html\n"
            "WAIT\t1500\n"
            "LOAD_ABSOLUTE_URL\t$BASE/a/b/next.html\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(!f.outcomeIsFailure());
    QVERIFY(f.server().requestedAt("/plain.html") > 0); // the page did wander during the wait
    // Counted from before the start, so the time for loading the first page is included and a
    // correct run comes out above 1500.
    const qint64 afterWait = f.server().requestedAt("/a/b/next.html") - started;
    QVERIFY2(afterWait >= 1500, qPrintable(QString::number(afterWait)));
}

// Both runs use the same window, so a timer from the first may still be pending when the second
// begins. A continuation may act only on the run that started it. Note the contrast with the test
// above: a stray load that succeeds is ignored during a WAIT, one that fails ends the run.
void RunnerTest::staleWaitNeverReachesTheNextRun()
{
    // The first run fails during its WAIT, because the page wanders to an error page.
    f.start("LOAD_ABSOLUTE_URL\t$BASE/wanders-to-error.html\nWAIT\t3000\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(f.outcomeIsFailure(), qPrintable(f.outcomeText() + f.server().requests().join(' ')));

    // START again at once: the old WAIT's timer must not skip a step of this run.
    f.catcher().clear();
    // Emptied so that the times read below can come only from the second run.
    f.server().clearRequests();
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    f.start("WAIT\t2500\nLOAD_ABSOLUTE_URL\t$BASE/plain.html\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(!f.outcomeIsFailure());
    const qint64 loadedAfter = f.server().requestedAt("/plain.html") - started;
    // The old WAIT would have ended well before this one.
    QVERIFY2(loadedAfter >= 2450, qPrintable(QString::number(loadedAfter)));
}

void RunnerTest::valueArrivesExactly()
{
    // Quotes, backslashes, a would-be script, and Latin-1 NEL (0x85) and NBSP inside.
    const QByteArray value = "O'Brien \"q\" \\ \\n ');alert(1);(' \x85 \xA0 end";
    // The backslash followed by n is two characters and must arrive as two, not as a line break.
    // When editing the bytes, keep the space after each hex escape: C++ takes as many hex digits
    // as follow, so "\xA0e" would be read as one larger number.
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#name\nFORM_FLD_SET_VALUE\t" +
            value + "\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(!f.outcomeIsFailure());
    QCOMPARE(f.evaluate("document.getElementById('name').value").toString(),
             QString::fromLatin1(value));
}

// Masking depends on the field found, not on the command: the value for #pw is hidden, and the
// next SET_VALUE, on the plain #name field, is shown again.
void RunnerTest::passwordValueIsMasked()
{
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_FIND\t#pw\n"
            "FORM_FLD_SET_VALUE\ts3cret-value\n"
            "FORM_FLD_FIND\t#name\n"
            "FORM_FLD_SET_VALUE\tvisible\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(!f.outcomeIsFailure());
    // Only the status text is masked; the page must receive the real value.
    QCOMPARE(f.evaluate("document.getElementById('pw').value").toString(),
             QStringLiteral("s3cret-value"));
    const QString all = f.statusMessages().join('\n');
    QVERIFY(!all.contains("s3cret"));
    // Eight asterisks stand for a value of twelve characters, so the mask does not give away the
    // length either.
    QVERIFY(f.statusMessages().contains(
        QStringLiteral("Executing command FORM_FLD_SET_VALUE with value \"********\"")));
    QVERIFY(f.statusMessages().contains(
        QStringLiteral("Executing command FORM_FLD_SET_VALUE with value \"visible\"")));
}

void RunnerTest::crashedPageFailsAtOnce()
{
    // Well inside the load bound: a dead page must not be waited for.
    f.start("LOAD_ABSOLUTE_URL\t$BASE/plain.html\n"
            "LOAD_ABSOLUTE_URL\tchrome://crash\n"
            "FORM_FLD_FIND\t#plain\n");
    QVERIFY(f.waitForOutcome(20000));
    QVERIFY(f.outcomeIsFailure());
    // A crash has its own message with the address that caused it, and is not told as an error
    // while loading. The element command after it must not be reached.
    QCOMPARE(f.outcomeText(), QStringLiteral("The page's process crashed: chrome://crash"));

    // The view gets a new page process for the next run.
    f.catcher().clear();
    f.start("LOAD_ABSOLUTE_URL\t$BASE/plain.html\nFORM_FLD_FIND\t#plain\n");
    QVERIFY(f.waitForOutcome(20000));
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
}

void RunnerTest::scriptExceptionsAreToldAndTheRunGoesOn_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QStringList>("told");

    QTest::newRow("none") << QByteArray(
                                 "FORM_FLD_FIND\t#name\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.value = 1")
                          << QStringList();
    QTest::newRow("reference error")
        << QByteArray("FORM_FLD_FIND\t#name\nFORM_FLD_EXE_JAVA_SCRIPT\tnope()")
        << QStringList{"3 ReferenceError: nope is not defined"};
    QTest::newRow("thrown text") << QByteArray("FORM_FLD_FIND\t#name\nFORM_FLD_EXE_JAVA_SCRIPT\t"
                                               "throw 'custom'")
                                 << QStringList{"3 custom"};
    // What code on a password field throws may quote the secret.
    QTest::newRow("password field")
        << QByteArray("FORM_FLD_FIND\t#pw\nFORM_FLD_EXE_JAVA_SCRIPT\tthrow 's3cret'")
        << QStringList{"3 ********"};
    // The submit has already begun the navigation when nope() throws. The exception is told, but
    // the command still has to wait for the load and the run must succeed.
    QTest::newRow("before the load it waits for")
        << QByteArray("FORM_FLD_FIND\t#name\n"
                      "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.form.submit(); nope()")
        << QStringList{"3 ReferenceError: nope is not defined"};
}

void RunnerTest::scriptExceptionsAreToldAndTheRunGoesOn()
{
    QFETCH(QByteArray, command);
    QFETCH(QStringList, told);

    QStringList seen;
    QObject connections; // goes before the list the handler writes to
    // The connection ends with its context object. Locals are destroyed in reverse order, so it is
    // cut before the list goes away, also when a failed check returns early.
    connect(&f.window(), &Stravenor::pageScriptThrew, &connections,
            [&seen](int line, const QString &exception) {
                seen.append(QString::number(line) + QLatin1Char(' ') + exception);
            });
    // The trailing WAIT gives the run one more command after the script, so success means that it
    // really went on after the exception.
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\n" + command + "\nWAIT\t0\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(seen, told);
}

void RunnerTest::pageDialogOpensABoxWhenSomeoneIsThere()
{
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_FIND\t#name\n"
            "FORM_FLD_EXE_JAVA_SCRIPT\tthis.value = String(confirm('Sure?'))\n"
            "FORM_FLD_SET_ATTR\tdata-after=yes\n");
    // Two boxes are needed here: the page's own question is caught first and the box for the end
    // of the run comes second, so stopping at the first would be too early.
    QVERIFY(RunFixture::waitUntil([this] { return f.catcher().boxes().size() >= 2; }, 10000));
    QCOMPARE(f.catcher().boxes().at(0).text, QStringLiteral("Sure?"));
    QCOMPARE(f.catcher().boxes().at(1).text,
             QStringLiteral("Script %1 successfully executed!").arg(f.ui().lineEdit->text()));
    // Set by the command after the dialog, so it is there only if the page's script got its answer
    // and the run continued.
    QCOMPARE(f.evaluate("document.getElementById('name').dataset.after").toString(),
             QStringLiteral("yes"));
}

// The code runs on #name, so this.id is "name" and the alert says "Saved name". Each row writes
// into the field's value, which lets the test read back what the page was told.
void RunnerTest::pageDialogsAnsweredWhenNobodyIsThere_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("seenByThePage");

    QTest::newRow("alert") << QByteArray("alert('Saved ' + this.id); this.value = 'went on'")
                           << "alert"
                           << "Saved name"
                           << "went on";
    // Nobody agreed to whatever is asked.
    QTest::newRow("confirm") << QByteArray("this.value = String(confirm('Delete ' + this.id))")
                             << "confirm"
                             << "Delete name"
                             << "false";
    // Dismissed like a cancelled prompt: the page gets null, which String() turns into text, and
    // not the suggested answer.
    QTest::newRow("prompt") << QByteArray("this.value = String(prompt('Name?', 'suggested'))")
                            << "prompt"
                            << "Name?"
                            << "null";
}

void RunnerTest::pageDialogsAnsweredWhenNobodyIsThere()
{
    QFETCH(QByteArray, code);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QFETCH(QString, seenByThePage);

    // Headless means nobody can click a box, so the window has to answer the page itself. It is
    // set before the run starts.
    RunSettings settings = f.window().runSettings();
    settings.headless = true;
    f.window().setRunSettings(settings);

    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#name\n"
            "FORM_FLD_EXE_JAVA_SCRIPT\t" +
            code + "\n");
    // No box opens in this mode, so the end of the run is read from the window's outcome.
    QVERIFY(RunFixture::waitUntil([this] { return f.window().outcome() != Stravenor::NoOutcome; },
                                  10000));
    QCOMPARE(f.window().outcome(), Stravenor::Succeeded);
    QVERIFY(f.catcher().boxes().isEmpty());
    // Exactly one entry is expected: the script line, the kind of dialog and its text. The dialog
    // is answered silently but not lost.
    QCOMPARE(f.dismissedDialogs(), (QList<QStringList>{{"3", kind, message}}));
    QCOMPARE(f.evaluate("document.getElementById('name').value").toString(), seenByThePage);
}

void RunnerTest::closeWhenFinishedClosesAfterTheBox()
{
    bool openDuringBox = false;
    f.catcher().onBox = [&](const ModalCatcher::Box &) { openDuringBox = f.window().isVisible(); };
    f.window().setCommandLineScript(f.writeScript("WAIT\t1\n"));
    // Queued, so the run starts from the event loop, which waitForOutcome keeps going, and not
    // inside this call. The script has to be set before that.
    QMetaObject::invokeMethod(&f.window(), "ExecuteFromCmdLine", Qt::QueuedConnection);
    QVERIFY(f.waitForOutcome());
    QVERIFY(openDuringBox);
    // The window closes some time after the box, so this is polled. The outcome must still be
    // readable from the closed window.
    QTRY_VERIFY(!f.window().isVisible());
    QCOMPARE(f.window().outcome(), Stravenor::Succeeded);
}

// $PATH stands for the script file, which is written anew for each attempt. The failing row shows
// that an early load of the view's own is not taken for a success, the other that it does not stop
// the page from arriving.
void RunnerTest::loadRightAfterTheWindowOpens_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("failing page") << QByteArray("WAIT\t1\nLOAD_ABSOLUTE_URL\t$BASE/error.html\n")
                                  << "Error while loading url: $BASE/error.html";
    QTest::newRow("page") << QByteArray("WAIT\t1\nLOAD_ABSOLUTE_URL\t$BASE/plain.html\n"
                                        "FORM_FLD_FIND\t#plain\n")
                          << "Script $PATH successfully executed!";
}

void RunnerTest::loadRightAfterTheWindowOpens()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, outcome);

    // As a command-line run starts: the window has only just been shown, and its view is still
    // setting itself up with a load of its own. That load must not pass for the one asked for,
    // nor swallow it. The race is won or lost at random, so a few fresh windows try it.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = f.writeScript(script);
        // Removes the box of the attempt before, which would otherwise pass for the outcome of
        // this one.
        f.catcher().clear();
        // A window of its own for each attempt, destroyed at the end of the loop body; the
        // fixture's window has been open too long to show the race.
        Stravenor w;
        w.setCommandLineScript(path);
        w.show();
        QMetaObject::invokeMethod(&w, "ExecuteFromCmdLine", Qt::QueuedConnection);
        QVERIFY(f.waitForOutcome());
        QCOMPARE(f.outcomeText(),
                 QString(outcome).replace("$BASE", f.base()).replace("$PATH", path));
    }
}

// The moc output is included below because the Q_OBJECT class is declared in this .cpp and not in
// a header.
STRAVENOR_TEST_MAIN(RunnerTest)
#include "tst_runner.moc"
