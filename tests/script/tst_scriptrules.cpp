// The rules by which a command's value is read: pure functions, so plain tables.
#include "keywords.h"
#include "scriptrules.h"

#include <QtTest>

class ScriptRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void relativeUrl_data();
    void relativeUrl();
    void waitDelay_data();
    void waitDelay();
    void absoluteLoadUrl_data();
    void absoluteLoadUrl();
    void attribute_data();
    void attribute();
    void selectorChain_data();
    void selectorChain();
    void commandKinds_data();
    void commandKinds();
};

void ScriptRulesTest::relativeUrl_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("target");
    QTest::newRow("file in folder") << "http://h/a/b/c.html"
                                    << "d.html"
                                    << "http://h/a/b/d.html";
    QTest::newRow("trailing slash drops the folder") << "http://h/a/b/"
                                                     << "d.html"
                                                     << "http://h/a/d.html";
    QTest::newRow("root") << "http://h/"
                          << "d.html"
                          << "http://h/d.html";
    QTest::newRow("empty path") << "http://h"
                                << "d.html"
                                << "http://h/d.html";
    QTest::newRow("doubled slashes") << "http://h//a//b.html"
                                     << "d.html"
                                     << "http://h/a/d.html";
    QTest::newRow("port kept") << "http://127.0.0.1:8080/a/b.html"
                               << "d.html"
                               << "http://127.0.0.1:8080/a/d.html";
    QTest::newRow("query and fragment dropped") << "https://h/a/b.html?x=1#top"
                                                << "d.html?y=2"
                                                << "https://h/a/d.html?y=2";
    QTest::newRow("user info dropped") << "http://u:p@h/a/b.html"
                                       << "d.html"
                                       << "http://h/a/d.html";
    QTest::newRow("value taken as written") << "http://h/a/b.html"
                                            << "../up.html"
                                            << "http://h/a/../up.html";
    QTest::newRow("ipv6 host") << "http://[::1]:81/a/b.html"
                               << "d.html"
                               << "http://[::1]:81/a/d.html";
    // A folder's name keeps its escapes.
    QTest::newRow("escaped ? in a folder") << "http://h/q%3Fx/b.html"
                                           << "d.html"
                                           << "http://h/q%3Fx/d.html";
    QTest::newRow("escaped # in a folder") << "http://h/h%23y/b.html"
                                           << "d.html"
                                           << "http://h/h%23y/d.html";
    QTest::newRow("escaped % in a folder") << "http://h/a%2541/b.html"
                                           << "d.html"
                                           << "http://h/a%2541/d.html";
    QTest::newRow("escaped / in a folder") << "http://h/a%2Fb/c/d.html"
                                           << "e.html"
                                           << "http://h/a%2Fb/c/e.html";
    QTest::newRow("escaped ? in a file's folder") << "file:///tmp/a%3Fb/c.html"
                                                  << "d.html"
                                                  << "file:///tmp/a%3Fb/d.html";
    QTest::newRow("folder beyond ASCII") << "http://h/caf%C3%A9/b.html"
                                         << "d.html"
                                         << "http://h/caf%C3%A9/d.html";
}

void ScriptRulesTest::relativeUrl()
{
    QFETCH(QString, current);
    QFETCH(QString, value);
    QFETCH(QString, target);
    const QUrl resolved = resolveRelativeUrl(QUrl(current), value);
    QCOMPARE(resolved, QUrl(target));
    QCOMPARE(resolved.toString(QUrl::FullyEncoded), QUrl(target).toString(QUrl::FullyEncoded));
}

void ScriptRulesTest::waitDelay_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("delay");
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("60000") << "60000" << 60000;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("text") << "soon" << 0;
    QTest::newRow("-5") << "-5" << 1000;
    QTest::newRow("60001") << "60001" << 1000;
}

void ScriptRulesTest::waitDelay()
{
    QFETCH(QString, value);
    QFETCH(int, delay);
    QCOMPARE(waitDelayFor(value), delay);
}

void ScriptRulesTest::absoluteLoadUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("absolute");
    QTest::newRow("https") << "https://example.org/a" << true;
    QTest::newRow("file") << "file:///tmp/a.html" << true;
    QTest::newRow("data") << "data:text/html,<p>x</p>" << true;
    QTest::newRow("about") << "about:blank" << true;
    QTest::newRow("no scheme") << "example.org/page" << false;
    QTest::newRow("http without host") << "http://" << false;
    QTest::newRow("empty") << "" << false;
}

void ScriptRulesTest::absoluteLoadUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, absolute);
    QCOMPARE(isAbsoluteLoadUrl(QUrl(url)), absolute);
}

void ScriptRulesTest::attribute_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("name and value") << "title=hello" << true << "title"
                                    << "hello";
    QTest::newRow("empty value") << "disabled=" << true << "disabled"
                                 << "";
    QTest::newRow("empty name") << "=x" << true << ""
                                << "x";
    QTest::newRow("spaces kept") << "data-x = a b" << true << "data-x "
                                 << " a b";
    QTest::newRow("no equals") << "title" << false << ""
                               << "";
    QTest::newRow("two equals") << "href=a?b=c" << false << ""
                                << "";
    QTest::newRow("empty") << "" << false << ""
                           << "";
}

void ScriptRulesTest::attribute()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::optional<AttributeAssignment> attribute = splitAttribute(text);
    QCOMPARE(attribute.has_value(), valid);
    if (!valid)
        return;
    QTEST(attribute->name, "name");
    QTEST(attribute->value, "value");
}

void ScriptRulesTest::selectorChain_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QStringList>("steps"); // empty: a selector the engine rejects

    QTest::newRow("plain selector kept as written") << " form > #a " << QStringList{" form > #a "};
    QTest::newRow("frame then field")
        << "iframe#pay >>> input[name=card]" << QStringList{"iframe#pay", "input[name=card]"};
    QTest::newRow("three steps, no spaces") << "a>>>b>>>c" << QStringList{"a", "b", "c"};
    QTest::newRow("in double quotes")
        << "a[title=\"x >>> y\"]" << QStringList{"a[title=\"x >>> y\"]"};
    QTest::newRow("in single quotes, then a step")
        << "a[title='>>>'] >>> b" << QStringList{"a[title='>>>']", "b"};
    QTest::newRow("escaped quote inside quotes")
        << "a[title='it\\'s >>> x'] >>> b" << QStringList{"a[title='it\\'s >>> x']", "b"};
    QTest::newRow("escaped bracket") << "a\\>>>b" << QStringList{"a\\>>>b"};
    QTest::newRow("in a comment") << "a /* >>> */ b" << QStringList{"a /* >>> */ b"};
    QTest::newRow("empty first step") << ">>> a" << QStringList();
    QTest::newRow("empty last step") << "a >>>" << QStringList();
    QTest::newRow("empty middle step") << "a >>> >>> b" << QStringList();
    QTest::newRow("four brackets leave a combinator") << "a >>>> b" << QStringList{"a", "> b"};
}

void ScriptRulesTest::selectorChain()
{
    QFETCH(QString, selector);
    QTEST(selectorSteps(selector), "steps");
}

void ScriptRulesTest::commandKinds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("element");    // acts on the element found last
    QTest::addColumn<bool>("javaScript"); // its value is JavaScript
    QTest::addColumn<bool>("load");       // waits for a page to load
    const auto row = [](CommandType type, bool element, bool javaScript, bool load) {
        QTest::newRow(qPrintable(commandName(type))) << int(type) << element << javaScript << load;
    };
    row(LOAD_ABSOLUTE_URL, false, false, true);
    row(LOAD_RELATIVE_URL, false, false, true);
    row(FORM_FLD_FIND, false, false, false);
    row(FORM_FLD_SET_VALUE, true, false, false);
    row(FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL, true, true, true);
    row(FORM_FLD_EXE_JAVA_SCRIPT, true, true, false);
    row(FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR, true, true, true);
    // It ends the run: nothing waits for what it loads.
    row(FORM_FLD_EXE_JAVA_SCRIPT_FORCE_EXIT, true, true, false);
    row(FORM_FLD_SET_ATTR, true, false, false);
    row(WAIT, false, false, false);
}

void ScriptRulesTest::commandKinds()
{
    QFETCH(int, type);
    QFETCH(bool, element);
    QFETCH(bool, javaScript);
    QFETCH(bool, load);
    QCOMPARE(isElementCommand(CommandType(type)), element);
    QCOMPARE(isJavaScriptCommand(CommandType(type)), javaScript);
    QCOMPARE(waitsForLoad(CommandType(type)), load);
}

QTEST_APPLESS_MAIN(ScriptRulesTest)
#include "tst_scriptrules.moc"
