// Pictures of a page that shows a secret: read pixel by pixel, the secret is covered wherever
// the page shows it, the page shows it again once the picture is taken, and a page that cannot
// have it covered gets no picture at all.
#include "runfixture.h"
#include "testmain.h"

#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QWebEngineView>

#include <cmath>

namespace {
const QByteArray Secret = "my pass word";

// The secret as the pages show it: in upper case, with more spaces.
const QByteArray Shown = "MY   PASS  WORD";

// Every page has a password field for the script to type into; the echo, in red on white, is
// where the secret shows. secretPlace() tells, in the main frame's viewport, where its text is.
QByteArray page(const QByteArray &body, const QByteArray &place)
{
    return "<html><head><style>body { margin: 0; background: #fff; color: #f00;"
           " font: 24px monospace } #echo { position: absolute; left: 40px; top: 80px; margin: 0;"
           " white-space: nowrap }</style></head><body>"
           "<input id='pw' type='password' style='position: absolute; left: 0; top: 0'>" +
           body +
           "<script>"
           "function textPlace(echo) {"
           "  var text = echo.firstChild, range = echo.ownerDocument.createRange();"
           "  range.setStart(text, text.data.indexOf('MY'));"
           "  range.setEnd(text, text.data.indexOf('WORD') + 4);"
           "  return range.getBoundingClientRect();"
           "}"
           "function secretPlace() { var r = " +
           place +
           "; return [r.left, r.top, r.right, r.bottom]; }"
           "</script></body></html>";
}

const QByteArray TextPlace = "textPlace(document.getElementById('echo'))";

// The echo inside a frame of the same site, placed in the main frame's viewport.
const QByteArray FramePlace =
    "(function () {"
    "  var frame = document.querySelector('iframe').getBoundingClientRect();"
    "  var r = textPlace(document.querySelector('iframe').contentDocument"
    "    .getElementById('echo'));"
    "  return { left: frame.left + r.left, top: frame.top + r.top, right: frame.left + r.right,"
    "           bottom: frame.top + r.bottom };"
    "})()";

// Pixels of `image` inside `place` whose colour is the cover's (black), and the page's text's
// (red), counted.
struct Count
{
    int cover = 0;
    int text = 0;
    int all = 0;
};

Count countIn(const QImage &image, const QRect &place)
{
    Count count;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            ++count.all;
            if (qRed(p) < 16 && qGreen(p) < 16 && qBlue(p) < 16)
                ++count.cover;
            else if (qRed(p) > 150 && qGreen(p) < 120 && qBlue(p) < 120)
                ++count.text;
        }
    }
    return count;
}
} // namespace

class SecretPicturesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void secretIsCoveredInEveryPicture_data();
    void secretIsCoveredInEveryPicture();
    void pageThatCannotBeCoveredGetsNoPicture_data();
    void pageThatCannotBeCoveredGetsNoPicture();

private:
    void setSettings(const QString &name, bool secret, int timeoutSeconds = 60);
    QRect secretPlace();
    RunFixture f;
};

void SecretPicturesTest::initTestCase()
{
    QVERIFY(f.server().start());
    f.server().setPage("/paragraph.html", page("<p id='echo'>Hi " + Shown + "!</p>", TextPlace));
    f.server().setPage(
        "/field.html",
        page("<input id='echo' value='" + Shown +
                 "' style='width: 320px; height: 40px; border: 0; padding: 0 4px; color: #f00;"
                 " background: #fff; font: 24px monospace'>",
             "document.getElementById('echo').getBoundingClientRect()"));
    f.server().setPage("/inner.html", page("<p id='echo'>Hi " + Shown + "!</p>", TextPlace));
    f.server().setPage("/framed.html",
                       page("<iframe src='/inner.html' style='position: absolute; left: 30px;"
                            " top: 140px; width: 420px; height: 160px; border: 0'></iframe>",
                            FramePlace));
    // Echoes what is typed into its password field, as a page that greets its user might.
    f.server().setPage(
        "/typed.html",
        page("<p id='echo'>...</p><script>document.getElementById('pw').addEventListener('input',"
             " function (e) { document.getElementById('echo').textContent = 'Hi ' +"
             " e.target.value.toUpperCase().replace(/ /g, '   ') + '!'; });</script>",
             TextPlace));
    // Busy in a loop of its own shortly after it has loaded, for longer than a run waits.
    f.server().setPage("/busy.html",
                       page("<p id='echo'>Hi " + Shown +
                                "!</p><script>setTimeout(function () { var end = Date.now() +"
                                " 4000; while (Date.now() < end) {} }, 300);</script>",
                            TextPlace));
    // Never still: the secret's text is somewhere else on every frame.
    f.server().setPage("/moving.html",
                       page("<p id='echo'>Hi " + Shown +
                                "!</p><script>var step = 0; (function move() {"
                                " document.getElementById('echo').style.left = (40 + step++ % 100)"
                                " + 'px'; requestAnimationFrame(move); })();</script>",
                            TextPlace));
}

void SecretPicturesTest::init()
{
    f.setUp();
}

void SecretPicturesTest::cleanup()
{
    f.tearDown();
    QVERIFY(noVisibleTopLevel());
}

// The secret goes in as a -var value, secret or not; the run takes a screenshot, NAME.png, and
// the report's pictures, NAME-*.png.
void SecretPicturesTest::setSettings(const QString &name, bool secret, int timeoutSeconds)
{
    RunSettings settings = f.window().runSettings();
    settings.values.set(QStringLiteral("pw"), QString::fromLatin1(Secret));
    if (secret)
        settings.values.secretNames.insert(QStringLiteral("pw"));
    settings.screenshotPath = f.folder() + QLatin1Char('/') + name + QStringLiteral(".png");
    settings.reportPictureStem = f.folder() + QLatin1Char('/') + name;
    settings.loadTimeoutSeconds = timeoutSeconds;
    f.window().setRunSettings(settings);
}

// Where the page draws the secret's text, in the view's pixels (rounded outwards).
QRect SecretPicturesTest::secretPlace()
{
    const QVariantList r = f.evaluate(QStringLiteral("secretPlace()")).toList();
    if (r.size() != 4)
        return QRect();
    return QRect(
        QPoint(int(std::floor(r.at(0).toDouble())), int(std::floor(r.at(1).toDouble()))),
        QPoint(int(std::ceil(r.at(2).toDouble())) - 1, int(std::ceil(r.at(3).toDouble())) - 1));
}

void SecretPicturesTest::secretIsCoveredInEveryPicture_data()
{
    QTest::addColumn<QString>("page");
    // Given as a secret; else a secret only once typed into the password field.
    QTest::addColumn<bool>("given");

    QTest::newRow("in a paragraph") << "paragraph.html" << true;
    QTest::newRow("in a text field's value") << "field.html" << true;
    QTest::newRow("in a frame of the same site") << "framed.html" << true;
    QTest::newRow("typed into a password field, echoed by the page") << "typed.html" << false;
}

// Where the page drew the secret, both pictures of the failed run hold the cover's colour and
// nothing of the text's; the run fails as it would without secrets; afterwards the page shows
// the text again, with nothing of ours left in it.
void SecretPicturesTest::secretIsCoveredInEveryPicture()
{
    QFETCH(QString, page);
    QFETCH(bool, given);
    setSettings(QStringLiteral("covered"), given);
    QSignalSpy settled(&f.window(), &Stravenor::runSettled);
    QSignalSpy saved(&f.window(), &Stravenor::screenshotSaved);
    QSignalSpy reportSaved(&f.window(), &Stravenor::reportPictureSaved);
    QSignalSpy notSaved(&f.window(), &Stravenor::screenshotNotSaved);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/" + page.toLatin1() +
            "\n"
            "FORM_FLD_FIND\t#pw\n"
            "FORM_FLD_SET_VALUE\t{{pw}}\n"
            "FORM_FLD_FIND\t#absent\n");
    QVERIFY(settled.wait(30000));
    QCOMPARE(f.outcomeText(), QStringLiteral("Can not find element with CSS selector: #absent"));
    QVERIFY2(notSaved.isEmpty(), qPrintable(notSaved.value(0).value(0).toString()));
    QCOMPARE(saved.size(), 1);
    QCOMPARE(reportSaved.size(), 1);

    const QRect place = secretPlace();
    QVERIFY2(place.width() > 100 && place.height() > 10, qPrintable(page));
    for (const QString &path : {saved.at(0).at(0).toString(), reportSaved.at(0).at(1).toString()}) {
        const QImage picture(path);
        QVERIFY2(QRect(QPoint(), picture.size()).contains(place), qPrintable(path));
        const Count count = countIn(picture, place);
        QCOMPARE(count.text, 0);
        QCOMPARE(count.cover, count.all);
    }

    // Taken away after the picture: the text shows again.
    QCOMPARE(f.evaluate(QStringLiteral("document.documentElement.lastElementChild === "
                                       "document.body")),
             QVariant(true));
    QVERIFY(RunFixture::waitUntil(
        [&] { return countIn(f.ui().webView->grab().toImage(), place).text > 20; }, 5000));
    QCOMPARE(countIn(f.ui().webView->grab().toImage(), place).cover, 0);
}

void SecretPicturesTest::pageThatCannotBeCoveredGetsNoPicture_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("failure"); // %1: the server's address
    QTest::addColumn<QString>("why");

    QTest::newRow("busy in a loop of its own")
        << "busy.html"
        << "Timed out after 1 second waiting for the page to answer: %1/busy.html"
        << "the page did not answer in time to cover its secrets";
    QTest::newRow("moves the secret on every frame")
        << "moving.html"
        << "Can not find element with CSS selector: #absent"
        << "a secret on the page could not be covered";
}

// A page that cannot have its secrets covered gets no picture, neither the screenshot nor the
// report's, and each says why; the run fails as it would without secrets.
void SecretPicturesTest::pageThatCannotBeCoveredGetsNoPicture()
{
    QFETCH(QString, page);
    QFETCH(QString, failure);
    QFETCH(QString, why);
    const QString name = QFileInfo(page).baseName();
    setSettings(name, true, 1);
    QSignalSpy settled(&f.window(), &Stravenor::runSettled);
    QSignalSpy saved(&f.window(), &Stravenor::screenshotSaved);
    QSignalSpy reportSaved(&f.window(), &Stravenor::reportPictureSaved);
    QSignalSpy notSaved(&f.window(), &Stravenor::screenshotNotSaved);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/" + page.toLatin1() +
            "\n"
            "WAIT\t500\n"
            "FORM_FLD_FIND\t#absent\n");
    QVERIFY(settled.wait(30000));
    QCOMPARE(f.outcomeText(), failure.arg(f.base()));
    QCOMPARE(saved.size(), 0);
    QCOMPARE(reportSaved.size(), 0);
    QCOMPARE(notSaved.size(), 2);
    const QString shot = f.folder() + QLatin1Char('/') + name + QStringLiteral(".png");
    const QString reportPicture =
        f.folder() + QLatin1Char('/') + name + QStringLiteral("-failure.png");
    QCOMPARE(notSaved.at(0).at(0).toString(), shot + QStringLiteral(": ") + why);
    QCOMPARE(notSaved.at(1).at(0).toString(), reportPicture + QStringLiteral(": ") + why);
    QVERIFY(!QFile::exists(shot));
    QVERIFY(!QFile::exists(reportPicture));
}

STRAVENOR_TEST_MAIN(SecretPicturesTest)
#include "tst_secretpictures.moc"
