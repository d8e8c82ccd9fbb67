// Files in and out of a headless run: the picture of a failed page, files uploaded to the page's
// server, and files the page downloads.
#include "headlessfixture.h"
#include "junitcases.h"
#include "payload.h"
#include "smalldisk.h"
#include "testfiles.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QtTest>

// Runs the built program headless on small scripts and then looks at what reached the disk or the
// local server: screenshots, uploads, downloads and JUnit reports. The tests share the fixture's
// temporary folder and its server, so they use file names and routes of their own, and the upload
// test clears the server's record first. A typical test prepares pages and data files, writes a
// script, calls run() and compares the files, the status and the error text. The report name test
// starts the program through a shell instead, because it needs exact bytes on the command line.
class HeadlessFilesTest : public QObject, public HeadlessFixture
{
    Q_OBJECT

private slots:
    void initTestCase();

    void screenshotOfTheFailedPage();
    void screenshotOnAFullDisk();
    void uploadReachesTheServer_data();
    void uploadReachesTheServer();
    void eachRowWaitsForTheDownloadItsLastClickStarts_data();
    void eachRowWaitsForTheDownloadItsLastClickStarts();
    void reportNamedInBytes_data();
    void reportNamedInBytes();
    void namesThatReadAsOthersAreShownAsTheyAre();
};

// Runs once before the first test; the folder, the server and the script helper used below come
// from this call.
void HeadlessFilesTest::initTestCase()
{
    setUpFixture();
}

void HeadlessFilesTest::screenshotOfTheFailedPage()
{
    const QString shot = dir.filePath(QStringLiteral("failed.png"));
    // The page loads, and then the selector finds nothing, so the run fails with a page there to
    // be pictured.
    const QString failing = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#missing\n");
    QCOMPARE(run({"-headless", "-execute", failing, "-screenshot", shot}).status, 1);
    QImage image;
    QVERIFY(image.load(shot, "PNG"));
    QVERIFY(image.width() > 100 && image.height() > 100);
    // The page itself, not an empty view: its red text is in the picture.
    bool red = false;
    // Both loops also test red, so the scan ends at the first match. The limits leave room for
    // smoothed text: a colour such as 200, 40, 40 counts, while white fails on its green and blue
    // and black on its red.
    for (int y = 0; y < image.height() && !red; ++y) {
        for (int x = 0; x < image.width() && !red; ++x) {
            const QColor c = image.pixelColor(x, y);
            red = c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    }
    QVERIFY(red);

    // A run that succeeds leaves no picture.
    const QString unused = dir.filePath(QStringLiteral("unused.png"));
    const QString passing = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n");
    QCOMPARE(run({"-headless", "-execute", passing, "-screenshot", unused}).status, 0);
    QVERIFY(!QFile::exists(unused));
}

// A picture that does not fit leaves nothing at its path, says so, and the report does not list
// it; the rows go on.
void HeadlessFilesTest::screenshotOnAFullDisk()
{
    // The path is empty when the small file system could not be mounted; the test is then skipped,
    // not failed.
    SmallDisk disk(dir.filePath(QStringLiteral("full")));
    if (disk.path().isEmpty())
        QSKIP("needs root to mount a small file system");
    QVERIFY(disk.fill(1024));
    // {{id}} is filled from the data file's id column, so the two rows look for #missing and
    // #gone. Both fail, and each tries to save a picture on the full disk.
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\nFORM_FLD_FIND\t#{{id}}\n");
    const QString data = dir.filePath(QStringLiteral("full.csv"));
    QVERIFY(writeFile(data, "id\nmissing\ngone\n"));
    const QString junit = dir.filePath(QStringLiteral("full.xml"));
    const Result r = run({"-headless", "-execute", path, "-data", data, "-screenshot",
                          disk.path() + "/fail.png", "-junit", junit});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out.last(), QStringLiteral("0 of 2 rows succeeded; failed rows: 2, 3"));
    // The row number is put before the extension, so fail.png becomes fail-2.png and fail-3.png.
    // The place marker %2 occurs twice in the pattern, and one argument fills both.
    for (const char *row : {"2", "3"})
        QVERIFY2(r.err.contains(QStringLiteral("%1: row %2: note: the screenshot could not be "
                                               "saved: %3/fail-%2.png: No space left on device")
                                    .arg(path, QLatin1String(row), disk.path())),
                 qPrintable(r.err));
    QCOMPARE(disk.entries(), QStringList());
    const JUnitCases report = readJUnit(junit);
    QVERIFY(report.valid);
    // Both rows are still in the report as cases; only the pictures are left out of it.
    QCOMPARE(report.cases.size(), 2);
    QCOMPARE(report.screenshots, QStringList());
}

// Nothing is on screen in a headless run, nor in the windows of rows run beside the first, yet
// the field's chooser opens and the server gets each file's exact bytes.
void HeadlessFilesTest::uploadReachesTheServer_data()
{
    QTest::addColumn<int>("rows");
    // 0 stands for a run without a data file; the second row uses three data rows in two lanes, so
    // that windows beside the first one take part.
    QTest::newRow("alone") << 0;
    QTest::newRow("rows two at once") << 3;
}

void HeadlessFilesTest::uploadReachesTheServer()
{
    QFETCH(int, rows);
    QList<QByteArray> files;
    // With rows at 0 one file is still made, invoice0.bin. Both arguments of payload() change with
    // n to keep the contents apart: the hashes are compared as sets below, where equal files would
    // fold into one.
    for (int n = 0; n < qMax(1, rows); ++n) {
        const QByteArray bytes = payload(300 * 1024 + n, quint32(n + 1));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("invoice%1.bin").arg(n)), bytes));
        files.append(bytes);
    }
    server.clearUploads();
    // Relative to the script's folder.
    const QString path = script(QByteArray("LOAD_ABSOLUTE_URL\t$BASE/upload.html\n"
                                           "FORM_FLD_FIND\t#doc\n"
                                           "FORM_FLD_SET_VALUE\tinvoice") +
                                (rows ? "{{n}}" : "0") +
                                ".bin\n"
                                "FORM_FLD_FIND\t#send\n"
                                "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.click()\n"
                                "FORM_FLD_FIND\t#done\n");
    QStringList arguments{"-headless", "-execute", path};
    if (rows) {
        const QString data = dir.filePath(QStringLiteral("uploads.csv"));
        QByteArray numbers = "n\n";
        for (int n = 0; n < rows; ++n)
            numbers += QByteArray::number(n) + "\n";
        QVERIFY(writeFile(data, numbers));
        arguments << "-data" << data << "-parallel"
                  << "2";
    }
    const Result r = run(arguments);
    QVERIFY2(r.status == 0, qPrintable(r.out.join('\n') + r.err));
    // The count is compared as well as the sets, because a file sent twice would leave the sets
    // equal: three files and four uploads would pass the last check but not this one.
    QCOMPARE(server.uploads().size(), files.size());
    QSet<QByteArray> sent, received;
    for (const QByteArray &bytes : files)
        sent.insert(sha256(bytes));
    // With two lanes the uploads may arrive in either order, so they are gathered in a set and not
    // matched by position.
    for (const TestServer::Upload &upload : server.uploads()) {
        QVERIFY(upload.fileName.startsWith("invoice"));
        received.insert(upload.sha256);
    }
    QCOMPARE(received, sent);
}

void HeadlessFilesTest::eachRowWaitsForTheDownloadItsLastClickStarts_data()
{
    // Kept as text because it goes unchanged into the arguments and into the download folder's
    // name.
    QTest::addColumn<QString>("lanes");
    QTest::newRow("rows one by one") << QStringLiteral("1");
    QTest::newRow("rows two at once") << QStringLiteral("2");
}

// The server answers only after the script has run out of commands.
void HeadlessFilesTest::eachRowWaitsForTheDownloadItsLastClickStarts()
{
    QFETCH(QString, lanes);
    constexpr int Rows = 3;
    for (int n = 1; n <= Rows; ++n) {
        // Each data row gets its own route, body and file name, so a file saved under the wrong
        // row would be noticed below. The delay of 400 ms keeps the download from starting before
        // the script is through, which is the case under test.
        TestServer::Route late = TestServer::attachment(
            "row," + QByteArray::number(n) + "\n",
            "attachment; filename=late-" + QByteArray::number(n) + ".csv", "text/csv");
        late.delayMs = 400;
        server.setRoute(QStringLiteral("/late-%1.csv").arg(n), late);
    }
    server.setPage("/late.html", "<html><body><a id='late' href='#'>late</a></body></html>");
    // {{n}} is replaced before the script runs in the page, so for n = 1 the link becomes '/late-'
    // + 1 + '.csv'. The plain command is used, not the one that waits for a page load, as a
    // download loads no page.
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/late.html\n"
                                "FORM_FLD_FIND\t#late\n"
                                "FORM_FLD_EXE_JAVA_SCRIPT\tthis.href = '/late-' + {{n}} + '.csv'; "
                                "this.click();\n");
    const QString data = dir.filePath(QStringLiteral("late.csv"));
    QVERIFY(writeFile(data, "n\n1\n2\n3\n"));
    // One folder per lane count, so files saved by the first run cannot satisfy the checks of the
    // second.
    const QString folder = dir.filePath(QStringLiteral("late-") + lanes);
    const Result r = run(
        {"-headless", "-execute", path, "-data", data, "-parallel", lanes, "-downloads", folder});
    QVERIFY2(r.status == 0, qPrintable(r.out.join('\n') + r.err));
    for (int n = 1; n <= Rows; ++n) {
        // Each row's folder is named by its line in the data file.
        QFile file(QStringLiteral("%1/row-%2/late-%3.csv").arg(folder).arg(n + 1).arg(n));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QCOMPARE(file.readAll(), "row," + QByteArray::number(n) + "\n");
    }
    QCOMPARE(r.err.count(QStringLiteral(":3: row ")), Rows);
    QCOMPARE(r.err.count(QStringLiteral("note: saved download ")), Rows);
}

// A report's name is bytes on the command line: in UTF-8 it is the file written, whatever the
// locale; in other bytes no file is written, rather than one under a name nobody gave.
void HeadlessFilesTest::reportNamedInBytes_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("name"); // as printf(1) writes it
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("shown"); // in the usage error, when refused

    for (const char *locale : {"C", "C.UTF-8"}) {
        // In UTF-8 the letter é is the two bytes 303 251 in octal; in Latin-1 it is the single
        // byte 351, which is hexadecimal e9. That byte followed by an s is not valid UTF-8, so the
        // second kind of name is refused and shown with an escape. The doubled backslashes leave
        // the octal form for printf to decode.
        QTest::newRow(qPrintable(QStringLiteral("UTF-8, locale %1").arg(locale)))
            << locale << "r\\303\\251sultat.xml" << QStringLiteral("résultat.xml") << QString();
        QTest::newRow(qPrintable(QStringLiteral("Latin-1, locale %1").arg(locale)))
            << locale << "r\\351sultat.xml" << QString() << "r\\xe9sultat.xml";
    }
}

void HeadlessFilesTest::reportNamedInBytes()
{
#ifndef Q_OS_UNIX
    QSKIP("arguments are bytes on Unix only");
#else
    QFETCH(QString, locale);
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(QString, shown);

    // Named after the row, so the search for reports below cannot find one from another row.
    const QString folder = dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/tâche.txt");
    QVERIFY(writeFile(path, "LOAD_ABSOLUTE_URL\t" + base() + "/form.html\n"));
    QProcess process;
    process.setWorkingDirectory(folder);
    // LC_ALL overrides LANG and the other locale settings, so the tester's own locale has no say.
    process.setProcessEnvironment(environment({{"LC_ALL", locale}, {"LANG", locale}}));
    // After the command text, sh takes the arguments as $0, $1 and $2: the program, the script and
    // the name. printf turns the escapes into raw bytes, which a QString argument could not carry
    // reliably because QProcess encodes it. exec replaces the shell, so the exit status read below
    // is the program's own.
    process.start(QStringLiteral("/bin/sh"),
                  {"-c", "exec \"$0\" -headless -execute \"$1\" -junit \"$(printf \"$2\")\"",
                   QStringLiteral(STRAVENOR_BINARY), path, name});
    QVERIFY(process.waitForStarted(10000));
    // Waits with the event loop running, so objects in this thread can go on handling their events
    // meanwhile; waitForFinished() would block them.
    QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 90000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Hidden files are included, so a report left under a name that starts with a dot would be
    // seen too.
    const QStringList reports = QDir(folder).entryList({"*.xml"}, QDir::Files | QDir::Hidden);
    if (shown.isEmpty()) {
        QVERIFY2(process.exitCode() == 0, qPrintable(err));
        QCOMPARE(reports, QStringList{written});
        const JUnitCases report = readJUnit(QDir(folder).filePath(written));
        QCOMPARE(report.cases, QStringList{"tâche.txt|"});
    } else {
        // A refused name is a usage error, found before any report is written, and the error text
        // has to match in full.
        QCOMPARE(process.exitCode(), 2);
        QCOMPARE(err, QStringLiteral("stravenor: -junit needs a file name in UTF-8, not \"%1\"\n"
                                     "Try \"stravenor -help\" for the options.\n")
                          .arg(shown));
        QCOMPARE(reports, QStringList());
    }
#endif
}

// A right-to-left override makes "invoice<RLO>txt.exe" read as "invoiceexe.txt": the saved name
// drops it, and our lines show it as \u202E, never as itself.
void HeadlessFilesTest::namesThatReadAsOthersAreShownAsTheyAre()
{
    // The three bytes e2 80 ae are U+202E in UTF-8, the same that the header and the script's URL
    // spell as %E2%80%AE. In the literal, the escape ends at the t of txt because t is not a
    // hexadecimal digit; a letter from a to f there would be read as part of it.
    server.setRoute(
        QString::fromUtf8("/invoice\xe2\x80\xaetxt.exe"),
        TestServer::attachment("MZ", "attachment; filename*=UTF-8''invoice%E2%80%AEtxt.exe"));
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/invoice%E2%80%AEtxt.exe\n");
    const QString folder = dir.filePath(QStringLiteral("spoofed"));
    const Result saved = run({"-headless", "-execute", path, "-downloads", folder});
    QVERIFY2(saved.status == 0, qPrintable(saved.err));
    // Just the override is removed and the other characters keep their order, so the real ending,
    // .exe, is visible in the name.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"invoicetxt.exe"});
    QVERIFY2(saved.err.contains("note: saved download " + QDir(folder).filePath("invoicetxt.exe")),
             qPrintable(saved.err));

    // Without -downloads the file has nowhere to go and the run fails. The message then shows the
    // address instead of a saved name, so the character has to be escaped there as well.
    const Result unsaved = run({"-headless", "-execute", path});
    QCOMPARE(unsaved.status, 1);
    QVERIFY2(unsaved.err.contains("/invoice\\u202Etxt.exe"), qPrintable(unsaved.err));
    for (const QString &err : {saved.err, unsaved.err})
        QVERIFY(!err.contains(QChar(0x202E)));
}

// No GUI application is created in the test process; the QImage used for the screenshot works
// without one.
QTEST_GUILESS_MAIN(HeadlessFilesTest)
#include "tst_headlessfiles.moc"
