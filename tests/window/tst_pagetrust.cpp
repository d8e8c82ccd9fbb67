// A page cannot fool the runner: pages that replace what our code would use, commands that
// end "ok" without doing their work, loads over pages that navigate by themselves, and secrets
// that a page or a failure would echo.
#include "runfixture.h"
#include "testmain.h"

namespace {
// The page keeps what it needs to tell the truth before anything is replaced, and reports the
// real state of its fields to the server: every input and change event with the field's real
// value, every attribute change with the attribute's real value.
const QByteArray TruthTeller = R"(<script>
(function () {
  var apply = Reflect.apply, send = window.fetch, enc = encodeURIComponent;
  var valueOf = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').get;
  var idOf = Object.getOwnPropertyDescriptor(Element.prototype, 'id').get;
  var targetOf = Object.getOwnPropertyDescriptor(Event.prototype, 'target').get;
  var attr = Element.prototype.getAttribute, listen = EventTarget.prototype.addEventListener;
  function report(kind, el, text) {
    apply(send, window, ['/report?' + kind + '=' + enc(apply(idOf, el, []) + ':' + text)]);
  }
  ['input', 'change'].forEach(function (type) {
    apply(listen, document, [type, function (e) {
      var el = apply(targetOf, e, []);
      report(type, el, apply(valueOf, el, []));
    }, true]);
  });
  new MutationObserver(function (records) {
    for (var i = 0; i < records.length; ++i) {
      var name = records[i].attributeName;
      report('attr', records[i].target, name + '=' + apply(attr, records[i].target, [name]));
    }
  }).observe(document.documentElement, { attributes: true, subtree: true });
})();
</script>)";

QByteArray hostilePage(const QByteArray &override)
{
    return "<html><head>" + TruthTeller +
           "</head><body><input id=\"decoy\"><input id=\"name\">"
           "<input id=\"pw\" type=\"password\"><script>" +
           override + "</script></body></html>";
}

const QByteArray FormPage = R"(<html><body>
<input id="name"><input id="pw" type="password"><input id="num" type="number">
<input id="file" type="file"><div id="box"></div>
<select id="pick"><option value="a">A</option></select>
</body></html>)";
} // namespace

class PageTrustTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void replacedGlobalsDoNotReachUs_data();
    void replacedGlobalsDoNotReachUs();
    void workNotDoneIsNoted_data();
    void workNotDoneIsNoted();
    void strictFailsOnANote();
    void loadWaitsForThePageItAskedFor_data();
    void loadWaitsForThePageItAskedFor();
    void secretsNeverShow_data();
    void secretsNeverShow();

private:
    // Runs `script` and collects its notes and exceptions as "LINE TEXT".
    QStringList runCollectingNotes(const QByteArray &script);

    RunFixture f;
};

void PageTrustTest::initTestCase()
{
    QVERIFY(f.server().start());
    f.server().setPage("/form.html", FormPage);
    f.server().setPage("/other.html", "<html><body><p>other</p></body></html>");
    // Navigates to itself every 50 ms, as a page with a short meta refresh does.
    f.server().setPage("/restless.html",
                       "<html><body><p id='r'>r</p><script>setTimeout(function () {"
                       " location.replace('/restless.html?' + Date.now()); }, 50);</script>"
                       "</body></html>");
    f.server().setPage("/refreshing.html",
                       "<html><head><meta http-equiv='refresh' content='0.05'></head>"
                       "<body><p id='r'>r</p></body></html>");
    f.server().setPage("/target.html", "<html><body><p id='here'>here</p></body></html>");
    f.server().setPage("/echo.html", "<html><body><input id='pw' type='password'>"
                                     "<input id='show'></body></html>");
}

void PageTrustTest::init()
{
    f.setUp();
}

void PageTrustTest::cleanup()
{
    f.tearDown();
    QVERIFY(noVisibleTopLevel());
}

QStringList PageTrustTest::runCollectingNotes(const QByteArray &script)
{
    auto seen = std::make_shared<QStringList>();
    auto collect = [seen](int line, const QString &text) {
        seen->append(QString::number(line) + QLatin1Char(' ') + text);
    };
    connect(&f.window(), &Stravenor::commandNote, &f.window(), collect);
    connect(&f.window(), &Stravenor::pageScriptThrew, &f.window(), collect);
    f.start(script);
    if (!f.waitForOutcome())
        return {QStringLiteral("no outcome")};
    return *seen;
}

void PageTrustTest::replacedGlobalsDoNotReachUs_data()
{
    QTest::addColumn<QByteArray>("override");
    QTest::newRow("querySelector gives a decoy")
        << QByteArray("Document.prototype.querySelector = function () {"
                      " return document.getElementById('decoy'); };");
    QTest::newRow("Map") << QByteArray("window.Map = function () { throw new Error('no Map'); };");
    QTest::newRow("Map get") << QByteArray("Map.prototype.get = function () { return null; };");
    QTest::newRow("defineProperty")
        << QByteArray("Object.defineProperty = function () { throw new Error('no'); };");
    QTest::newRow("Function call")
        << QByteArray("Function.prototype.call = function () { throw new Error('no call'); };");
    QTest::newRow("value setter") << QByteArray(
        "Object.defineProperty(HTMLInputElement.prototype, 'value', {"
        " set: function () {}, get: function () { return 'fake'; } });");
    QTest::newRow("Event") << QByteArray("window.Event = function () { throw new Error('no'); };");
    QTest::newRow("HTMLInputElement") << QByteArray("window.HTMLInputElement = function () {};");
    QTest::newRow("type getter") << QByteArray(
        "Object.defineProperty(HTMLInputElement.prototype, 'type', {"
        " get: function () { return 'text'; } });");
    QTest::newRow("String") << QByteArray("window.String = function () { return 'fake'; };");
    QTest::newRow("registry defined first")
        << QByteArray("var decoy = document.getElementById('decoy');"
                      "Object.defineProperty(window, '__stravenorElements', { value: {"
                      " get: function () { return decoy; }, set: function () {},"
                      " clear: function () {} } });");
}

void PageTrustTest::replacedGlobalsDoNotReachUs()
{
    QFETCH(QByteArray, override);
    f.server().setPage("/hostile.html", hostilePage(override));

    // A missing element is missing, whatever the page's querySelector says.
    f.start("LOAD_ABSOLUTE_URL\t$BASE/hostile.html\nFORM_FLD_FIND\t#missing\n");
    QVERIFY(f.waitForOutcome());
    QCOMPARE(f.outcomeText(), QStringLiteral("Can not find element with CSS selector: #missing"));
    f.catcher().clear();
    f.server().clearRequests();

    QStringList shown;
    connect(&f.window(), &Stravenor::commandFinished, &f.window(),
            [&shown](int, const QString &, const QString &value, bool, qint64) {
                shown.append(value);
            });
    const QStringList notes =
        runCollectingNotes("LOAD_ABSOLUTE_URL\t$BASE/hostile.html\n"
                           "FORM_FLD_FIND\t#name\n"
                           "FORM_FLD_SET_VALUE\tada\n"
                           "FORM_FLD_SET_ATTR\ttitle=hello\n"
                           "FORM_FLD_EXE_JAVA_SCRIPT\tthrow new Error('oops')\n"
                           "FORM_FLD_FIND\t#pw\n"
                           "FORM_FLD_SET_VALUE\ts3cret-pw\n"
                           "FORM_FLD_EXE_JAVA_SCRIPT\tthrow 'is ' + this.id\n");
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(notes, (QStringList{"5 Error: oops", "8 ********"}));

    const auto reported = [this](const QString &report) {
        return RunFixture::waitUntil(
            [&] { return f.server().requests().contains("/report?" + report); }, 5000);
    };
    QVERIFY2(reported("input=name%3Aada"), qPrintable(f.server().requests().join(' ')));
    QVERIFY2(reported("change=name%3Aada"), qPrintable(f.server().requests().join(' ')));
    QVERIFY2(reported("attr=name%3Atitle%3Dhello"), qPrintable(f.server().requests().join(' ')));
    QVERIFY2(reported("change=pw%3As3cret-pw"), qPrintable(f.server().requests().join(' ')));
    for (const QString &request : f.server().requests())
        QVERIFY2(!request.contains("decoy"), qPrintable(request));

    for (const QString &text : shown + f.statusMessages())
        QVERIFY2(!text.contains("s3cret"), qPrintable(text));
}

void PageTrustTest::workNotDoneIsNoted_data()
{
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<QStringList>("notes");

    QTest::newRow("all done") << QByteArray("FORM_FLD_FIND\t#name\nFORM_FLD_SET_VALUE\tx\n"
                                            "FORM_FLD_SET_ATTR\ttitle=t\n"
                                            "FORM_FLD_EXE_JAVA_SCRIPT\tthis.title = 'u'\n")
                              << QStringList();
    QTest::newRow("page replaced")
        << QByteArray("FORM_FLD_FIND\t#name\nLOAD_ABSOLUTE_URL\t$BASE/other.html\n"
                      "FORM_FLD_SET_VALUE\tx\nFORM_FLD_SET_ATTR\ttitle=t\n"
                      "FORM_FLD_EXE_JAVA_SCRIPT\tthis.title = 'u'\n")
        << QStringList{"4 the element found on line 2 is no longer on the page; nothing was done",
                       "5 the element found on line 2 is no longer on the page; nothing was done",
                       "6 the element found on line 2 is no longer on the page; nothing was done"};
    QTest::newRow("node removed")
        << QByteArray("FORM_FLD_FIND\t#name\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.remove()\n"
                      "FORM_FLD_SET_VALUE\tx\n")
        << QStringList{"4 the element found on line 2 is no longer on the page; nothing was done"};
    QTest::newRow("select without the option")
        << QByteArray("FORM_FLD_FIND\t#pick\nFORM_FLD_SET_VALUE\tz\n")
        << QStringList{"3 the field did not take the value"};
    QTest::newRow("number field given text")
        << QByteArray("FORM_FLD_FIND\t#num\nFORM_FLD_SET_VALUE\tabc\n")
        << QStringList{"3 the field did not take the value"};
    QTest::newRow("element without a value")
        << QByteArray("FORM_FLD_FIND\t#box\nFORM_FLD_SET_VALUE\tx\n")
        << QStringList{"3 the field did not take the value"};
    QTest::newRow("attribute name with a digit first")
        << QByteArray("FORM_FLD_FIND\t#name\nFORM_FLD_SET_ATTR\t1bad=x\n")
        << QStringList{"3 the page refused the attribute name \"1bad\""};
    QTest::newRow("attribute name with a space")
        << QByteArray("FORM_FLD_FIND\t#name\nFORM_FLD_SET_ATTR\ta b=x\n")
        << QStringList{"3 the page refused the attribute name \"a b\""};
    QTest::newRow("code that does not compile")
        << QByteArray("FORM_FLD_FIND\t#name\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.value = ;\n")
        << QStringList{"3 the script did not compile: SyntaxError: Unexpected token ';'"};
}

void PageTrustTest::workNotDoneIsNoted()
{
    QFETCH(QByteArray, commands);
    const QStringList notes =
        runCollectingNotes("LOAD_ABSOLUTE_URL\t$BASE/form.html\n" + commands + "WAIT\t0\n");
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QTEST(notes, "notes");
}

void PageTrustTest::strictFailsOnANote()
{
    RunSettings settings = f.window().runSettings();
    settings.strict = true;
    f.window().setRunSettings(settings);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#pick\nFORM_FLD_SET_VALUE\tz\n"
            "FORM_FLD_SET_ATTR\ttitle=never\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(f.outcomeIsFailure());
    QCOMPARE(f.outcomeText(), QStringLiteral("the field did not take the value"));
    QCOMPARE(f.evaluate("document.getElementById('pick').title").toString(), QString());
}

// The page asked for, not the end of a navigation the old page started by itself.
void PageTrustTest::loadWaitsForThePageItAskedFor_data()
{
    QTest::addColumn<QByteArray>("restless");
    QTest::newRow("script") << QByteArray("/restless.html");
    QTest::newRow("meta refresh") << QByteArray("/refreshing.html");
}

void PageTrustTest::loadWaitsForThePageItAskedFor()
{
    QFETCH(QByteArray, restless);
    for (int i = 0; i < 20; ++i) {
        f.catcher().clear();
        f.start("LOAD_ABSOLUTE_URL\t$BASE" + restless + "\nWAIT\t" + QByteArray::number(40 + i) +
                "\nLOAD_ABSOLUTE_URL\t$BASE/target.html\nFORM_FLD_FIND\t#here\n");
        QVERIFY(f.waitForOutcome());
        QVERIFY2(!f.outcomeIsFailure(),
                 qPrintable(QString::number(i) + QLatin1Char(' ') + f.outcomeText()));
    }
}

void PageTrustTest::secretsNeverShow_data()
{
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("notes");

    QTest::newRow("attribute format error on a password field")
        << QByteArray("FORM_FLD_FIND\t#pw\nFORM_FLD_SET_ATTR\tpw-is-s3cret\n")
        << "Error in attribute format ********. Must be in format: "
           "attribute_name=attribute_value"
        << QStringList();
    QTest::newRow("the page echoes the password")
        << QByteArray("FORM_FLD_FIND\t#pw\nFORM_FLD_SET_VALUE\ts3cret\nFORM_FLD_FIND\t#show\n"
                      "FORM_FLD_EXE_JAVA_SCRIPT\tthrow 'you typed ' + "
                      "document.getElementById('pw').value\n")
        << QString() << QStringList{"5 you typed ********"};
    QTest::newRow("a URL with a password")
        << QByteArray("LOAD_ABSOLUTE_URL\thttp://bob:s3cret@127.0.0.1:1/\n")
        << "the load failed: a port the engine does not connect to\nError while loading url: "
           "http://bob:********@127.0.0.1:1/"
        << QStringList();
}

void PageTrustTest::secretsNeverShow()
{
    QFETCH(QByteArray, commands);
    QFETCH(QString, outcome);
    QStringList shown;
    connect(&f.window(), &Stravenor::commandFinished, &f.window(),
            [&shown](int, const QString &, const QString &value, bool, qint64) {
                shown.append(value);
            });
    const QStringList notes = runCollectingNotes("LOAD_ABSOLUTE_URL\t$BASE/echo.html\n" + commands);
    if (!outcome.isEmpty())
        QCOMPARE(f.toldFailure(), outcome);
    QTEST(notes, "notes");
    for (const QString &text : shown + f.statusMessages() + notes + QStringList{f.toldFailure()})
        QVERIFY2(!text.contains("s3cret"), qPrintable(text));
}

STRAVENOR_TEST_MAIN(PageTrustTest)
#include "tst_pagetrust.moc"
