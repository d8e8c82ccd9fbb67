// FORM_FLD_FIND where pages keep their fields today: fields that appear after the page has
// loaded, forms inside frames and shadow roots, and rich-text editors.
#include "controlledfield.h"
#include "runfixture.h"
#include "scriptframe.h"
#include "testmain.h"

namespace {
// A form whose field is controlled the way React controls one: the page's state changes only
// from input events, a tracker on the element ignores values assigned through the element
// itself, and each render writes the state back. Sending reports the state, not the field.
QByteArray controlledForm(const QByteArray &field)
{
    return R"(<html><body><input id=")" + field + R"("><button id="send">Send</button>
<script>)" +
           QByteArray(ControlledFieldScript) + R"(
var state = '';
var el = document.getElementById(')" +
           field + R"(');
controlField(el, function (now) { state = now; el.value = state; });
document.getElementById('send').addEventListener('click', function () {
  fetch('/received?)" +
           field + R"(=' + encodeURIComponent(state));
});
</script></body></html>)";
}

// The same controlled field and button inside the open shadow root of a web component; a
// second component keeps its shadow root closed.
const QByteArray ShadowPage = R"(<html><body>
<sign-up></sign-up><secret-box></secret-box><div id="plain"><input></div>
<script>
customElements.define('sign-up', class extends HTMLElement {
  constructor() {
    super();
    var root = this.attachShadow({ mode: 'open' });
    root.innerHTML = '<form><input id="email"><button type="button" id="send">Go</button></form>';
    var el = root.getElementById('email'), state = '';
    el.addEventListener('input', function () { state = el.value; });
    root.getElementById('send').addEventListener('click', function () {
      fetch('/received?email=' + encodeURIComponent(state));
    });
  }
});
customElements.define('secret-box', class extends HTMLElement {
  constructor() {
    super();
    this.attachShadow({ mode: 'closed' }).innerHTML = '<input id="inner">';
  }
});
</script></body></html>)";

// The field is rendered 500 ms after the page has loaded, as a single-page app renders its form
// once its data has come.
const QByteArray LatePage = R"(<html><body><div id="app">Loading...</div>
<script>
setTimeout(function () {
  document.getElementById('app').innerHTML = '<input id="email">';
}, 500);
</script></body></html>)";

// An editor that keeps its own model of the text and feeds a hidden field from it, as rich-text
// editors do: it learns of typing only from beforeinput and input.
const QByteArray EditorPage = R"(<html><body>
<form><div id="editor" contenteditable="true"><p>old <b>text</b></p></div>
<input type="hidden" id="body" value="old text"></form>
<script>
window.seen = [];
var editor = document.getElementById('editor');
editor.addEventListener('beforeinput', function (e) { seen.push('beforeinput:' + e.inputType); });
editor.addEventListener('input', function (e) {
  seen.push('input:' + e.inputType);
  document.getElementById('body').value = editor.textContent;
});
</script></body></html>)";

// An editor that takes typed text from beforeinput into its model and renders it itself, so the
// engine must not insert it a second time.
const QByteArray ModelEditorPage = R"(<html><body>
<div id="editor" contenteditable="true">old text</div><input type="hidden" id="body">
<script>
window.seen = [];
var editor = document.getElementById('editor');
editor.addEventListener('beforeinput', function (e) {
  e.preventDefault();
  seen.push('beforeinput:' + e.inputType);
  editor.textContent = e.data;
  document.getElementById('body').value = e.data;
});
editor.addEventListener('input', function (e) { seen.push('input:' + e.inputType); });
</script></body></html>)";

QByteArray framePage(const QByteArray &src, const QByteArray &id = "pay")
{
    return "<html><body><p>shop</p><iframe id=\"" + id + "\" src=\"" + src +
           "\"></iframe><div id=\"plain\"></div></body></html>";
}
} // namespace

class FindElementTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lateFieldNeedsTheWait_data();
    void lateFieldNeedsTheWait();
    void selectorThatNeverMatchesFailsAfterTheBound();
    void staleWaitDoesNotMoveTheNextRun();
    void reachesIntoFramesAndShadowRoots_data();
    void reachesIntoFramesAndShadowRoots();
    void chainThatCannotGoOnFails_data();
    void chainThatCannotGoOnFails();
    void editableElementTypedInto_data();
    void editableElementTypedInto();

private:
    // Runs `script` and waits for its outcome; every FIND's waitedMs in `waited`, when given.
    void run(const QByteArray &script, QList<qint64> *waited = nullptr);
    bool requested(const QString &request);

    RunFixture f;
};

void FindElementTest::initTestCase()
{
    QVERIFY(f.server().start());
    TestServer &s = f.server();
    s.setPage("/late.html", LatePage);
    s.setPage("/shadow.html", ShadowPage);
    s.setPage("/editor.html", EditorPage);
    s.setPage("/model-editor.html", ModelEditorPage);
    s.setPage("/received", "<html><body>received</body></html>");
    s.setPage("/card.html", controlledForm("card"));
    s.setPage("/frame.html", framePage("/card.html"));
    s.setPage("/shadow-frame.html", framePage("/shadow.html", "widget"));
    s.setPage("/editor-frame.html", framePage("/editor.html", "compose"));
    s.setPage("/outer.html", framePage("/frame.html", "outer"));
    // Frames with no page of their own: written by their parent, or given inline.
    s.setPage("/written-frame.html",
              "<html><body><template id=\"t\">" + controlledForm("card") +
                  "</template><iframe id=\"pay\"></iframe><script>"
                  "var d = document.getElementById('pay').contentDocument; d.open();"
                  " d.write(document.getElementById('t').innerHTML); d.close();"
                  "</script></body></html>");
    s.setPage("/inline-frame.html",
              "<html><body><iframe id=\"pay\" srcdoc=\"" +
                  controlledForm("card").replace("&", "&amp;").replace("\"", "&quot;") +
                  "\"></iframe></body></html>");
    // A frame whose page comes late: the frame's document is still loading when the page is.
    TestServer::Route slowFrame;
    slowFrame.body = controlledForm("card");
    slowFrame.delayMs = 600;
    s.setRoute("/slow-card.html", slowFrame);
    s.setPage("/slow-frame.html", "<html><body><script>setTimeout(function () {"
                                  " var f = document.createElement('iframe'); f.id = 'pay';"
                                  " f.src = '/slow-card.html'; document.body.appendChild(f);"
                                  "}, 100);</script></body></html>");
    // The same page served from another origin: localhost is another site than 127.0.0.1.
    s.setPage("/foreign.html",
              framePage("http://localhost:" + QByteArray::number(s.port()) + "/card.html"));
    // Navigates by itself to a page that fails, while a search waits.
    s.serveTroublePages();
    s.setPage("/fails-later.html", "<html><body><script>setTimeout(function () {"
                                   " location.href = '/error.html'; }, 300);</script>"
                                   "</body></html>");
    s.setPage("/form.html", "<html><body><input id=\"name\"></body></html>");
}

void FindElementTest::init()
{
    f.setUp();
}

void FindElementTest::cleanup()
{
    f.tearDown();
    QVERIFY(noVisibleTopLevel());
}

void FindElementTest::run(const QByteArray &script, QList<qint64> *waited)
{
    if (waited) {
        connect(&f.window(), &Stravenor::elementSearched, &f.window(),
                [waited](int, bool, qint64 ms) { waited->append(ms); });
    }
    f.start(script);
    QVERIFY(f.waitForOutcome());
}

bool FindElementTest::requested(const QString &request)
{
    return RunFixture::waitUntil([&] { return f.server().requests().contains(request); }, 5000);
}

void FindElementTest::lateFieldNeedsTheWait_data()
{
    QTest::addColumn<int>("wait");
    QTest::addColumn<QString>("failure"); // empty: the run succeeds

    QTest::newRow("no wait: fails at once, as always")
        << 0 << "Can not find element with CSS selector: #email";
    QTest::newRow("waits for it") << 5 << QString();
}

void FindElementTest::lateFieldNeedsTheWait()
{
    QFETCH(int, wait);
    QFETCH(QString, failure);
    RunSettings settings = f.window().runSettings();
    settings.elementWaitSeconds = wait;
    f.window().setRunSettings(settings);
    QList<qint64> waited;
    run("LOAD_ABSOLUTE_URL\t$BASE/late.html\nFORM_FLD_FIND\t#email\nFORM_FLD_SET_VALUE\tada\n",
        &waited);
    QCOMPARE(waited.size(), 1);
    if (!failure.isEmpty()) {
        QVERIFY(f.outcomeIsFailure());
        QCOMPARE(f.outcomeText(), failure);
        QCOMPARE(waited.first(), 0); // it looked once, and did not wait
        return;
    }
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QVERIFY(waited.first() > 0);
    QCOMPARE(f.evaluate("document.getElementById('email').value").toString(),
             QStringLiteral("ada"));
}

void FindElementTest::selectorThatNeverMatchesFailsAfterTheBound()
{
    RunSettings settings = f.window().runSettings();
    settings.elementWaitSeconds = 1;
    f.window().setRunSettings(settings);
    QList<qint64> waited;
    run("LOAD_ABSOLUTE_URL\t$BASE/late.html\nFORM_FLD_FIND\t#never\n", &waited);
    QVERIFY(f.outcomeIsFailure());
    QCOMPARE(f.outcomeText(), QStringLiteral("Can not find element with CSS selector: #never"));
    QCOMPARE(waited.size(), 1);
    QVERIFY2(waited.first() >= 1000, qPrintable(QString::number(waited.first())));
}

// The first run fails while its search waits, and the next starts at once, while the first
// one's next look is still due: the second must go on only by its own steps.
void FindElementTest::staleWaitDoesNotMoveTheNextRun()
{
    RunSettings settings = f.window().runSettings();
    settings.elementWaitSeconds = 5;
    settings.headless = true;
    f.window().setRunSettings(settings);
    const QByteArray next = "LOAD_ABSOLUTE_URL\t$BASE/form.html\nWAIT\t600\nFORM_FLD_FIND\t#name\n"
                            "FORM_FLD_SET_VALUE\tbob\n";
    QStringList outcomes, finished;
    qint64 waitMs = -1;
    connect(&f.window(), &Stravenor::runEnded, &f.window(),
            [&](Stravenor::Outcome outcome, const QString &message, int) {
                outcomes.append(QString::number(outcome) + ' ' + message);
                if (outcomes.size() == 1)
                    QTimer::singleShot(0, &f.window(), [&] { f.start(next); });
            });
    connect(&f.window(), &Stravenor::commandFinished, &f.window(),
            [&](int line, const QString &keyword, const QString &, bool ok, qint64 ms) {
                finished.append(QStringLiteral("%1 %2 %3").arg(line).arg(keyword).arg(ok));
                if (keyword == QLatin1String("WAIT"))
                    waitMs = ms;
            });
    f.start("LOAD_ABSOLUTE_URL\t$BASE/fails-later.html\nFORM_FLD_FIND\t#never\n");
    QVERIFY(RunFixture::waitUntil([&] { return outcomes.size() == 2; }, 30000));

    QCOMPARE(outcomes.first(), QStringLiteral("%1 Error while loading url: %2/error.html")
                                   .arg(Stravenor::Failed)
                                   .arg(f.base()));
    QVERIFY2(outcomes.last().startsWith(QString::number(Stravenor::Succeeded) + ' '),
             qPrintable(outcomes.last()));
    QCOMPARE(finished,
             (QStringList{"1 LOAD_ABSOLUTE_URL 1", "2 FORM_FLD_FIND 0", "1 LOAD_ABSOLUTE_URL 1",
                          "2 WAIT 1", "3 FORM_FLD_FIND 1", "4 FORM_FLD_SET_VALUE 1"}));
    QVERIFY2(waitMs >= 600, qPrintable(QString::number(waitMs)));
    QCOMPARE(f.evaluate("document.getElementById('name').value").toString(), QStringLiteral("bob"));
}

void FindElementTest::reachesIntoFramesAndShadowRoots_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("field");  // the chain to the field
    QTest::addColumn<QByteArray>("button"); // the chain to the button that sends it
    QTest::addColumn<QString>("received");
    QTest::addColumn<int>("wait");

    QTest::newRow("same-origin frame, controlled field")
        << QByteArray("/frame.html") << QByteArray("iframe#pay >>> #card")
        << QByteArray("#pay>>>#send") << "/received?card=4242%204242" << 0;
    QTest::newRow("frame in a frame")
        << QByteArray("/outer.html") << QByteArray("#outer >>> #pay >>> #card")
        << QByteArray("#outer >>> #pay >>> #send") << "/received?card=4242%204242" << 0;
    QTest::newRow("open shadow root")
        << QByteArray("/shadow.html") << QByteArray("sign-up >>> #email")
        << QByteArray("sign-up >>> form #send") << "/received?email=4242%204242" << 0;
    QTest::newRow("shadow root in a frame")
        << QByteArray("/shadow-frame.html") << QByteArray("#widget >>> sign-up >>> #email")
        << QByteArray("#widget >>> sign-up >>> #send") << "/received?email=4242%204242" << 0;
    QTest::newRow("frame written by its parent")
        << QByteArray("/written-frame.html") << QByteArray("#pay >>> #card")
        << QByteArray("#pay >>> #send") << "/received?card=4242%204242" << 0;
    QTest::newRow("inline frame") << QByteArray("/inline-frame.html")
                                  << QByteArray("#pay >>> #card") << QByteArray("#pay >>> #send")
                                  << "/received?card=4242%204242" << 0;
    if (ScriptFrame::canReachOtherSites()) {
        QTest::newRow("a frame from another site")
            << QByteArray("/foreign.html") << QByteArray("iframe#pay >>> #card")
            << QByteArray("#pay >>> #send") << "/received?card=4242%204242" << 0;
    }
    QTest::newRow("frame still loading, with a wait")
        << QByteArray("/slow-frame.html") << QByteArray("#pay >>> #card")
        << QByteArray("#pay >>> #send") << "/received?card=4242%204242" << 5;
}

void FindElementTest::reachesIntoFramesAndShadowRoots()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, button);
    QFETCH(QString, received);
    QFETCH(int, wait);
    RunSettings settings = f.window().runSettings();
    settings.elementWaitSeconds = wait;
    f.window().setRunSettings(settings);
    // Work not done, and exceptions of the code run on the elements.
    QStringList notes;
    const auto note = [&notes](int line, const QString &text) {
        notes.append(QString::number(line) + ' ' + text);
    };
    connect(&f.window(), &Stravenor::commandNote, &f.window(), note);
    connect(&f.window(), &Stravenor::pageScriptThrew, &f.window(), note);

    f.server().clearRequests();
    run("LOAD_ABSOLUTE_URL\t$BASE" + page + "\nFORM_FLD_FIND\t" + field +
        "\nFORM_FLD_SET_VALUE\t4242 4242\nFORM_FLD_SET_ATTR\tdata-filled=yes\n"
        "FORM_FLD_EXE_JAVA_SCRIPT\tif (this.value !== '4242 4242' || "
        "this.getAttribute('data-filled') !== 'yes') throw 'not the field'\nFORM_FLD_FIND\t" +
        button + "\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.click()\n");
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QVERIFY2(notes.isEmpty(), qPrintable(notes.join(QLatin1Char('\n'))));
    QVERIFY2(requested(received), qPrintable(f.server().requests().join(' ')));
}

void FindElementTest::chainThatCannotGoOnFails_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("why"); // after today's text; $BASE and $PORT as served
    // A wait longer than the test waits for the outcome: what no wait can mend fails at once.
    QTest::addColumn<int>("wait");

    // Engines that address frames by themselves go on inside it (tst_othersiteframes).
    if (!ScriptFrame::canReachOtherSites()) {
        QTest::newRow("a frame from another site")
            << QByteArray("/foreign.html") << "iframe#pay >>> #card"
            << " (\"iframe#pay\" is a frame from another site, http://localhost:$PORT, which "
               "this engine cannot reach: Qt 6.8 or later can)"
            << 60;
    }
    QTest::newRow("closed shadow root")
        << QByteArray("/shadow.html") << "secret-box >>> #inner"
        << " (\"secret-box\" matched a <secret-box>, whose shadow root is closed, which this "
           "page's scripts cannot reach)"
        << 60;
    QTest::newRow("neither frame nor shadow host")
        << QByteArray("/shadow.html") << "#plain >>> input"
        << " (\"#plain\" matched a <div>, which is neither a frame nor the host of an open shadow "
           "root)"
        << 0;
    QTest::newRow("nothing inside the frame")
        << QByteArray("/frame.html") << "#pay >>> #nothing"
        << " (nothing matches \"#nothing\" inside what \"#pay\" matched)" << 0;
    QTest::newRow("first step matches nothing")
        << QByteArray("/frame.html") << "#nope >>> #card" << QString() << 0;
    QTest::newRow("empty step") << QByteArray("/frame.html") << "#pay >>>" << QString() << 60;
    QTest::newRow("step the engine rejects")
        << QByteArray("/frame.html") << "#pay >>> input[" << QString() << 60;
}

void FindElementTest::chainThatCannotGoOnFails()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, selector);
    QFETCH(QString, why);
    QFETCH(int, wait);
    RunSettings settings = f.window().runSettings();
    settings.elementWaitSeconds = wait;
    f.window().setRunSettings(settings);
    run("LOAD_ABSOLUTE_URL\t$BASE" + page + "\nFORM_FLD_FIND\t" + selector.toLatin1() + "\n");
    QVERIFY(f.outcomeIsFailure());
    QCOMPARE(f.outcomeText(), "Can not find element with CSS selector: " + selector +
                                  why.replace("$PORT", QString::number(f.server().port())));
}

void FindElementTest::editableElementTypedInto_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("editor");
    QTest::addColumn<QString>("body"); // the document of the hidden field
    QTest::addColumn<QStringList>("events");

    const QStringList typed{"beforeinput:insertText", "input:insertText"};
    QTest::newRow("editor") << QByteArray("/editor.html") << QByteArray("#editor")
                            << QStringLiteral("document") << typed;
    QTest::newRow("editor in a frame")
        << QByteArray("/editor-frame.html") << QByteArray("#compose >>> #editor")
        << QStringLiteral("document.getElementById('compose').contentDocument") << typed;
    QTest::newRow("editor that inserts the text itself")
        << QByteArray("/model-editor.html") << QByteArray("#editor") << QStringLiteral("document")
        << QStringList{"beforeinput:insertText"};
}

void FindElementTest::editableElementTypedInto()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, editor);
    QFETCH(QString, body);
    run("LOAD_ABSOLUTE_URL\t$BASE" + page + "\nFORM_FLD_FIND\t" + editor +
        "\nFORM_FLD_SET_VALUE\tDear Ada, it's \"done\"\n");
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    const QString doc = body;
    QCOMPARE(f.evaluate(doc + ".getElementById('body').value").toString(),
             QStringLiteral("Dear Ada, it's \"done\""));
    QCOMPARE(f.evaluate(doc + ".getElementById('editor').textContent").toString(),
             QStringLiteral("Dear Ada, it's \"done\""));
    QTEST(f.evaluate(doc + ".defaultView.seen").toStringList(), "events");
}

STRAVENOR_TEST_MAIN(FindElementTest)
#include "tst_findelement.moc"
