// How a recording becomes a script: the lines each action gives, the values kept out of the
// file (secrets as placeholders given to the run, text a line cannot hold in a data file), and
// that the reader takes back exactly what was written.
#include "datafile.h"
#include "keywords.h"
#include "placeholders.h"
#include "recording.h"
#include "scriptparser.h"
#include "scriptrules.h"
#include "scriptwriting.h"
#include "secretmask.h"

#include <QtTest>

#include <functional>

namespace {
using Steps = std::function<void(Recording &)>;

Recording::FieldValue typed(const QString &selector, const QString &value, bool left = true)
{
    return {selector, value, true, left, false, QString()};
}

Recording::FieldValue password(const QString &selector, const QString &name, const QString &value)
{
    return {selector, value, true, true, true, name};
}

QStringList linesOf(const Recording &recording)
{
    QStringList lines;
    for (const ScriptCommand &command : recording.commands())
        lines.append(commandName(command.type) + QLatin1Char('\t') + command.value);
    return lines;
}

const QString Folder = QStringLiteral("/home/ada/jobs");
} // namespace

Q_DECLARE_METATYPE(Steps)

class RecordScriptTest : public QObject
{
    Q_OBJECT

private slots:
    void recorded_data();
    void recorded();
    void urlLoginReplays_data();
    void urlLoginReplays();
    void writesAsItIs_data();
    void writesAsItIs();
    void placeholderName_data();
    void placeholderName();
    void dataFileNameFor_data();
    void dataFileNameFor();
    void dataFileReadsBack();
};

void RecordScriptTest::recorded_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("secrets");
    QTest::addColumn<QByteArray>("data"); // empty: no data file

    const QString find = QStringLiteral("FORM_FLD_FIND\t");
    const QString set = QStringLiteral("FORM_FLD_SET_VALUE\t");
    const QString click = QStringLiteral("FORM_FLD_EXE_JAVA_SCRIPT\tthis.click();");
    const QString clickLoads =
        QStringLiteral("FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.click();");

    QTest::newRow("an address") << Steps([](Recording &r) {
        r.loadPage(QUrl("https://example.org/a b?q=1"));
    }) << QStringList{"LOAD_ABSOLUTE_URL\thttps://example.org/a%20b?q=1"}
                                << QStringList() << QByteArray();
    QTest::newRow("a field once, when left, with its last value") << Steps([](Recording &r) {
        r.fieldValue(typed("#user", "a", false));
        r.fieldValue(typed("#user", "ad", false));
        r.fieldValue(typed("#user", "ada", true));
    }) << QStringList{find + "#user", set + "ada"} << QStringList()
                                                                  << QByteArray();
    QTest::newRow("a field left as it was entered writes nothing") << Steps([](Recording &r) {
        r.fieldValue({"#user", "ada", false, true, false, QString()});
    }) << QStringList() << QStringList() << QByteArray();
    QTest::newRow("each visit of a field its own pair") << Steps([](Recording &r) {
        r.fieldValue(typed("#user", "ada"));
        r.fieldValue(typed("#user", "ada l"));
    }) << QStringList{find + "#user", set + "ada", find + "#user", set + "ada l"}
                                                        << QStringList() << QByteArray();
    QTest::newRow("a field not left ends when another begins") << Steps([](Recording &r) {
        r.fieldValue(typed("#user", "ada", false));
        r.fieldValue(typed("#mail", "ada@example.org", false));
        r.closeField();
    }) << QStringList{find + "#user", set + "ada", find + "#mail", set + "ada@example.org"}
                                                               << QStringList() << QByteArray();
    QTest::newRow("a field's value before the click that sends it") << Steps([](Recording &r) {
        r.fieldValue(typed("#q", "shoes", false));
        r.clicked("#go", 1000);
    }) << QStringList{find + "#q", set + "shoes", find + "#go", click}
                                                                    << QStringList()
                                                                    << QByteArray();
    QTest::newRow("a click that loads a page waits for it") << Steps([](Recording &r) {
        r.clicked("#go", 1000);
        r.loadBegan(1100);
    }) << QStringList{find + "#go", clickLoads} << QStringList()
                                                            << QByteArray();
    QTest::newRow("a load told just before its click") << Steps([](Recording &r) {
        r.loadBegan(1000);
        r.clicked("#go", 1200);
    }) << QStringList{find + "#go", clickLoads} << QStringList()
                                                       << QByteArray();
    QTest::newRow("a load long after a click is the page's own") << Steps([](Recording &r) {
        r.clicked("#go", 1000);
        r.loadBegan(1000 + Recording::ClickLoadsWithinMs + 1);
    }) << QStringList{find + "#go", click} << QStringList() << QByteArray();
    QTest::newRow("a load the page began, then a click later") << Steps([](Recording &r) {
        r.loadBegan(1000);
        r.clicked("#go", 1000 + Recording::LoadBeforeClickMs + 1);
    }) << QStringList{find + "#go", click} << QStringList() << QByteArray();
    QTest::newRow("a click followed by more is no load's") << Steps([](Recording &r) {
        r.clicked("#tab", 1000);
        r.fieldValue(typed("#q", "x"));
        r.loadBegan(1100);
    }) << QStringList{find + "#tab", click, find + "#q", set + "x"}
                                                           << QStringList() << QByteArray();
    QTest::newRow("a form sent with Enter, without a submit button")
        << Steps([](Recording &r) {
               r.fieldValue(typed("#q", "shoes", false));
               r.sentWithEnter("#q", 1000);
               r.loadBegan(1050);
           })
        << QStringList{find + "#q", set + "shoes", find + "#q",
                       "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.form.requestSubmit();"}
        << QStringList() << QByteArray();
    QTest::newRow("a password stands as a placeholder named after its field")
        << Steps([](Recording &r) {
               r.fieldValue(typed("#user", "ada"));
               r.fieldValue(password("#pw", "password", "s3cret!"));
           })
        << QStringList{find + "#user", set + "ada", find + "#pw", set + "{{password}}"}
        << QStringList{"password"} << QByteArray();
    QTest::newRow("the same password again, even in a plain field, is the same placeholder")
        << Steps([](Recording &r) {
               r.fieldValue(password("#pw", "new-password", "s3cret!"));
               r.fieldValue(password("#again", "confirm", "s3cret!"));
               r.fieldValue(typed("#shown", "s3cret!"));
           })
        << QStringList{find + "#pw",    set + "{{new-password}}",
                       find + "#again", set + "{{new-password}}",
                       find + "#shown", set + "{{new-password}}"}
        << QStringList{"new-password"} << QByteArray();
    QTest::newRow("two passwords, two names") << Steps([](Recording &r) {
        r.fieldValue(password("#old", "password", "old"));
        r.fieldValue(password("#new", "password", "new"));
    }) << QStringList{find + "#old", set + "{{password}}", find + "#new", set + "{{password2}}"}
                                              << QStringList{"password", "password2"}
                                              << QByteArray();
    QTest::newRow("the password of an address")
        << Steps([](Recording &r) { r.loadPage(QUrl("https://bob:pa%40ss@example.org/x")); })
        << QStringList{"LOAD_ABSOLUTE_URL\thttps://bob:{{password}}@example.org/x"}
        << QStringList{"password"} << QByteArray();
    QTest::newRow("text beyond Latin-1, with a line break, goes to the data file")
        << Steps([](Recording &r) {
               r.fieldValue({"#comment", "Grüße\nÀ bientôt €", true, true, false, "comment"});
               r.fieldValue({"#city", "Zürich", true, true, false, "city"});
           })
        << QStringList{find + "#comment", set + "{{comment}}", find + "#city", set + "Zürich"}
        << QStringList() << QByteArray("\"comment\"\n\"Grüße\nÀ bientôt €\"\n");
    QTest::newRow("spaces at the ends, a tab, a brace pair: each a column")
        << Steps([](Recording &r) {
               r.fieldValue({"#a", " padded ", true, true, false, "a"});
               r.fieldValue({"#b", "x\ty", true, true, false, "b"});
               r.fieldValue({"#c", "{{not mine}}", true, true, false, ""});
           })
        << QStringList{find + "#a",   set + "{{a}}", find + "#b",
                       set + "{{b}}", find + "#c",   set + "{{value}}"}
        << QStringList()
        << QByteArray("\"a\",\"b\",\"value\"\n\" padded \",\"x\ty\",\"{{not mine}}\"\n");
    QTest::newRow("a field emptied")
        << Steps([](Recording &r) { r.fieldValue(typed("#q", "")); })
        << QStringList{find + "#q", set} << QStringList() << QByteArray();
    QTest::newRow("files in the script's folder relative, others absolute")
        << Steps([](Recording &r) {
               r.fileFieldClicked("#doc", false);
               r.filesChosen({Folder + "/files/cv.pdf", "/tmp/photo.png"});
           })
        << QStringList{find + "#doc", set + "files/cv.pdf|/tmp/photo.png"} << QStringList()
        << QByteArray();
    QTest::newRow("files chosen before the field's click is told") << Steps([](Recording &r) {
        r.filesChosen({Folder + "/cv.pdf"});
        r.fileFieldClicked("#doc", false);
    }) << QStringList{find + "#doc", set + "cv.pdf"} << QStringList()
                                                                   << QByteArray();
    QTest::newRow("a styled button that opens the chooser gives way to its field")
        << Steps([](Recording &r) {
               r.clicked("#upload-button", 1000);
               r.fileFieldClicked("#doc", true);
               r.filesChosen({Folder + "/cv.pdf"});
           })
        << QStringList{find + "#doc", set + "cv.pdf"} << QStringList() << QByteArray();
    QTest::newRow("files chosen before the click that opened the chooser is told")
        << Steps([](Recording &r) {
               r.filesChosen({Folder + "/cv.pdf"});
               r.clicked("#upload-button", 1000);
               r.fileFieldClicked("#doc", true);
           })
        << QStringList{find + "#doc", set + "cv.pdf"} << QStringList() << QByteArray();
    QTest::newRow("a chooser cancelled records nothing, nor pairs with a later choice")
        << Steps([](Recording &r) {
               r.fileFieldClicked("#doc", false);
               r.clicked("#next", 1000);
               r.filesChosen({Folder + "/cv.pdf"});
           })
        << QStringList{find + "#next", click} << QStringList() << QByteArray();
    QTest::newRow("a chooser cancelled records nothing")
        << Steps([](Recording &r) { r.fileFieldClicked("#doc", false); }) << QStringList()
        << QStringList() << QByteArray();
}

// The lines, and the script file's text read back by the reader as the very same commands,
// none skipped.
void RecordScriptTest::recorded()
{
    QFETCH(Steps, steps);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, secrets);
    QFETCH(QByteArray, data);

    Recording recording(Folder);
    steps(recording);
    recording.closeField();
    QCOMPARE(linesOf(recording), lines);
    QCOMPARE(recording.secretNames(), secrets);
    QCOMPARE(recording.needsData(), !data.isEmpty());
    if (!data.isEmpty())
        QCOMPARE(recording.dataText(), data);

    const ScriptScan scan = scanScript(recording.scriptText());
    QCOMPARE(scan.skippedCount, 0);
    QCOMPARE(scan.commands.size(), recording.commands().size());
    for (qsizetype i = 0; i < scan.commands.size(); ++i) {
        QCOMPARE(scan.commands.at(i).type, recording.commands().at(i).type);
        QCOMPARE(scan.commands.at(i).value, recording.commands().at(i).value);
    }
    QVERIFY(!recording.scriptText().contains("s3cret"));
    QVERIFY(!recording.scriptText().contains("pa@ss"));
}

// The password of an address the user loaded, given back as the recording window says to run
// it (`-var NAME=… -secret NAME`): the line loads the same login, and shows the password in no
// form.
void RecordScriptTest::urlLoginReplays_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("'#' and '/'") << "bob"
                                 << "s3cr#t/x";
    QTest::newRow("'@' and a space") << "bob"
                                     << "p@ss w";
    QTest::newRow("'?', '%' and ':'") << "bob"
                                      << "a?b%25:c";
    QTest::newRow("beyond ASCII") << "bob" << QStringLiteral("gr\u00fcn \u00e9t\u00e9");
    QTest::newRow("a user with '@' and ':'") << "bob@example.org:1"
                                             << "pw";
}

void RecordScriptTest::urlLoginReplays()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QUrl url(QStringLiteral("https://example.org/a/b?c=d"));
    url.setUserName(user);
    url.setPassword(password);
    QCOMPARE(url.password(), password);
    Recording recording(Folder);
    recording.loadPage(url);
    QCOMPARE(recording.secretNames().size(), 1);

    RunValues values;
    values.set(recording.secretNames().first(), password);
    values.secretNames.insert(recording.secretNames().first());
    const FilledScript filled =
        fillPlaceholders(scanScript(recording.scriptText()).commands, values,
                         [](const QString &) { return std::optional<QString>(); });
    QVERIFY(filled.canRun());
    QCOMPARE(filled.commands.size(), 1);
    const QString line = filled.commands.first().value;
    const QUrl loaded(line);
    QVERIFY2(isAbsoluteLoadUrl(loaded), qPrintable(line));
    QCOMPARE(loaded.userName(), user);
    QCOMPARE(loaded.password(), password);
    QCOMPARE(loaded.host(), QStringLiteral("example.org"));
    QCOMPARE(loaded.path(), QStringLiteral("/a/b"));
    QCOMPARE(loaded.query(), QStringLiteral("c=d"));

    SecretMask mask;
    for (const QString &secret : filled.secrets)
        mask.add(secret);
    const QString userShown = url.userName(QUrl::FullyEncoded);
    for (const QString &shown : {line, loaded.toString(), loaded.toString(QUrl::FullyEncoded)})
        QCOMPARE(mask.apply(shown), "https://" + userShown + ":********@example.org/a/b?c=d");
}

void RecordScriptTest::writesAsItIs_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("asItIs");
    QTest::newRow("plain") << "ada lovelace" << true;
    QTest::newRow("Latin-1") << "Grüße, Ærø" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("closing braces alone") << "a }} b" << true;
    QTest::newRow("beyond Latin-1") << "5 €" << false;
    QTest::newRow("tab") << "a\tb" << false;
    QTest::newRow("line feed") << "a\nb" << false;
    QTest::newRow("carriage return") << "a\rb" << false;
    QTest::newRow("zero") << QString("a") + QChar(0) + "b" << false;
    QTest::newRow("C1 control") << QString("a") + QChar(0x85) << false;
    QTest::newRow("space first") << " a" << false;
    QTest::newRow("space last") << "a " << false;
    QTest::newRow("no-break space last") << QString("a") + QChar(0xA0) << false;
    QTest::newRow("placeholder's braces") << "{{name}}" << false;
}

void RecordScriptTest::writesAsItIs()
{
    QFETCH(QString, value);
    QFETCH(bool, asItIs);
    QCOMPARE(::writesAsItIs(value), asItIs);
}

void RecordScriptTest::placeholderName_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("name");
    QTest::newRow("a field's name") << "password" << QStringList() << "password";
    QTest::newRow("brackets") << "user[email]" << QStringList() << "user-email";
    QTest::newRow("nothing left") << "Пароль" << QStringList() << "fallback";
    QTest::newRow("no hint") << "" << QStringList() << "fallback";
    QTest::newRow("not the environment") << "env:HOME" << QStringList() << "env-HOME";
    QTest::newRow("taken") << "pw" << QStringList{"pw"} << "pw2";
    QTest::newRow("taken twice") << "pw" << QStringList{"pw", "pw2"} << "pw3";
    QTest::newRow("long") << QString(60, QLatin1Char('a')) << QStringList()
                          << QString(40, QLatin1Char('a'));
}

void RecordScriptTest::placeholderName()
{
    QFETCH(QString, hint);
    QFETCH(QStringList, taken);
    QFETCH(QString, name);
    QCOMPARE(::placeholderName(hint, QStringLiteral("fallback"), taken), name);
}

void RecordScriptTest::dataFileNameFor_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("data");
    QTest::newRow("txt") << "login.txt"
                         << "login.csv";
    QTest::newRow("no extension") << "login"
                                  << "login.csv";
    QTest::newRow("csv itself") << "login.csv"
                                << "login-values.csv";
    QTest::newRow("hidden") << ".login"
                            << ".login.csv";
}

void RecordScriptTest::dataFileNameFor()
{
    QFETCH(QString, script);
    QFETCH(QString, data);
    QCOMPARE(::dataFileNameFor(script), data);
}

// Whatever the values hold, -data reads back the columns and the row as written.
void RecordScriptTest::dataFileReadsBack()
{
    const QStringList columns = {"comment", "city", "formula", "quoted", "lines"};
    const QStringList values = {QString::fromUtf8("Grüße € 😀"), "a;b;c,d", "=1+1", "say \"hi\"",
                                "one\r\ntwo\nthree\r"};
    DataTable table;
    DataProblem problem;
    QVERIFY2(parseDataTable(oneRowDataFile(columns, values), "login.csv", &table, &problem),
             qPrintable(problem.message));
    QCOMPARE(table.columns, columns);
    QCOMPARE(table.rows.size(), 1);
    QCOMPARE(table.rows.first().values, values);
}

QTEST_GUILESS_MAIN(RecordScriptTest)
#include "tst_recordscript.moc"
