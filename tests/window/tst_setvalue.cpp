// FORM_FLD_SET_VALUE against pages that keep their own copy of a field's value, as pages built
// with React and similar frameworks do, and the events a plain page sees.
#include "controlledfield.h"
#include "runfixture.h"
#include "testmain.h"

namespace {
// Each field is controlled: the page's state changes only from input events, a tracker on the
// element ignores values assigned through the element itself (as React's does), and every
// render writes the state back into the fields. Submitting sends the state, not the fields.
const QByteArray ControlledPage = R"(<html><body>
<form id="f"><input id="name"><input id="email"><button id="send">Send</button></form>
<script>)" + QByteArray(ControlledFieldScript) +
                                  R"(
var state = { name: '', email: '' };
function render() {
  for (var k in state) document.getElementById(k).value = state[k];
}
['name', 'email'].forEach(function (id) {
  controlField(document.getElementById(id), function (now) { state[id] = now; render(); });
});
document.getElementById('f').addEventListener('submit', function (e) {
  e.preventDefault();
  location.href = '/received?name=' + encodeURIComponent(state.name) +
                  '&email=' + encodeURIComponent(state.email);
});
</script></body></html>)";

const QByteArray ReceivedPage = R"(<html><body><p id="got"></p>
<script>document.getElementById('got').textContent = location.search;</script>
</body></html>)";

// Records every input and change event that reaches the document, with the value it saw.
const QByteArray EventsPage = R"(<html><body>
<input id="text"><textarea id="area"></textarea>
<select id="pick"><option value="a">A</option><option value="b">B</option></select>
<script>
window.seen = [];
['input', 'change'].forEach(function (type) {
  document.addEventListener(type, function (e) {
    window.seen.push(type + ':' + e.target.id + ':' + e.bubbles + ':' + e.target.value);
  });
});
</script></body></html>)";
} // namespace

class SetValueTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlledFormSendsWhatTheScriptSet();
    void eventsFireOncePerCommand_data();
    void eventsFireOncePerCommand();

private:
    RunFixture f;
};

void SetValueTest::initTestCase()
{
    QVERIFY(f.server().start());
    f.server().setPage("/controlled.html", ControlledPage);
    f.server().setPage("/received", ReceivedPage);
    f.server().setPage("/events.html", EventsPage);
}

void SetValueTest::init()
{
    f.setUp();
}

void SetValueTest::cleanup()
{
    f.tearDown();
}

void SetValueTest::controlledFormSendsWhatTheScriptSet()
{
    f.start("LOAD_ABSOLUTE_URL\t$BASE/controlled.html\n"
            "FORM_FLD_FIND\t#name\n"
            "FORM_FLD_SET_VALUE\tAnn Lee\n"
            "FORM_FLD_FIND\t#email\n"
            "FORM_FLD_SET_VALUE\tann@example.org\n"
            "FORM_FLD_FIND\t#send\n"
            "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.click();\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(f.evaluate("document.getElementById('got').textContent").toString(),
             QStringLiteral("?name=Ann%20Lee&email=ann%40example.org"));
}

void SetValueTest::eventsFireOncePerCommand_data()
{
    QTest::addColumn<QByteArray>("selector");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("input") << QByteArray("#text") << QByteArray("plain");
    QTest::newRow("textarea") << QByteArray("#area") << QByteArray("two words");
    QTest::newRow("select") << QByteArray("#pick") << QByteArray("b");
    // Quotes, backslashes and a Latin-1 NEL, which a page script reads as a line break.
    QTest::newRow("awkward value")
        << QByteArray("#text") << QByteArray("it's \"q\" \\ \\n \x85 end");
}

void SetValueTest::eventsFireOncePerCommand()
{
    QFETCH(QByteArray, selector);
    QFETCH(QByteArray, value);

    f.start("LOAD_ABSOLUTE_URL\t$BASE/events.html\n"
            "FORM_FLD_FIND\t" +
            selector +
            "\n"
            "FORM_FLD_SET_VALUE\t" +
            value + "\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));

    const QString id = QString::fromLatin1(selector.mid(1));
    const QString v = QString::fromLatin1(value);
    const QStringList expected = {"input:" + id + ":true:" + v, "change:" + id + ":true:" + v};
    QCOMPARE(f.evaluate("window.seen").toStringList(), expected);
    QCOMPARE(f.evaluate("document.querySelector('" + QString::fromLatin1(selector) + "').value")
                 .toString(),
             v);
}

STRAVENOR_TEST_MAIN(SetValueTest)
#include "tst_setvalue.moc"
