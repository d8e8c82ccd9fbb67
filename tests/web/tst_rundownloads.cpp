// The downloads of one run: each told with the line of the command that started it, the one a
// load became waited for, one nobody saves told at once, and none left behind once the run ends.
#include "loadwatcher.h"
#include "pagefixture.h"
#include "payload.h"
#include "rundownloads.h"
#include "scriptpage.h"
#include "testmain.h"
#include "waituntil.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

class RunDownloadsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void savedDownloadIsToldWithItsLine();
    void loadWaitsForTheDownloadItBecame();
    void unsavedDownloadIsToldOnlyDuringARun();
    void endLeavesNothingBehind();
    void downloadLinkIsWaitedForUntilTheServerAnswers();

private:
    void saveInto(const QString &folder);
    QStringList savedFiles() const;

    PageFixture f;
    QTemporaryDir m_dir;
    std::unique_ptr<LoadWatcher> m_loads;
    std::unique_ptr<RunDownloads> m_downloads;
};

void RunDownloadsTest::initTestCase()
{
    QVERIFY(f.server().start());
    f.server().setPage("/click.html", "<html><body><a id='one' href='/report.csv'>report</a>"
                                      "<a id='big' href='/big.bin'>big</a>"
                                      "<a id='late' download href='/late.csv'>late</a>"
                                      "</body></html>");
    f.server().setRoute("/report.csv",
                        TestServer::attachment("a,b\n1,2\n", "attachment; filename=report.csv"));
    TestServer::Route big =
        TestServer::attachment(payload(256 * 1024), "attachment; filename=big.bin");
    big.holdAfter = 1024;
    f.server().setRoute("/big.bin", big);
    TestServer::Route late =
        TestServer::attachment("late\n", "attachment; filename=late.csv", "text/csv");
    late.delayMs = 1500;
    f.server().setRoute("/late.csv", late);
}

void RunDownloadsTest::init()
{
    f.setUp();
    m_loads = std::make_unique<LoadWatcher>(&f.page());
    m_downloads = std::make_unique<RunDownloads>(&f.page(), m_loads.get());
    saveInto(m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction())));
    QVERIFY(f.load("/click.html"));
}

void RunDownloadsTest::cleanup()
{
    f.server().releaseHeld();
    m_downloads.reset();
    m_loads.reset();
    f.tearDown();
}

void RunDownloadsTest::saveInto(const QString &folder)
{
    ScriptPage::Settings settings;
    settings.downloadFolder = folder;
    f.page().setSettings(settings);
}

// Every file in the folder, hidden ones too: a temporary file left behind is a fault.
QStringList RunDownloadsTest::savedFiles() const
{
    return QDir(m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction())))
        .entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void RunDownloadsTest::savedDownloadIsToldWithItsLine()
{
    QSignalSpy saved(m_downloads.get(), &RunDownloads::saved);
    QSignalSpy awaited(m_downloads.get(), &RunDownloads::awaitedSaved);
    m_downloads->begin();
    m_downloads->setLine(7);
    f.evaluate("document.getElementById('one').click()");
    QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 10000);
    QCOMPARE(saved.at(0).at(0).toInt(), 7);
    QCOMPARE(QFileInfo(saved.at(0).at(1).toString()).fileName(), QStringLiteral("report.csv"));
    QCOMPARE(saved.at(0).at(2).toLongLong(), qint64(8));
    QCOMPARE(awaited.size(), 0);
    QVERIFY(m_downloads->isEmpty());
    // Saved, the run may end once the page has nothing more under way.
    bool settled = false;
    m_downloads->whenSettled(this, [&settled] { settled = true; });
    QTRY_VERIFY_WITH_TIMEOUT(settled, 5000);
}

void RunDownloadsTest::loadWaitsForTheDownloadItBecame()
{
    QSignalSpy saved(m_downloads.get(), &RunDownloads::saved);
    QSignalSpy awaited(m_downloads.get(), &RunDownloads::awaitedSaved);
    m_downloads->begin();
    m_downloads->setLine(3);
    m_downloads->setLoadWaits(true);
    m_loads->load(f.server().url("/report.csv"));
    QTRY_COMPARE_WITH_TIMEOUT(awaited.size(), 1, 10000);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.at(0).at(0).toInt(), 3);
    QCOMPARE(savedFiles(), QStringList{"report.csv"});
}

void RunDownloadsTest::unsavedDownloadIsToldOnlyDuringARun()
{
    saveInto(QString());
    QSignalSpy started(&f.page(), &ScriptPage::downloadStarted);
    QSignalSpy notSaved(m_downloads.get(), &RunDownloads::notSaved);
    f.evaluate("document.getElementById('one').click()");
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 10000);
    QCOMPARE(notSaved.size(), 0);

    m_downloads->begin();
    f.evaluate("document.getElementById('one').click()");
    QTRY_COMPARE_WITH_TIMEOUT(notSaved.size(), 1, 10000);
    QCOMPARE(notSaved.at(0).at(0).toUrl(), f.server().url("/report.csv"));
    // Nothing to wait for: the run may end at once.
    bool settled = false;
    m_downloads->whenSettled(this, [&settled] { settled = true; });
    QVERIFY(settled);
}

void RunDownloadsTest::endLeavesNothingBehind()
{
    QSignalSpy saved(m_downloads.get(), &RunDownloads::saved);
    QSignalSpy failed(m_downloads.get(), &RunDownloads::failed);
    m_downloads->begin();
    // Ended as soon as the download is the run's, while its server still holds most of it.
    bool wasTheRuns = false;
    connect(&f.page(), &ScriptPage::downloadStarted, m_downloads.get(), [&] {
        wasTheRuns = !m_downloads->isEmpty();
        m_downloads->end();
    });
    f.evaluate("document.getElementById('big').click()");
    QVERIFY(waitUntil([&] { return wasTheRuns; }, 10000));
    QVERIFY(m_downloads->isEmpty());
    f.server().releaseHeld();
    QVERIFY2(waitUntil([this] { return savedFiles().isEmpty(); }, 5000),
             qPrintable(savedFiles().join(", ")));
    // Whatever the engine still does with it reaches nobody.
    QVERIFY(!waitUntil([&] { return !saved.isEmpty() || !failed.isEmpty(); }, 500));
    QVERIFY(savedFiles().isEmpty());
}

// The engine tells of a download only once the server answers; the page's script asked for it
// before, and the run waits from then on.
void RunDownloadsTest::downloadLinkIsWaitedForUntilTheServerAnswers()
{
    QSignalSpy saved(m_downloads.get(), &RunDownloads::saved);
    m_downloads->begin();
    m_downloads->setLine(5);
    f.evaluate("document.getElementById('late').click()");
    QTRY_VERIFY_WITH_TIMEOUT(!m_downloads->isEmpty(), 5000);
    QCOMPARE(m_downloads->urls(), QStringList{f.server().url("/late.csv").toString()});
    QCOMPARE(m_downloads->firstLine(), 5);
    bool settled = false;
    m_downloads->whenSettled(this, [&] {
        settled = true;
        QCOMPARE(saved.size(), 1);
    });
    QTRY_VERIFY_WITH_TIMEOUT(settled, 10000);
    QCOMPARE(saved.at(0).at(0).toInt(), 5);
    QCOMPARE(savedFiles(), QStringList{"late.csv"});
}

STRAVENOR_TEST_MAIN(RunDownloadsTest)
#include "tst_rundownloads.moc"
