// The recording window driven as a user drives it, with the mouse and the keys, on pages served
// on 127.0.0.1; each script it saves is then run by the built program, headless, against the
// same pages, and the server must receive the same requests and files as while recording.
#include "controlledfield.h"
#include "datafile.h"
#include "keywords.h"
#include "modalcatcher.h"
#include "payload.h"
#include "recordingwindow.h"
#include "scriptframe.h"
#include "scriptparser.h"
#include "scriptworld.h"
#include "testmain.h"
#include "testserver.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <optional>

// Drives the recording window with mouse and key events on served pages and compares the recorded
// lines with what was done. open() makes the window and loads a page, click(), type() and press()
// act on it, and the wait functions poll, because page, engine and server answer in their own
// time. For a replay, the saved script goes to the built program in a process of its own while
// this one keeps serving, and what the server received is compared with the recording. The
// server's logs are shared by the tests, so they are cleared before each test and before a replay.
class RecorderTest;

namespace {
// The status stays -1 when the program does not start, runs too long or crashes, so a comparison
// with 0 fails in those cases too.
struct Result
{
    int status = -1;
    QString out;
    QString err;
};

// What the user does on a page of the table, once it has loaded.
using Actions = std::function<void(RecorderTest &)>;

// Each page of the table; forms send with GET, so the server's requests show their fields.
const QByteArray PlainPage = R"(<html><body>
<form action="/plain-done">
<label>Name <input name="name" autofocus></label>
<label>Comment <textarea name="comment"></textarea></label>
<div contenteditable="true" id="notes" aria-label="Notes" style="min-height:2em"></div>
<input type="hidden" name="notes">
<button>Send</button>
</form>
<script>
document.querySelector('form').addEventListener('submit', function () {
  this.notes.value = document.getElementById('notes').textContent;
});
</script></body></html>)";

// The request carries `state`, not the field's content. Since `state` changes only in the callback
// given to controlField, text that merely appears in the field without that callback running would
// be missing from the request.
const QByteArray ReactPage = R"(<html><body><input id="name" placeholder="Your name">
<button id="send">Send</button><script>)" +
                             QByteArray(ControlledFieldScript) + R"(
var state = '', el = document.getElementById('name');
controlField(el, function (now) { state = now; el.value = state; });
document.getElementById('send').addEventListener('click', function () {
  location.href = '/react-done?name=' + encodeURIComponent(state);
});
</script></body></html>)";

// Post is checked at the start, so the request shows courier only if the choice really changed.
// The checkbox has no id and has to be found by its name and value.
const QByteArray ChoicesPage = R"(<html><body><form action="/choices-done">
<input name="who" placeholder="Who">
<select name="size"><option value="s">Small</option><option value="m">Medium</option>
<option value="l">Large</option></select>
<label><input type="checkbox" name="gift" value="yes"> Gift wrap</label>
<input type="radio" name="ship" value="post" id="post" checked><label for="post">Post</label>
<input type="radio" name="ship" value="courier" id="courier"><label for="courier">Courier</label>
<button>Order</button></form></body></html>)";

const QByteArray LinkPage =
    R"(<html><body><p>Start</p><a href="/linked.html" id="next">Next</a></body></html>)";
// Reached only through the link, so a replay has to wait for the load before it can find #q.
const QByteArray LinkedPage = R"(<html><body><form action="/linked-done">
<input name="q" id="q"><button>Go</button></form></body></html>)";

// With a single text field and no button, the browser sends the form on Enter by itself.
const QByteArray EnterPage = R"(<html><body><form action="/search">
<input name="q" aria-label="Search"></form></body></html>)";

// The photo field is not displayed and opens through the button's click handler. That button has
// type="button", so it does not send the form, whereas #send has no type and does.
const QByteArray UploadPage = R"(<html><body>
<form method="post" action="/upload-done" enctype="multipart/form-data">
<input type="file" name="doc" id="doc">
<input type="file" name="photo" id="photo" style="display:none">
<button type="button" id="pick" onclick="document.getElementById('photo').click();">Photo</button>
<button id="send">Upload</button></form></body></html>)";

// The Join handler reads the card number out of the frame and the address out of the shadow root,
// so one request proves that both were filled. The frame's document can be read because it comes
// from the same server.
const QByteArray FramesPage = R"(<html><body>
<iframe id="card-frame" src="/card.html" style="width:400px;height:60px"></iframe>
<sign-up></sign-up>
<script>
customElements.define('sign-up', class extends HTMLElement {
  constructor() {
    super();
    var root = this.attachShadow({ mode: 'open' });
    root.innerHTML = '<input id="email" placeholder="E-mail"><button id="join">Join</button>';
    root.getElementById('join').addEventListener('click', function () {
      var card = document.getElementById('card-frame').contentDocument.getElementById('card');
      location.href = '/frames-done?card=' + encodeURIComponent(card.value) + '&email=' +
        encodeURIComponent(root.getElementById('email').value);
    });
  }
});
</script></body></html>)";
const QByteArray CardPage = R"(<html><body><input id="card" name="card"></body></html>)";

// Ids and classes here look like those that tools generate. The round trip expects the first field
// by its name, the second by its position and the button by its one readable class.
const QByteArray GeneratedPage = R"(<html><body><div class="css-1x2y3z">
<form class="sc-bdVaJa kLbxXl" action="/generated-done">
<div class="css-9k2l1m"><input id=":r1:" class="css-ab12cd" name="email"></div>
<div class="jss42"><input id="ember123" class="sc-hXgHvX" name="field_8a7sd6f"></div>
<button id="mui-87" class="css-1q2w3e MuiButton-root">Send</button>
</form></div></body></html>)";

// The fields also have names, and the first an id, so the expected selectors show that the data
// attributes go before both.
const QByteArray TestIdsPage = R"(<html><body><form action="/testids-done">
<input name="user" id="user" data-testid="login-user">
<input name="code" data-cy="code-field">
<button id="go" class="btn" data-qa="login-submit">Go</button></form></body></html>)";

// The first field takes the focus on load, so the test can type without a click.
const QByteArray LoginPage = R"(<html><body><form action="/login-done">
<input name="user" autofocus><input type="password" name="password">
<button>Sign in</button></form></body></html>)";

// The page of the README's picture.
const QByteArray SignInPage = R"(<html><head><style>
body { font-family: sans-serif; background: #f3f4f6; margin: 0; }
form { background: white; width: 320px; margin: 60px auto; padding: 24px 28px;
       border-radius: 8px; box-shadow: 0 1px 4px rgba(0,0,0,.2); }
h1 { font-size: 22px; margin: 0 0 16px; }
label { display: block; margin: 12px 0 4px; font-size: 14px; }
input[type=email], input[type=password] { width: 100%; padding: 8px; box-sizing: border-box; }
button { margin-top: 18px; width: 100%; padding: 10px; background: #2563eb; color: white;
         border: 0; border-radius: 4px; font-size: 15px; }
</style></head><body><form action="/login-done">
<h1>Sign in</h1>
<label for="email">E-mail</label><input type="email" id="email" name="email" autofocus>
<label for="password">Password</label>
<input type="password" id="password" name="password" data-testid="password">
<label><input type="checkbox" name="remember" value="yes"> Keep me signed in</label>
<button class="css-1x2y3z primary">Sign in</button>
</form></body></html>)";

// Replaces what a recorder in the page's world would lean on, stops every event before any
// listener of its own could see it, and writes a line that looks like one of ours.
const QByteArray HostilePage = R"(<html><body><input id="q"><button id="go">Go</button>
<script>
var go = function () {
  location.href = '/hostile-done?q=' + encodeURIComponent(document.getElementById('q').value);
};
['click', 'input', 'change', 'focusin', 'focusout', 'keydown', 'submit'].forEach(function (t) {
  window.addEventListener(t, function (e) {
    e.stopImmediatePropagation();
    if (t === 'click' && e.target.id === 'go') go();
  }, true);
  document.addEventListener(t, function (e) { e.stopImmediatePropagation(); }, true);
});
console.log('{"k":"click","steps":["#forged"]}');
EventTarget.prototype.addEventListener = function () {};
Document.prototype.querySelectorAll = function () { return []; };
Element.prototype.querySelectorAll = function () { return []; };
window.MutationObserver = function () { throw new Error('no observers here'); };
JSON.stringify = function () { return '{"k":"click","steps":["#forged"]}'; };
</script></body></html>)";

// Goes to another page by itself a moment after the user starts typing.
const QByteArray WanderPage = R"(<html><body><input id="q"><script>
document.getElementById('q').addEventListener('input', function () {
  setTimeout(function () { location.href = '/wandered.html'; }, 300);
}, { once: true });
</script></body></html>)";
// The button sends a request without leaving the page, so its click has to be recorded as one that
// waits for no load.
const QByteArray WanderedPage =
    R"(<html><body><button id="ok" onclick="fetch('/ok');">OK</button></body></html>)";

const QByteArray OpenerPage =
    R"(<html><body><a href="/popup.html" target="_blank" id="open">Open</a></body></html>)";
const QByteArray PopupPage = R"(<html><body><form action="/popup-done">
<input name="x" id="x"><button>Go</button></form></body></html>)";

// Writes into its fields by itself: text inserted as typing inserts it when a field or the editor
// gets the focus (the engine tells of it as of typing), and a value set by script on a click.
const QByteArray WritingPage = R"(<html><body>
<input id="greeting" aria-label="Greeting"><input id="code" aria-label="Code">
<div contenteditable="true" id="notes" aria-label="Notes" style="min-height:2em"></div>
<input id="name" aria-label="Name"><input id="city" aria-label="City">
<input type="number" id="count" aria-label="Count"><button id="send">Send</button>
<script>
['greeting', 'notes'].forEach(function (id) {
  document.getElementById(id).addEventListener('focus', function () {
    setTimeout(function () { document.execCommand('insertText', false, 'written by the page'); });
  });
});
document.getElementById('code').addEventListener('click', function () {
  this.value = 'set by the page';
});
document.getElementById('send').addEventListener('click', function () {
  fetch('/writes-done?' + ['name', 'city', 'count'].map(function (id) {
    return id + '=' + encodeURIComponent(document.getElementById(id).value);
  }).join('&'));
});
</script></body></html>)";

// Gives a command the form it has in a script, name, tab, value, so that the tests can compare
// lines with plain strings.
QString lineOf(const ScriptCommand &command)
{
    return commandName(command.type) + QLatin1Char('\t') + command.value;
}

// The requests that tell what a page received; the engine's own for icons left out.
QStringList received(const TestServer &server)
{
    QStringList requests;
    for (const QString &request : server.requests()) {
        // A request for an icon belongs to no recorded line, so it could come in one pass and not
        // in the other and spoil the comparison.
        if (!request.startsWith(QLatin1String("/favicon")))
            requests.append(request);
    }
    return requests;
}

// One string per file with field, name and hash: two lists are equal only if the same contents
// arrived in the same fields and order.
QStringList uploadsOf(const TestServer &server)
{
    QStringList uploads;
    for (const TestServer::Upload &upload : server.uploads())
        uploads.append(
            QString::fromLatin1(upload.field + ' ' + upload.fileName + ' ' + upload.sha256));
    return uploads;
}
} // namespace

// QTest::addColumn and QFETCH store values in a QVariant, which needs std::function declared as a
// metatype. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Actions)

class RecorderTest : public QObject
{
    Q_OBJECT

public:
    // What a user does: clicks where an element shows, types, presses keys.
    void click(const QString &element);
    void type(const QString &text);
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool waitLoaded(const QString &path);
    bool waitForLines(qsizetype count);
    bool waitForRequest(const QString &prefix);
    // The page takes the files a moment after the chooser has answered.
    bool waitForFiles(const QString &id)
    {
        return QTest::qWaitFor(
            [&] {
                return ours(QStringLiteral("document.getElementById('%1').files.length").arg(id))
                           .toInt() == 1;
            },
            10000);
    }
    // Called before the click that opens the chooser, so the answer is ready when the page asks.
    void chooseFiles(const QStringList &paths) { m_window->page()->setChosenFiles(paths); }
    QString folder() const { return m_dir.path(); }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void hostilePageNeitherHidesNorForges();
    void pageThatWritesIntoFieldsWritesNoLines();
    void pageThatGoesElsewhereByItself();
    void frameOfAnotherSite();
    void unwritableFileKeepsTheLines();
    void closingWithUnsavedLinesAsksOnce();
    void dataFileNeverOverwritesAFileNotNamed();
    void savingReplacesALinkNotItsTarget();
    void pictureOfTheWindow();

private:
    void open(const QString &scriptName, const QString &startPath);
    // A page that goes elsewhere meanwhile may never answer.
    QVariant ours(const QString &code, int timeoutMs = 10000);
    QStringList lines() const;
    QStringList selectors() const;
    QStringList valueArguments(const QMap<QString, QString> &secrets) const;
    Result run(const QStringList &arguments);
    // QWebEngineView passes its input to an inner widget, its focus proxy; events sent to the view
    // itself would not reach the page. It is asked for anew each time, since the engine may
    // replace it.
    QWidget *input() const { return m_window->view()->focusProxy(); }

    TestServer m_server;
    TestServer m_otherSite; // served as localhost: a site of its own
    // Shared by all tests: scripts, data files, the files to upload and the replayed program's
    // settings lie here and go with the object.
    QTemporaryDir m_dir;
    // Declared before the window and so destroyed after it, which is also the order cleanup()
    // uses.
    std::unique_ptr<ModalCatcher> m_catcher;
    // Null between tests, and once a test has dropped it to replay its script.
    std::unique_ptr<RecordingWindow> m_window;
    // Set by open() only; a test that builds its window itself leaves the path of an earlier test
    // here.
    QString m_scriptPath;
};

// Registers the pages once for all tests. A failure here, such as a program that was not built,
// stops the whole run at the start instead of in each replay.
void RecorderTest::initTestCase()
{
    QVERIFY(QFileInfo::exists(QStringLiteral(STRAVENOR_BINARY)));
    QVERIFY(m_dir.isValid());
    QVERIFY(m_server.start());
    QVERIFY(m_otherSite.start());
    const QList<QPair<const char *, QByteArray>> pages = {
        {"/plain.html", PlainPage},       {"/react.html", ReactPage},
        {"/choices.html", ChoicesPage},   {"/link.html", LinkPage},
        {"/linked.html", LinkedPage},     {"/enter.html", EnterPage},
        {"/upload.html", UploadPage},     {"/frames.html", FramesPage},
        {"/card.html", CardPage},         {"/generated.html", GeneratedPage},
        {"/testids.html", TestIdsPage},   {"/login.html", LoginPage},
        {"/hostile.html", HostilePage},   {"/wander.html", WanderPage},
        {"/wandered.html", WanderedPage}, {"/opener.html", OpenerPage},
        {"/popup.html", PopupPage},       {"/signin.html", SignInPage},
        {"/writes.html", WritingPage}};
    for (const auto &page : pages)
        m_server.setPage(QLatin1String(page.first), page.second);
    // The places the pages send their data to. Each answers with a small page, so a form or link
    // that leads there ends in a finished load that waitLoaded() can see.
    for (const char *done :
         {"/plain-done", "/react-done", "/choices-done", "/linked-done", "/search", "/upload-done",
          "/frames-done", "/generated-done", "/testids-done", "/login-done", "/hostile-done", "/ok",
          "/popup-done", "/paid", "/writes-done"})
        m_server.setPage(QLatin1String(done), "<html><body><p id='done'>done</p></body></html>");
    // QFile does not create folders, so this one has to exist before the loop opens a file in it.
    QDir(m_dir.path()).mkpath(QStringLiteral("files"));
    // Two sizes in two folders, so mixed-up files differ in their hashes and a recorded path has
    // to keep its folder.
    for (const auto &file :
         {QPair<const char *, int>{"files/cv.txt", 2000}, {"photo.bin", 70000}}) {
        QFile out(m_dir.filePath(QLatin1String(file.first)));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(payload(file.second, file.second));
    }
}

// The server outlives each test. Without clearing, waitForRequest() could be satisfied by a
// request from an earlier test, as several of them end at /react-done.
void RecorderTest::init()
{
    // A new catcher for each test lets it count boxes from zero.
    m_catcher = std::make_unique<ModalCatcher>();
    m_server.clearRequests();
    m_server.clearUploads();
}

// The window goes before the catcher, so a box that saving or closing might bring up still meets
// it.
void RecorderTest::cleanup()
{
    // Tests that replay have already dropped their window.
    if (m_window) {
        // Whatever a test left unsaved is not asked about.
        m_window->save();
        m_window.reset();
    }
    m_catcher.reset();
}

// Starts a recording on one of the served pages and returns once it has loaded. The load itself is
// the first recorded line, which is why the line counts in the tests begin with one for it.
void RecorderTest::open(const QString &scriptName, const QString &startPath)
{
    m_scriptPath = m_dir.filePath(scriptName);
    // All rows of the round trip use the same name, so the script of the row before is removed
    // first.
    QFile::remove(m_scriptPath);
    m_window = std::make_unique<RecordingWindow>(m_scriptPath);
    m_window->show();
    // Mouse and key events need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->start(m_server.url(startPath));
    QVERIFY(waitLoaded(startPath));
}

// Runs code in the recorder's script world and turns the asynchronous answer into a return value
// by letting events run until it comes. On a timeout the result is an invalid QVariant, which
// converts to false, 0 or an empty string, so callers that poll simply ask again.
QVariant RecorderTest::ours(const QString &code, int timeoutMs)
{
    // An answer that comes after the wait has given up must still have somewhere to go.
    const auto answer = std::make_shared<std::optional<QVariant>>();
    m_window->page()->runJavaScript(code, ScriptWorld::Ours,
                                    [answer](const QVariant &value) { *answer = value; });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, timeoutMs))
        return QVariant();
    // The first star opens the shared pointer, the second the optional, which has a value once the
    // wait has succeeded.
    return **answer;
}

// Compares the path alone, so /react-done?name=Ada counts as /react-done. The address can change
// before the document is complete, so both are asked for, and each question gets one second
// because a page on its way out may not answer.
bool RecorderTest::waitLoaded(const QString &path)
{
    return QTest::qWaitFor(
        [&] {
            return m_window->page()->url().path() == path &&
                   ours(QStringLiteral("document.readyState"), 1000).toString() ==
                       QLatin1String("complete");
        },
        20000);
}

// `element` is JavaScript that finds it, run in our world; the point is in the top page's
// viewport, through the frames of this site it is in. A view just made may drop the first
// press it is sent before the engine is ready for it: the press is sent again until the element
// has heard one.
void RecorderTest::click(const QString &element)
{
    // Takes the element's centre and, for each frame around it, adds the frame's position and the
    // width of its border. A centre at (60, 15) in a frame at (8, 8) with a border of 2 becomes
    // (70, 25). The listener for the press is set in the same call, before any event is sent.
    const QVariantList at =
        ours(QStringLiteral("(function (el) { var r = el.getBoundingClientRect();"
                            "var x = r.left + r.width / 2, y = r.top + r.height / 2;"
                            "for (var w = el.ownerDocument.defaultView; w.frameElement;"
                            "     w = w.frameElement.ownerDocument.defaultView) {"
                            "  var f = w.frameElement, b = f.getBoundingClientRect();"
                            "  x += b.left + f.clientLeft; y += b.top + f.clientTop; }"
                            "window.__pressed = false;"
                            "el.addEventListener('pointerdown', function () {"
                            "  window.__pressed = true; }, { capture: true, once: true });"
                            "return [x, y]; })(%1)")
                 .arg(element))
            .toList();
    // If the expression finds nothing, the script fails on null and no pair comes back; the
    // message then names the expression.
    QVERIFY2(at.size() == 2, qPrintable(element));
    const QPoint point(qRound(at.at(0).toDouble()), qRound(at.at(1).toDouble()));
    // Up to five presses, each with about a second to be noticed. A further one is sent only when
    // the last was not heard, so the recording does not get the same click twice.
    for (int tries = 0; tries < 5; ++tries) {
        QTest::mouseClick(input(), Qt::LeftButton, Qt::NoModifier, point);
        // A page that has gone on since has heard it.
        const QString heard = QStringLiteral("window.__pressed === false ? 'no' : 'yes'");
        // Only "yes" ends the wait: the flag was set, or a new page without the flag answered. An
        // empty answer after a timeout counts as neither, and the question is asked again.
        if (QTest::qWaitFor([&] { return ours(heard, 1000).toString() == QLatin1String("yes"); },
                            1000))
            return;
    }
    QFAIL(qPrintable(QStringLiteral("the click never reached ") + element));
}

// Characters beyond ASCII come as the text of a key, as a keyboard layout or an input method
// gives them. The engine gives an autofocus field the keyboard a while after the load, later on
// a cold start: keys sent before then would go to the body, where no user would type.
void RecorderTest::type(const QString &text)
{
    // Both parts are needed: the page can have the keyboard with no field chosen, and then the
    // body is the active element.
    const QString ready =
        QStringLiteral("document.hasFocus() && document.activeElement !== document.body");
    QVERIFY2(QTest::qWaitFor([&] { return ours(ready, 1000).toBool(); }, 10000),
             "the keyboard never reached a field of the page");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Return makes a new line in a textarea but can send a form when a single-line field has
        // the focus.
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(input(), Qt::Key_Return);
        } else if (c.unicode() < 0x80) {
            QTest::keyClick(input(), char(c.unicode()));
        } else {
            // A character outside the basic plane takes two UTF-16 units and has to go out as one
            // key text. For such a pair `i` moves on by one here and by one more in the loop; for
            // "ü" the length is 1 and nothing is added.
            const qsizetype length = c.isHighSurrogate() ? 2 : 1;
            QTest::sendKeyEvent(QTest::Click, input(), Qt::Key_unknown, text.mid(i, length),
                                Qt::NoModifier);
            i += length - 1;
        }
    }
}

// Unlike type(), does not wait for a field: the key goes to whatever has the keyboard now.
void RecorderTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(input(), key, modifiers);
}

// Counts all commands, the load included. One chosen file makes three: the load, the find and the
// set. More lines than asked for are fine, as some may arrive together.
bool RecorderTest::waitForLines(qsizetype count)
{
    return QTest::qWaitFor([&] { return m_window->recording().commands().size() >= count; }, 10000);
}

// Takes a prefix because forms sent with GET append their fields: "/plain-done" matches
// "/plain-done?name=…".
bool RecorderTest::waitForRequest(const QString &prefix)
{
    return QTest::qWaitFor(
        [&] {
            // One copy of the list for both iterators, which have to belong to the same container.
            const QStringList requests = m_server.requests();
            return std::any_of(requests.cbegin(), requests.cend(),
                               [&](const QString &r) { return r.startsWith(prefix); });
        },
        15000);
}

QStringList RecorderTest::lines() const
{
    QStringList all;
    for (const ScriptCommand &command : m_window->recording().commands())
        all.append(lineOf(command));
    return all;
}

// The find values alone, in recorded order. An element used twice in a row, as with Enter in a
// search field, is listed twice.
QStringList RecorderTest::selectors() const
{
    QStringList all;
    for (const ScriptCommand &command : m_window->recording().commands()) {
        if (command.type == FORM_FLD_FIND)
            all.append(command.value);
    }
    return all;
}

// -var for each secret, with its value, and -secret.
QStringList RecorderTest::valueArguments(const QMap<QString, QString> &secrets) const
{
    QStringList arguments;
    // The names come from the recording and the values from the test's table. A secret the table
    // does not know gets an empty value, and the replay then sends something else than was typed.
    for (const QString &name : m_window->recording().secretNames())
        arguments << QStringLiteral("-var") << name + QLatin1Char('=') + secrets.value(name)
                  << QStringLiteral("-secret") << name;
    return arguments;
}

// The built program, with no display, as on a server, while this process serves the pages.
Result RecorderTest::run(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These would otherwise pass from the test's surroundings to the program and give it a display
    // or a platform of the test's choosing.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Keeps the settings of whoever runs the tests out of the replay, and the replay out of
    // theirs.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(STRAVENOR_BINARY), arguments);
    Result result;
    if (!process.waitForStarted(10000))
        return result;
    // Waits with events running. waitForFinished() would block this thread, and the pages the
    // program asks for are served from this process.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 90000)) {
        process.kill();
        // Lets the killed process end before the QProcess object is destroyed.
        process.waitForFinished();
        return result;
    }
    // A crash has no meaningful exit code, so the status keeps its -1.
    if (process.exitStatus() == QProcess::NormalExit)
        result.status = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// Each row is a task done by hand, the prefix of the request that ends it, and what the recording
// should hold. An empty selector list means that they are not compared.
void RecorderTest::roundTrip_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<Actions>("actions");
    QTest::addColumn<QString>("sent");          // the request that ends the task
    QTest::addColumn<QStringList>("selectors"); // the FORM_FLD_FIND values, when they matter
    QTest::addColumn<QMap<QString, QString>>("secrets");

    // The first text is typed without a click and relies on autofocus. The euro sign lies outside
    // Latin-1, and the line break in the same text tests a value of more than one line.
    QTest::newRow("plain form, autofocus, text beyond Latin-1, rich text")
        << "/plain.html" << Actions([](RecorderTest &t) {
               t.type(QStringLiteral("Ada Lovelace"));
               t.click(QStringLiteral("document.querySelector('textarea')"));
               t.type(QStringLiteral("Grüße\nbientôt €"));
               t.click(QStringLiteral("document.getElementById('notes')"));
               t.type(QStringLiteral("rich text"));
               t.click(QStringLiteral("document.querySelector('button')"));
           })
        << "/plain-done"
        << QStringList{R"(input[name="name"])", R"(textarea[name="comment"])", "#notes",
                       "body > form:nth-of-type(1) > button:nth-of-type(1)"}
        << QMap<QString, QString>();
    QTest::newRow("a field React controls") << "/react.html" << Actions([](RecorderTest &t) {
        t.click(QStringLiteral("document.getElementById('name')"));
        t.type(QStringLiteral("Ada"));
        t.click(QStringLiteral("document.getElementById('send')"));
    }) << "/react-done" << QStringList{"#name", "#send"}
                                            << QMap<QString, QString>();
    // Tab moves from the name to the select and Down changes its choice, with no click on it. The
    // courier is chosen through its label, yet the selector expected is that of the radio button.
    QTest::newRow("select, checkbox, radio button by its label")
        << "/choices.html" << Actions([](RecorderTest &t) {
               t.click(QStringLiteral("document.querySelector('input[name=who]')"));
               t.type(QStringLiteral("Ada"));
               t.press(Qt::Key_Tab);
               t.press(Qt::Key_Down);
               t.click(QStringLiteral("document.querySelector('input[name=gift]')"));
               t.click(QStringLiteral("document.querySelector('label[for=courier]')"));
               t.click(QStringLiteral("document.querySelector('button')"));
           })
        << "/choices-done"
        << QStringList{R"(input[name="who"])", R"(select[name="size"])",
                       R"(input[name="gift"][value="yes"])", "#courier",
                       "body > form:nth-of-type(1) > button:nth-of-type(1)"}
        << QMap<QString, QString>();
    // The wait between the two clicks matters: #q exists only on the second page, and click()
    // fails at once if it finds no element.
    QTest::newRow("a link that loads a page") << "/link.html" << Actions([](RecorderTest &t) {
        t.click(QStringLiteral("document.getElementById('next')"));
        QVERIFY(t.waitLoaded(QStringLiteral("/linked.html")));
        t.click(QStringLiteral("document.getElementById('q')"));
        t.type(QStringLiteral("x"));
        t.click(QStringLiteral("document.querySelector('button')"));
    }) << "/linked-done" << QStringList() << QMap<QString, QString>();
    // The same selector is expected twice: once to set the text and once to send the form from
    // that field.
    QTest::newRow("Enter in a field of a form without a button")
        << "/enter.html" << Actions([](RecorderTest &t) {
               t.click(QStringLiteral("document.querySelector('input')"));
               t.type(QStringLiteral("red shoes"));
               t.press(Qt::Key_Return);
           })
        << "/search" << QStringList{R"(input[name="q"])", R"(input[name="q"])"}
        << QMap<QString, QString>();
    // Lines grow from 1 to 3 and then to 5, a find and a set for each file. The button in front of
    // the hidden field gets no line of its own: the file is set on #photo directly. Each step
    // waits for the page to hold the file before going on.
    QTest::newRow("file fields, one behind a styled button")
        << "/upload.html" << Actions([](RecorderTest &t) {
               t.chooseFiles({t.folder() + QStringLiteral("/files/cv.txt")});
               t.click(QStringLiteral("document.getElementById('doc')"));
               QVERIFY(t.waitForLines(3));
               QVERIFY(t.waitForFiles(QStringLiteral("doc")));
               t.chooseFiles({t.folder() + QStringLiteral("/photo.bin")});
               t.click(QStringLiteral("document.getElementById('pick')"));
               QVERIFY(t.waitForLines(5));
               QVERIFY(t.waitForFiles(QStringLiteral("photo")));
               t.click(QStringLiteral("document.getElementById('send')"));
           })
        << "/upload-done" << QStringList{"#doc", "#photo", "#send"} << QMap<QString, QString>();
    // Each >>> steps into a frame or a shadow root; the part before it finds the frame or the host
    // element.
    QTest::newRow("a frame of this site and a shadow root")
        << "/frames.html" << Actions([](RecorderTest &t) {
               t.click(QStringLiteral("document.getElementById('card-frame').contentDocument"
                                      ".getElementById('card')"));
               t.type(QStringLiteral("4242"));
               t.click(QStringLiteral("document.querySelector('sign-up').shadowRoot"
                                      ".getElementById('email')"));
               t.type(QStringLiteral("ada@example.org"));
               t.click(QStringLiteral("document.querySelector('sign-up').shadowRoot"
                                      ".getElementById('join')"));
           })
        << "/frames-done"
        << QStringList{"#card-frame >>> #card", "sign-up >>> #email", "sign-up >>> #join"}
        << QMap<QString, QString>();
    QTest::newRow("generated ids and hashed classes")
        << "/generated.html" << Actions([](RecorderTest &t) {
               t.click(QStringLiteral("document.querySelectorAll('input')[0]"));
               t.type(QStringLiteral("ada@example.org"));
               t.click(QStringLiteral("document.querySelectorAll('input')[1]"));
               t.type(QStringLiteral("x"));
               t.click(QStringLiteral("document.querySelector('button')"));
           })
        << "/generated-done"
        << QStringList{R"(input[name="email"])",
                       "body > div:nth-of-type(1) > form:nth-of-type(1) > div:nth-of-type(2) > "
                       "input:nth-of-type(1)",
                       "button.MuiButton-root"}
        << QMap<QString, QString>();
    // Every element here could be found by an id or a name, or by its class, but the test
    // attributes are expected.
    QTest::newRow("test attributes") << "/testids.html" << Actions([](RecorderTest &t) {
        t.click(QStringLiteral("document.getElementById('user')"));
        t.type(QStringLiteral("ada"));
        t.click(QStringLiteral("document.querySelector('[data-cy]')"));
        t.type(QStringLiteral("1234"));
        t.click(QStringLiteral("document.getElementById('go')"));
    }) << "/testids-done"
                                     << QStringList{R"([data-testid="login-user"])",
                                                    R"([data-cy="code-field"])",
                                                    R"([data-qa="login-submit"])"}
                                     << QMap<QString, QString>();
    // Enter is pressed in the password field, yet the last selector is the button's, because the
    // browser sends such a form by clicking its button.
    QTest::newRow("a password, sent with Enter")
        << "/login.html" << Actions([](RecorderTest &t) {
               t.type(QStringLiteral("ada"));
               t.press(Qt::Key_Tab);
               t.type(QStringLiteral("s3cret!"));
               t.press(Qt::Key_Return);
           })
        << "/login-done"
        << QStringList{R"(input[name="user"])", R"(input[name="password"])",
                       "body > form:nth-of-type(1) > button:nth-of-type(1)"}
        << QMap<QString, QString>{{"password", "s3cret!"}};
}

// Recorded, saved with Ctrl+S while the keyboard is in the page, checked, and run: the server
// receives what it received while recording.
void RecorderTest::roundTrip()
{
    QFETCH(QString, start);
    QFETCH(Actions, actions);
    QFETCH(QString, sent);
    QFETCH(QStringList, selectors);
    // QFETCH is a macro, and the comma inside QMap<QString, QString> would split it into two
    // arguments.
    typedef QMap<QString, QString> Secrets;
    QFETCH(Secrets, secrets);

    open(QStringLiteral("recorded.txt"), start);
    actions(*this);
    // A failed QVERIFY inside a helper or a row's lambda returns from that function only, so the
    // test has to be ended here.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(waitForRequest(sent));
    // The click that sent it, told by the page, waits for the load it began.
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The empty case is asked first, because last() needs an element.
            const ScriptCommandList &commands = m_window->recording().commands();
            return !commands.isEmpty() &&
                   commands.last().type == FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL;
        },
        10000));
    QVERIFY(waitLoaded(QUrl(m_server.url(sent)).path()));
    // Taken before the save and before the logs are cleared for the replay; this is what the
    // replay is measured against.
    const QStringList whileRecording = received(m_server);
    const QStringList uploadsWhileRecording = uploadsOf(m_server);

    // Sent to the page's widget, so the shortcut has to work while the web view has the keyboard.
    press(Qt::Key_S, Qt::ControlModifier);
    QVERIFY2(QTest::qWaitFor([&] { return !m_window->hasUnsavedLines(); }, 5000),
             qPrintable(lines().join('\n')));
    // On a mismatch the message shows both the recorded lines and the requests, since a wrong
    // selector often explains a missing field.
    if (!selectors.isEmpty())
        QVERIFY2(this->selectors() == selectors,
                 qPrintable(lines().join('\n') + '\n' + whileRecording.join('\n')));
    QFile file(m_scriptPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QCOMPARE(text, m_window->recording().scriptText());
    // Searched for in both encodings, as a secret with letters beyond ASCII has different bytes in
    // each.
    for (const QString &secret : secrets)
        QVERIFY2(!text.contains(secret.toUtf8()) && !text.contains(secret.toLatin1()), text);
    // The command offered to the user names the secret but shows an ellipsis in place of its
    // value.
    if (!secrets.isEmpty())
        QVERIFY(
            m_window->runCommand().contains(QStringLiteral("-var password=… -secret password")));
    // Nothing the reader would skip.
    QCOMPARE(scanScript(text).skippedCount, 0);

    // Everything needed from the recording is copied here, because the window is gone a few lines
    // further on.
    QStringList values = valueArguments(secrets);
    const QString dataPath = m_window->dataPath();
    // All lines are saved by now, so closing asks nothing and the window disappears.
    m_window->close();
    QVERIFY(!m_window->isVisible());
    m_window.reset();

    // -check, given the values the placeholders stand for, has nothing to report; it takes no
    // data file, so each of its columns is named with -var.
    QStringList checkValues = values;
    // The path is empty when the recording needed no data file; then there are no columns to name.
    if (!dataPath.isEmpty()) {
        DataTable table;
        QString error;
        QVERIFY2(readDataFile(dataPath, &table, &error), qPrintable(error));
        for (const QString &column : std::as_const(table.columns))
            checkValues << QStringLiteral("-var") << column + QStringLiteral("=x");
    }
    const Result check = run(QStringList{"-check", m_scriptPath} + checkValues);
    QCOMPARE(check.status, 0);
    QVERIFY2(!check.out.contains(QStringLiteral("note:")) &&
                 !check.out.contains(QStringLiteral("warning:")) &&
                 !check.out.contains(QStringLiteral("skipped:")),
             qPrintable(check.out));

    // Leaves only what the replay causes in the logs.
    m_server.clearRequests();
    m_server.clearUploads();
    if (!dataPath.isEmpty())
        values << QStringLiteral("-data") << dataPath;
    const Result replay = run(QStringList{"-headless", "-execute", m_scriptPath} + values);
    QVERIFY2(replay.status == 0, qPrintable(replay.out + replay.err + QString::fromLatin1(text)));
    // Compared as lists, so the order of the requests counts as well as their fields.
    QCOMPARE(received(m_server), whileRecording);
    QCOMPARE(uploadsOf(m_server), uploadsWhileRecording);
}

// The page stops every event, replaces what a recorder of its own world would call, and logs
// a line that looks like a recorded one: the lines are exactly what the user did.
void RecorderTest::hostilePageNeitherHidesNorForges()
{
    open(QStringLiteral("hostile.txt"), QStringLiteral("/hostile.html"));
    click(QStringLiteral("document.getElementById('q')"));
    type(QStringLiteral("abc"));
    click(QStringLiteral("document.getElementById('go')"));
    QVERIFY(waitForRequest(QStringLiteral("/hostile-done")));
    QVERIFY(waitLoaded(QStringLiteral("/hostile-done")));
    // Retried, as the lines arrive after the events that cause them. A forged click would add a
    // line with #forged, and a hidden event would leave one out; both break the exact match.
    QTRY_COMPARE(lines(),
                 (QStringList{"LOAD_ABSOLUTE_URL\t" + m_server.url("/hostile.html").toString(),
                              "FORM_FLD_FIND\t#q", "FORM_FLD_SET_VALUE\tabc", "FORM_FLD_FIND\t#go",
                              "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.click();"}));
    QVERIFY(m_window->save());
    const QStringList whileRecording = received(m_server);
    // The recording window, with its page, is gone before the logs are cleared, so it cannot add a
    // request to those of the replay.
    m_window.reset();
    m_server.clearRequests();
    QCOMPARE(run({"-headless", "-execute", m_scriptPath}).status, 0);
    QCOMPARE(received(m_server), whileRecording);
}

// What the page writes into its fields is the page's own, and its own script does it again when
// the recorded script runs: only what the user typed is a line.
void RecorderTest::pageThatWritesIntoFieldsWritesNoLines()
{
    open(QStringLiteral("writes.txt"), QStringLiteral("/writes.html"));
    click(QStringLiteral("document.getElementById('greeting')"));
    // The page inserts its text a moment after the focus, into whatever field then has it. Waiting
    // for the text here keeps it out of the next field.
    QTRY_COMPARE(ours(QStringLiteral("document.getElementById('greeting').value")).toString(),
                 QStringLiteral("written by the page"));
    click(QStringLiteral("document.getElementById('code')"));
    QTRY_COMPARE(ours(QStringLiteral("document.getElementById('code').value")).toString(),
                 QStringLiteral("set by the page"));
    click(QStringLiteral("document.getElementById('notes')"));
    QTRY_COMPARE(ours(QStringLiteral("document.getElementById('notes').textContent")).toString(),
                 QStringLiteral("written by the page"));
    // The user's own typing, pasting and stepping with a key are lines.
    click(QStringLiteral("document.getElementById('name')"));
    type(QStringLiteral("Ada"));
    // The text reaches the field by pasting alone, so a recorder that only followed typed keys
    // would miss it.
    QGuiApplication::clipboard()->setText(QStringLiteral("Paris"));
    click(QStringLiteral("document.getElementById('city')"));
    press(Qt::Key_V, Qt::ControlModifier);
    click(QStringLiteral("document.getElementById('count')"));
    // The number field starts empty, and two steps up give 2.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    click(QStringLiteral("document.getElementById('send')"));
    QVERIFY(waitForRequest(QStringLiteral("/writes-done?name=Ada&city=Paris&count=2")));
    // Nine lines: the load, a find and a set for each of three fields, then a find and a click.
    // The button uses fetch and loads no page, so its click is the kind that does not wait.
    QTRY_COMPARE(
        lines(),
        (QStringList{"LOAD_ABSOLUTE_URL\t" + m_server.url("/writes.html").toString(),
                     "FORM_FLD_FIND\t#name", "FORM_FLD_SET_VALUE\tAda", "FORM_FLD_FIND\t#city",
                     "FORM_FLD_SET_VALUE\tParis", "FORM_FLD_FIND\t#count", "FORM_FLD_SET_VALUE\t2",
                     "FORM_FLD_FIND\t#send", "FORM_FLD_EXE_JAVA_SCRIPT\tthis.click();"}));
    // Nothing more comes once the page has had time to tell it.
    QTest::qWait(300);
    // Looks again after the pause, since the comparison above succeeds as soon as the lines match
    // once.
    QCOMPARE(lines().size(), 9);
}

// A page that loads another by itself while the user types: the value typed is kept, and no
// click becomes one that waits for a load.
void RecorderTest::pageThatGoesElsewhereByItself()
{
    open(QStringLiteral("wander.txt"), QStringLiteral("/wander.html"));
    click(QStringLiteral("document.getElementById('q')"));
    type(QStringLiteral("abc"));
    QVERIFY(waitLoaded(QStringLiteral("/wandered.html")));
    // Puts time between the load the page began itself and the next click, so that the two are not
    // taken for one action.
    QTest::qWait(Recording::LoadBeforeClickMs);
    click(QStringLiteral("document.getElementById('ok')"));
    QVERIFY(waitForRequest(QStringLiteral("/ok")));
    // The text typed before the page left is there, and the click on OK stays a plain one although
    // a load came shortly before it.
    QTRY_COMPARE(lines(),
                 (QStringList{"LOAD_ABSOLUTE_URL\t" + m_server.url("/wander.html").toString(),
                              "FORM_FLD_FIND\t#q", "FORM_FLD_SET_VALUE\tabc", "FORM_FLD_FIND\t#ok",
                              "FORM_FLD_EXE_JAVA_SCRIPT\tthis.click();"}));
}

// `>>>` into a frame of another site, on engines that reach it; on the others the user is told
// that it cannot be recorded, and nothing is.
void RecorderTest::frameOfAnotherSite()
{
    m_otherSite.setPage(QStringLiteral("/pay.html"),
                        "<html><body style='margin:0'><input id='card' style='position:absolute;"
                        "left:0;top:0;width:200px;height:30px'><button id='pay' style="
                        "'position:absolute;left:0;top:40px;width:100px;height:20px' "
                        "onclick=\"fetch('/paid?card=' + document.getElementById('card')"
                        ".value)\">Pay</button></body></html>");
    m_otherSite.setPage(QStringLiteral("/paid"), "paid");
    // Another host name makes this another site for the browser, even though both servers run on
    // the same machine.
    const QByteArray payUrl =
        "http://localhost:" + QByteArray::number(m_otherSite.port()) + "/pay.html";
    m_server.setPage(QStringLiteral("/shop.html"),
                     "<html><body style='margin:0'><iframe id='pay' src='" + payUrl +
                         "' style='position:absolute;left:0;top:0;width:300px;height:80px;"
                         "border:0'></iframe></body></html>");
    open(QStringLiteral("othersite.txt"), QStringLiteral("/shop.html"));
    // The request shows that the frame has begun to load. Its document cannot be questioned from
    // the top page, so a fixed pause follows.
    QVERIFY(QTest::qWaitFor([&] { return !m_otherSite.requests().isEmpty(); }, 10000));
    QTest::qWait(500);
    // click() cannot measure an element in a frame of another site, so the points are fixed. The
    // frame sits at the corner without a border: (20, 15) falls in the field of 200 by 30, and
    // (20, 50) in the button between 40 and 60.
    QTest::mouseClick(input(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 15));
    type(QStringLiteral("4242"));
    QTest::mouseClick(input(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 50));
    QVERIFY(QTest::qWaitFor(
        [&] { return m_otherSite.requests().contains(QStringLiteral("/paid?card=4242")); }, 10000));
    if (!ScriptFrame::canReachOtherSites()) {
        QTRY_VERIFY(m_window->findChild<QLabel *>(QStringLiteral("note"))
                        ->text()
                        .contains(QStringLiteral("Qt 6.8 or later")));
        // The one line is the load of the shop page.
        QCOMPARE(lines().size(), 1);
        return;
    }
    // Frame and button have the same id. The part after >>> is looked up inside the frame, so the
    // two do not clash.
    QTRY_COMPARE(selectors(), (QStringList{"#pay >>> #card", "#pay >>> #pay"}));
    QVERIFY(m_window->save());
    m_window.reset();
    m_otherSite.clearRequests();
    QCOMPARE(run({"-headless", "-execute", m_scriptPath, "-timeout", "20"}).status, 0);
    QVERIFY(QTest::qWaitFor(
        [&] { return m_otherSite.requests().contains(QStringLiteral("/paid?card=4242")); }, 10000));
}

// A script that cannot be written is told, and its lines stay to be saved once the way is clear.
void RecorderTest::unwritableFileKeepsTheLines()
{
    // A plain file where the path needs a folder: nothing can be created below it, whatever rights
    // the user has.
    QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_window = std::make_unique<RecordingWindow>(m_dir.filePath(QStringLiteral("blocker/x.txt")));
    m_window->show();
    m_window->start(m_server.url(QStringLiteral("/react.html")));
    QVERIFY(waitLoaded(QStringLiteral("/react.html")));
    click(QStringLiteral("document.getElementById('name')"));
    type(QStringLiteral("Ada"));
    click(QStringLiteral("document.getElementById('send')"));
    // The load, a find and a set for the name, then a find and a click for the button.
    QVERIFY(waitForLines(5));
    QVERIFY(!m_window->save());
    QCOMPARE(m_catcher->boxes().size(), 1);
    QVERIFY(m_catcher->boxes().first().text.contains(QStringLiteral("blocker/x.txt could not be "
                                                                    "saved: ")));
    QVERIFY(m_window->hasUnsavedLines());
    const QString shown =
        m_window->findChild<QPlainTextEdit *>(QStringLiteral("lines"))->toPlainText();
    // What the user sees is exactly what would have been written, so the lines can still be copied
    // by hand.
    QCOMPARE(shown, QString::fromLatin1(m_window->recording().scriptText()));
    QVERIFY(shown.contains(QStringLiteral("FORM_FLD_SET_VALUE\tAda")));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("blocker/x.txt"))));
    // Left unsaved on purpose: a window that goes without being closed asks nothing.
    m_window.reset();
}

// Closing with lines not saved asks once; Cancel keeps the window, Discard closes it.
void RecorderTest::closingWithUnsavedLinesAsksOnce()
{
    open(QStringLiteral("unsaved.txt"), QStringLiteral("/react.html"));
    // Taken from the front, one for each box: the first close() meets Cancel, the second Discard.
    QList<QMessageBox::StandardButton> answers = {QMessageBox::Cancel, QMessageBox::Discard};
    int asked = 0;
    QTimer answerer;
    // close() does not return while its box is open, but the box runs events, so this timer can
    // still fire and press the button.
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A box that is not yet shown is left for the next tick, 10 ms later.
        if (!box || !box->isVisible())
            return;
        ++asked;
        box->button(answers.takeFirst())->click();
    });
    m_catcher.reset(); // this test answers its boxes itself
    answerer.start(10);
    QVERIFY(m_window->hasUnsavedLines()); // the address loaded is a line
    m_window->close();
    // The count is exact, so a second question during the same close would fail here.
    QCOMPARE(asked, 1);
    QVERIFY(m_window->isVisible());
    m_window->close();
    QCOMPARE(asked, 2);
    QVERIFY(!m_window->isVisible());
    QVERIFY(!QFileInfo::exists(m_scriptPath));
    // With no window left, cleanup() does not save the lines that were just discarded.
    m_window.reset();
}

// The data file goes beside the script under a name no file has; one the user had stays as it
// was.
void RecorderTest::dataFileNeverOverwritesAFileNotNamed()
{
    // The data file takes the script's base name, so greeting.txt would lead to greeting.csv, the
    // very name occupied here.
    QFile theirs(m_dir.filePath(QStringLiteral("greeting.csv")));
    QVERIFY(theirs.open(QIODevice::WriteOnly));
    theirs.write("theirs\n");
    theirs.close();
    open(QStringLiteral("greeting.txt"), QStringLiteral("/react.html"));
    click(QStringLiteral("document.getElementById('name')"));
    // A letter outside Latin-1, which makes the recording put the text in a data file.
    type(QStringLiteral("Ж"));
    click(QStringLiteral("document.getElementById('send')"));
    QVERIFY(waitForLines(5));
    QVERIFY(m_window->save());
    QCOMPARE(m_window->dataPath(), m_dir.filePath(QStringLiteral("greeting (2).csv")));
    QVERIFY(theirs.open(QIODevice::ReadOnly));
    QCOMPARE(theirs.readAll(), QByteArray("theirs\n"));
    // This local variable hides the member function ours() for the rest of the test.
    QFile ours(m_window->dataPath());
    QVERIFY(ours.open(QIODevice::ReadOnly));
    // The column is called after the field, and the text stands below it in quotes, as UTF-8.
    QCOMPARE(ours.readAll(), QByteArray("\"name\"\n\"Ж\"\n"));
    // Saved again, the file of ours is the one written.
    QVERIFY(m_window->save());
    // A second save keeps the name and does not go on to a third file.
    QCOMPARE(m_window->dataPath(), m_dir.filePath(QStringLiteral("greeting (2).csv")));
    // The path has a space and brackets, so the command shown to the user needs the quotes.
    QVERIFY(m_window->runCommand().contains(QStringLiteral("-data '") + m_window->dataPath()));
}

// A link in the script's place is replaced by the script, as for every output: the file it led to
// stays as it was.
void RecorderTest::savingReplacesALinkNotItsTarget()
{
    open(QStringLiteral("linked.txt"), QStringLiteral("/react.html"));
    const QString theirs = m_dir.filePath(QStringLiteral("theirs.txt"));
    QFile file(theirs);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("theirs\n");
    file.close();
    // Made after open(), which removes whatever lies at the script's path.
    QVERIFY(QFile::link(theirs, m_scriptPath));
    QVERIFY(m_window->save());
    // Writing through the link would leave the link in place and change the other file; both are
    // checked.
    QVERIFY(!QFileInfo(m_scriptPath).isSymLink());
    QFile saved(m_scriptPath);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), m_window->recording().scriptText());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("theirs\n"));
}

// The picture of the window in the README: a login recorded, its lines beside the page. Saved
// where STRAVENOR_RECORDER_PICTURE names (tools/recorder-picture.sh).
void RecorderTest::pictureOfTheWindow()
{
    open(QStringLiteral("login.txt"), QStringLiteral("/signin.html"));
    type(QStringLiteral("ada@example.org"));
    press(Qt::Key_Tab);
    type(QStringLiteral("s3cret!"));
    click(QStringLiteral("document.querySelector('input[name=remember]')"));
    // The load, then a find and an action each for the e-mail, the password and the checkbox.
    QVERIFY(waitForLines(7));
    QVERIFY(m_window->save());
    // Gives the view time to paint the last change before the picture is taken.
    QTest::qWait(500);
    const QImage picture = m_window->grab().toImage();
    QVERIFY(!picture.isNull());
    const QString path = qEnvironmentVariable("STRAVENOR_RECORDER_PICTURE");
    // Without the variable the window is still drawn and checked, but no file is written.
    if (!path.isEmpty())
        QVERIFY(picture.save(path, "PNG"));
}

STRAVENOR_TEST_MAIN(RecorderTest)
#include "tst_recorder.moc"
