// Filling in a script's placeholders: values given to the run, the environment, the escape, the
// JavaScript literal form, and what stays secret.
#include "jsliteral.h"
#include "keywords.h"
#include "placeholders.h"
#include "secretmask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {
// "NAME=VALUE" pairs, split at the first '='.
QMap<QString, QString> pairs(const QStringList &list)
{
    QMap<QString, QString> map;
    for (const QString &pair : list) {
        const qsizetype at = pair.indexOf(QLatin1Char('='));
        map.insert(pair.left(at), pair.mid(at + 1));
    }
    return map;
}

EnvironmentLookup fakeEnvironment(const QMap<QString, QString> &variables)
{
    return [variables](const QString &name) -> std::optional<QString> {
        if (!variables.contains(name))
            return std::nullopt;
        return variables.value(name);
    };
}

QString kindName(PlaceholderFinding::Kind kind)
{
    switch (kind) {
    case PlaceholderFinding::Unfillable:
        return QStringLiteral("stop");
    case PlaceholderFinding::KeptAsWritten:
        return QStringLiteral("kept");
    case PlaceholderFinding::QuotedInJavaScript:
        return QStringLiteral("quoted");
    }
    return QString();
}

const QStringList Environment{"HOME=/home/ada", "TOKEN=t0k\"en\\", "EMPTY="};
} // namespace

class PlaceholdersTest : public QObject
{
    Q_OBJECT

private slots:
    void fill_data();
    void fill();
    void linesTypesAndOrderKept();
    void javaScriptLiteralIsData_data();
    void javaScriptLiteralIsData();
    void valueNames_data();
    void valueNames();
    void sizeBounded_data();
    void sizeBounded();
    void longListsCut_data();
    void longListsCut();
    void valuesRead_data();
    void valuesRead();
    void valuesReadFilledInAtRunTime();
};

void PlaceholdersTest::fill_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("given"); // NAME=VALUE; the run is given values when not empty
    QTest::addColumn<QStringList>("secretNames");
    QTest::addColumn<QString>("filled");
    QTest::addColumn<QStringList>("findings"); // "KIND: MESSAGE"
    QTest::addColumn<QString>("shown");        // `filled` as the mask of the run shows it

    const int load = LOAD_ABSOLUTE_URL, set = FORM_FLD_SET_VALUE, js = FORM_FLD_EXE_JAVA_SCRIPT;
    const QStringList none;
    const QStringList people{"email=ada@example.org", "name=Ada", "E-mail address=ada@x.org"};

    // A run given no values: only the environment is filled in.
    QTest::newRow("no values: name as written")
        << set << "{{name}} and {{ other }}{{name}}" << none << none
        << "{{name}} and {{ other }}{{name}}"
        << QStringList{"kept: {{name}}, {{ other }} used as written"}
        << "{{name}} and {{ other }}{{name}}";
    QTest::newRow("no values: JavaScript braces untouched")
        << js << "if (a) {{ b(); }} var o = {x: {y: 1}}; s = '{{';" << none << none
        << "if (a) {{ b(); }} var o = {x: {y: 1}}; s = '{{';"
        << QStringList{"kept: {{ b(); }} used as written"}
        << "if (a) {{ b(); }} var o = {x: {y: 1}}; s = '{{';";
    QTest::newRow("no values: escape as written")
        << set << "{{\"{{\"}}" << none << none << "{{\"{{\"}}"
        << QStringList{"kept: {{\"{{\"}} used as written"} << "{{\"{{\"}}";
    QTest::newRow("no values: environment filled in")
        << load << "file://{{env:HOME}}/page.html" << none << none << "file:///home/ada/page.html"
        << QStringList() << "file://********/page.html";
    QTest::newRow("nothing to fill") << set << "plain {text}} }}" << none << none
                                     << "plain {text}} }}" << QStringList() << "plain {text}} }}";

    // A run given values.
    QTest::newRow("name, spaces trimmed")
        << set << "{{ E-mail address }}|{{name}}" << people << none << "ada@x.org|Ada"
        << QStringList() << "ada@x.org|Ada";
    QTest::newRow("unknown name")
        << set << "{{emial}}" << people << none << "{{emial}}"
        << QStringList{"stop: {{emial}} names no value given to this run (given: E-mail address, "
                       "email, name)"}
        << "{{emial}}";
    QTest::newRow("names are case-sensitive")
        << set << "{{Name}}" << people << none << "{{Name}}"
        << QStringList{"stop: {{Name}} names no value given to this run (given: E-mail address, "
                       "email, name)"}
        << "{{Name}}";
    QTest::newRow("the same unknown name twice, told once")
        << set << "{{x}}-{{name}}-{{x}}" << QStringList{"name=Ada"} << none << "{{x}}-Ada-{{x}}"
        << QStringList{"stop: {{x}} names no value given to this run (given: name)"}
        << "{{x}}-Ada-{{x}}";
    QTest::newRow("empty name") << set << "{{ }}" << QStringList{"a=1"} << none << "{{ }}"
                                << QStringList{"stop: {{ }} names no value given to this run "
                                               "(given: a)"}
                                << "{{ }}";
    QTest::newRow("unclosed")
        << set << "{{name}} {{name" << people << none << "Ada {{name"
        << QStringList{"stop: a \"{{\" that no \"}}\" closes: write {{\"{{\"}} for \"{{\" itself"}
        << "Ada {{name";
    QTest::newRow("escape") << set << "{{\"{{\"}}name}} {{ \"{{\" }}" << people << none
                            << "{{name}} {{" << QStringList() << "{{name}} {{";
    QTest::newRow("escape in JavaScript is the braces, not a string")
        << js << "var t = `{{\"{{\"}}${a}}}`;" << people << none << "var t = `{{${a}}}`;"
        << QStringList() << "var t = `{{${a}}}`;";
    QTest::newRow("value holding braces is not filled again")
        << set << "{{a}}" << QStringList{"a={{b}}", "b=no"} << none << "{{b}}" << QStringList()
        << "{{b}}";

    // The environment, in any run.
    QTest::newRow("unset environment variable")
        << set << "{{env:NOPE}}" << people << none << "{{env:NOPE}}"
        << QStringList{"stop: {{env:NOPE}} names an environment variable that is not set"}
        << "{{env:NOPE}}";
    QTest::newRow("unset, in a run given no values")
        << set << "{{ env: NOPE }}" << none << none << "{{ env: NOPE }}"
        << QStringList{"stop: {{ env: NOPE }} names an environment variable that is not set"}
        << "{{ env: NOPE }}";
    QTest::newRow("set but empty")
        << set << "[{{env:EMPTY}}]" << none << none << "[]" << QStringList() << "[]";

    // JavaScript: a value becomes a string literal.
    QTest::newRow("JavaScript literal") << js << "this.title = {{name}}.toUpperCase();" << people
                                        << none << "this.title = \"Ada\".toUpperCase();"
                                        << QStringList() << "this.title = \"Ada\".toUpperCase();";
    QTest::newRow("JavaScript literal escapes quotes, backslashes, separators")
        << js << "x = {{v}};" << QStringList{QStringLiteral("v=a\"b\\c\u2028d</script>'")} << none
        << QStringLiteral("x = \"a\\\"b\\\\c\\u2028d</script>'\";") << QStringList()
        << QStringLiteral("x = \"a\\\"b\\\\c\\u2028d</script>'\";");
    QTest::newRow("environment in JavaScript, masked as escaped")
        << js << "login({{env:TOKEN}})" << none << none << "login(\"t0k\\\"en\\\\\")"
        << QStringList() << "login(\"********\")";
    QTest::newRow("quoted in JavaScript")
        << js << "this.value = '{{name}}'; b = \"{{name}}'" << people << none
        << "this.value = '\"Ada\"'; b = \"\"Ada\"'"
        << QStringList{"quoted: {{name}} stands for a JavaScript string with quotes of its own: "
                       "the quotes around it become part of the text"}
        << "this.value = '\"Ada\"'; b = \"\"Ada\"'";
    QTest::newRow("quotes elsewhere are the text")
        << set << "'{{name}}'" << people << none << "'Ada'" << QStringList() << "'Ada'";

    // Secrets.
    QTest::newRow("secret inside a URL")
        << load << "https://{{user}}:{{pw}}@host/?again={{pw}}"
        << QStringList{"user=bob", "pw=p w/d"} << QStringList{"pw"}
        << "https://bob:p%20w%2Fd@host/?again=p w/d" << QStringList()
        << "https://bob:********@host/?again=********";
    QTest::newRow("a secret given but not used still masks")
        << set << "{{user}} p4ss" << QStringList{"user=bob", "pw=p4ss"} << QStringList{"pw"}
        << "bob p4ss" << QStringList() << "bob ********";
    QTest::newRow("-var values show unless secret")
        << set << "{{user}}" << QStringList{"user=bob"} << none << "bob" << QStringList() << "bob";

    // The login of a URL: a value goes in percent-encoded, so that the URL loads with it, and a
    // password, secret or not, shows in no form.
    const auto login = [&](const char *name, const QString &password, const char *encoded) {
        QTest::addRow("URL login: %s", name)
            << load << "http://ada:{{pw}}@host/" << QStringList{"pw=" + password} << none
            << "http://ada:" + QLatin1String(encoded) + "@host/" << QStringList()
            << "http://ada:********@host/";
    };
    login("'#' and '/'", "s3cr#t/x", "s3cr%23t%2Fx");
    login("'@', '?' and a space", "p@ss w?", "p%40ss%20w%3F");
    login("'%' and ':'", "50%:off", "50%25%3Aoff");
    login("beyond ASCII", QStringLiteral("gr\u00fcn\U0001F600"), "gr%C3%BCn%F0%9F%98%80");
    QTest::newRow("URL login: the user part too")
        << load << "https://{{user}}:{{pw}}@host/" << QStringList{"user=a:b@c d", "pw=x/y"} << none
        << "https://a%3Ab%40c%20d:x%2Fy@host/" << QStringList()
        << "https://a%3Ab%40c%20d:********@host/";
    QTest::newRow("URL login: one value for both keeps its ':'")
        << load << "http://{{login}}@host:8080/" << QStringList{"login=ada:p@ss:w"} << none
        << "http://ada:p%40ss:w@host:8080/" << QStringList() << "http://ada:********@host:8080/";
    QTest::newRow("URL login: from the environment")
        << load << "http://ada:{{env:TOKEN}}@host/" << none << none
        << "http://ada:t0k%22en%5C@host/" << QStringList() << "http://ada:********@host/";
    QTest::newRow("URL login: a placeholder outside it as it is")
        << load << "http://ada:{{pw}}@{{host}}/{{path}}?q={{pw}}#{{pw}}"
        << QStringList{"pw=a b", "host=h:8080", "path=x/y@z"} << none
        << "http://ada:a%20b@h:8080/x/y@z?q=a b#a b" << QStringList()
        << "http://ada:********@h:8080/x/y@z?q=********#********";
    QTest::newRow("URL login: an '@' after the host is no login")
        << load << "http://host/{{a}}@x?{{a}}@y" << QStringList{"a=p w"} << none
        << "http://host/p w@x?p w@y" << QStringList() << "http://host/p w@x?p w@y";
    QTest::newRow("URL login: only where a URL is loaded")
        << set << "http://ada:{{pw}}@host/" << QStringList{"pw=p w"} << none
        << "http://ada:p w@host/" << QStringList() << "http://ada:********@host/";
}

void PlaceholdersTest::fill()
{
    QFETCH(int, type);
    QFETCH(QString, value);
    QFETCH(QStringList, given);
    QFETCH(QStringList, secretNames);
    QFETCH(QString, filled);
    QFETCH(QStringList, findings);
    QFETCH(QString, shown);

    RunValues values;
    values.given = !given.isEmpty();
    values.named = pairs(given);
    values.secretNames = QSet<QString>(secretNames.cbegin(), secretNames.cend());
    const FilledScript script = fillPlaceholders({ScriptCommand(CommandType(type), value, 4)},
                                                 values, fakeEnvironment(pairs(Environment)));

    QCOMPARE(script.commands.size(), 1);
    QCOMPARE(script.commands.first().value, filled);
    QStringList got;
    for (const PlaceholderFinding &f : script.findings) {
        QCOMPARE(f.line, 4);
        got.append(kindName(f.kind) + QStringLiteral(": ") + f.message);
    }
    QCOMPARE(got, findings);
    QCOMPARE(script.canRun(), !got.join('\n').contains(QStringLiteral("stop: ")));

    SecretMask mask;
    for (const QString &secret : script.secrets)
        mask.add(secret);
    QCOMPARE(mask.apply(filled), shown);
}

void PlaceholdersTest::linesTypesAndOrderKept()
{
    RunValues values;
    values.set(QStringLiteral("q"), QStringLiteral("x"));
    const ScriptCommandList commands{{LOAD_ABSOLUTE_URL, "https://h/?q={{q}}", 2},
                                     {FORM_FLD_FIND, "#{{nope}}", 5},
                                     {FORM_FLD_EXE_JAVA_SCRIPT, "go({{q}}, {{env:NOPE}})", 9},
                                     {WAIT, "10", 12}};
    const FilledScript script = fillPlaceholders(commands, values, fakeEnvironment({}));
    QCOMPARE(script.commands,
             (ScriptCommandList{{LOAD_ABSOLUTE_URL, "https://h/?q=x", 2},
                                {FORM_FLD_FIND, "#{{nope}}", 5},
                                {FORM_FLD_EXE_JAVA_SCRIPT, "go(\"x\", {{env:NOPE}})", 9},
                                {WAIT, "10", 12}}));
    QCOMPARE(script.findings.size(), 2);
    QCOMPARE(script.findings.at(0).line, 5);
    QCOMPARE(script.findings.at(1).line, 9);
    QVERIFY(!script.canRun());
    QVERIFY(script.secrets.isEmpty());
}

// The literal must be one JavaScript string whatever it holds: parsed back as JSON, it is the
// value again, and no character of it can end the string early.
void PlaceholdersTest::javaScriptLiteralIsData_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("quotes") << QStringLiteral("\"); alert(1); (\"");
    QTest::newRow("backslash at the end") << QStringLiteral("a\\");
    QTest::newRow("closing script tag") << QStringLiteral("</script><script>alert(1)</script>");
    QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029c");
    QTest::newRow("control characters") << QStringLiteral("a\nb\rc\td\x01");
    QTest::newRow("beyond the basic plane") << QStringLiteral("\U0001F600");
}

void PlaceholdersTest::javaScriptLiteralIsData()
{
    QFETCH(QString, value);
    const QString literal = jsStringLiteral(value);
    QVERIFY(literal.startsWith('"') && literal.endsWith('"'));
    QVERIFY(!literal.contains(QChar(0x2028)) && !literal.contains(QChar(0x2029)));
    QVERIFY(!literal.contains('\n') && !literal.contains('\r'));
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson("[" + literal.toUtf8() + "]", &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(parsed.array().at(0).toString(), value);
}

void PlaceholdersTest::valueNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");
    QTest::newRow("plain") << "user" << true;
    QTest::newRow("spreadsheet header") << "E-mail address" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("spaces around") << " user" << false;
    QTest::newRow("environment prefix") << "env:HOME" << false;
    QTest::newRow("closing braces") << "a}}b" << false;
    QTest::newRow("opening braces") << "{{a" << false;
    QTest::newRow("line break") << "a\nb" << false;
    QTest::newRow("carriage return") << "a\rb" << false;
    QTest::newRow("escape") << "a\x1b" << false;
}

void PlaceholdersTest::valueNames()
{
    QFETCH(QString, name);
    QFETCH(bool, usable);
    QCOMPARE(valueNameProblem(name).isEmpty(), usable);
}

// Filling in stops at its bound, before the memory it would take is taken: a 10 MB value put
// into a line with 10,000 placeholders once grew until the kernel killed the process.
void PlaceholdersTest::sizeBounded_data()
{
    QTest::addColumn<qsizetype>("valueSize");
    QTest::addColumn<int>("placeholders"); // on each line
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("refusedLine"); // 0: it runs
    QTest::addColumn<QString>("message");

    const QString perValue = "the value filled in would hold more than 64 MiB, the most a "
                             "command's value may hold";
    const QString perScript = "the script filled in would hold more than 256 MiB by this line; "
                              "a run's script holds at most 256 MiB";
    const int set = FORM_FLD_SET_VALUE, js = FORM_FLD_EXE_JAVA_SCRIPT;
    const qsizetype mib = 1024 * 1024;
    QTest::newRow("10 MB value 10,000 times") << 10 * mib << 10000 << 1 << set << 1 << perValue;
    QTest::newRow("just fits") << 16 * mib << 4 << 1 << set << 0 << QString();
    QTest::newRow("one past the bound") << 16 * mib + 1 << 4 << 1 << set << 1 << perValue;
    // In JavaScript every control character takes six: \u0001.
    QTest::newRow("JavaScript literal grows") << 12 * mib << 1 << 1 << js << 1 << perValue;
    QTest::newRow("whole script") << 60 * mib << 1 << 5 << set << 5 << perScript;
}

void PlaceholdersTest::sizeBounded()
{
    QFETCH(qsizetype, valueSize);
    QFETCH(int, placeholders);
    QFETCH(int, lines);
    QFETCH(int, type);
    QFETCH(int, refusedLine);
    QFETCH(QString, message);

    RunValues values;
    values.set(QStringLiteral("v"), QString(valueSize, QChar(1)));
    ScriptCommandList commands;
    for (int line = 1; line <= lines; ++line)
        commands.append({CommandType(type), QStringLiteral("{{v}}").repeated(placeholders), line});
    const FilledScript script = fillPlaceholders(commands, values, fakeEnvironment({}));
    QCOMPARE(script.canRun(), refusedLine == 0);
    if (refusedLine == 0)
        return;
    QCOMPARE(script.refusal().line, refusedLine);
    QCOMPARE(script.refusal().message, message);
}

// A script whose lines are "KEYWORD\tVALUE", numbered from 1.
static ScriptCommandList commandsOf(const QStringList &lines)
{
    ScriptCommandList commands;
    for (const QString &line : lines) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        const QString keyword = line.left(tab);
        int type = 0;
        while (type < CommandTypeCount && keyword != commandName(type))
            ++type;
        commands.append(
            ScriptCommand(CommandType(type), line.mid(tab + 1), int(commands.size()) + 1));
    }
    return commands;
}

void PlaceholdersTest::valuesRead_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QList<qsizetype>>("readLater");
    QTest::addColumn<QStringList>("refused"); // "LINE: MESSAGE"
    QTest::addColumn<QStringList>("names");

    const QString read = QStringLiteral("FORM_FLD_GET_VALUE\torder");
    QTest::newRow("used after it is read, with values given or not")
        << QStringList{"FORM_FLD_FIND\t#a", read, "FORM_FLD_SET_VALUE\t{{order}}", "WAIT\t10",
                       "FORM_FLD_EXE_JAVA_SCRIPT\tgo({{order}})"}
        << QStringList() << QList<qsizetype>{2, 4} << QStringList() << QStringList{"order"};
    QTest::newRow("beside a value given")
        << QStringList{read, "FORM_FLD_EXPECT_VALUE\t{{order}} for {{who}}"}
        << QStringList{"who=Ada"} << QList<qsizetype>{1} << QStringList() << QStringList{"order"};
    QTest::newRow("used before it is read")
        << QStringList{"FORM_FLD_SET_VALUE\t{{order}}", read} << QStringList() << QList<qsizetype>()
        << QStringList{"1: {{order}} names a value read from the page only on line 2, after this "
                       "one"}
        << QStringList{"order"};
    QTest::newRow("read twice, named once")
        << QStringList{read, "FORM_FLD_GET_VALUE\ttotal", read} << QStringList()
        << QList<qsizetype>() << QStringList() << QStringList{"order", "total"};
    QTest::newRow("a name also given")
        << QStringList{"FORM_FLD_SET_VALUE\t{{order}}", read, "FORM_FLD_SET_VALUE\t{{order}}"}
        << QStringList{"order=1"} << QList<qsizetype>()
        << QStringList{"2: \"order\" is read from the page here, but a value of that name is also "
                       "given to this run"}
        << QStringList{"order"};
    QTest::newRow("no name")
        << QStringList{"FORM_FLD_GET_VALUE\t"} << QStringList() << QList<qsizetype>()
        << QStringList{"1: FORM_FLD_GET_VALUE needs the name of the value it reads"}
        << QStringList();
    for (const char *name : {"two words", "env:HOME", "{{x}}", "caf\u00e9", "a/b"})
        QTest::addRow("name \"%s\"", name)
            << QStringList{"FORM_FLD_GET_VALUE\t" + QString::fromUtf8(name)} << QStringList()
            << QList<qsizetype>()
            << QStringList{"1: \"" + QString::fromUtf8(name) +
                           "\" cannot be the name of a value read: a name holds letters, digits, "
                           "'_', '-' and '.' only"}
            << QStringList();
}

void PlaceholdersTest::valuesRead()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, given);
    QFETCH(QList<qsizetype>, readLater);
    QFETCH(QStringList, refused);
    QFETCH(QStringList, names);

    RunValues values;
    const QMap<QString, QString> givenValues = pairs(given);
    for (auto it = givenValues.cbegin(); it != givenValues.cend(); ++it)
        values.set(it.key(), it.value());
    const ScriptCommandList commands = commandsOf(lines);
    const FilledScript script = fillPlaceholders(commands, values, fakeEnvironment({}));
    QCOMPARE(script.readLater, readLater);
    // What is filled in later stays as written until then.
    for (const qsizetype at : readLater)
        QCOMPARE(script.commands.at(at), commands.at(at));
    QStringList got;
    for (const PlaceholderFinding &f : script.findings) {
        if (f.kind == PlaceholderFinding::Unfillable)
            got.append(QString::number(f.line) + QStringLiteral(": ") + f.message);
    }
    QCOMPARE(got, refused);
    QCOMPARE(readNames(commands), names);
}

void PlaceholdersTest::valuesReadFilledInAtRunTime()
{
    RunValues values;
    values.set(QStringLiteral("who"), QStringLiteral("Ada"));
    ReadValues read;
    read.values.insert(QStringLiteral("order"), QStringLiteral("A-1\"{{who}}"));
    read.unread.insert(QStringLiteral("gone"));
    const auto fill = [&](CommandType type, const QString &value) {
        return fillReadValues(ScriptCommand(type, value, 7), values, read, fakeEnvironment({}));
    };

    // A value read is text like any other: a "{{" in it is never a placeholder.
    FilledScript filled = fill(FORM_FLD_SET_VALUE, "{{order}} for {{who}}");
    QVERIFY(filled.canRun());
    QCOMPARE(filled.commands, (ScriptCommandList{{FORM_FLD_SET_VALUE, "A-1\"{{who}} for Ada", 7}}));
    filled = fill(FORM_FLD_EXE_JAVA_SCRIPT, "go({{order}})");
    QCOMPARE(filled.commands.first().value, QStringLiteral("go(\"A-1\\\"{{who}}\")"));
    filled = fill(FORM_FLD_SET_VALUE, "{{gone}}");
    QVERIFY(!filled.canRun());
    QCOMPARE(filled.refusal().line, 7);
    QCOMPARE(filled.refusal().message,
             QStringLiteral("{{gone}} has no value: the element it was to be read from was no "
                            "longer on the page"));
    // In a run given no values, other placeholders stay as written as they always have.
    values = RunValues();
    filled = fill(FORM_FLD_SET_VALUE, "{{order}} {{other}}");
    QVERIFY(filled.canRun());
    QCOMPARE(filled.commands.first().value, QStringLiteral("A-1\"{{who}} {{other}}"));
}

void PlaceholdersTest::longListsCut_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("given");
    QTest::newRow("one") << 1 << "c0";
    QTest::newRow("twenty-one, all shown") << 21
                                           << "c0, c1, c10, c11, c12, c13, c14, c15, "
                                              "c16, c17, c18, c19, c2, c20, c3, c4, c5, "
                                              "c6, c7, c8, c9";
    QTest::newRow("10,000") << 10000
                            << "c0, c1, c10, c100, c1000, c1001, c1002, c1003, c1004, c1005, "
                               "c1006, c1007, c1008, c1009, c101, c1010, c1011, c1012, c1013, "
                               "c1014, \u2026 and 9,980 more";
}

// A placeholder that names nothing in a run given 10,000 columns once listed them all on one line.
void PlaceholdersTest::longListsCut()
{
    QFETCH(int, count);
    QFETCH(QString, given);
    RunValues values;
    for (int i = 0; i < count; ++i)
        values.set(QStringLiteral("c%1").arg(i), QString());
    const FilledScript script =
        fillPlaceholders({{FORM_FLD_FIND, "{{x}}", 3}}, values, fakeEnvironment({}));
    QCOMPARE(script.refusal().message,
             "{{x}} names no value given to this run (given: " + given + ")");
}

QTEST_APPLESS_MAIN(PlaceholdersTest)
#include "tst_placeholders.moc"
