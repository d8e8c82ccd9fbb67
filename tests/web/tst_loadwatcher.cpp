// How a load of the page ended, as LoadWatcher tells it: loaded, failed (with why, just before),
// or ended without a page; a load that became a download is told by the page alone, and one that
// was stopped or replaced, which ended nothing asked for, is not told at all.
#include "loadwatcher.h"
#include "pagefixture.h"
#include "scriptpage.h"
#include "testmain.h"
#include "waituntil.h"

#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

class LoadWatcherTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tellsHowALoadEnded_data();
    void tellsHowALoadEnded();

private:
    PageFixture f;
    std::unique_ptr<LoadWatcher> m_watcher;
    QStringList m_told;
};

void LoadWatcherTest::initTestCase()
{
    QVERIFY(f.server().start());
    f.server().serveTroublePages();
    f.server().setPage("/page.html", "<html><body><p id='p'>page</p></body></html>");
    f.server().setRoute("/report.bin", TestServer::attachment("not a page", QByteArray()));
}

void LoadWatcherTest::init()
{
    f.setUp();
    m_told.clear();
    m_watcher = std::make_unique<LoadWatcher>(&f.page());
    connect(m_watcher.get(), &LoadWatcher::loadFailed, m_watcher.get(),
            [this](const QString &reason) { m_told.append("why " + reason); });
    connect(m_watcher.get(), &LoadWatcher::loadFinished, m_watcher.get(),
            [this](bool ok) { m_told.append(ok ? "loaded" : "failed"); });
    connect(m_watcher.get(), &LoadWatcher::loadEndedWithoutPage, m_watcher.get(),
            [this](const QUrl &url) { m_told.append("no page " + url.toString()); });
    connect(&f.page(), &ScriptPage::downloadStarted, m_watcher.get(),
            [this](quint32, const QUrl &url) { m_told.append("download " + url.toString()); });
}

void LoadWatcherTest::cleanup()
{
    m_watcher.reset();
    f.tearDown();
}

void LoadWatcherTest::tellsHowALoadEnded_data()
{
    // "load URL", "stop" (as the end of a run stops the page), "run CODE" in the page, "asked
    // PATH" (until the server has been asked for it), "told N" (until N ends have been told),
    // "download URL" (the page tells of a download, as the engine does).
    QTest::addColumn<QStringList>("steps"); // $BASE stands for the server
    QTest::addColumn<QStringList>("told");
    QTest::addColumn<QString>("shown"); // the path the view ends on

    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(TestServer::closedPort());
    QTest::newRow("page") << QStringList{"load $BASE/page.html"} << QStringList{"loaded"}
                          << "/page.html";
    QTest::newRow("missing page") << QStringList{"load $BASE/missing.html"}
                                  << QStringList{"why HTTP 404", "failed"} << "/missing.html";
    QTest::newRow("server error") << QStringList{"load $BASE/error.html"}
                                  << QStringList{"why HTTP 500", "failed"} << "/error.html";
    QTest::newRow("nothing listens")
        << QStringList{"load " + closed} << QStringList{"why connection refused", "failed"} << "/";
    QTest::newRow("no content") << QStringList{"load $BASE/page.html", "told 1",
                                               "load $BASE/nocontent"}
                                << QStringList{"loaded", "no page $BASE/nocontent"} << "/page.html";
    QTest::newRow("file to download")
        << QStringList{"load $BASE/page.html", "told 1", "load $BASE/report.bin"}
        << QStringList{"loaded", "download $BASE/report.bin"} << "/page.html";
    QTest::newRow("replaced by a newer load")
        << QStringList{"load $BASE/slow.html", "asked /slow.html", "load $BASE/page.html"}
        << QStringList{"loaded"} << "/page.html";
    QTest::newRow("stopped by us")
        << QStringList{"load $BASE/page.html", "told 1", "load $BASE/slow.html", "asked /slow.html",
                       "stop"}
        << QStringList{"loaded"} << "/page.html";
    QTest::newRow("stopped by the page")
        << QStringList{"load $BASE/page.html", "told 1",
                       "run location.href = '/slow.html'; setTimeout(function () { "
                       "window.stop(); }, 100)"}
        << QStringList{"loaded", "no page $BASE/slow.html"} << "/page.html";
    // Some engines tell of the download a load became before they tell that the load stopped.
    QTest::newRow("download told before the stop")
        << QStringList{"load $BASE/page.html",
                       "told 1",
                       "run location.href = '/slow.html'",
                       "asked /slow.html",
                       "download $BASE/slow.html",
                       "run window.stop()"}
        << QStringList{"loaded", "download $BASE/slow.html"} << "/page.html";
}

void LoadWatcherTest::tellsHowALoadEnded()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, told);
    QFETCH(QString, shown);
    const QString base = f.server().url(QString()).toString();
    told.replaceInStrings("$BASE", base);

    for (QString step : steps) {
        step.replace("$BASE", base);
        const QString verb = step.section(' ', 0, 0), value = step.section(' ', 1);
        if (verb == QLatin1String("load")) {
            m_watcher->load(QUrl(value));
        } else if (verb == QLatin1String("stop")) {
            m_watcher->forgetAskedLoad();
            m_watcher->stop();
        } else if (verb == QLatin1String("run")) {
            f.page().runJavaScript(value);
        } else if (verb == QLatin1String("download")) {
            emit f.page().downloadStarted(0, QUrl(value), false);
        } else if (verb == QLatin1String("asked")) {
            QVERIFY2(waitUntil([&] { return f.server().requestedAt(value) >= 0; }, 10000),
                     qPrintable(step));
        } else if (verb == QLatin1String("told")) {
            QVERIFY2(waitUntil([&] { return m_told.size() >= value.toInt(); }, 20000),
                     qPrintable(m_told.join(" | ")));
        }
    }
    QVERIFY2(waitUntil([&] { return m_told.size() >= told.size(); }, 20000),
             qPrintable(m_told.join(" | ")));
    // What the engine tells of a stopped load comes within a few hundred milliseconds.
    QVERIFY2(!waitUntil([&] { return m_told.size() > told.size(); }, 1000),
             qPrintable(m_told.join(" | ")));
    QCOMPARE(m_told, told);
    QCOMPARE(f.view().url().path(), shown);
}

STRAVENOR_TEST_MAIN(LoadWatcherTest)
#include "tst_loadwatcher.moc"
