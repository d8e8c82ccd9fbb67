// Reading the page: what FORM_FLD_GET_VALUE reads from each kind of element, the later lines
// that use it, and FORM_FLD_EXPECT_VALUE's checks, with and without an element wait.
#include "runfixture.h"
#include "testmain.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>

namespace {
// Runs short tab-separated scripts in the window on two served pages and checks where a value read
// from an element ends up: in the valueRead signal and the status bar, in the {{name}}
// placeholders of later lines, and in the text of a failed expectation. Each test starts its
// script through the fixture, waits for the outcome and only then compares. The readsWhatAUserSees
// and expectation tests take their cases from row tables. One fixture, with its server, is shared
// by all tests, while setUp and tearDown run around each of them.
const QByteArray Page =
    "<html><body>"
    "<input id='text' value='typed in'>"
    "<textarea id='area'>two\nlines</textarea>"
    "<select id='choice'><option value='a'>A</option><option value='b' selected>B</option>"
    "</select>"
    "<input id='box' type='checkbox' checked><input id='radio' type='radio'>"
    "<div id='editor' contenteditable>  rich <b>text</b>  </div>"
    "<p id='para'>\n  Order <span>A-1043</span> placed  \n</p>"
    "<p id='hidden' style='display:none'>not shown</p>"
    "<input id='password' type='password' value='hunter2'>"
    "<input id='quotes' value=\"it's &quot;quoted&quot;\\\">"
    "<input id='copy'>"
    "<p id='late'>wait</p>"
    "<script>setTimeout(function () { document.getElementById('late').textContent = "
    "'Thank you'; }, 1500);"
    // Renders #status again, as a framework does: a new element in place of the old one, which
    // gets its text a moment later.
    "function renderAgain() {"
    "  setTimeout(function () {"
    "    var p = document.createElement('p'); p.id = 'status'; p.textContent = 'Saving';"
    "    document.getElementById('status').replaceWith(p);"
    "    setTimeout(function () { p.textContent = 'Saved'; }, 300);"
    "  }, 300);"
    "}</script>"
    "<p id='status'>Unsaved</p>"
    "</body></html>";

// A page that lies about its elements to any script of its world.
const QByteArray LyingPage =
    "<html><body><input id='text' value='true value'><p id='para'>true text</p>"
    "<script>"
    "Object.defineProperty(HTMLInputElement.prototype, 'value', {get: function () {"
    " return 'fake'; }, set: function () {}});"
    "Object.defineProperty(HTMLElement.prototype, 'innerText', {get: function () {"
    " return 'fake'; }});"
    "String.prototype.trim = function () { return 'fake'; };"
    "</script></body></html>";
} // namespace

// Qt Test runs the private slots: initTestCase once, then init and cleanup around each test and
// each row of its table. A slot ending in _data supplies the rows for the slot of the same name
// without the ending.
class ReadValuesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readsWhatAUserSees_data();
    void readsWhatAUserSees();
    void pageCannotChangeWhatIsRead();
    void laterLinesUseTheValueRead();
    void expectation_data();
    void expectation();
    void valueOfAGoneElementIsNeverUsed();

private:
    // Not a slot, since Qt Test takes private slots for tests.
    void setElementWait(int seconds);
    // Lives as long as the test object, so the pages registered in initTestCase are still there
    // for every later row.
    RunFixture f;
};

// A failure here makes Qt Test skip all the tests, so none of them has to check that the server
// runs.
void ReadValuesTest::initTestCase()
{
    QVERIFY(f.server().start());
    f.server().setPage("/page.html", Page);
    f.server().setPage("/lying.html", LyingPage);
}

void ReadValuesTest::init()
{
    f.setUp();
}

// Runs after a failed test too, so one failure does not leave its window to the next test.
void ReadValuesTest::cleanup()
{
    f.tearDown();
    // Checked after tearDown, so whatever is still visible now was left behind by the test.
    QVERIFY(noVisibleTopLevel());
}

// Changes one field of the current settings and hands the whole set back, so the others keep their
// values. Zero is the value the rows without a wait use.
void ReadValuesTest::setElementWait(int seconds)
{
    RunSettings settings = f.window().runSettings();
    settings.elementWaitSeconds = seconds;
    f.window().setRunSettings(settings);
}

// The selector goes into the script as bytes; `shown` is expected both in the signal and in the
// status bar.
void ReadValuesTest::readsWhatAUserSees_data()
{
    QTest::addColumn<QByteArray>("selector");
    QTest::addColumn<QString>("shown");

    QTest::newRow("text field") << QByteArray("#text") << "typed in";
    // The line break inside the text has to survive, unlike the breaks around the paragraph below.
    QTest::newRow("textarea, untrimmed") << QByteArray("#area") << "two\nlines";
    // The chosen option has the value b and the text B, so the case tells which of the two was
    // read.
    QTest::newRow("select: the chosen option's value") << QByteArray("#choice") << "b";
    // The box has no value attribute, for which the DOM would give "on"; "true" can only come from
    // its checked state.
    QTest::newRow("ticked checkbox") << QByteArray("#box") << "true";
    QTest::newRow("radio button not chosen") << QByteArray("#radio") << "false";
    QTest::newRow("rich-text editor") << QByteArray("#editor") << "rich text";
    // The source has a line break and spaces on both sides and a span in the middle; one trimmed
    // line comes out.
    QTest::newRow("paragraph: visible text, trimmed")
        << QByteArray("#para") << "Order A-1043 placed";
    // display:none does not empty the result: the element's text is still read.
    QTest::newRow("element not shown") << QByteArray("#hidden") << "not shown";
    QTest::newRow("password field") << QByteArray("#password") << MaskText;
}

void ReadValuesTest::readsWhatAUserSees()
{
    QFETCH(QByteArray, selector);
    QFETCH(QString, shown);
    // Connected before the run starts, so no signal can come before the spy listens.
    QSignalSpy read(&f.window(), &Stravenor::valueRead);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/page.html\n"
            "FORM_FLD_FIND\t" +
            selector +
            "\n"
            "FORM_FLD_GET_VALUE\tfound.it\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(read.size(), 1);
    QCOMPARE(read.at(0).at(0).toInt(), 3);
    QCOMPARE(read.at(0).at(1).toString(), QStringLiteral("found.it"));
    QCOMPARE(read.at(0).at(2).toString(), shown);
    // The status bar keeps the last value read in view.
    const QLabel *label = f.window().statusBar()->findChild<QLabel *>();
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("found.it = ") + shown);
}

// The field covers the replaced value getter, and the paragraph the replaced innerText and trim.
// If one of the page's versions were used, "fake" would show up in the comparisons.
void ReadValuesTest::pageCannotChangeWhatIsRead()
{
    QSignalSpy read(&f.window(), &Stravenor::valueRead);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/lying.html\n"
            "FORM_FLD_FIND\t#text\n"
            "FORM_FLD_GET_VALUE\tfield\n"
            "FORM_FLD_EXPECT_VALUE\ttrue value\n"
            "FORM_FLD_FIND\t#para\n"
            "FORM_FLD_GET_VALUE\ttext\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    // Two reads give two signals; the expectation line between them also looks at the field but
    // sends none.
    QCOMPARE(read.size(), 2);
    QCOMPARE(read.at(0).at(2).toString(), QStringLiteral("true value"));
    QCOMPARE(read.at(1).at(2).toString(), QStringLiteral("true text"));
}

// Reads two names, uses them in a field and in code, then reads q a second time before using both
// in one value. The results are taken from the page itself, not from what the window reports.
void ReadValuesTest::laterLinesUseTheValueRead()
{
    // Into a field as text, into code as a string literal: quotes and a backslash stay data.
    f.start("LOAD_ABSOLUTE_URL\t$BASE/page.html\n"
            "FORM_FLD_FIND\t#quotes\n"
            "FORM_FLD_GET_VALUE\tq\n"
            "FORM_FLD_FIND\t#password\n"
            "FORM_FLD_GET_VALUE\tpin\n"
            "FORM_FLD_FIND\t#copy\n"
            "FORM_FLD_SET_VALUE\t[{{q}}]\n"
            "FORM_FLD_EXE_JAVA_SCRIPT\tthis.dataset.code = {{q}} + {{pin}};\n"
            "FORM_FLD_FIND\t#quotes\n"
            "FORM_FLD_GET_VALUE\tq\n"
            "FORM_FLD_FIND\t#text\n"
            "FORM_FLD_SET_VALUE\t{{q}} {{pin}}\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    const QString quoted = QStringLiteral("it's \"quoted\"\\");
    QCOMPARE(f.evaluate("document.getElementById('copy').value").toString(), "[" + quoted + "]");
    // The placeholders stand in the code without quotes around them, so each has to become a
    // complete string literal for the + to join them.
    QCOMPARE(f.evaluate("document.getElementById('copy').dataset.code").toString(),
             quoted + "hunter2");
    QCOMPARE(f.evaluate("document.getElementById('text').value").toString(), quoted + " hunter2");
    // What was read from a password field never shows, wherever it is used.
    const QString shown = f.statusMessages().join('\n');
    QVERIFY2(!shown.contains(QStringLiteral("hunter2")), qPrintable(shown));
    // In one message the ordinary value stays readable and only the part that came from the
    // password field is masked.
    QVERIFY(f.statusMessages().contains(
        QStringLiteral("Executing command FORM_FLD_SET_VALUE with value \"") + quoted +
        " ********\""));
}

void ReadValuesTest::expectation_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("wait");
    QTest::addColumn<QString>("failure"); // empty: the run succeeds

    QTest::newRow("found") << QByteArray("FORM_FLD_FIND\t#para\nFORM_FLD_EXPECT_VALUE\tA-1043\n")
                           << 0 << QString();
    QTest::newRow("not found") << QByteArray(
                                      "FORM_FLD_FIND\t#para\nFORM_FLD_EXPECT_VALUE\tA-2000\n")
                               << 0
                               << "expected \"A-2000\" in #para, found \"Order A-1043 placed\"";
    QTest::newRow("case counts") << QByteArray(
                                        "FORM_FLD_FIND\t#text\nFORM_FLD_EXPECT_VALUE\tTyped\n")
                                 << 0 << "expected \"Typed\" in #text, found \"typed in\"";
    QTest::newRow("a password is never shown")
        << QByteArray("FORM_FLD_FIND\t#password\nFORM_FLD_EXPECT_VALUE\tletmein\n") << 0
        << "expected the value given on line 3 in #password, found another value";
    QTest::newRow("a password field that left the page")
        << QByteArray("FORM_FLD_FIND\t#password\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.remove();\n"
                      "FORM_FLD_EXPECT_VALUE\thunter2\n")
        << 0
        << "expected the value given on line 4 in #password, but the element found on line 2 "
           "is no longer on the page";
    // The page changes #late 1500 ms after its script runs, so a check made at once still finds
    // "wait".
    QTest::newRow("without a wait, the value that comes late is not there yet")
        << QByteArray("FORM_FLD_FIND\t#late\nFORM_FLD_EXPECT_VALUE\tThank you\n") << 0
        << "expected \"Thank you\" in #late, found \"wait\"";
    QTest::newRow("a wait sees it come")
        << QByteArray("FORM_FLD_FIND\t#late\nFORM_FLD_EXPECT_VALUE\tThank you\n") << 5 << QString();
    // Three seconds outlast the 1500 ms, so the last value seen is the new one although it does
    // not match either.
    QTest::newRow("a wait that runs out tells the value as it was last")
        << QByteArray("FORM_FLD_FIND\t#late\nFORM_FLD_EXPECT_VALUE\tNo thanks\n") << 3
        << "expected \"No thanks\" in #late, found \"Thank you\"";
    // Of 300 characters the message keeps 200 and adds a single ellipsis character, 201 in all.
    QTest::newRow("a long value is cut")
        << QByteArray("FORM_FLD_FIND\t#text\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.value = "
                      "'x'.repeat(300);\nFORM_FLD_EXPECT_VALUE\ty\n")
        << 0 << "expected \"y\" in #text, found \"" + QString(200, 'x') + QChar(0x2026) + "\"";
    QTest::newRow("the element left the page")
        << QByteArray("FORM_FLD_FIND\t#para\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.remove();\n"
                      "FORM_FLD_EXPECT_VALUE\tA-1043\n")
        << 1
        << "expected \"A-1043\" in #para, but the element found on line 2 is no longer "
           "on the page";
    // The element that passes is the current one from then on.
    QTest::newRow("a wait follows the element the page renders again")
        << QByteArray("FORM_FLD_FIND\t#status\nFORM_FLD_EXE_JAVA_SCRIPT\trenderAgain();\n"
                      "FORM_FLD_EXPECT_VALUE\tSaved\nFORM_FLD_SET_ATTR\tdata-seen=yes\n"
                      "FORM_FLD_FIND\t#status[data-seen=yes]\n")
        << 5 << QString();
    // renderAgain() swaps the element only after 300 ms, so the check still reads the old one.
    QTest::newRow("without a wait, the element rendered again is not looked for")
        << QByteArray("FORM_FLD_FIND\t#status\nFORM_FLD_EXE_JAVA_SCRIPT\trenderAgain();\n"
                      "FORM_FLD_EXPECT_VALUE\tSaved\n")
        << 0 << "expected \"Saved\" in #status, found \"Unsaved\"";
    QTest::newRow("without a wait, the element replaced is gone")
        << QByteArray("FORM_FLD_FIND\t#status\nFORM_FLD_EXE_JAVA_SCRIPT\trenderAgain();\n"
                      "WAIT\t450\nFORM_FLD_EXPECT_VALUE\tSaved\n")
        << 0
        << "expected \"Saved\" in #status, but the element found on line 2 is no longer on "
           "the page";
    // The new element gets its last text about 600 ms after the call, well within the two seconds.
    QTest::newRow("a wait that runs out reads the element rendered again")
        << QByteArray("FORM_FLD_FIND\t#status\nFORM_FLD_EXE_JAVA_SCRIPT\trenderAgain();\n"
                      "FORM_FLD_EXPECT_VALUE\tFailed\n")
        << 2 << "expected \"Failed\" in #status, found \"Saved\"";
}

void ReadValuesTest::expectation()
{
    QFETCH(QByteArray, lines);
    QFETCH(int, wait);
    QFETCH(QString, failure);
    // Set before the start, so that the run begins with this wait.
    setElementWait(wait);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/page.html\n" + lines);
    QVERIFY(f.waitForOutcome());
    // An empty text marks a row that has to succeed; returning here keeps it from the failure
    // checks below.
    if (failure.isEmpty()) {
        QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
        return;
    }
    QVERIFY(f.outcomeIsFailure());
    QCOMPARE(f.outcomeText(), failure);
}

// The name v first gets a real value, then is read again after its element was removed. The second
// read takes the old value away, so the run fails at the line that uses {{v}} and not at the read.
void ReadValuesTest::valueOfAGoneElementIsNeverUsed()
{
    QSignalSpy notes(&f.window(), &Stravenor::commandNote);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/page.html\n"
            "FORM_FLD_FIND\t#text\n"
            "FORM_FLD_GET_VALUE\tv\n"
            "FORM_FLD_EXE_JAVA_SCRIPT\tthis.remove();\n"
            "FORM_FLD_GET_VALUE\tv\n"
            "FORM_FLD_FIND\t#copy\n"
            "FORM_FLD_SET_VALUE\t{{v}}\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(f.outcomeIsFailure());
    QCOMPARE(f.outcomeText(), QStringLiteral("{{v}} has no value: the element it was to be read "
                                             "from was no longer on the page"));
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.at(0).at(0).toInt(), 5);
    QCOMPARE(notes.at(0).at(1).toString(),
             QStringLiteral("the element found on line 2 is no longer on the page; nothing was "
                            "done"));
    // The failing line wrote nothing, not even the value v had at first.
    QCOMPARE(f.evaluate("document.getElementById('copy').value").toString(), QString());
}

STRAVENOR_TEST_MAIN(ReadValuesTest)
#include "tst_readvalues.moc"
