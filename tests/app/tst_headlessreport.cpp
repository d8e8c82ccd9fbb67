// The HTML report as a batch leaves it: the same page whatever number of rows run at once, the
// pictures of the right pages beside it, and nothing of a page or a data file that the report,
// shown in the engine, takes for markup or fetches from anywhere.
#include "headlessfixture.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QtTest>

#include <algorithm>

class HeadlessReportTest : public QObject, public HeadlessFixture
{
    Q_OBJECT

private slots:
    void initTestCase();

    void reportOfEveryRow();
    void valueTypedIntoPasswordFieldInNoFile();
    void unusableReportFolderStopsBeforeAnyRow();
    void reportOfTheExample();
};

namespace {
// The report with every time in it (the start, the lengths, each command's) left out.
QString withoutTimes(const QByteArray &html)
{
    QString text = QString::fromUtf8(html);
    text.replace(QRegularExpression(QStringLiteral("<dd class=\"t\">[^<]*<")),
                 QStringLiteral("<dd class=\"t\">_<"));
    text.replace(QRegularExpression(QStringLiteral(" *\\b(\\d+ min )?\\d+(\\.\\d)? m?s\\b")),
                 QStringLiteral(" _"));
    return text;
}

// Every address the engine asks for, of any page of the profile.
class RequestLog : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        urls.append(info.requestUrl());
    }
    QList<QUrl> urls;
};

QVariant evaluate(QWebEnginePage &page, const QString &code)
{
    QVariant result;
    bool answered = false;
    page.runJavaScript(code, [&](const QVariant &value) {
        result = value;
        answered = true;
    });
    if (!QTest::qWaitFor([&] { return answered; }, 20000))
        return QStringLiteral("(no answer)");
    return result;
}

// The colour most of the picture shows: the page's background.
QRgb backgroundOf(const QString &path)
{
    const QImage image(path);
    if (image.isNull())
        return 0;
    return image.pixel(image.width() / 2, image.height() - 10) & 0xffffff;
}
} // namespace

void HeadlessReportTest::initTestCase()
{
    setUpFixture();
    const auto page = [](const char *title, const char *colour, const char *text) {
        return QByteArray("<html><head><title>") + title +
               "</title></head><body style='background:" + colour + "'><p id='v'>" + text +
               "</p><input id='pin'></body></html>";
    };
    server.setPage("/red.html", page("Red", "#ff0000", "red page"));
    server.setPage("/green.html", page("Green", "#00ff00", "green page"));
    server.setPage("/blue.html", page("Blue", "#0000ff", "blue page"));
    // Text of the page that would be markup anywhere it was not escaped.
    server.setPage("/markup.html",
                   page("&lt;script&gt;alert(1)&lt;/script&gt;&quot; onerror=&quot;x", "#ffff00",
                        "&lt;img src=x onerror=alert(1)&gt;&lt;b&gt;bold&lt;/b&gt;"));
}

// Five rows, two failing: one page's title and text are markup, one row's value is secret and
// is typed and read back. The report is the same at one row at a time and at two; each picture
// is a PNG of its row's page; shown in the engine, the report holds no element the pages' text
// could have made, and loads nothing but its own pictures.
void HeadlessReportTest::reportOfEveryRow()
{
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/{{page}}\n"
                                "FORM_FLD_FIND\ttitle\n"
                                "FORM_FLD_GET_VALUE\ttitle\n"
                                "FORM_FLD_FIND\t#pin\n"
                                "FORM_FLD_SET_VALUE\t{{pin}}\n"
                                "FORM_FLD_GET_VALUE\ttyped\n"
                                "FORM_FLD_FIND\t#v\n"
                                "FORM_FLD_EXPECT_VALUE\t{{expect}}\n");
    const QString data = dir.filePath(QStringLiteral("rows.csv"));
    QVERIFY(writeFile(data, "name,page,pin,expect\n"
                            "plain,red.html,1111,red\n"
                            "<i>markup</i>,markup.html,2222,nothing\n"
                            "secret,green.html,s3cr3t-pin,green\n"
                            "wrong,blue.html,4444,purple\n"
                            "last,red.html,5555,red\n"));

    QString oneAtATime;
    for (const char *lanes : {"1", "2"}) {
        const QString report = dir.filePath(QStringLiteral("report-%1").arg(lanes));
        const Result result = run({"-headless", "-execute", path, "-data", data, "-secret", "pin",
                                   "-parallel", lanes, "-report", report, "-report-steps"});
        QCOMPARE(result.status, 1);
        const QByteArray html = readFile(QDir(report).filePath(QStringLiteral("index.html")));
        QVERIFY2(html.endsWith("</html>\n"), html.right(200).constData());
        for (const char *secret : {"1111", "2222", "s3cr3t-pin", "4444", "5555"})
            QVERIFY2(!html.contains(secret), secret);
        // A row's success, as its commands, without the row's number.
        QCOMPARE(QString::fromUtf8(html).count(
                     QStringLiteral("\nScript %1 successfully executed!\n</pre>").arg(path)),
                 3);
        const QString content = withoutTimes(html);
        if (oneAtATime.isEmpty())
            oneAtATime = content;
        else
            QCOMPARE(content, oneAtATime);

        // Each row's pictures: after its load, and at its end or its failure.
        const QList<std::pair<int, QRgb>> rows{
            {2, 0xff0000}, {3, 0xffff00}, {4, 0x00ff00}, {5, 0x0000ff}, {6, 0xff0000}};
        for (const auto &[row, colour] : rows) {
            const bool failed = row == 3 || row == 5;
            for (const QString &name :
                 {QStringLiteral("row-%1-line-1.png").arg(row),
                  QStringLiteral("row-%1-%2.png").arg(row).arg(failed ? "failure" : "end")}) {
                const QString picture = QDir(report).filePath(name);
                QVERIFY2(readFile(picture).startsWith("\x89PNG\r\n\x1a\n"), qPrintable(picture));
                QCOMPARE(backgroundOf(picture), colour);
            }
        }
        QCOMPARE(QDir(report).entryList({QStringLiteral("*.png")}).size(), 10);
    }

    // Shown as a browser shows it, every row open and every picture asked for.
    QWebEngineProfile profile;
    RequestLog log;
    profile.setUrlRequestInterceptor(&log);
    QWebEngineView view;
    QWebEnginePage page(&profile);
    view.setPage(&page);
    view.resize(1280, 2400);
    view.show();
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    const QString report = dir.filePath(QStringLiteral("report-2"));
    page.load(QUrl::fromLocalFile(QDir(report).filePath(QStringLiteral("index.html"))));
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.first().first().toBool(), true);
    QCOMPARE(
        evaluate(page,
                 QStringLiteral(
                     "document.querySelectorAll('.run').forEach("
                     "r => { r.classList.add('open'); r.style.contentVisibility = 'visible'; });"
                     "document.querySelectorAll('a.picture').length"))
            .toInt(),
        10);
    // Each picture, asked for once its row shows.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return std::count_if(log.urls.cbegin(), log.urls.cend(), [](const QUrl &url) {
                       return url.path().endsWith(QLatin1String(".png"));
                   }) >= 10;
        },
        20000));
    const QStringList ours{"html",  "head",  "meta", "title", "style", "body", "header",
                           "h1",    "dl",    "dt",   "dd",    "p",     "nav",  "a",
                           "input", "label", "main", "div",   "b",     "pre",  "span"};
    const QStringList tags =
        evaluate(page, QStringLiteral("Array.from(new Set(Array.from(document.querySelectorAll("
                                      "'*'), e => e.localName)))"))
            .toStringList();
    for (const QString &tag : tags)
        QVERIFY2(ours.contains(tag), qPrintable(tag));
    // Ours: a row's status, and a failed command's line.
    QCOMPARE(evaluate(page, QStringLiteral("Array.from(document.querySelectorAll('b')).filter("
                                           "b => !b.closest('a.head') && !b.closest('pre.steps'))"
                                           ".length"))
                 .toInt(),
             0);
    QCOMPARE(evaluate(page, QStringLiteral("Array.from(document.querySelectorAll('*')).filter("
                                           "e => Array.from(e.attributes).some("
                                           "a => a.name.startsWith('on'))).length"))
                 .toInt(),
             0);
    const QString text = evaluate(page, QStringLiteral("document.body.innerText")).toString();
    for (const char *shown :
         {"<script>alert(1)</script>\" onerror=\"x", "<img src=x onerror=alert(1)><b>bold</b>",
          "<i>markup</i>", "3 of 5 rows succeeded; failed rows: 3, 5", "********"})
        QVERIFY2(text.contains(QLatin1String(shown)), shown);
    QVERIFY(!text.contains(QLatin1String("s3cr3t-pin")));
    // The failed rows come first.
    QVERIFY(text.indexOf(QLatin1String("Row 5")) < text.indexOf(QLatin1String("Row 2")));
    QCOMPARE(
        evaluate(page, QStringLiteral("document.querySelectorAll('pre.steps b').length")).toInt(),
        2);
    QVERIFY(!log.urls.isEmpty());
    for (const QUrl &url : log.urls)
        QVERIFY2(url.isLocalFile() && url.toLocalFile().startsWith(report + QLatin1Char('/')),
                 qPrintable(url.toString()));
}

// A data value that is no secret column but is typed into a password field: the page echoes it
// in capitals, and no file of the batch shows it in any form, as the transcript does not. It is
// the row's first value, which names the row in the report and the JUnit report.
void HeadlessReportTest::valueTypedIntoPasswordFieldInNoFile()
{
    server.setPage("/typed.html",
                   "<html><body><p id='v'>nothing typed</p><input id='pin' type='password' "
                   "oninput=\"document.getElementById('v').textContent = "
                   "this.value.toUpperCase()\"></body></html>");
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/typed.html\n"
                                "FORM_FLD_FIND\t#pin\n"
                                "FORM_FLD_SET_VALUE\t{{pin}}\n"
                                "FORM_FLD_FIND\t#v\n"
                                "FORM_FLD_GET_VALUE\tshown\n");
    const QString data = dir.filePath(QStringLiteral("typed.csv"));
    QVERIFY(writeFile(data, "pin,user\n"
                            "my pass  word,ada\n"));
    const QString report = dir.filePath(QStringLiteral("report-typed"));
    const QString junit = dir.filePath(QStringLiteral("typed.xml"));
    const QString output = dir.filePath(QStringLiteral("typed-out.csv"));
    const Result result = run({"-headless", "-execute", path, "-data", data, "-report", report,
                               "-junit", junit, "-output", output});
    QCOMPARE(result.status, 0);
    const QString html =
        QString::fromUtf8(readFile(QDir(report).filePath(QStringLiteral("index.html"))));
    QVERIFY2(html.contains(QLatin1String("<pre class=\"values\">Data  pin    ********\n"
                                         "      user   ada\n"
                                         "Read  shown  ********</pre>")),
             qPrintable(html));
    QVERIFY2(html.contains(QLatin1String("<b>ok</b> Row 2: ******** (")), qPrintable(html));
    const QString xml = QString::fromUtf8(readFile(junit));
    QVERIFY2(xml.contains(QLatin1String("<testcase name=\"row 2: ********\"")), qPrintable(xml));
    QCOMPARE(readFile(output), QByteArray("line,status,message,shown\r\n2,ok,,********\r\n"));
    const QString all =
        html + xml + QString::fromUtf8(readFile(output)) + result.out.join('\n') + result.err;
    QVERIFY2(!all.contains(QLatin1String("pass"), Qt::CaseInsensitive), qPrintable(all));
}

// A report folder that cannot be made is refused before any row runs.
void HeadlessReportTest::unusableReportFolderStopsBeforeAnyRow()
{
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/red.html\n");
    server.clearRequests();
    const QString file = dir.filePath(QStringLiteral("a-file"));
    QVERIFY(writeFile(file, "x"));
    for (const QString &target : {file, file + QStringLiteral("/report")}) {
        const Result result = run({"-headless", "-execute", path, "-report", target});
        QCOMPARE(result.status, 2);
        QVERIFY(result.out.isEmpty());
        QVERIFY(server.requests().isEmpty());
        QVERIFY2(result.err.startsWith(
                     QStringLiteral("stravenor: -report: %1 cannot be written: ").arg(target)),
                 qPrintable(result.err));
    }
}

// The README's example batch: its report names the failed rows, has each row's picture, and
// shows a failed row opened by its address. With STRAVENOR_REPORT_PICTURE set, what the engine
// shows is saved there: the README's picture.
void HeadlessReportTest::reportOfTheExample()
{
    const QString examples = QStringLiteral(STRAVENOR_EXAMPLES);
    const QString report = dir.filePath(QStringLiteral("example-report"));
    const Result result =
        run({"-headless", "-execute", examples + QStringLiteral("/offline-orders.txt"), "-data",
             examples + QStringLiteral("/offline-orders.csv"), "-report", report});
    QCOMPARE(result.status, 1);
    QCOMPARE(QDir(report).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name),
             (QStringList{"row-2-end.png", "row-3-failure.png", "row-4-end.png",
                          "row-5-failure.png", "row-6-end.png"}));

    QWebEngineView view;
    view.resize(1000, 860);
    view.show();
    QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
    QUrl address = QUrl::fromLocalFile(QDir(report).filePath(QStringLiteral("index.html")));
    address.setFragment(QStringLiteral("row-3"));
    view.load(address);
    QVERIFY(loaded.wait(20000));
    QCOMPARE(evaluate(*view.page(), QStringLiteral("window.scrollTo(0, 0);"
                                                   "document.querySelector('.run:target .body')"
                                                   ".offsetHeight > 0"))
                 .toBool(),
             true);
    QCOMPARE(evaluate(*view.page(), QStringLiteral("document.querySelector('nav.failed')"
                                                   ".innerText"))
                 .toString(),
             QStringLiteral("Failed: Row 3 Row 5"));
    // Painted, its picture of the failure too.
    QTest::qWait(1000);
    const QImage picture = view.grab().toImage();
    QVERIFY(!picture.isNull());
    const QString path = qEnvironmentVariable("STRAVENOR_REPORT_PICTURE");
    if (!path.isEmpty())
        QVERIFY(picture.save(path, "PNG"));
}

STRAVENOR_TEST_MAIN(HeadlessReportTest)
#include "tst_headlessreport.moc"
