// Files the page downloads: saved whole in the folder asked for, each told with the command that
// started it; a run ends only once they are complete, and fails when one is cut off.
#include "payload.h"
#include "runfixture.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

namespace {
// One click asks for 20 files, one after another or PAUSE milliseconds apart; link `a` to file
// `i` goes to HREF, and FOLLOW follows it.
const QByteArray ManyPage = R"(<html><body><button id="go">all</button><script>
function one(i) {
  var a = document.createElement('a');
  a.href = HREF;
  a.download = 'many-' + i + '.csv';
  FOLLOW
}
document.getElementById('go').addEventListener('click', function () {
  for (var i = 0; i < 20; ++i) {
    if (PAUSE) setTimeout(one, i * PAUSE, i);
    else one(i);
  }
});
</script></body></html>)";

const QByteArray ClickPage =
    "<html><body><a id='one' href='/report.csv'>report</a>"
    "<a id='two' href='/other.csv'>other</a><p id='p'>page</p></body></html>";
} // namespace

class DownloadsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadOfAFileSavesIt_data();
    void loadOfAFileSavesIt();
    void clickedDownloadsRunOnAndTheRunWaitsForThem();
    void clickThatWaitsForALoadEndsWhenTheFileIsComplete();
    void pageMadeDownloadsAreSaved();
    void downloadInANewWindowKeepsThePage_data();
    void downloadInANewWindowKeepsThePage();
    void cutDownloadFailsTheRun();
    void folderThatCannotBeMadeFailsTheRun();
    void unsavedClickedDownloadIsNoted();
    void unsavedLoadOfAFileFails();
    void runEndWaitsForTheLastCommandsNavigation_data();
    void runEndWaitsForTheLastCommandsNavigation();
    void twentyDownloadsFromOneClick_data();
    void twentyDownloadsFromOneClick();
    void downloadLinksThatStartNothing_data();
    void downloadLinksThatStartNothing();

private:
    void saveInto(const QString &folder);
    QStringList savedFiles() const;

    RunFixture f;
    QTemporaryDir m_dir;
    QString m_folder;
};

void DownloadsTest::initTestCase()
{
    QVERIFY(f.server().start());
    f.server().setPage("/click.html", ClickPage);
    f.server().setRoute(
        "/report.csv",
        TestServer::attachment(payload(256 * 1024), "attachment; filename=\"report.csv\""));
    f.server().setRoute("/other.csv",
                        TestServer::attachment("a,b\n1,2\n", "attachment; filename=other.csv"));
}

void DownloadsTest::init()
{
    f.setUp();
    // A profile of its own: a download that an earlier test's page started must not reach it.
    f.window().startFreshBrowsing();
    m_folder = m_dir.filePath(QStringLiteral("saved-%1").arg(QTest::currentTestFunction()) +
                              QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    saveInto(m_folder);
}

void DownloadsTest::cleanup()
{
    f.tearDown();
}

void DownloadsTest::saveInto(const QString &folder)
{
    RunSettings settings = f.window().runSettings();
    settings.downloadPath = folder;
    f.window().setRunSettings(settings);
}

// Every entry in the folder, hidden ones too: a temporary file or folder left behind is a fault.
QStringList DownloadsTest::savedFiles() const
{
    return QDir(m_folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void DownloadsTest::loadOfAFileSavesIt_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("256 KiB") << qint64(256 * 1024);
    // The largest the test server holds comfortably; the benchmark takes 100 MB.
    QTest::newRow("32 MiB") << qint64(32 * 1024 * 1024);
}

void DownloadsTest::loadOfAFileSavesIt()
{
    QFETCH(qint64, size);
    const QByteArray body = payload(size);
    f.server().setRoute("/big.bin",
                        TestServer::attachment(body, "attachment; filename=\"big.bin\""));
    QSignalSpy saved(&f.window(), &Stravenor::downloadSaved);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/click.html\n"
            "LOAD_ABSOLUTE_URL\t$BASE/big.bin\n"
            "FORM_FLD_FIND\t#p\n");
    QVERIFY(f.waitForOutcome(60000));
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(savedFiles(), QStringList{"big.bin"});
    QCOMPARE(fileSha256(QDir(m_folder).filePath("big.bin")), sha256(body));
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.at(0).at(0).toInt(), 2);
    QCOMPARE(saved.at(0).at(1).toString(),
             QDir::toNativeSeparators(QDir(m_folder).filePath("big.bin")));
    QCOMPARE(saved.at(0).at(2).toLongLong(), size);
    // The page shown stays as it was.
    QCOMPARE(f.ui().webView->url().path(), QStringLiteral("/click.html"));
}

// A click's download belongs to its command and runs on while the script goes on; the run ends
// only once it is complete. Two from one click are both saved.
void DownloadsTest::clickedDownloadsRunOnAndTheRunWaitsForThem()
{
    // Large enough to be still under way when the script has run out of commands.
    f.server().setRoute("/slow.csv", TestServer::attachment(payload(24 * 1024 * 1024),
                                                            "attachment; filename=slow.csv"));
    QSignalSpy saved(&f.window(), &Stravenor::downloadSaved);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/click.html\n"
            "FORM_FLD_FIND\t#one\n"
            "FORM_FLD_EXE_JAVA_SCRIPT\tvar a = document.createElement('a'); a.href = '/slow.csv';"
            " a.download = ''; document.body.appendChild(a); a.click(); this.click();\n"
            "WAIT\t300\n"
            "FORM_FLD_FIND\t#p\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(savedFiles(), (QStringList{"report.csv", "slow.csv"}));
    QCOMPARE(saved.size(), 2);
    // Each belongs to the command in progress when its answer came: on a busy machine, the
    // server's answer may come after the WAIT.
    for (const QList<QVariant> &one : saved)
        QVERIFY2(
            one.at(0).toInt() >= 3 && one.at(0).toInt() <= 5,
            qPrintable(one.at(1).toString() + QStringLiteral(" on line ") + one.at(0).toString()));
    QCOMPARE(f.window().outcome(), Stravenor::Succeeded);
}

void DownloadsTest::clickThatWaitsForALoadEndsWhenTheFileIsComplete()
{
    f.start("LOAD_ABSOLUTE_URL\t$BASE/click.html\n"
            "FORM_FLD_FIND\t#two\n"
            "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.click()\n"
            "FORM_FLD_FIND\t#p\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QFile file(QDir(m_folder).filePath("other.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("a,b\n1,2\n"));
}

// blob: and data: downloads made by the page's own script.
void DownloadsTest::pageMadeDownloadsAreSaved()
{
    f.start(
        "LOAD_ABSOLUTE_URL\t$BASE/click.html\n"
        "FORM_FLD_FIND\t#p\n"
        "FORM_FLD_EXE_JAVA_SCRIPT\tvar a = document.createElement('a');"
        " a.href = URL.createObjectURL(new Blob(['made by the page'])); a.download = 'made.txt';"
        " document.body.appendChild(a); a.click();\n"
        "WAIT\t500\n"
        "FORM_FLD_EXE_JAVA_SCRIPT\tvar b = document.createElement('a');"
        " b.href = 'data:text/plain,inline'; b.download = 'inline.txt';"
        " document.body.appendChild(b); b.click();\n"
        "WAIT\t500\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(savedFiles(), (QStringList{"inline.txt", "made.txt"}));
    QFile made(QDir(m_folder).filePath("made.txt"));
    QVERIFY(made.open(QIODevice::ReadOnly));
    QCOMPARE(made.readAll(), QByteArray("made by the page"));
}

void DownloadsTest::downloadInANewWindowKeepsThePage_data()
{
    QTest::addColumn<QByteArray>("opening");
    QTest::newRow("link to a new tab")
        << QByteArray("var a = document.createElement('a'); a.href = '/other.csv';"
                      " a.target = '_blank'; document.body.appendChild(a); a.click();");
    QTest::newRow("window.open") << QByteArray("window.open('/other.csv')");
}

// A window that turns into a download never shows: the page the run is on stays.
void DownloadsTest::downloadInANewWindowKeepsThePage()
{
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    QSKIP("Before Qt 6.8 the new window takes the page's place before it is known to be a "
          "download");
#endif
    QFETCH(QByteArray, opening);
    RunSettings settings = f.window().runSettings();
    settings.loadTimeoutSeconds = 10;
    f.window().setRunSettings(settings);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/click.html\n"
            "FORM_FLD_FIND\t#p\n"
            "FORM_FLD_EXE_JAVA_SCRIPT\t" +
            opening +
            "\n"
            "WAIT\t500\n"
            "FORM_FLD_FIND\t#p\n"
            "FORM_FLD_SET_ATTR\tdata-x=1\n");
    QVERIFY(f.waitForOutcome(20000));
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(savedFiles(), QStringList{"other.csv"});
    QCOMPARE(f.ui().webView->url().path(), QStringLiteral("/click.html"));
}

void DownloadsTest::cutDownloadFailsTheRun()
{
    TestServer::Route cut =
        TestServer::attachment(payload(512 * 1024), "attachment; filename=cut.bin");
    cut.cutAfter = 100 * 1024;
    f.server().setRoute("/cut.bin", cut);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/click.html\n"
            "LOAD_ABSOLUTE_URL\t$BASE/cut.bin\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(f.outcomeIsFailure());
    QVERIFY2(f.outcomeText().startsWith(
                 QStringLiteral("The download of %1/cut.bin failed: ").arg(f.base())),
             qPrintable(f.outcomeText()));
    // The engine's reason: nobody cancelled it.
    QVERIFY2(!f.outcomeText().endsWith(": cancelled"), qPrintable(f.outcomeText()));
    QVERIFY2(RunFixture::waitUntil([this] { return savedFiles().isEmpty(); }, 5000),
             qPrintable(savedFiles().join(", ")));
}

// At once, and as a failed download, not as a load that never ends.
void DownloadsTest::folderThatCannotBeMadeFailsTheRun()
{
    QVERIFY(writeFile(m_dir.filePath("taken"), "a file"));
    const QString folder = m_dir.filePath("taken/sub");
    saveInto(folder);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/click.html\n"
            "LOAD_ABSOLUTE_URL\t$BASE/other.csv\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(f.outcomeIsFailure());
    QCOMPARE(f.outcomeText(),
             QStringLiteral("The download of %1/other.csv failed: the folder %2 cannot be made")
                 .arg(f.base(), folder));
}

void DownloadsTest::unsavedClickedDownloadIsNoted()
{
    saveInto(QString());
    QSignalSpy notes(&f.window(), &Stravenor::commandNote);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/click.html\n"
            "FORM_FLD_FIND\t#two\n"
            "FORM_FLD_EXE_JAVA_SCRIPT\tthis.click()\n"
            "WAIT\t500\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(notes.size(), 1);
    QVERIFY(notes.at(0).at(0).toInt() == 3 || notes.at(0).at(0).toInt() == 4);
    // What saves it is the command line's to tell.
    QCOMPARE(notes.at(0).at(1).toString(),
             QStringLiteral("the page started a download of %1/other.csv, which was not saved")
                 .arg(f.base()));
    QCOMPARE(notes.at(0).at(2).value<Stravenor::Hint>(), Stravenor::DownloadsNotSaved);
    QVERIFY(!QFileInfo::exists(m_folder));

    // -strict: a download nobody saves fails the run.
    f.tearDown();
    init();
    saveInto(QString());
    RunSettings settings = f.window().runSettings();
    settings.strict = true;
    f.window().setRunSettings(settings);
    QSignalSpy ended(&f.window(), &Stravenor::runEnded);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/click.html\n"
            "FORM_FLD_FIND\t#two\n"
            "FORM_FLD_EXE_JAVA_SCRIPT\tthis.click()\n"
            "WAIT\t500\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(f.outcomeIsFailure());
    QVERIFY2(f.outcomeText().startsWith("the page started a download of "),
             qPrintable(f.outcomeText()));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(3).value<Stravenor::Hint>(), Stravenor::DownloadsNotSaved);
}

// A load waits for a page; a file that nobody saves never becomes one.
void DownloadsTest::unsavedLoadOfAFileFails()
{
    saveInto(QString());
    QSignalSpy ended(&f.window(), &Stravenor::runEnded);
    QSignalSpy failed(&f.window(), &Stravenor::loadFailed);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/other.csv\n");
    QVERIFY(f.waitForOutcome());
    QCOMPARE(f.toldFailure(),
             QStringLiteral("the load failed: a file to download, which is not saved\n"
                            "Error while loading url: %1/other.csv")
                 .arg(f.base()));
    // What mends it goes with the reason, not with the failure text.
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.at(0).at(3).value<Stravenor::Hint>(), Stravenor::NoHint);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(2).value<Stravenor::Hint>(), Stravenor::DownloadsNotSaved);
}

void DownloadsTest::runEndWaitsForTheLastCommandsNavigation_data()
{
    QTest::addColumn<QByteArray>("lastCommands");
    QTest::addColumn<int>("delayMs"); // before the server answers
    QTest::addColumn<int>("timeoutSeconds");
    QTest::addColumn<QString>("savedFile"); // empty: the answer is a page
    QTest::addColumn<QString>("shownPath"); // the page the run ends on

    const QByteArray click = "FORM_FLD_FIND\t#late\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.click();\n";
    QTest::newRow("click on a slow attachment") << click << 400 << 60 << "late.csv"
                                                << "/late.html";
    QTest::newRow("form posted, answered with a slow attachment")
        << QByteArray("FORM_FLD_FIND\t#send\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.click();\n") << 400
        << 60 << "posted.csv"
        << "/late.html";
    // The run ends once that page is shown, long before its -timeout.
    QTest::newRow("click on a slow page") << click << 400 << 60 << QString() << "/target";
    // Still under way at -timeout: the run succeeded all the same.
    QTest::newRow("click on a page slower than -timeout")
        << click << 4000 << 1 << QString() << "/late.html";
}

// The engine tells of a download only when the server answers: a script whose last command
// starts a navigation ends only once it has become a page, or a file that is then saved.
void DownloadsTest::runEndWaitsForTheLastCommandsNavigation()
{
    QFETCH(QByteArray, lastCommands);
    QFETCH(int, delayMs);
    QFETCH(int, timeoutSeconds);
    QFETCH(QString, savedFile);
    QFETCH(QString, shownPath);
    const QByteArray body = payload(64 * 1024);
    TestServer::Route target =
        savedFile.isEmpty()
            ? TestServer::Route()
            : TestServer::attachment(body, "attachment; filename=" + savedFile.toLatin1());
    if (savedFile.isEmpty())
        target.body = "<html><body><p id='p'>target</p></body></html>";
    target.delayMs = delayMs;
    f.server().setRoute("/target", target);
    f.server().setPage("/late.html", "<html><body><a id='late' href='/target'>late</a>"
                                     "<form method='post' action='/target'>"
                                     "<input name='q' value='1'><button id='send'>send</button>"
                                     "</form></body></html>");
    RunSettings settings = f.window().runSettings();
    settings.loadTimeoutSeconds = timeoutSeconds;
    f.window().setRunSettings(settings);
    QSignalSpy saved(&f.window(), &Stravenor::downloadSaved);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/late.html\n" + lastCommands);
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(f.window().outcome(), Stravenor::Succeeded);
    QCOMPARE(f.ui().webView->url().path(), shownPath);
    if (savedFile.isEmpty()) {
        QCOMPARE(saved.size(), 0);
        QVERIFY(savedFiles().isEmpty());
        return;
    }
    QCOMPARE(savedFiles(), QStringList{savedFile});
    QCOMPARE(fileSha256(QDir(m_folder).filePath(savedFile)), sha256(body));
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.at(0).at(0).toInt(), 3); // the click's line
    QCOMPARE(saved.at(0).at(2).toLongLong(), qint64(body.size()));
}

void DownloadsTest::twentyDownloadsFromOneClick_data()
{
    QTest::addColumn<QByteArray>("href");      // JavaScript: the address of file i
    QTest::addColumn<QByteArray>("follow");    // JavaScript: follows link a
    QTest::addColumn<int>("pauseMs");          // between two links
    QTest::addColumn<QByteArray>("afterward"); // script lines after the click

    const QByteArray server = "'/many-' + i + '.csv'";
    const QByteArray blob = "URL.createObjectURL(new Blob(['file ' + i]))";
    const QByteArray inDocument = "document.body.appendChild(a); a.click();";
    QTest::newRow("links to the server, the click last")
        << server << inDocument << 0 << QByteArray();
    QTest::newRow("blobs made by the page, the click last")
        << blob << inDocument << 0 << QByteArray();
    QTest::newRow("links out of the document, sent a click event")
        << server << QByteArray("a.dispatchEvent(new MouseEvent('click'));") << 0
        << QByteArray("WAIT\t500\n");
    // Some go in a second burst, once the first is a second old.
    QTest::newRow("blobs a moment apart") << blob << inDocument << 70 << QByteArray("WAIT\t2000\n");
}

// The engine starts at most 10 downloads a second from one frame and drops the others without a
// word: each file is saved, or named in a note; none is noted that was saved.
void DownloadsTest::twentyDownloadsFromOneClick()
{
    QFETCH(QByteArray, href);
    QFETCH(QByteArray, follow);
    QFETCH(int, pauseMs);
    QFETCH(QByteArray, afterward);
    for (int i = 0; i < 20; ++i)
        f.server().setRoute(
            QStringLiteral("/many-%1.csv").arg(i),
            TestServer::attachment("file " + QByteArray::number(i),
                                   "attachment; filename=many-" + QByteArray::number(i) + ".csv"));
    f.server().setPage("/many.html", QByteArray(ManyPage)
                                         .replace("HREF", href)
                                         .replace("FOLLOW", follow)
                                         .replace("PAUSE", QByteArray::number(pauseMs)));
    QSignalSpy notes(&f.window(), &Stravenor::commandNote);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/many.html\n"
            "FORM_FLD_FIND\t#go\n"
            "FORM_FLD_EXE_JAVA_SCRIPT\tthis.click();\n" +
            afterward);
    QVERIFY(f.waitForOutcome(60000));
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QStringList noted;
    for (const QList<QVariant> &note : std::as_const(notes)) {
        const QString text = note.at(1).toString();
        QVERIFY2(text.startsWith(QStringLiteral("the engine dropped the download of many-")),
                 qPrintable(text));
        // The command in progress when the page asked for it.
        QVERIFY(note.at(0).toInt() == 3 || note.at(0).toInt() == 4);
        noted.append(text.section(QLatin1Char(' '), 6, 6));
    }
    const QStringList saved = savedFiles();
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("many-%1.csv").arg(i);
        QVERIFY2(saved.contains(name) != noted.contains(name),
                 qPrintable(name + QStringLiteral(": saved ") + saved.join(' ') +
                            QStringLiteral("; noted ") + noted.join(' ')));
    }
    QCOMPARE(saved.size() + noted.size(), 20);
    for (const QString &name : saved)
        QCOMPARE(readFile(QDir(m_folder).filePath(name)),
                 "file " + name.mid(5, name.size() - 9).toLatin1());
}

void DownloadsTest::downloadLinksThatStartNothing_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("link"); // the selector of the link clicked first
    QTest::addColumn<QString>("note");    // empty: none

    // A single-page app takes the click itself: nothing is asked for, nothing waited for.
    QTest::newRow("a click the page cancels")
        << QByteArray("<a id='spa' download href='/report.csv'>spa</a><script>"
                      "document.addEventListener('click', function (e) {"
                      "  if (e.target.id === 'spa') e.preventDefault(); });</script>")
        << QByteArray("#spa") << QString();
    // The engine refuses it; the run waits for it as for any other, then tells it.
    QTest::newRow("a frame that may not download")
        << QByteArray("<iframe id='box' sandbox='allow-scripts allow-same-origin' srcdoc=\""
                      "<a id='no' download='never.csv' href='/report.csv'>no</a>\"></iframe>")
        << QByteArray("#box >>> #no")
        << "the download of never.csv ($BASE/report.csv) that the page started never began";
}

// Each starts nothing; a link clicked after it is saved.
void DownloadsTest::downloadLinksThatStartNothing()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, link);
    QFETCH(QString, note);
    f.server().setPage("/nothing.html",
                       "<html><body><a id='keep' download href='/other.csv'>keep</a>" + page +
                           "</body></html>");
    RunSettings settings = f.window().runSettings();
    settings.loadTimeoutSeconds = 3;
    f.window().setRunSettings(settings);
    QSignalSpy notes(&f.window(), &Stravenor::commandNote);
    QByteArray script = "LOAD_ABSOLUTE_URL\t$BASE/nothing.html\n";
    script += "FORM_FLD_FIND\t" + link + "\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.click();\n";
    script += "FORM_FLD_FIND\t#keep\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.click();\n";
    f.start(script);
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(savedFiles(), QStringList{"other.csv"});
    if (note.isEmpty()) {
        QCOMPARE(notes.size(), 0);
        return;
    }
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.at(0).at(0).toInt(), 3);
    QCOMPARE(notes.at(0).at(1).toString(), QString(note).replace("$BASE", f.base()));
}

STRAVENOR_TEST_MAIN(DownloadsTest)
#include "tst_downloads.moc"
