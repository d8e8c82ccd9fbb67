// `>>>` into frames of another site: the page on 127.0.0.1, its payment frames served by other
// servers (localhost, other ports), as checkout pages keep their card fields.
#include "controlledfield.h"
#include "runfixture.h"
#include "scriptframe.h"
#include "testmain.h"

namespace {
// A field controlled the way React controls one: the frame's state changes only from input
// events, a tracker on the element ignores values assigned through the element itself, and
// each render writes the state back. Sending reports the state to the frame's own server, with
// the frame's name, so that two frames of one address tell who sent what.
QByteArray cardPage(const QByteArray &extraScript = QByteArray())
{
    return R"(<html><body><input id="decoy"><input id="card"><button id="send">Send</button>
<script>)" +
           QByteArray(ControlledFieldScript) + R"(
var state = '';
var el = document.getElementById('card');
controlField(el, function (now) { state = now; el.value = state; });
var report = fetch;
document.getElementById('send').addEventListener('click', function () {
  report('/received?' + (window.name ? window.name + '-' : '') + 'card=' +
         encodeURIComponent(state));
});
window.pay = function (what) { report('/paid?' + encodeURIComponent(what)); };
)" + extraScript +
           "</script></body></html>";
}

// The frame's page replaces what a script of the embedding page could lean on: the search, the
// classes, the events, the way to its parent.
const QByteArray Hostile = R"(
var decoy = document.getElementById('decoy');
Document.prototype.querySelector = function () { return decoy; };
Element.prototype.querySelector = function () { return decoy; };
Document.prototype.getElementById = function () { return decoy; };
Object.defineProperty(HTMLInputElement.prototype, 'value', { set: function () {} });
EventTarget.prototype.dispatchEvent = function () { return true; };
Object.getOwnPropertyDescriptor = function () { return undefined; };
window.Map = function () { throw new Error('no maps here'); };
window.parent = window;
window.frames = [];
window.CustomEvent = function () { throw new Error('no events here'); };
)";

QByteArray frameTag(const QByteArray &id, const QByteArray &src, const QByteArray &name = "")
{
    return "<iframe id=\"" + id + "\" name=\"" + name + "\" src=\"" + src + "\"></iframe>";
}

// What a script fills: a chain to a field and the value it gets, for each field.
using Fields = QList<QPair<QByteArray, QByteArray>>;

QByteArray page(const QByteArray &body)
{
    return "<html><body><p>shop</p>" + body + "</body></html>";
}
} // namespace

class OtherSiteFramesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void valueReachesTheFrameServer_data();
    void valueReachesTheFrameServer();
    void javaScriptCommandCallsTheFrameOwnFunction();
    void frameReplacedMidRunIsGone();

private:
    void run(const QByteArray &script);
    static bool requested(const TestServer &server, const QString &request);
    // http://localhost:PORT of the payment server; http://127.0.0.1:PORT of the third one.
    QByteArray payBase() const { return "http://localhost:" + QByteArray::number(m_pay.port()); }
    QByteArray thirdBase() const
    {
        return "http://127.0.0.1:" + QByteArray::number(m_third.port());
    }

    RunFixture f;
    TestServer m_pay;
    TestServer m_third;
    QStringList m_notes; // work not done, and exceptions of code run on elements
};

void OtherSiteFramesTest::initTestCase()
{
    if (!ScriptFrame::canReachOtherSites())
        QSKIP("this engine cannot reach frames of another site: Qt 6.8 or later can");
    QVERIFY(f.server().start());
    QVERIFY(m_pay.start());
    QVERIFY(m_third.start());
    TestServer &shop = f.server();

    for (TestServer *s : {&m_pay, &m_third}) {
        s->setPage("/card.html", cardPage());
        s->setPage("/received", "<html><body>received</body></html>");
        s->setPage("/paid", "<html><body>paid</body></html>");
    }
    m_pay.setPage("/hostile-card.html", cardPage(Hostile));
    // A frame of a third site inside the payment frame, and a same-site frame inside it.
    m_pay.setPage("/third.html", page(frameTag("pay", thirdBase() + "/card.html")));
    m_pay.setPage("/own.html", page(frameTag("pay", "/card.html")));
    TestServer::Route slow;
    slow.body = cardPage();
    slow.delayMs = 600;
    m_pay.setRoute("/slow-card.html", slow);

    shop.setPage("/received", "<html><body>received</body></html>");
    shop.setPage("/paid", "<html><body>paid</body></html>");
    shop.setPage("/same.html", page("<input id=\"card\">"));
    shop.setPage("/checkout.html", page(frameTag("pay", payBase() + "/card.html")));
    // Two frames of one address after a frame of the shop's own; the second is added later, in
    // front of the first, so the order the frames came in is not the order the page shows.
    shop.setPage("/split.html",
                 page(frameTag("own", "/same.html") + "<div id=\"fields\">" +
                      frameTag("expiry", payBase() + "/card.html", "expiry") +
                      "</div><script>var f = document.createElement('iframe'); f.id = 'number';"
                      " f.name = 'number'; f.src = '" +
                      payBase() +
                      "/card.html'; var box = document.getElementById('fields');"
                      " box.insertBefore(f, box.firstChild);</script>"));
    shop.setPage("/nested.html", page(frameTag("outer", payBase() + "/third.html")));
    shop.setPage("/own-inside.html", page(frameTag("outer", payBase() + "/own.html")));
    shop.setPage("/hostile.html", page(frameTag("pay", payBase() + "/hostile-card.html")));
    shop.setPage("/late.html", "<html><body><script>setTimeout(function () {"
                               " var f = document.createElement('iframe'); f.id = 'pay';"
                               " f.src = '" +
                                   payBase() +
                                   "/slow-card.html'; document.body.appendChild(f);"
                                   "}, 100);</script></body></html>");
    // The shop has a function of the same name: a command must call the frame's.
    shop.setPage("/shop-pays.html",
                 page(frameTag("pay", payBase() + "/card.html") +
                      "<script>window.pay = function () { fetch('/paid?shop'); };</script>"));
    // Replaces its payment frame by a new one of the same address when the frame asks.
    shop.setPage("/replaces.html",
                 page(frameTag("pay", payBase() + "/card.html") +
                      "<script>addEventListener('message', function () {"
                      " var old = document.getElementById('pay'), f = old.cloneNode();"
                      " old.replaceWith(f); });</script>"));
}

void OtherSiteFramesTest::init()
{
    f.setUp();
    m_pay.clearRequests();
    m_third.clearRequests();
    m_notes.clear();
    const auto note = [this](int line, const QString &text) {
        m_notes.append(QString::number(line) + ' ' + text);
    };
    connect(&f.window(), &Stravenor::commandNote, &f.window(), note);
    connect(&f.window(), &Stravenor::pageScriptThrew, &f.window(), note);
}

void OtherSiteFramesTest::cleanup()
{
    f.tearDown();
    QVERIFY(noVisibleTopLevel());
}

void OtherSiteFramesTest::run(const QByteArray &script)
{
    f.start(script);
    QVERIFY(f.waitForOutcome());
}

bool OtherSiteFramesTest::requested(const TestServer &server, const QString &request)
{
    return RunFixture::waitUntil([&] { return server.requests().contains(request); }, 5000);
}

void OtherSiteFramesTest::valueReachesTheFrameServer_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QByteArray>("sends"); // the chains to the buttons that send, one per line
    QTest::addColumn<bool>("third");       // the third server receives, not the payment one
    QTest::addColumn<QStringList>("received");
    QTest::addColumn<int>("wait");

    QTest::newRow("frame of another site")
        << QByteArray("/checkout.html") << Fields{{"iframe#pay >>> #card", "4242 4242"}}
        << QByteArray("#pay >>> #send") << false << QStringList{"/received?card=4242%204242"} << 0;
    QTest::newRow("two frames of one address, filled in the other order")
        << QByteArray("/split.html")
        << Fields{{"#expiry >>> #card", "12/30"}, {"#number >>> #card", "4242"}}
        << QByteArray("#number >>> #send\n#expiry >>> #send") << false
        << QStringList{"/received?number-card=4242", "/received?expiry-card=12%2F30"} << 0;
    QTest::newRow("frame of a third site in the frame")
        << QByteArray("/nested.html") << Fields{{"#outer >>> #pay >>> #card", "4242 4242"}}
        << QByteArray("#outer >>> #pay >>> #send") << true
        << QStringList{"/received?card=4242%204242"} << 0;
    QTest::newRow("same-site frame in the frame")
        << QByteArray("/own-inside.html") << Fields{{"#outer >>> #pay >>> #card", "4242 4242"}}
        << QByteArray("#outer >>> #pay >>> #send") << false
        << QStringList{"/received?card=4242%204242"} << 0;
    QTest::newRow("frame whose page replaces its globals")
        << QByteArray("/hostile.html") << Fields{{"#pay >>> #card", "4242 4242"}}
        << QByteArray("#pay >>> #send") << false << QStringList{"/received?card=4242%204242"} << 0;
    QTest::newRow("frame still loading, with a wait")
        << QByteArray("/late.html") << Fields{{"#pay >>> #card", "4242 4242"}}
        << QByteArray("#pay >>> #send") << false << QStringList{"/received?card=4242%204242"} << 5;
}

// The value typed reaches the frame's own server: the field took it as typing gives it, so the
// frame's framework state has it; the attribute and the code run on the element see it too.
void OtherSiteFramesTest::valueReachesTheFrameServer()
{
    QFETCH(QByteArray, page);
    QFETCH(Fields, fields);
    QFETCH(QByteArray, sends);
    QFETCH(bool, third);
    QFETCH(QStringList, received);
    QFETCH(int, wait);
    RunSettings settings = f.window().runSettings();
    settings.elementWaitSeconds = wait;
    f.window().setRunSettings(settings);

    QByteArray script = "LOAD_ABSOLUTE_URL\t$BASE" + page + "\n";
    for (const auto &[field, value] : fields) {
        script += "FORM_FLD_FIND\t" + field + "\nFORM_FLD_SET_VALUE\t" + value +
                  "\nFORM_FLD_SET_ATTR\tdata-filled=" + value +
                  "\nFORM_FLD_EXE_JAVA_SCRIPT\tif (this.value !== '" + value +
                  "' || this.getAttribute('data-filled') !== '" + value +
                  "') throw 'not the field'\n";
    }
    for (const QByteArray &send : sends.split('\n'))
        script += "FORM_FLD_FIND\t" + send + "\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.click()\n";
    run(script);
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QVERIFY2(m_notes.isEmpty(), qPrintable(m_notes.join('\n')));
    const TestServer &server = third ? m_third : m_pay;
    for (const QString &request : received)
        QVERIFY2(requested(server, request), qPrintable(server.requests().join(' ')));
    // Nothing the frame sent went anywhere else.
    QVERIFY(!f.server().requests().join(' ').contains("/received"));
}

void OtherSiteFramesTest::javaScriptCommandCallsTheFrameOwnFunction()
{
    run("LOAD_ABSOLUTE_URL\t$BASE/shop-pays.html\nFORM_FLD_FIND\t#pay >>> #card\n"
        "FORM_FLD_EXE_JAVA_SCRIPT\tpay(this.id + ' ' + (window === this.ownerDocument.defaultView))"
        "\n");
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QVERIFY2(m_notes.isEmpty(), qPrintable(m_notes.join('\n')));
    QVERIFY2(requested(m_pay, "/paid?card%20true"), qPrintable(m_pay.requests().join(' ')));
    QVERIFY(!f.server().requests().contains("/paid?shop"));
}

// The page replaces the payment frame by a new one of the same address: what was found in the
// old one is gone, and nothing is done to the new one.
void OtherSiteFramesTest::frameReplacedMidRunIsGone()
{
    run("LOAD_ABSOLUTE_URL\t$BASE/replaces.html\nFORM_FLD_FIND\t#pay >>> #card\n"
        "FORM_FLD_EXE_JAVA_SCRIPT\tparent.postMessage('replace', '*')\nWAIT\t1000\n"
        "FORM_FLD_SET_VALUE\t4242\nFORM_FLD_SET_ATTR\tdata-filled=yes\n"
        "FORM_FLD_EXE_JAVA_SCRIPT\tpay('old frame')\n"
        "FORM_FLD_FIND\t#pay >>> #send\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.click()\n");
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    const QString gone =
        QStringLiteral("the element found on line 2 is no longer on the page; nothing was done");
    QCOMPARE(m_notes, (QStringList{"5 " + gone, "6 " + gone, "7 " + gone}));
    QVERIFY2(requested(m_pay, "/received?card="), qPrintable(m_pay.requests().join(' ')));
    QVERIFY(!m_pay.requests().contains("/paid?old%20frame"));
}

STRAVENOR_TEST_MAIN(OtherSiteFramesTest)
#include "tst_othersiteframes.moc"
