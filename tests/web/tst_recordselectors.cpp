// The selectors a recording gives elements, on markup as pages write it today: test
// attributes first, ids and classes that frameworks make up left out, and a selector that
// matches exactly the element whatever the page holds.
#include "jsliteral.h"
#include "pagescript.h"
#include "scriptworld.h"
#include "testmain.h"

#include <QWebEnginePage>

#include <memory>
#include <optional>

namespace {
// Runs `code` in our world of `page` and waits for its value.
QVariant ours(QWebEnginePage &page, const QString &code)
{
    // An answer that comes after the wait has given up must still have somewhere to go.
    const auto answer = std::make_shared<std::optional<QVariant>>();
    // The answer arrives by callback, so each run holds its own copy of the shared pointer. The
    // world is separate from the page's: the script sees the same elements but not the page's
    // variables.
    page.runJavaScript(code, ScriptWorld::Ours,
                       [answer](const QVariant &value) { *answer = value; });
    // Waiting this way keeps the event loop turning, without which the callback could not be
    // delivered. After 10 seconds the result is an invalid QVariant, which callers that convert to
    // a list see as empty.
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, 10000))
        return QVariant();
    return **answer;
}

// An expression whose value is the object with selectorFor, looksGenerated and cssString. The
// script is wrapped as a function and called where it is used, so callers append a method name
// straight to it and nothing stays in the page between calls. The script must therefore be a
// single function expression.
QString rules()
{
    return QStringLiteral("(") + pageScript("selectorrules") + QStringLiteral(")()");
}
} // namespace

class RecordSelectorsTest : public QObject
{
    Q_OBJECT

private slots:
    void selectorChosen_data();
    void selectorChosen();
    void looksGenerated_data();
    void looksGenerated();
    void cssString_data();
    void cssString();

private:
    // Replaces the document and returns whether the new one loaded. One page serves every row, so
    // a test calls this before it runs any script, or it would ask about the markup of the row
    // before.
    bool show(const QByteArray &html);
    QWebEnginePage page;
};

bool RecordSelectorsTest::show(const QByteArray &html)
{
    // Watching starts before setHtml, which only begins the load, so that its end cannot be
    // missed.
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.setHtml(QString::fromUtf8(html), QUrl(QStringLiteral("http://127.0.0.1/")));
    // The order matters: after a timeout the spy is empty and first() must not be reached.
    return loaded.wait(10000) && loaded.first().first().toBool();
}

void RecordSelectorsTest::selectorChosen_data()
{
    QTest::addColumn<QByteArray>("html");
    // Pasted into a script as the value of a variable, so it has to be one expression, without a
    // semicolon.
    QTest::addColumn<QString>("target"); // JavaScript that finds the element
    QTest::addColumn<QString>("selector");

    QTest::newRow("test attribute over id and classes")
        << QByteArray("<form><input id='email' name='email'>"
                      "<button id='submit' class='btn primary' data-testid='checkout-submit'>"
                      "Pay</button></form>")
        << "document.getElementById('submit')"
        << R"([data-testid="checkout-submit"])";
    QTest::newRow("data-cy") << QByteArray("<input data-cy='search' id='q' placeholder='Search'>")
                             << "document.querySelector('input')"
                             << R"([data-cy="search"])";
    // [data-qa="item"] would match both items. The id inside belongs to the link, not to the item
    // asked about, so only the position is left.
    QTest::newRow("a test attribute that repeats gives way")
        << QByteArray("<li data-qa='item'><a href='/a' id='first-item'>a</a></li>"
                      "<li data-qa='item'><a href='/b'>b</a></li>")
        << "document.querySelector('li')"
        << "body > li:nth-of-type(1)";
    QTest::newRow("id written by a person")
        << QByteArray("<input id='email' name='mail' class='css-1x2y3z'>")
        << "document.querySelector('input')"
        << "#email";
    QTest::newRow("React's generated id: the name")
        << QByteArray("<form id='login'><input id=':r1:' name='email'></form>")
        << "document.querySelector('input')"
        << R"(input[name="email"])";
    QTest::newRow("Ember's generated id: the placeholder")
        << QByteArray("<input id='ember123' placeholder='Search products'>")
        << "document.querySelector('input')"
        << R"(input[placeholder="Search products"])";
    // Both buttons carry MuiButton-root, so that class could not tell them apart either.
    QTest::newRow("Material's generated id: the label")
        << QByteArray("<button id='mui-87' class='MuiButton-root css-9k2l1m' "
                      "aria-label='Close'>x</button><button class='MuiButton-root'>y</button>")
        << "document.querySelector('button')"
        << R"(button[aria-label="Close"])";
    // input[name="email"] matches two fields; the id of the form around the second one narrows it
    // to that field.
    QTest::newRow("a name in two forms: inside its form")
        << QByteArray("<form id='login'><input name='email'></form>"
                      "<form id='newsletter'><input name='email'></form>")
        << "document.querySelectorAll('input')[1]"
        << R"(#newsletter input[name="email"])";
    QTest::newRow("a radio button of a group: its value")
        << QByteArray("<input type='radio' name='size' value='s'>"
                      "<input type='radio' name='size' value='m'>")
        << "document.querySelectorAll('input')[1]"
        << R"(input[name="size"][value="m"])";
    // Once the hashed classes and active are dropped, primary remains, and only the first button
    // has it.
    QTest::newRow("hashed and state classes left out")
        << QByteArray("<button class='css-1x2y3z sc-bdVaJa kLbxXl active primary'>Buy</button>"
                      "<button class='active'>Back</button>")
        << "document.querySelector('button')"
        << "button.primary";
    // button.btn matches a and b, button.primary matches a and c; only a has both classes.
    QTest::newRow("classes together where none alone is enough")
        << QByteArray("<button class='btn primary'>a</button><button class='btn'>b</button>"
                      "<button class='primary'>c</button>")
        << "document.querySelector('button')"
        << "button.btn.primary";
    // The target is the span holding 2. Each step is a direct child counted from 1 among siblings
    // of the same tag, and the list outside #cart is never reached.
    QTest::newRow("a path from the nearest ancestor that has a selector")
        << QByteArray("<div id='cart'><ul><li><span>1</span></li><li><span>2</span></li></ul>"
                      "</div><ul><li><span>3</span></li></ul>")
        << "document.querySelectorAll('span')[1]"
        << "#cart > ul:nth-of-type(1) > li:nth-of-type(2) > span:nth-of-type(1)";
    QTest::newRow("a test attribute on an ancestor anchors the path")
        << QByteArray("<section data-testid='address'><input><input></section><input>")
        << "document.querySelectorAll('input')[1]"
        << R"([data-testid="address"] > input:nth-of-type(2))";
    QTest::newRow("nothing stable at all: a path from the body")
        << QByteArray("<div class='css-abc123'><div id=':r5:'><span class='sc-xyz12'>a</span>"
                      "<span class='sc-xyz12'>b</span></div></div>")
        << "document.querySelectorAll('span')[1]"
        << "body > div:nth-of-type(1) > div:nth-of-type(1) > span:nth-of-type(2)";
    // The first letter is U+041F, written as \41f and a space. The space ends the escape and is
    // not part of the value, which is why one stands even before the closing quote.
    QTest::newRow("a label beyond Latin-1, escaped")
        << QByteArray("<button aria-label='Поиск'>?</button><button>!</button>")
        << "document.querySelector('button')"
        << R"(button[aria-label="\41f \43e \438 \441 \43a "])";
    // A quote gets a backslash, while braces become hex escapes: { is U+007B, so \7b and its
    // closing space.
    QTest::newRow("quotes and braces in a value")
        << QByteArray("<input placeholder='Say \"hi\" {{name}}'>")
        << "document.querySelector('input')"
        << R"(input[placeholder="Say \"hi\" \7b \7b name\7d \7d "])";
    QTest::newRow("a web component by its tag")
        << QByteArray("<div><sign-up></sign-up></div><p><other-box></other-box></p>")
        << "document.querySelector('sign-up')"
        << "sign-up";
    // The outer document has a #user as well. The selector need only be unique within the shadow
    // root, where a search from the document does not look.
    QTest::newRow("inside a shadow root, unique there")
        << QByteArray("<input id='user'><sign-in></sign-in><script>"
                      "customElements.define('sign-in', class extends HTMLElement {"
                      "constructor() { super(); this.attachShadow({ mode: 'open' }).innerHTML ="
                      "'<input id=\"user\"><input id=\"pass\" type=\"password\">'; } });"
                      "</script>")
        << "document.querySelector('sign-in').shadowRoot.getElementById('user')"
        << "#user";
}

// The selector chosen, and that it matches the element and nothing else in its document or
// shadow root.
void RecordSelectorsTest::selectorChosen()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, target);
    QFETCH(QString, selector);
    // With the doctype the page is in standards mode; in quirks mode ids and classes would match
    // without regard to case.
    QVERIFY(show("<!DOCTYPE html><html><body>" + html + "</body></html>"));
    // getRootNode gives the document or the shadow root holding the element, so uniqueness is
    // judged in the same scope the selector is meant for. Both values go in through one arg call,
    // so a percent sign and digit inside the first text cannot be taken for a placeholder.
    const QVariantList answer =
        ours(page, QStringLiteral("(function () { var el = %1; var chosen = %2.selectorFor(el);"
                                  "var all = el.getRootNode().querySelectorAll(chosen);"
                                  "return [chosen, all.length === 1 && all[0] === el]; })()")
                       .arg(target, rules()))
            .toList();
    // Checked first because a wait that timed out gives an empty list, on which at() would be out
    // of range.
    QCOMPARE(answer.size(), 2);
    QCOMPARE(answer.at(0).toString(), selector);
    QVERIFY(answer.at(1).toBool());
}

void RecordSelectorsTest::looksGenerated_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("generated");
    // Digits alone do not decide: mui-87 and headlessui-menu-button-3 belong here, step-2 and h1
    // do not. Nor do capitals: kLbxXl is here, submitBtn and userID are written names.
    const QStringList generated = {":r1:",
                                   ":R2ab:",
                                   "ember123",
                                   "mui-87",
                                   "css-2duac4",
                                   "sc-bdVaJa",
                                   "kLbxXl",
                                   "hXgHvX",
                                   "Button_primary__3xk9a",
                                   "button-module__primary--a1b2c",
                                   "jss42",
                                   "makeStyles-root-12",
                                   "3f2b8c1e-6a4d-4d1f-9c2e-1b2c3d4e5f60",
                                   "headlessui-menu-button-3",
                                   "react-select-2-input",
                                   "field-123456",
                                   "svelte-1xyz2ab",
                                   "_ngcontent-c12",
                                   "item_42"};
    const QStringList written = {"email",    "login-form",     "step-2",    "address-line-1",
                                 "h1",       "submitBtn",      "firstName", "userID",
                                 "NavBar",   "primary",        "btn-lg",    "col-md-6",
                                 "checkout", "MuiButton-root", "newsletter"};
    // Each name is also its row's name, so a failure shows which one was misjudged; keep names
    // unique across both lists.
    for (const QString &name : generated)
        QTest::newRow(qPrintable(name)) << name << true;
    for (const QString &name : written)
        QTest::newRow(qPrintable(name)) << name << false;
}

void RecordSelectorsTest::looksGenerated()
{
    QFETCH(QString, name);
    QFETCH(bool, generated);
    QVERIFY(show("<!DOCTYPE html><html><body></body></html>"));
    // The name is put between plain single quotes with no escaping, so a row must not contain a
    // quote or a backslash.
    QCOMPARE(
        ours(page,
             QStringLiteral("%1.looksGenerated(%2)").arg(rules(), QStringLiteral("'%1'").arg(name)))
            .toBool(),
        generated);
}

void RecordSelectorsTest::cssString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain") << "Sign in"
                           << R"("Sign in")";
    QTest::newRow("Latin-1 as it is") << "Grüße"
                                      << R"("Grüße")";
    // Two spaces follow the escape: the first ends it, the second is the space of the text itself.
    QTest::newRow("beyond Latin-1") << "€ 5"
                                    << R"("\20ac  5")";
    // One escape for the whole code point, though JavaScript holds it as two units. Without the
    // space, b would be read as another hex digit and the escape would become 1f600b.
    QTest::newRow("beyond the first plane") << QString::fromUtf8("a😀b") << R"("a\1f600 b")";
    // A raw line break would end a CSS string early. The space matters here too: \ac would name
    // U+00AC instead of a line feed followed by c.
    QTest::newRow("tab and line break") << "a\tb\nc"
                                        << R"("a\9 b\a c")";
    QTest::newRow("quote and backslash") << "a\"b\\c"
                                         << R"("a\"b\\c")";
}

// What the rules write stays Latin-1 on one line, and a selector reads it back as the text.
void RecordSelectorsTest::cssString()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QVERIFY(show("<!DOCTYPE html><html><body><p id='p'></p></body></html>"));
    // The text is set as an attribute directly, with no CSS involved, then looked up through the
    // written string. The paragraph is found only if the browser's own CSS parser turns the
    // escapes back into exactly that text. The literal helper carries quotes, backslashes and line
    // breaks into the script.
    const QVariantList answer =
        ours(page, QStringLiteral("(function (text) { var rules = %1, p = document.getElementById("
                                  "'p'); p.setAttribute('data-x', text); var css = "
                                  "rules.cssString(text); return [css, document.querySelector("
                                  "'[data-x=' + css + ']') === p]; })(%2)")
                       .arg(rules(), jsStringLiteral(text)))
            .toList();
    QCOMPARE(answer.size(), 2);
    QCOMPARE(answer.at(0).toString(), written);
    QVERIFY(answer.at(1).toBool());
}

STRAVENOR_TEST_MAIN(RecordSelectorsTest)
#include "tst_recordselectors.moc"
