// A data file's rows as the values of runs: which values and secrets go with its columns, and
// whether a script can run on every row taken, judged before any row runs.
#include "datavalues.h"

#include <QtTest>

class DataValuesTest : public QObject
{
    Q_OBJECT

private slots:
    void columnValues();
    void valuesAgainstColumns_data();
    void valuesAgainstColumns();
    void refusalForRows_data();
    void refusalForRows();
};

void DataValuesTest::columnValues()
{
    RunValues values;
    values.set(QStringLiteral("given"), QStringLiteral("1"));
    // Three columns but two values: the missing one must come out as an empty value and not as a
    // name that is absent. The value set before stays beside them.
    setColumnValues(values, {"a", "b", "c"}, {"x", ""});
    QCOMPARE(values.named,
             (QMap<QString, QString>{{"given", "1"}, {"a", "x"}, {"b", ""}, {"c", ""}}));

    RunValues none;
    // Values that come from columns alone must mark the run as given values, just as set() would.
    setColumnValues(none, {"a"}, {"x"});
    QVERIFY(none.given);
}

void DataValuesTest::valuesAgainstColumns_data()
{
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<QStringList>("secrets");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("valueColumn");
    QTest::addColumn<QStringList>("unnamedSecrets");

    // "user" is a secret without a value of its own, but a column has that name, so it is not
    // reported.
    QTest::newRow("apart") << QStringList{"pw"} << QStringList{"pw", "user"}
                           << QStringList{"user", "target"} << QString() << QStringList();
    // Both "target" and "user" clash with columns. The answer is the first in alphabetical order,
    // neither the first one set nor the first column.
    QTest::newRow("a value is a column, the first by name")
        << QStringList{"z", "target", "a", "user"} << QStringList() << QStringList{"user", "target"}
        << "target" << QStringList();
    // secretNames is a QSet, which has no fixed order, so the result must be sorted to be the same
    // on each run.
    QTest::newRow("secrets naming nothing, sorted")
        << QStringList{"pw"} << QStringList{"zz", "pw", "user", "aa"} << QStringList{"user"}
        << QString() << QStringList{"aa", "zz"};
    // Without columns only the named values count, and "user" now names nothing.
    QTest::newRow("without a data file") << QStringList{"pw"} << QStringList{"pw", "user"}
                                         << QStringList() << QString() << QStringList{"user"};
}

void DataValuesTest::valuesAgainstColumns()
{
    QFETCH(QStringList, named);
    QFETCH(QStringList, secrets);
    QFETCH(QStringList, columns);
    QFETCH(QString, valueColumn);
    QFETCH(QStringList, unnamedSecrets);

    RunValues values;
    for (const QString &name : named)
        values.set(name, QStringLiteral("v"));
    values.secretNames = QSet<QString>(secrets.cbegin(), secrets.cend());
    QCOMPARE(valueNamingColumn(values, columns), valueColumn);
    QCOMPARE(secretsNamingNothing(values, columns), unnamedSecrets);
}

void DataValuesTest::refusalForRows_data()
{
    QTest::addColumn<QStringList>("rowValues"); // each row's values for the columns a and b
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("value");   // of FORM_FLD_SET_VALUE on line 2
    QTest::addColumn<int>("refusedLine"); // 0: every row can run
    QTest::addColumn<QString>("message");

    const QString tooLarge = "the value filled in would hold more than 64 MiB, the most a "
                             "command's value may hold";
    // 62 times a value of 0.55 MB fits; 62 times two of them do not.
    const QString large(550000, QLatin1Char('y'));
    // 62 times 550,000 is 34,100,000 characters; with both columns that long it is 68,200,000,
    // above the 67,108,864 bytes of 64 MiB.
    const QString both = QStringLiteral("{{a}}{{b}}").repeated(62);
    QTest::newRow("names columns and values")
        << QStringList{"1|2", "3|4"} << QList<int>{0, 1} << "{{a}} {{b}} {{x}}" << 0 << QString();
    // The message lists columns and given values together, sorted by name.
    QTest::newRow("names nothing") << QStringList{"1|2"} << QList<int>{0} << "{{c}}" << 2
                                   << "{{c}} names no value given to this run (given: a, b, x)";
    // Neither row would pass the limit alone: each fills in about 34.1 million characters. The
    // refusal comes from adding up the longest value of each column, so it can turn down rows that
    // would fit one by one.
    QTest::newRow("each column's longest, from different rows")
        << QStringList{large + "|1", "1|" + large} << QList<int>{0, 1} << both << 2 << tooLarge;
    // The same table with only the first row taken: the longest b is then one character, and the
    // sum stays near 34.1 million.
    QTest::newRow("a row not taken does not count")
        << QStringList{large + "|1", "1|" + large} << QList<int>{0} << both << 0 << QString();
}

void DataValuesTest::refusalForRows()
{
    QFETCH(QStringList, rowValues);
    QFETCH(QList<int>, rows);
    QFETCH(QString, value);
    QFETCH(int, refusedLine);
    QFETCH(QString, message);

    DataTable table;
    table.columns = QStringList{"a", "b"};
    for (qsizetype i = 0; i < rowValues.size(); ++i)
        table.rows.append(DataRow{int(i) + 2, rowValues.at(i).split(QLatin1Char('|'))});
    RunValues values;
    values.set(QStringLiteral("x"), QStringLiteral("given"));
    const ScriptCommandList commands{{FORM_FLD_FIND, QStringLiteral("#a"), 1},
                                     {FORM_FLD_SET_VALUE, value, 2}};
    // The leading :: is needed: inside the class, the slot of the same name hides the function
    // being tested.
    const FilledScript::Refusal refusal = ::refusalForRows(
        commands, table, rows, values, [](const QString &) { return std::nullopt; });
    QCOMPARE(refusal.line, refusedLine);
    QCOMPARE(refusal.message, message);
}

QTEST_GUILESS_MAIN(DataValuesTest)
#include "tst_datavalues.moc"
