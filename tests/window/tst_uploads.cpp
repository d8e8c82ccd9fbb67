// FORM_FLD_SET_VALUE on a file field: the files named reach the page's form, its handlers and
// the server exactly, through the engine's file chooser.
#include "payload.h"
#include "runfixture.h"
#include "testmain.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

namespace {
// A plain form; a form a framework builds after load, with its file field hidden behind a styled
// button and its own copy of the chosen files fed by change; a drop zone that takes files from
// a field in a frame, found through `>>>`.
const QByteArray FormPage =
    "<html><body><form id='f' method='post' action='/upload' enctype='multipart/form-data'>"
    "<input type='file' name='doc' id='doc'><input type='file' name='many' id='many' multiple>"
    "<button id='send' type='submit'>send</button></form></body></html>";
// The form is added by a 100 ms timer, so the file field does not exist yet when the page script
// ends. `state` is a global, which lets a test read it by name, and it is filled from the change
// event alone: a 4-byte march.csv becomes the entry "march.csv:4".
const QByteArray FrameworkPage =
    "<html><body><div id='app'></div><script>"
    "var state = { files: [] };"
    "setTimeout(function () {"
    " var form = document.createElement('form'); form.id = 'f'; form.method = 'post';"
    " form.action = '/upload'; form.enctype = 'multipart/form-data';"
    " var input = document.createElement('input'); input.type = 'file'; input.name = 'invoice';"
    " input.style.display = 'none';"
    " input.addEventListener('change', function (e) {"
    "   state.files = Array.from(e.target.files).map(function (f) {"
    "     return f.name + ':' + f.size; }); });"
    " var button = document.createElement('button'); button.type = 'button';"
    " button.textContent = 'Choose invoice'; button.onclick = function () { input.click(); };"
    " form.appendChild(input); form.appendChild(button);"
    " document.getElementById('app').appendChild(form); }, 100);"
    "</script></body></html>";
// The frame's document comes from the same server as the top page. Being of one origin, the top
// page's script may reach into the frame's window, which is how the test reads `seen`.
const QByteArray FramePage =
    "<html><body><p>top</p><iframe id='fr' src='/dropzone.html' style='margin:40px'></iframe>"
    "</body></html>";
// A change event does not leave a shadow root, so the listener sits on the field itself and not on
// the document. The names go to the window of the document that holds the zone, which is the
// frame's window when shown through FramePage.
const QByteArray DropZonePage =
    "<html><body><div id='host'></div><script>"
    "var root = document.getElementById('host').attachShadow({ mode: 'open' });"
    "root.innerHTML = \"<input type='file' id='zone' multiple style='display:none'>\";"
    "window.seen = [];"
    "root.getElementById('zone').addEventListener('change', function (e) {"
    "  window.seen = Array.from(e.target.files).map(function (f) { return f.name; }); });"
    "</script></body></html>";
} // namespace

// One fixture serves the whole class. The server is started once and keeps its pages, while init()
// and cleanup() run around each data row, so a row must write its own files and start its own run.
class UploadsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void filesReachTheServerExactly_data();
    void filesReachTheServerExactly();
    void hiddenFieldOfAFrameworkForm();
    void fieldInAFrameAndAShadowRoot();
    void emptyValueClearsTheField();
    void unusableFileFailsTheRun_data();
    void unusableFileFailsTheRun();

private:
    QString writeFile(const QString &name, const QByteArray &bytes);

    RunFixture f;
};

void UploadsTest::initTestCase()
{
    // A failure here makes Qt Test skip the test functions altogether, so none of them has to
    // check that the server is up.
    QVERIFY(f.server().start());
    f.server().setPage("/form.html", FormPage);
    f.server().setPage("/framework.html", FrameworkPage);
    f.server().setPage("/frame.html", FramePage);
    f.server().setPage("/dropzone.html", DropZonePage);
    // The reply carries #done, which the last find in filesReachTheServerExactly() looks for once
    // the submit has loaded this page.
    f.server().setPage("/upload", "<html><body><p id='done'>received</p></body></html>");
}

void UploadsTest::init()
{
    f.setUp();
    // The server outlives a single row, and its uploads are checked by count and index. Records
    // left from the 256 KiB row would make the 32 MiB row count 6 uploads and not 3.
    f.server().clearUploads();
}

void UploadsTest::cleanup()
{
    f.tearDown();
}

// Returns the full path, or an empty string when the file can't be opened or takes fewer bytes
// than given, so callers check for emptiness. The QFile closes as it goes out of scope, which puts
// the content on disk before a run reads it. An existing file of that name is replaced.
QString UploadsTest::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(f.folder()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void UploadsTest::filesReachTheServerExactly_data()
{
    // The type streamed into a row must be the column's own, hence the qint64 casts: a plain int
    // product would not match.
    QTest::addColumn<qint64>("size");
    QTest::newRow("256 KiB") << qint64(256 * 1024);
    // The benchmark takes 100 MB; the test server holds the whole request in memory.
    QTest::newRow("32 MiB") << qint64(32 * 1024 * 1024);
}

// Sends three files through two fields in one post. The first field gets a relative path; the
// second gets a relative and an absolute one, joined by `|`, so both ways of naming a file are
// tried in a single value.
void UploadsTest::filesReachTheServerExactly()
{
    QFETCH(qint64, size);
    const QByteArray one = payload(size, 7), two = payload(1000, 8), three = "third\n";
    QVERIFY(!writeFile("invoice.pdf", one).isEmpty());
    QVERIFY(!writeFile("two.bin", two).isEmpty());
    QVERIFY(!writeFile("three.txt", three).isEmpty());
    // Relative paths are taken from the script's folder, where RunFixture writes it.
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_FIND\t#doc\n"
            "FORM_FLD_SET_VALUE\tinvoice.pdf\n"
            "FORM_FLD_FIND\t#many\n"
            "FORM_FLD_SET_VALUE\ttwo.bin|" +
            QDir(f.folder()).filePath("three.txt").toUtf8() +
            "\n"
            "FORM_FLD_FIND\t#send\n"
            "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.click()\n"
            "FORM_FLD_FIND\t#done\n");
    QVERIFY(f.waitForOutcome(60000));
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    // Form parts are sent in the order of the fields, and within a field in the order chosen.
    // Index 0 is therefore #doc, and 1 and 2 are the two files of #many; swapping the fields in
    // FormPage would break these checks.
    const QList<TestServer::Upload> &uploads = f.server().uploads();
    QCOMPARE(uploads.size(), 3);
    QCOMPARE(uploads.at(0).field, QByteArray("doc"));
    QCOMPARE(uploads.at(0).fileName, QByteArray("invoice.pdf"));
    QCOMPARE(uploads.at(0).contentType, QByteArray("application/pdf"));
    QCOMPARE(uploads.at(0).size, size);
    QCOMPARE(uploads.at(0).sha256, sha256(one));
    QCOMPARE(uploads.at(1).fileName, QByteArray("two.bin"));
    QCOMPARE(uploads.at(1).sha256, sha256(two));
    QCOMPARE(uploads.at(2).fileName, QByteArray("three.txt"));
    QCOMPARE(uploads.at(2).sha256, sha256(three));
}

void UploadsTest::hiddenFieldOfAFrameworkForm()
{
    QVERIFY(!writeFile("march.csv", "a,b\n").isEmpty());
    RunSettings settings = f.window().runSettings();
    // The field turns up about 100 ms after the page script ran, so the find has to be allowed to
    // wait for it. The settings are read, changed and put back whole, which leaves the others as
    // they were.
    settings.elementWaitSeconds = 5;
    f.window().setRunSettings(settings);
    // The last command works on the same field again, so a run that lost hold of it after the
    // upload would not end well.
    f.start("LOAD_ABSOLUTE_URL\t$BASE/framework.html\n"
            "FORM_FLD_FIND\tinput[name=invoice]\n"
            "FORM_FLD_SET_VALUE\tmarch.csv\n"
            "FORM_FLD_SET_ATTR\tdata-x=1\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    // "a,b\n" is 4 bytes long, and the page notes name and size in its change handler, so this
    // text shows that the event came after the files were in place.
    QCOMPARE(f.evaluate("state.files.join(',')").toString(), QStringLiteral("march.csv:4"));
    // Hidden again, as the page made it.
    QCOMPARE(f.evaluate("document.querySelector('input[name=invoice]').style.display").toString(),
             QStringLiteral("none"));
}

void UploadsTest::fieldInAFrameAndAShadowRoot()
{
    QVERIFY(!writeFile("a.txt", "a").isEmpty());
    QVERIFY(!writeFile("b.txt", "bb").isEmpty());
    // The wait gives the frame time to load its own document. The selector then goes down in two
    // steps: from #fr into the frame's document to find #host, and from there into the shadow root
    // to find #zone.
    f.start("LOAD_ABSOLUTE_URL\t$BASE/frame.html\n"
            "WAIT\t300\n"
            "FORM_FLD_FIND\t#fr >>> #host >>> #zone\n"
            "FORM_FLD_SET_VALUE\ta.txt|b.txt\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(f.evaluate("document.getElementById('fr').contentWindow.seen.join(',')").toString(),
             QStringLiteral("a.txt,b.txt"));
}

void UploadsTest::emptyValueClearsTheField()
{
    QVERIFY(!writeFile("a.txt", "a").isEmpty());
    // A line's value is never empty as written: a value filled in as nothing is.
    RunValues values;
    values.set(QStringLiteral("NONE"), QString());
    RunSettings settings = f.window().runSettings();
    settings.values = values;
    f.window().setRunSettings(settings);
    // The field is filled first because a fresh one holds 0 files anyway, and the final count
    // would then prove nothing about clearing.
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_FIND\t#doc\n"
            "FORM_FLD_SET_VALUE\ta.txt\n"
            "FORM_FLD_SET_VALUE\t{{NONE}}\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(f.evaluate("document.getElementById('doc').files.length").toInt(), 0);
}

void UploadsTest::unusableFileFailsTheRun_data()
{
    QTest::addColumn<QByteArray>("value");
    // A bare string literal is streamed as a QString, which suits this column; the QByteArray
    // values have to be spelled out.
    QTest::addColumn<QString>("message");
    // Qt Test calls the data function before init(), when the row's folder is not set up yet. %1
    // holds its place until the test fills it in.
    QTest::newRow("missing") << QByteArray("missing.pdf")
                             << "cannot upload %1/missing.pdf: no such file";
    // "." resolves to the script's folder itself, so the message ends at %1 with no file name
    // after it.
    QTest::newRow("a folder") << QByteArray(".") << "cannot upload %1: not a regular file";
    // Naming one file twice still counts as two, and #doc has no `multiple`.
    QTest::newRow("several into a field that takes one")
        << QByteArray("a.txt|a.txt") << "cannot upload 2 files: the field takes one";
    // Files under /proc usually report size 0 though reading them gives text. The row is added
    // where that holds, as the expected message quotes the 0.
    if (QFileInfo("/proc/cpuinfo").size() == 0)
        QTest::newRow("a file with content and no size")
            << QByteArray("/proc/cpuinfo")
            << "cannot upload /proc/cpuinfo: its size shows as 0 but it has content; copy it to "
               "a file first";
}

void UploadsTest::unusableFileFailsTheRun()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, message);
    QVERIFY(!writeFile("a.txt", "a").isEmpty());
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_FIND\t#doc\n"
            "FORM_FLD_SET_VALUE\t" +
            value + "\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(f.outcomeIsFailure());
    // Two of the rows have no %1, and calling arg() on them would print a warning about a missing
    // place marker. The folder is put in with native separators, to match the form the message
    // uses.
    if (message.contains(QLatin1String("%1")))
        message = message.arg(QDir::toNativeSeparators(f.folder()));
    QCOMPARE(f.outcomeText(), message);
}

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// declaration.
STRAVENOR_TEST_MAIN(UploadsTest)
#include "tst_uploads.moc"
