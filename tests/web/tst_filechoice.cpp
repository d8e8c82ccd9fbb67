// A file field given files as a user gives them, through the page's own file chooser, with no
// window around the page: the answer comes once, and a choice that was stopped does nothing more.
#include "pagefixture.h"
#include "scriptpage.h"
#include "testfiles.h"
#include "testmain.h"
#include "waituntil.h"
#include "webelement.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineView>

class FileChoiceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fieldTakesTheFiles();
    void answers_data();
    void answers();
    void stoppedChoiceAnswersNothing();
    void stoppedChoiceTakesItsFilesBack();

private:
    WebElement find(const QString &selector);

    PageFixture f;
    QTemporaryDir m_dir;
    QString m_file;
};

void FileChoiceTest::initTestCase()
{
    QVERIFY(f.server().start());
    f.server().setPage(
        "/form.html",
        "<html><body><form><input type='file' id='doc' style='display:none'>"
        "<input type='file' id='off' disabled>"
        "<p><input type='file' id='seen' style='margin:100px'></p></form></body></html>");
    m_file = QDir(m_dir.path()).filePath(QStringLiteral("a.txt"));
    QVERIFY(writeFile(m_file, "abc"));
}

void FileChoiceTest::init()
{
    f.setUp();
    QVERIFY(f.load("/form.html"));
}

void FileChoiceTest::cleanup()
{
    f.tearDown();
}

WebElement FileChoiceTest::find(const QString &selector)
{
    std::optional<WebElement> found;
    WebElement::findFirst(&f.page(), selector, this, [&found](const WebElement::Finding &finding) {
        found = finding.element;
    });
    waitUntil([&found] { return found.has_value(); }, 10000);
    return found.value_or(WebElement());
}

void FileChoiceTest::fieldTakesTheFiles()
{
    const WebElement field = find("#doc");
    QVERIFY(!field.isNull());
    QList<WebElement::Result::Status> answers;
    field.setFiles(f.page(), {m_file}, this,
                   [&answers](const WebElement::Result &result) { answers.append(result.status); });
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 10000);
    QCOMPARE(answers.first(), WebElement::Result::Done);
    QCOMPARE(f.evaluate("document.getElementById('doc').files[0].name").toString(),
             QStringLiteral("a.txt"));
    // Put back as the page made it: hidden again.
    QCOMPARE(f.evaluate("document.getElementById('doc').style.cssText").toString(),
             QStringLiteral("display: none;"));
}

void FileChoiceTest::answers_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("before"); // run in the page once the field is found
    QTest::addColumn<int>("answer");
    QTest::newRow("field gone") << "#doc"
                                << "document.getElementById('doc').remove()"
                                << int(WebElement::Result::Gone);
    // A disabled field opens no chooser, whether clicked or given a key.
    QTest::newRow("no chooser opens") << "#off" << QString() << int(WebElement::Result::NoChooser);
}

void FileChoiceTest::answers()
{
    QFETCH(QString, selector);
    QFETCH(QString, before);
    QFETCH(int, answer);
    const WebElement field = find(selector);
    QVERIFY(!field.isNull());
    if (!before.isEmpty())
        f.evaluate(before);
    QList<WebElement::Result::Status> answers;
    field.setFiles(f.page(), {m_file}, this,
                   [&answers](const WebElement::Result &result) { answers.append(result.status); });
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 10000);
    QCOMPARE(int(answers.first()), answer);
}

// A run that ends while its files are on offer: no answer, no click, no files for the field.
void FileChoiceTest::stoppedChoiceAnswersNothing()
{
    const WebElement field = find("#doc");
    QVERIFY(!field.isNull());
    int answers = 0;
    field.setFiles(f.page(), {m_file}, this, [&answers](const WebElement::Result &) { ++answers; });
    f.page().stopChoosingFiles();
    // Longer than a choice waits for its chooser before it answers.
    QVERIFY(!waitUntil([&answers] { return answers > 0; }, 3500));
    QCOMPARE(f.evaluate("document.getElementById('doc').files.length").toInt(), 0);
}

// Stopped after its click, while its files were on offer: the page's next chooser, opened by
// someone else, does not get them.
void FileChoiceTest::stoppedChoiceTakesItsFilesBack()
{
    ScriptPage::Settings settings;
    settings.dialogsAnsweredAtOnce = true; // no dialog, should nothing be on offer
    f.page().setSettings(settings);
    const WebElement field = find("#off"); // clicked, it opens no chooser
    QVERIFY(!field.isNull());
    field.setFiles(f.page(), {m_file}, this, [](const WebElement::Result &) {});
    QTest::qWait(1000); // clicked, and given its key; still waiting for a chooser
    f.page().stopChoosingFiles();

    QSignalSpy opened(&f.page(), &ScriptPage::fileChooserOpened);
    const QVariantList box =
        f.evaluate("(function () { var r = document.getElementById('seen')"
                   ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2];"
                   " })()")
            .toList();
    QCOMPARE(box.size(), 2);
    QWidget *target = f.view().focusProxy() ? f.view().focusProxy() : &f.view();
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(box.at(0).toDouble()), int(box.at(1).toDouble())));
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 5000);
    QTest::qWait(200); // the page takes what the chooser answered a moment later
    QCOMPARE(f.evaluate("document.getElementById('seen').files.length").toInt(), 0);
}

STRAVENOR_TEST_MAIN(FileChoiceTest)
#include "tst_filechoice.moc"
