// The progress bar's value before each command.
#include "runrules.h"

#include <QtTest>

class RunRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void progress_data();
    void progress();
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

QTEST_APPLESS_MAIN(RunRulesTest)
#include "tst_runrules.moc"
