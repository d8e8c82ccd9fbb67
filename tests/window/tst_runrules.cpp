// The step loop's pure rules: the progress bar's value before each command, what the status bar
// shows of it, which loads cannot start, and what a failed expectation says.
#include "commandtype.h"
#include "runrules.h"

#include <QtTest>

class RunRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void progress_data();
    void progress();
    void stepStatus_data();
    void stepStatus();
    void loadProblem_data();
    void loadProblem();
    void expectationMessage_data();
    void expectationMessage();
};

void RunRulesTest::progress_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("value");
    QTest::newRow("first of three") << 0 << 3 << 1;
    QTest::newRow("second of three") << 1 << 3 << 33;
    QTest::newRow("third of three") << 2 << 3 << 66;
    QTest::newRow("29 of 100") << 29 << 100 << 28;
    QTest::newRow("57 of 100") << 57 << 100 << 56;
    QTest::newRow("58 of 100") << 58 << 100 << 57;
    QTest::newRow("only command") << 0 << 1 << 1;
    QTest::newRow("last of 1000") << 999 << 1000 << 99;
}

void RunRulesTest::progress()
{
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(int, value);
    QCOMPARE(progressFor(index, count), value);
}

void RunRulesTest::stepStatus_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no label") << QString() << "#name"
                              << "Executing command WAIT with value \"#name\"";
    QTest::newRow("a row's label") << "Row 4 (1 of 3)"
                                   << "5"
                                   << "Row 4 (1 of 3): Executing command WAIT with value \"5\"";
    // Filled in one after the other: a value's own %1 stays as written.
    QTest::newRow("value with place markers") << "Row %1"
                                              << "%1 and %2"
                                              << "Row %1: Executing command WAIT with value "
                                                 "\"%1 and %2\"";
}

void RunRulesTest::stepStatus()
{
    QFETCH(QString, label);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QCOMPARE(::stepStatus(label, QStringLiteral("WAIT"), value), shown);
}

void RunRulesTest::loadProblem_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("problem");
    QTest::newRow("absolute") << int(LOAD_ABSOLUTE_URL) << "http://host/a"
                              << "about:blank" << QString();
    QTest::newRow("no scheme") << int(LOAD_ABSOLUTE_URL) << "host/a"
                               << "about:blank"
                               << "not an absolute URL";
    QTest::newRow("web address without a host") << int(LOAD_ABSOLUTE_URL) << "http://"
                                                << "about:blank"
                                                << "not an absolute URL";
    QTest::newRow("relative from a web page") << int(LOAD_RELATIVE_URL) << "http://host/b"
                                              << "http://host/a" << QString();
    QTest::newRow("relative from a page without folders")
        << int(LOAD_RELATIVE_URL) << "data:next"
        << "data:text/html,plain"
        << "the current page, data:text/html,plain, has no folder to load it from";
}

void RunRulesTest::loadProblem()
{
    QFETCH(int, type);
    QFETCH(QString, target);
    QFETCH(QString, current);
    QFETCH(QString, problem);
    QCOMPARE(::loadProblem(type, QUrl(target), QUrl(current)), problem);
}

void RunRulesTest::expectationMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("password");
    QTest::addColumn<QString>("found"); // null: the element has left the page
    QTest::addColumn<QString>("message");

    QTest::newRow("text") << "Thank you" << false << "Error"
                          << "expected \"Thank you\" in #msg, found \"Error\"";
    QTest::newRow("both cut") << QString(201, 'a') << false << QString(300, 'b')
                              << "expected \"" + QString(200, 'a') + QChar(0x2026) +
                                     "\" in #msg, "
                                     "found \"" +
                                     QString(200, 'b') + QChar(0x2026) + "\"";
    QTest::newRow("place markers in the texts") << "%1 off" << false << "%2"
                                                << "expected \"%1 off\" in #msg, found \"%2\"";
    QTest::newRow("password") << "hunter2" << true << "letmein"
                              << "expected the value given on line 7 in #msg, found another value";
    QTest::newRow("gone") << "%1 off" << false << QString()
                          << "expected \"%1 off\" in #msg, but the element found on line 5 is no "
                             "longer on the page";
    QTest::newRow("password gone") << "hunter2" << true << QString()
                                   << "expected the value given on line 7 in #msg, but the element "
                                      "found on line 5 is no longer on the page";
}

void RunRulesTest::expectationMessage()
{
    QFETCH(QString, text);
    QFETCH(bool, password);
    QFETCH(QString, found);
    QFETCH(QString, message);
    const Expectation expected{text, 7, password};
    const QString selector = QStringLiteral("#msg");
    QCOMPARE(found.isNull() ? expectationGone(expected, selector, 5)
                            : expectationFailure(expected, selector, found),
             message);
}

QTEST_APPLESS_MAIN(RunRulesTest)
#include "tst_runrules.moc"
