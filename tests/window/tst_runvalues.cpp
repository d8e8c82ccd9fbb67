// Runs whose scripts take values from outside: what reaches the page, what the window shows,
// and the run that does not start because a value is missing.
#include "batchsetup.h"
#include "commandline.h"
#include "datarun.h"
#include "program.h"
#include "runfixture.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QWebEngineView>

using SI = StravenorInspector;

namespace {
const QByteArray FormPage = "<html><body><form action='/sent'><input id='name' name='name'>"
                            "<input id='note' name='note'></form></body></html>";
// Quotes, a backslash, a space and a percent sign: each written differently in JavaScript and
// in a URL.
const QByteArray Secret = "pa\"ss\\ w%rd";
const char SecretVariable[] = "STRAVENOR_TEST_SECRET";
} // namespace

class RunValuesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void environmentValueReachesThePageButNeverShows();
    void givenValuesReachThePageAsData();
    void withoutValuesPlaceholdersStayAsWritten();
    void commandLineValuesReachTheWindow();
    void failureMessageMasksTheSecret();
    void scriptWithAMissingValueDoesNotStart_data();
    void scriptWithAMissingValueDoesNotStart();
    void rowsRunInTheWindowWithOneBox_data();
    void rowsRunInTheWindowWithOneBox();

private:
    RunFixture f;
};

void RunValuesTest::initTestCase()
{
    QVERIFY(f.server().start());
    f.server().setPage("/form.html", FormPage);
    qputenv(SecretVariable, Secret);
}

void RunValuesTest::init()
{
    f.setUp();
}

void RunValuesTest::cleanup()
{
    f.tearDown();
    QVERIFY(noVisibleTopLevel());
}

void RunValuesTest::environmentValueReachesThePageButNeverShows()
{
    // Neither field is a password field: only the secret's origin masks it.
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_FIND\t#name\n"
            "FORM_FLD_SET_VALUE\tuser {{env:STRAVENOR_TEST_SECRET}}\n"
            "FORM_FLD_FIND\t#note\n"
            "FORM_FLD_EXE_JAVA_SCRIPT\tthis.value = {{ env:STRAVENOR_TEST_SECRET }};\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    const QString secret = QString::fromLatin1(Secret);
    QCOMPARE(f.evaluate("document.getElementById('name').value").toString(), "user " + secret);
    QCOMPARE(f.evaluate("document.getElementById('note').value").toString(), secret);

    QVERIFY(f.statusMessages().contains(
        QStringLiteral("Executing command FORM_FLD_SET_VALUE with value \"user ********\"")));
    QVERIFY(f.statusMessages().contains(QStringLiteral(
        "Executing command FORM_FLD_EXE_JAVA_SCRIPT with value \"this.value = \"********\";\"")));
    const QString shown = f.statusMessages().join('\n');
    QVERIFY2(!shown.contains(QStringLiteral("pa\"ss")) && !shown.contains(QStringLiteral("w%rd")),
             qPrintable(shown));
}

void RunValuesTest::givenValuesReachThePageAsData()
{
    RunValues values;
    values.set(QStringLiteral("name"), QStringLiteral("Ada"));
    // Data that would break out of a string pasted into code, or out of a script element.
    const QString hostile = QStringLiteral("'); document.title = 'owned'; ('\\\" </script>\u2028");
    values.set(QStringLiteral("E-mail address"), hostile);
    RunSettings settings = f.window().runSettings();
    settings.values = values;
    f.window().setRunSettings(settings);
    f.start(
        "LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
        "FORM_FLD_FIND\t#name\n"
        "FORM_FLD_SET_VALUE\t{{name}}\n"
        "FORM_FLD_FIND\t#note\n"
        "FORM_FLD_EXE_JAVA_SCRIPT\tthis.dataset.v = {{ E-mail address }} + {{name}}.toUpperCase(); "
        "this.dataset.braces = '{{\"{{\"}}';\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(f.evaluate("document.getElementById('name').value").toString(), QStringLiteral("Ada"));
    QCOMPARE(f.evaluate("document.getElementById('note').dataset.v").toString(), hostile + "ADA");
    QCOMPARE(f.evaluate("document.getElementById('note').dataset.braces").toString(),
             QStringLiteral("{{"));
    QVERIFY(f.evaluate("document.title").toString() != QStringLiteral("owned"));
    // A value given in the open shows as it is.
    QVERIFY(f.statusMessages().contains(
        QStringLiteral("Executing command FORM_FLD_SET_VALUE with value \"Ada\"")));
}

void RunValuesTest::withoutValuesPlaceholdersStayAsWritten()
{
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_FIND\t#name\n"
            "FORM_FLD_SET_VALUE\t{{name}}\n"
            "FORM_FLD_EXE_JAVA_SCRIPT\tif (true) {{ this.dataset.x = '{{' + '}}'; }}\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(f.evaluate("document.getElementById('name').value").toString(),
             QStringLiteral("{{name}}"));
    QCOMPARE(f.evaluate("document.getElementById('name').dataset.x").toString(),
             QStringLiteral("{{}}"));
}

void RunValuesTest::commandLineValuesReachTheWindow()
{
    const QString job = f.writeScript("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
                                      "FORM_FLD_FIND\t#name\n"
                                      "FORM_FLD_SET_VALUE\t{{who}}\n"
                                      "FORM_FLD_FIND\t#note\n"
                                      "FORM_FLD_SET_VALUE\t{{pin}}\n");
    Stravenor w;
    std::optional<QString> name, note;
    f.catcher().onBox = [&](const ModalCatcher::Box &) {
        // Read while the window is still there: it closes once the box is gone.
        auto read = [&w](const char *id, std::optional<QString> *into) {
            w.findChild<QWebEngineView *>()->page()->runJavaScript(
                QStringLiteral("document.getElementById('%1').value").arg(id),
                [into](const QVariant &v) { *into = v.toString(); });
        };
        read("name", &name);
        read("note", &note);
        RunFixture::waitUntil([&] { return name && note; }, 10000);
    };
    QStringList shown;
    connect(&w, &Stravenor::commandFinished, &w,
            [&shown](int, const QString &, const QString &value, bool, qint64) {
                shown.append(value);
            });
    launch(w, parseLaunchOptions({"stravenor", "-var", "who=Ada", "-var", "pin=4711", "-secret",
                                  "pin", "-execute", job}));
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(name, std::optional<QString>(QStringLiteral("Ada")));
    QCOMPARE(note, std::optional<QString>(QStringLiteral("4711")));
    QCOMPARE(shown.at(2), QStringLiteral("Ada"));
    QCOMPARE(shown.at(4), MaskText);
    QTRY_VERIFY(!w.isVisible());
}

void RunValuesTest::failureMessageMasksTheSecret()
{
    const QByteArray port = QByteArray::number(TestServer::closedPort());
    f.start("LOAD_ABSOLUTE_URL\thttp://bob:{{env:STRAVENOR_TEST_SECRET}}@127.0.0.1:" + port +
            "/?again={{env:STRAVENOR_TEST_SECRET}}\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(f.outcomeIsFailure());
    QVERIFY2(f.outcomeText().startsWith(
                 QStringLiteral("Error while loading url: http://bob:********@127.0.0.1:%1/")
                     .arg(QString::fromLatin1(port))),
             qPrintable(f.outcomeText()));
    QVERIFY2(!f.outcomeText().contains(QStringLiteral("pa")), qPrintable(f.outcomeText()));
}

void RunValuesTest::scriptWithAMissingValueDoesNotStart_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QByteArray>("fourthLine");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("hint"); // the command line adds "-check lists them"

    const QByteArray unset = "FORM_FLD_SET_VALUE\t{{env:STRAVENOR_TEST_UNSET}}\n";
    QTest::newRow("unknown name")
        << QStringList{"email", "name"} << QByteArray("WAIT\t1\n")
        << "Line 3: {{emial}} names no value given to this run (given: email, name)"
        << "{{emial}} names no value given to this run (given: email, name)" << 3
        << int(Stravenor::NoHint);
    QTest::newRow("unknown name, and an unset environment variable")
        << QStringList{"name"} << unset
        << "Line 3: {{emial}} names no value given to this run (given: name)\n"
           "Line 4: {{env:STRAVENOR_TEST_UNSET}} names an environment variable that is not set"
        << "{{emial}} names no value given to this run (given: name) (and 1 more that cannot be "
           "filled in)"
        << 3 << int(Stravenor::OthersListedByCheck);
    // {{emial}} stays as written here: only the environment is read.
    QTest::newRow("unset environment variable in a run without values")
        << QStringList() << unset
        << "Line 4: {{env:STRAVENOR_TEST_UNSET}} names an environment variable that is not set"
        << "{{env:STRAVENOR_TEST_UNSET}} names an environment variable that is not set" << 4
        << int(Stravenor::NoHint);
}

void RunValuesTest::scriptWithAMissingValueDoesNotStart()
{
    QFETCH(QStringList, given);
    QFETCH(QByteArray, fourthLine);
    QFETCH(QString, box);
    QFETCH(QString, message);
    QFETCH(int, line);
    QFETCH(int, hint);

    RunValues values;
    for (const QString &name : given)
        values.set(name, QStringLiteral("x"));
    RunSettings settings = f.window().runSettings();
    settings.values = values;
    f.window().setRunSettings(settings);
    QList<QVariantList> ended;
    QObject connections;
    connect(
        &f.window(), &Stravenor::runEnded, &connections,
        [&ended](Stravenor::Outcome outcome, const QString &text, int at, Stravenor::Hint told) {
            ended.append({int(outcome), text, at, int(told)});
        });
    f.start("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
            "FORM_FLD_FIND\t#name\n"
            "FORM_FLD_SET_VALUE\t{{emial}}\n" +
            fourthLine);
    QVERIFY(f.waitForOutcome());
    QVERIFY(f.outcomeIsFailure());
    QCOMPARE(f.catcher().boxes().constFirst().title, QStringLiteral("Error"));
    QCOMPARE(f.outcomeText(), box);
    QCOMPARE(ended, (QList<QVariantList>{{int(Stravenor::ScriptUnreadable), message, line, hint}}));
    QCOMPARE(f.window().outcome(), Stravenor::ScriptUnreadable);
    // Nothing ran, nothing is left armed.
    QVERIFY(f.server().requests().isEmpty());
    QVERIFY(f.statusMessages().isEmpty());
    QVERIFY(f.progressValues().isEmpty());
    QCOMPARE(SI::runState(f.window()), int(Stravenor::Idle));
    QVERIFY(f.ui().btnStart->isEnabled());
    QVERIFY(f.ui().btnChoose->isEnabled());
}

void RunValuesTest::rowsRunInTheWindowWithOneBox_data()
{
    QTest::addColumn<bool>("report");
    QTest::newRow("") << false;
    QTest::newRow("with a report") << true;
}

// With the window, the rows run one after another in it, the status bar names each, and one box
// at the end tells them all. With a report, the box names it, and it holds what the transcript
// would have told, though nothing was printed.
void RunValuesTest::rowsRunInTheWindowWithOneBox()
{
    QFETCH(bool, report);
    const QString job = f.writeScript("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
                                      "FORM_FLD_FIND\t{{field}}\n"
                                      "FORM_FLD_SET_VALUE\t{{who}}\n");
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("rows.csv"));
    QVERIFY(writeFile(data, "field;who\n#name;Ada\n#missing;Bob\n#note;Cy\n"));

    DataRun::Setup setup;
    setup.script = prepareScript(job, QCoreApplication::applicationDirPath());
    if (report) {
        setup.reportPath = dir.filePath(QStringLiteral("report"));
        QVERIFY(QDir().mkpath(setup.reportPath));
    }
    QString error;
    QVERIFY2(readRunData(data, std::nullopt, std::nullopt, RunValues(), &setup.table, &setup.rows,
                         &error),
             qPrintable(error));
    DataRun run(f.window(), setup);
    run.start();
    QVERIFY(f.waitForOutcome(60000));
    // Nothing more comes after the one box.
    QTest::qWait(300);
    QCOMPARE(f.catcher().boxes().size(), 1);
    const QString page = QDir(setup.reportPath).filePath(QStringLiteral("index.html"));
    QCOMPARE(f.outcomeText(),
             QStringLiteral("2 of 3 rows succeeded; failed rows: 3") +
                 (report ? QStringLiteral("\n\nThe report: ") + QDir::toNativeSeparators(page)
                         : QString()));
    QVERIFY(f.outcomeIsFailure());
    QCOMPARE(run.exitStatus(), 1);
    QVERIFY(f.statusMessages().contains(
        QStringLiteral("Row 2 (1 of 3): Executing command FORM_FLD_SET_VALUE with value \"Ada\"")));
    QVERIFY(f.statusMessages().contains(
        QStringLiteral("Row 4 (3 of 3): Executing command FORM_FLD_SET_VALUE with value \"Cy\"")));
    if (!report)
        return;
    QFile file(page);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY2(html.contains(QRegularExpression(
                 QStringLiteral("\n   3  ok +\\d+ ms  FORM_FLD_SET_VALUE  Ada\n"))),
             qPrintable(html));
    QVERIFY(html.contains(QStringLiteral("<p class=\"failure\">") + job + QStringLiteral(":2: ")));
    for (const char *picture : {"row-2-end.png", "row-3-failure.png", "row-4-end.png"})
        QVERIFY2(QFileInfo::exists(QDir(setup.reportPath).filePath(QLatin1String(picture))),
                 picture);
}

STRAVENOR_TEST_MAIN(RunValuesTest)
#include "tst_runvalues.moc"
