// The JUnit report, the results file and the HTML report: written whole whatever text a page or a
// value brings, and when they cannot be written, saying why.
#include "htmlreport.h"
#include "report.h"
#include "resultsfile.h"
#include "smalldisk.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// Feeds the report writers awkward text and checks what comes of it. Apart from csvCells() and
// htmlTexts(), which call the escaping functions directly, the tests fill a RunReport, hand it
// with a SecretMask to writeJUnitReport(), writeResultsFile() or writeHtmlReport(), and look at
// the file or the error. A _data() function supplies the rows of the test it is named after, and
// the results file test borrows those of the XML test. The temporary dir is shared, so a test
// writes its file before it reads it.
class ReportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void anyTextMakesValidXml_data();
    void anyTextMakesValidXml();
    void resultsFileShowsTextAsTheReportsDo_data();
    void resultsFileShowsTextAsTheReportsDo();
    void ownPathsStayPaths();
    void writeErrorNamesItsCause();
    void csvCells_data();
    void csvCells();
    void htmlTexts_data();
    void htmlTexts();
    void htmlReportPutsFailedRowsFirst();
    void htmlReportEscapesFormatCharacters_data();
    void htmlReportEscapesFormatCharacters();

private:
    QTemporaryDir dir;
};

void ReportTest::initTestCase()
{
    QVERIFY(dir.isValid());
}

namespace {
// Every text of the report, in document order, and whether it parsed.
QString readAll(const QString &path, bool *valid)
{
    QFile file(path);
    *valid = false;
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QXmlStreamReader xml(&file);
    QString all;
    // atEnd() also becomes true at a parse error, so malformed XML ends the loop with the texts
    // read so far; hasError() then tells the two endings apart.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // Attribute values and character data both end in a pipe. An element with the
            // attribute values a and b and the text c gives "a|b|c|", which lets a test check
            // where a text ends.
            for (const QXmlStreamAttribute &a : xml.attributes())
                all += a.value().toString() + QLatin1Char('|');
        } else if (xml.isCharacters()) {
            all += xml.text().toString() + QLatin1Char('|');
        }
    }
    *valid = !xml.hasError();
    return all;
}
} // namespace

void ReportTest::anyTextMakesValidXml_data()
{
    // text is what a page or a value brings, shown what a reader of the report must find.
    // Characters that XML 1.0 cannot hold, even as references, come out as a backslash with x and
    // two digits, or with u and four.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("control character") << QStringLiteral("a\x01z") << "a\\x01z";
    QTest::newRow("escape sequence") << QStringLiteral("\x1b[31mred") << "\\x1b[31mred";
    QTest::newRow("zero character") << QString(QChar(0)) + "z"
                                    << "\\x00z";
    QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + "z"
                                         << "\\ud800z";
    QTest::newRow("lone low surrogate at the end") << "z" + QString(QChar(0xDC00)) << "z\\udc00";
    QTest::newRow("not a character") << QString(QChar(0xFFFE)) << "\\ufffe";
    // These four UTF-8 bytes become two QChars, a high and a low surrogate. Together they are one
    // valid character, so escaping each QChar by itself would break it.
    QTest::newRow("surrogate pair kept")
        << QString::fromUtf8("\xF0\x9F\x98\x80") << QString::fromUtf8("\xF0\x9F\x98\x80");
    // An XML parser turns a raw tab or line break inside an attribute into a space. The row holds
    // for the name and the failure message only if they carry character references there.
    QTest::newRow("tab and line break kept") << "a\tb\nc"
                                             << "a\tb\nc";
}

// A page's console.error("\ud800") or a value holding ESC once cost the whole report.
void ReportTest::anyTextMakesValidXml()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    RunReport run;
    run.row = 2;
    run.name = text;
    run.ok = false;
    // The text goes into three fields, and the failure comes out twice, as an attribute and as
    // element text, which makes the four places counted below.
    run.failure = "/s.txt:3: " + text;
    run.transcript = {text};
    const QString path = dir.filePath(QStringLiteral("any.xml"));
    QString error;
    QVERIFY2(writeJUnitReport(path, QStringLiteral("/s.txt"), {run}, SecretMask(), &error),
             qPrintable(error));
    bool valid = false;
    const QString all = readAll(path, &valid);
    QVERIFY(valid);
    QCOMPARE(all.count(shown), 4); // name, failure message, failure text, system-out
}

void ReportTest::resultsFileShowsTextAsTheReportsDo_data()
{
    anyTextMakesValidXml_data();
}

// A NUL read from the page is \x00 in the results file too, not a byte that ends a cell in C.
void ReportTest::resultsFileShowsTextAsTheReportsDo()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    RunReport run;
    run.row = 2;
    run.message = text;
    run.setRead(QStringLiteral("value"), text);
    const QString path = dir.filePath(QStringLiteral("any.csv"));
    QString error;
    QVERIFY2(writeResultsFile(path, {QStringLiteral("value")}, {run}, SecretMask(), &error),
             qPrintable(error));
    const QString csv = QString::fromUtf8(readFile(path));
    QCOMPARE(csv.count(shown), 2); // the message and the value read
    QVERIFY(!csv.contains(QChar(0)));
}

// A secret that is part of the script's path masks what the run printed, never the path.
void ReportTest::ownPathsStayPaths()
{
    // The secret stands both in the folder's name and in the typed value. In the failure, the
    // leading "/jobs/hunter2/s.txt:3:" stays and the later hunter2 becomes eight asterisks.
    RunReport run;
    run.ok = false;
    run.failure = "/jobs/hunter2/s.txt:3: typed hunter2";
    run.transcript = {"1\tFORM_FLD_SET_VALUE\thunter2\tok\t1 ms"};
    run.screenshot = QStringLiteral("/jobs/hunter2/fail.png");
    SecretMask mask;
    mask.add(QStringLiteral("hunter2"));
    const QString path = dir.filePath(QStringLiteral("paths.xml"));
    QString error;
    QVERIFY(writeJUnitReport(path, QStringLiteral("/jobs/hunter2/s.txt"), {run}, mask, &error));
    bool valid = false;
    const QString all = readAll(path, &valid);
    QVERIFY(valid);
    QVERIFY2(all.contains("/jobs/hunter2/s.txt:3: typed ********|"), qPrintable(all));
    QVERIFY(all.contains("value=|/jobs/hunter2/fail.png|") ||
            all.contains("|/jobs/hunter2/fail.png|"));
    QVERIFY(all.contains("[[ATTACHMENT|/jobs/hunter2/fail.png]]"));
    QVERIFY(all.contains("SET_VALUE\t********\tok"));
}

void ReportTest::writeErrorNamesItsCause()
{
    SmallDisk disk(dir.filePath(QStringLiteral("small")));
    if (disk.path().isEmpty())
        QSKIP("needs root to mount a small file system");
    const QString small = disk.path();
    RunReport run;
    run.ok = true;
    // 200 KiB in a single transcript line, more than the small disk takes, so the failure comes
    // from writing and not from a bad path.
    run.transcript = {QString(200 * 1024, QLatin1Char('x'))};
    const QString path = small + QStringLiteral("/report.xml");
    QString error;
    QVERIFY(!writeJUnitReport(path, QStringLiteral("/s.txt"), {run}, SecretMask(), &error));
    QCOMPARE(error, path + QStringLiteral(": cannot be written: No space left on device"));
    QCOMPARE(disk.entries(), QStringList());
}

void ReportTest::csvCells_data()
{
    // cell is the whole field as it stands in the file. Commas, quotes and line breaks put it in
    // quotes; a first character that a spreadsheet could read as the start of a formula gets an
    // apostrophe before it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cell");

    QTest::newRow("plain") << "A-1043"
                           << "A-1043";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("comma") << "Babbage, Charles"
                           << "\"Babbage, Charles\"";
    // Inside a quoted cell a quote is written twice, so this one ends in three: two for the text's
    // own and one that closes the cell.
    QTest::newRow("quotes") << "say \"hi\""
                            << "\"say \"\"hi\"\"\"";
    QTest::newRow("line break") << "two\nlines"
                                << "\"two\nlines\"";
    QTest::newRow("formula") << "=1+2"
                             << "'=1+2";
    QTest::newRow("plus") << "+49 30 1234"
                          << "'+49 30 1234";
    QTest::newRow("minus") << "-5"
                           << "'-5";
    QTest::newRow("at") << "@SUM(A1)"
                        << "'@SUM(A1)";
    // A tab in front gets the apostrophe but calls for no quotes, unlike the carriage return in
    // the next row, which needs both.
    QTest::newRow("tab first") << "\t=1"
                               << "'\t=1";
    QTest::newRow("carriage return first") << "\r=1"
                                           << "\"'\r=1\"";
    // The apostrophe is added first and the quoting goes around the result. With the apostrophe
    // before the opening quote, the field would not count as quoted and its comma would split it.
    QTest::newRow("formula with a comma") << "=HYPERLINK(\"x\",\"y\")"
                                          << "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\"";
    QTest::newRow("equals later") << "a=b"
                                  << "a=b";
    // Escaped as the JUnit report and the HTML report escape them.
    QTest::newRow("NUL") << QStringLiteral("a%1b").arg(QChar(0)) << "a\\x00b";
    QTest::newRow("a control character first") << QStringLiteral("\u0001=1") << "\\x01=1";
    QTest::newRow("a lone surrogate") << QString(QChar(0xdc00)) << "\\udc00";
    QTest::newRow("a character beyond the BMP") << QStringLiteral("\U0001F600") << "\U0001F600";
}

void ReportTest::csvCells()
{
    QFETCH(QString, text);
    QFETCH(QString, cell);
    QCOMPARE(csvCell(text), cell);
}

void ReportTest::htmlTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");

    QTest::newRow("plain") << "A-1043"
                           << "A-1043";
    QTest::newRow("markup") << "<img src=x onerror=alert(1)>"
                            << "&lt;img src=x onerror=alert(1)&gt;";
    QTest::newRow("an attribute's end") << "\" onerror=\"x"
                                        << "&quot; onerror=&quot;x";
    // An ampersand is escaped whatever follows it, so text that looks like an entity is shown as
    // typed. Ampersands have to be replaced before the angle brackets, or those of the new
    // entities would be escaped again.
    QTest::newRow("an entity") << "&lt;"
                               << "&amp;lt;";
    QTest::newRow("a control character") << QStringLiteral("a\u0001b") << "a\\x01b";
    QTest::newRow("a lone surrogate") << QString(QChar(0xd800)) << "\\ud800";
}

void ReportTest::htmlTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    QCOMPARE(htmlText(text), html);
}

// Failed rows first, each as a link at the top; a command's line split into its cells with the
// value it read, a note as a line of its own, secrets masked.
void ReportTest::htmlReportPutsFailedRowsFirst()
{
    // Positions in the list and row numbers differ: runs[1] is row 3, the failed one. The order
    // expected in the page is 3, 2, 4, the failed row first and the others as they came.
    QList<RunReport> runs(3);
    runs[0].row = 2;
    runs[0].ok = true;
    // The cells are the row, the script's line, the command, its argument, the state, the time and
    // the value read. The page's line leaves out the row, since its block belongs to one row.
    runs[0].transcript = {QStringLiteral("2\t1\tFORM_FLD_GET_VALUE\tcode\tok\t3 ms\t= pin 9876")};
    runs[0].commandLines = {0};
    runs[0].read = {{QStringLiteral("code"), QStringLiteral("pin 9876")}};
    runs[1].row = 3;
    runs[1].message = QStringLiteral("Can not find web element");
    runs[1].failure = QStringLiteral("job.txt:2: Can not find web element");
    runs[1].transcript = {QStringLiteral("3\t1\tLOAD_ABSOLUTE_URL\thttp://x/\tok\t5 ms"),
                          QStringLiteral("job.txt:1: row 3: note: the page logged an error: 9876"),
                          QStringLiteral("3\t2\tFORM_FLD_FIND\t#gone\tfailed\t0 ms")};
    // commandLines holds positions in transcript. Here 0 and 2 are commands, to be split at the
    // tabs, and 1 is a note, which goes out as one line.
    runs[1].commandLines = {0, 2};
    runs[1].pictures = {{2, 0, QStringLiteral("row-3-failure.png")}};
    runs[2].row = 4;
    runs[2].ok = true;
    SecretMask mask;
    mask.add(QStringLiteral("9876"));
    HtmlReportHeader header;
    header.scriptPath = QStringLiteral("job.txt");
    // With rows 2 and 4 good, the summary reads "2 of 3 rows succeeded; failed rows: 3"; the last
    // 3 is a row number, not a count.
    header.summary = batchSummary(runs);
    header.withData = true;
    QString error;
    QVERIFY2(writeHtmlReport(dir.path(), header, runs, mask, &error), qPrintable(error));
    QFile file(dir.filePath(QStringLiteral("index.html")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY(!html.contains(QLatin1String("9876")));
    QVERIFY(html.contains(QLatin1String("<p class=\"summary failed\">2 of 3 rows succeeded; "
                                        "failed rows: 3</p>")));
    QVERIFY(html.contains(
        QLatin1String("<nav class=\"failed\">Failed:\n<a href=\"#row-3\">Row 3</a>")));
    const qsizetype failed = html.indexOf(QLatin1String("<div id=\"row-3\" class=\"run failed\">"));
    // indexOf() gives -1 for a missing text, which would count as earlier than anything found.
    // With this check, the next comparison also fails if row 2 is missing.
    QVERIFY(failed > 0);
    QVERIFY(failed < html.indexOf(QLatin1String("<div id=\"row-2\" class=\"run ok\">")));
    QVERIFY(html.indexOf(QLatin1String("<div id=\"row-2\"")) <
            html.indexOf(QLatin1String("<div id=\"row-4\"")));
    // The head shows 0 ms although a command's line says 5 ms: the time is not summed up from the
    // transcript.
    QVERIFY(html.contains(QStringLiteral("<a class=\"head\" href=\"#row-3\"><b>failed</b> Row 3 "
                                         "(0 ms) — Can not find web element</a>")));
    // The transcript's lines in its order, the commands' first columns aligned.
    QVERIFY(html.contains(QLatin1String("<pre class=\"steps\">"
                                        "   1  ok         5 ms  LOAD_ABSOLUTE_URL  http://x/\n"
                                        "job.txt:1: row 3: note: the page logged an error: "
                                        "********\n"
                                        "<b>   2  failed     0 ms  FORM_FLD_FIND  #gone</b>\n"
                                        "</pre>")));
    QVERIFY(html.contains(QLatin1String("   1  ok         3 ms  FORM_FLD_GET_VALUE  code  = pin "
                                        "********\n")));
    QVERIFY(html.contains(QLatin1String("<pre class=\"values\">Read  code  pin ********</pre>")));
    QVERIFY(html.contains(QLatin1String("<a class=\"picture\" href=\"row-3-failure.png\" "
                                        "style=\"background-image:url(row-3-failure.png)\">"
                                        "<span>At the failure, line 2</span></a>")));
}

// A right-to-left override, or another format character, where a page or a data file puts it,
// shows escaped as the transcript shows it; a control character as before.
void ReportTest::htmlReportEscapesFormatCharacters_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("shown"); // a part of the report's HTML, "TEXT" for the text's place
    const QString failure = QStringLiteral("<p class=\"failure\">/s.txt:3: note: the load "
                                           "failed\n/s.txt:3: TEXT</p>");
    QTest::newRow("row header: the row's name")
        << "name"
        << "<a class=\"head\" href=\"#row-2\"><b>failed</b> Row 2: TEXT (0 ms) — oops</a>";
    QTest::newRow("row header and failure line: the message")
        << "message"
        << "<b>failed</b> Row 2: Ada (0 ms) — TEXT</a>";
    QTest::newRow("failure line") << "failure" << failure;
    QTest::newRow("failure line: its note") << "failure note"
                                            << "<p class=\"failure\">/s.txt:3: TEXT\n";
    QTest::newRow("Data block: a value") << "data value"
                                         << "<pre class=\"values\">Data  name  TEXT\n";
    QTest::newRow("Data block: a column's name") << "data name"
                                                 << "Data  TEXT  Ada\n";
    QTest::newRow("Read block") << "read value"
                                << "Read  code  TEXT</pre>";
    QTest::newRow("the script's path") << "script path"
                                       << "<h1>/jobs/TEXT/s.txt</h1>";
    QTest::newRow("a note of the transcript") << "note"
                                              << "<pre class=\"steps\">/s.txt:2: row 2: TEXT\n";
}

void ReportTest::htmlReportEscapesFormatCharacters()
{
    QFETCH(QString, place);
    QFETCH(QString, shown);
    // One character of each kind: a right-to-left override, a zero width space and a control
    // character. The first two become u and four digits with capital letters, where the lone
    // surrogates above have small ones; the control character becomes x and two digits.
    const QString text = QStringLiteral("invoice\u202Etxt.exe \u200B\x01");
    const QString escaped = QStringLiteral("invoice\\u202Etxt.exe \\u200B\\x01");
    // Gives the awkward text to the field that the row names and an ordinary one to the others. A
    // place misspelt in the table leaves the text out, and the row fails.
    const auto at = [&](const char *name, const QString &otherwise) {
        return place == QLatin1String(name) ? text : otherwise;
    };
    RunReport run;
    run.row = 2;
    run.name = at("name", QStringLiteral("Ada"));
    run.message = at("message", QStringLiteral("oops"));
    run.failure = QStringLiteral("/s.txt:3: ") + at("failure", run.message);
    run.failureNote = QStringLiteral("/s.txt:3: ") + at("failure note", "note: the load failed");
    run.data = {{at("data name", QStringLiteral("name")), at("data value", QStringLiteral("Ada"))}};
    run.read = {{QStringLiteral("code"), at("read value", QStringLiteral("9876"))}};
    run.transcript = {QStringLiteral("/s.txt:2: row 2: ") + at("note", QStringLiteral("a note"))};
    HtmlReportHeader header;
    header.scriptPath = QStringLiteral("/jobs/") + at("script path", QStringLiteral("x")) +
                        QStringLiteral("/s.txt");
    header.summary = batchSummary({run});
    header.withData = true;
    // A fresh folder for each row: dir may hold the index.html of another test, which must not be
    // read by mistake.
    QTemporaryDir folder;
    QString error;
    QVERIFY2(writeHtmlReport(folder.path(), header, {run}, SecretMask(), &error),
             qPrintable(error));
    QFile file(QDir(folder.path()).filePath(QStringLiteral("index.html")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY2(html.contains(QString(shown).replace(QLatin1String("TEXT"), escaped)),
             qPrintable(html));
    // The check above finds one place escaped; this one makes sure that the raw characters stand
    // nowhere else in the page.
    for (const QChar c : {QChar(0x202E), QChar(0x200B), QChar(0x01)})
        QVERIFY2(!html.contains(c), qPrintable(html));
}

QTEST_GUILESS_MAIN(ReportTest)
#include "tst_report.moc"
