// The files a page downloads, kept by the page alone: each under a safe name that nothing in
// the folder has, not even a download still under way, and under its final name only once it
// is complete.
#include "pagefixture.h"
#include "payload.h"
#include "scriptpage.h"
#include "smalldisk.h"
#include "testfiles.h"
#include "testmain.h"
#include "waituntil.h"

#include <QDir>
#include <QSignalSpy>
#include <QWebEngineView>

class DownloadKeeperTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void suggestedNamesAreMadeSafeAndNeverOverwrite();
    void namesUnderWayAreNeverTaken_data();
    void namesUnderWayAreNeverTaken();
    void longNamesAreShortened_data();
    void longNamesAreShortened();
    void cancelledDownloadLeavesNothing();
    void folderThatCannotBeMadeFailsTheDownload();
    void fullDiskFailsTheDownloadAndLeavesNothing();

private:
    // Every entry in the folder, hidden ones and links too: a temporary file or folder left
    // behind is a fault.
    QStringList savedFiles() const;
    // "NAME" is a file holding "mine"; "NAME -> TARGET" a link to TARGET outside the folder,
    // which does not exist.
    bool make(const QString &entry) const;
    // The entry is still as make() left it, and nothing was written where a link leads.
    void verifyUntouched(const QString &entry) const;
    void saveInto(const QString &folder);
    // Starts a download of each path from the page, as links with a download attribute do.
    void click(const QStringList &paths);

    PageFixture f;
    QTemporaryDir m_dir;
    QString m_folder;
};

void DownloadKeeperTest::initTestCase()
{
    QVERIFY(f.server().start());
    f.server().setPage("/links.html", "<html><body><p id='p'>links</p></body></html>");
    f.server().setRoute("/other.csv",
                        TestServer::attachment("a,b\n1,2\n", "attachment; filename=other.csv"));
}

void DownloadKeeperTest::init()
{
    f.setUp();
    m_folder = m_dir.filePath(QStringLiteral("saved-%1").arg(QTest::currentTestFunction()) +
                              QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    saveInto(m_folder);
}

void DownloadKeeperTest::cleanup()
{
    f.server().releaseHeld();
    f.tearDown();
}

QStringList DownloadKeeperTest::savedFiles() const
{
    return QDir(m_folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool DownloadKeeperTest::make(const QString &entry) const
{
    const QString name = entry.section(" -> ", 0, 0);
    const QString target = entry.section(" -> ", 1);
    if (target.isEmpty())
        return writeFile(QDir(m_folder).filePath(name), "mine");
    return QFile::link(m_dir.filePath("elsewhere/" + target), QDir(m_folder).filePath(name));
}

void DownloadKeeperTest::verifyUntouched(const QString &entry) const
{
    const QString path = QDir(m_folder).filePath(entry.section(" -> ", 0, 0));
    const QString target = entry.section(" -> ", 1);
    if (target.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("mine"));
        return;
    }
    QVERIFY2(QFileInfo(path).isSymLink(), qPrintable(path));
    QCOMPARE(QFileInfo(path).symLinkTarget(), m_dir.filePath("elsewhere/" + target));
    QVERIFY(!QFileInfo::exists(m_dir.filePath("elsewhere/" + target)));
}

void DownloadKeeperTest::saveInto(const QString &folder)
{
    ScriptPage::Settings settings;
    settings.downloadFolder = folder;
    f.page().setSettings(settings);
}

void DownloadKeeperTest::click(const QStringList &paths)
{
    f.evaluate("for (const path of " + QStringLiteral("['%1']").arg(paths.join("', '")) +
               ") { const a = document.createElement('a'); a.href = path; a.download = '';"
               " document.body.appendChild(a); a.click(); }");
}

void DownloadKeeperTest::suggestedNamesAreMadeSafeAndNeverOverwrite()
{
    f.server().setRoute("/climb",
                        TestServer::attachment("climbed", "attachment; filename=\"../../up.txt\""));
    f.server().setRoute("/hidden",
                        TestServer::attachment("hidden", "attachment; filename=\".profile\""));
    QVERIFY(QDir().mkpath(m_folder));
    QFile existing(QDir(m_folder).filePath("other.csv"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    QSignalSpy saved(&f.page(), &ScriptPage::downloadSaved);
    QSignalSpy failed(&f.page(), &ScriptPage::downloadFailed);
    for (const char *path : {"/climb", "/hidden", "/other.csv", "/other.csv"}) {
        const qsizetype told = saved.size() + failed.size();
        f.view().load(f.server().url(QLatin1String(path)));
        QVERIFY2(waitUntil([&] { return saved.size() + failed.size() > told; }, 10000), path);
    }
    QCOMPARE(failed.size(), 0);
    const QStringList files = savedFiles();
    QCOMPARE(files.size(), 5);
    QVERIFY2(files.contains("other (2).csv") && files.contains("other (3).csv"),
             qPrintable(files.join(", ")));
    for (const QString &name : files)
        QVERIFY2(!name.startsWith('.') && !name.contains(".."), qPrintable(name));
    QVERIFY(!QFileInfo::exists(m_dir.filePath("up.txt")));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), QByteArray("mine"));
}

void DownloadKeeperTest::namesUnderWayAreNeverTaken_data()
{
    // Entries as make() takes them.
    QTest::addColumn<QStringList>("before");    // in the folder before the downloads
    QTest::addColumn<QStringList>("meanwhile"); // made while the downloads are under way
    QTest::addColumn<int>("downloads");         // at once, each suggesting report.csv
    QTest::addColumn<QStringList>("saved");     // the names the downloads end under

    QTest::newRow("free name") << QStringList() << QStringList() << 1 << QStringList{"report.csv"};
    QTest::newRow("temporary name of another download")
        << QStringList{".report.csv.part"} << QStringList() << 1 << QStringList{"report (2).csv"};
    QTest::newRow("two at once") << QStringList() << QStringList() << 2
                                 << QStringList{"report (2).csv", "report.csv"};
    QTest::newRow("its name taken meanwhile")
        << QStringList() << QStringList{"report.csv"} << 1 << QStringList{"report (2).csv"};
    QTest::newRow("every name it would take made meanwhile")
        << QStringList{"report.csv"} << QStringList{"report (2).csv"} << 1
        << QStringList{"report (3).csv"};
    QTest::newRow("link to nowhere with its name")
        << QStringList{"report.csv -> victim"} << QStringList() << 1
        << QStringList{"report (2).csv"};
    QTest::newRow("link to nowhere with the temporary name of another download")
        << QStringList{".report.csv.part -> victim"} << QStringList() << 1
        << QStringList{"report (2).csv"};
    QTest::newRow("link with its name made meanwhile")
        << QStringList() << QStringList{"report.csv -> victim"} << 1
        << QStringList{"report (2).csv"};
}

// The server holds each answer back after its first bytes, so that the downloads are under way
// together, and files are made in the folder meanwhile, as another program might.
void DownloadKeeperTest::namesUnderWayAreNeverTaken()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, meanwhile);
    QFETCH(int, downloads);
    QFETCH(QStringList, saved);

    QVERIFY(QDir().mkpath(m_folder));
    QStringList beforeNames;
    for (const QString &entry : before) {
        QVERIFY(make(entry));
        beforeNames.append(entry.section(" -> ", 0, 0));
    }
    QStringList paths;
    QSet<QByteArray> sent;
    for (int n = 0; n < downloads; ++n) {
        TestServer::Route held = TestServer::attachment(payload(64 * 1024, quint32(n + 1)),
                                                        "attachment; filename=report.csv");
        held.holdAfter = 1024;
        paths.append(QStringLiteral("/report-%1").arg(n));
        f.server().setRoute(paths.last(), held);
        sent.insert(sha256(held.body));
    }
    QVERIFY(f.load("/links.html"));
    QSignalSpy started(&f.page(), &ScriptPage::downloadStarted);
    QSignalSpy told(&f.page(), &ScriptPage::downloadSaved);
    QSignalSpy failed(&f.page(), &ScriptPage::downloadFailed);
    click(paths);
    QVERIFY(waitUntil(
        [&] { return started.size() == downloads && f.server().heldAnswers() == downloads; },
        10000));
    for (const QList<QVariant> &one : started)
        QVERIFY(one.at(2).toBool());

    // Under way, a download has no name a reader of the folder would take for a file.
    for (const QString &name : savedFiles())
        QVERIFY2(name.startsWith('.') || beforeNames.contains(name), qPrintable(name));
    for (const QString &entry : meanwhile)
        QVERIFY(make(entry));
    f.server().releaseHeld();
    QVERIFY(waitUntil([&] { return told.size() + failed.size() == downloads; }, 10000));
    QCOMPARE(failed.size(), 0);

    QStringList names;
    QSet<QByteArray> received;
    for (const QList<QVariant> &one : told) {
        names.append(QFileInfo(one.at(1).toString()).fileName());
        received.insert(fileSha256(one.at(1).toString()));
    }
    names.sort();
    QCOMPARE(names, saved);
    QCOMPARE(received, sent);
    QStringList expected = saved;
    for (const QString &entry : before + meanwhile)
        expected.append(entry.section(" -> ", 0, 0));
    expected.sort();
    QCOMPARE(savedFiles(), expected);
    for (const QString &entry : before + meanwhile)
        verifyUntouched(entry);
}

void DownloadKeeperTest::longNamesAreShortened_data()
{
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<int>("downloads"); // one after the other
    QTest::addColumn<QStringList>("saved");

    // What the keeper and the engine add to a name for their own files must fit too.
    QTest::newRow("250 bytes") << QString(246, 'a') + ".bin" << 1
                               << QStringList{QString(246, 'a') + ".bin"};
    QTest::newRow("255 bytes, twice")
        << QString(251, 'a') + ".bin" << 2
        << QStringList{QString(247, 'a') + " (2).bin", QString(251, 'a') + ".bin"};
    QTest::newRow("300 bytes") << QString(296, 'a') + ".bin" << 1
                               << QStringList{QString(251, 'a') + ".bin"};
}

void DownloadKeeperTest::longNamesAreShortened()
{
    QFETCH(QString, suggested);
    QFETCH(int, downloads);
    QFETCH(QStringList, saved);
    f.server().setRoute("/long", TestServer::attachment("long", "attachment; filename=\"" +
                                                                    suggested.toLatin1() + '"'));
    QSignalSpy told(&f.page(), &ScriptPage::downloadSaved);
    QSignalSpy failed(&f.page(), &ScriptPage::downloadFailed);
    for (int n = 1; n <= downloads; ++n) {
        f.view().load(f.server().url("/long"));
        QVERIFY(waitUntil([&] { return told.size() + failed.size() == n; }, 10000));
    }
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(2).toString()));
    QCOMPARE(savedFiles(), saved);
}

// A run that fails leaves no part of a file behind, and nothing more is told of it.
void DownloadKeeperTest::cancelledDownloadLeavesNothing()
{
    TestServer::Route held = TestServer::attachment(payload(256 * 1024), "attachment; "
                                                                         "filename=cut.bin");
    held.holdAfter = 1024;
    f.server().setRoute("/cut.bin", held);
    QSignalSpy started(&f.page(), &ScriptPage::downloadStarted);
    QSignalSpy saved(&f.page(), &ScriptPage::downloadSaved);
    QSignalSpy failed(&f.page(), &ScriptPage::downloadFailed);
    f.view().load(f.server().url("/cut.bin"));
    QVERIFY(waitUntil([&] { return started.size() == 1 && f.server().heldAnswers() == 1; }, 10000));
    f.page().cancelDownloads();
    f.server().releaseHeld();
    QVERIFY2(waitUntil([this] { return savedFiles().isEmpty(); }, 5000),
             qPrintable(savedFiles().join(", ")));
    // Whatever the engine still does with it reaches nobody.
    QVERIFY(!waitUntil([&] { return !saved.isEmpty() || !failed.isEmpty(); }, 500));
    QVERIFY2(savedFiles().isEmpty(),
             qPrintable(savedFiles().join(", ") + " | " +
                        QDir(m_folder + "/" + savedFiles().value(0))
                            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System)
                            .join(", ")));
}

// Told as a failure of that download, after its start, as every end of a download is.
void DownloadKeeperTest::folderThatCannotBeMadeFailsTheDownload()
{
    QVERIFY(writeFile(m_dir.filePath("taken"), "a file"));
    const QString folder = m_dir.filePath("taken/sub");
    saveInto(folder);
    QStringList told;
    connect(&f.page(), &ScriptPage::downloadStarted, &f.page(),
            [&told](quint32 id, const QUrl &, bool saved) {
                told.append(QStringLiteral("started %1 %2").arg(id).arg(saved));
            });
    connect(&f.page(), &ScriptPage::downloadFailed, &f.page(),
            [&told](quint32 id, const QUrl &url, const QString &reason) {
                told.append(QStringLiteral("failed %1 %2: %3").arg(id).arg(url.path(), reason));
            });
    f.view().load(f.server().url("/other.csv"));
    QVERIFY(waitUntil([&] { return told.size() == 2; }, 10000));
    const QString id = told.first().section(' ', 1, 1);
    QCOMPARE(told,
             (QStringList{"started " + id + " 1", "failed " + id + " /other.csv: the folder " +
                                                      folder + " cannot be made"}));
    QVERIFY(!QFileInfo::exists(folder));
}

// Told with the engine's reason; neither its partial file nor ours is left, download after
// download.
void DownloadKeeperTest::fullDiskFailsTheDownloadAndLeavesNothing()
{
    SmallDisk disk(m_dir.filePath("small"));
    if (disk.path().isEmpty())
        QSKIP("a small disk needs root");
    QVERIFY(disk.fill(8 * 1024));
    saveInto(disk.path());
    f.server().setRoute(
        "/big.bin", TestServer::attachment(payload(256 * 1024), "attachment; filename=big.bin"));
    QSignalSpy saved(&f.page(), &ScriptPage::downloadSaved);
    QSignalSpy failed(&f.page(), &ScriptPage::downloadFailed);
    for (int n = 1; n <= 2; ++n) {
        f.view().load(f.server().url("/big.bin"));
        QVERIFY(waitUntil([&] { return saved.size() + failed.size() == n; }, 10000));
        QCOMPARE(saved.size(), 0);
        const QString reason = failed.last().at(2).toString();
        QVERIFY2(!reason.isEmpty() && reason != "cancelled" && reason != "interrupted",
                 qPrintable(reason));
        QVERIFY2(waitUntil([&] { return disk.entries().isEmpty(); }, 10000),
                 qPrintable(disk.entries().join(", ")));
    }
}

STRAVENOR_TEST_MAIN(DownloadKeeperTest)
#include "tst_downloadkeeper.moc"
