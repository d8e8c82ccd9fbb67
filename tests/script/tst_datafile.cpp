// Reading data files (quoting, line ends, encodings, delimiters, broken tables) and choosing
// the rows a run takes.
#include "datafile.h"
#include "rowselection.h"
#include "testfiles.h"

#include <QtTest>

namespace {
// A row as "LINE: value|value|...", so a table compares in one line.
QStringList described(const DataTable &table)
{
    QStringList rows;
    for (const DataRow &row : table.rows)
        rows.append(QString::number(row.line) + QStringLiteral(": ") +
                    row.values.join(QLatin1Char('|')));
    return rows;
}
} // namespace

// Each `_data` slot fills the table for the slot of the same name, which QTest then runs once per
// row; the column names there must match the QFETCH names.
class DataFileTest : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void readsFileAndNamesIt();
    void rowSelection_data();
    void rowSelection();
    void shardsCoverEveryRowOnce_data();
    void shardsCoverEveryRowOnce();
    void badSelections_data();
    void badSelections();
};

void DataFileTest::reads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("comma") << QByteArray("user,pw\nada,1\nbob,2\n") << "d.csv"
                           << QStringList{"user", "pw"} << QStringList{"2: ada|1", "3: bob|2"};
    QTest::newRow("no final line break")
        << QByteArray("a,b\n1,2") << "d.csv" << QStringList{"a", "b"} << QStringList{"2: 1|2"};
    // The comma inside the quotes does not split the field, and each doubled quote stands for one.
    QTest::newRow("quoted delimiter and doubled quotes")
        << QByteArray("a,b\n\"x, y\",\"say \"\"hi\"\"\"\n") << "d.csv" << QStringList{"a", "b"}
        << QStringList{"2: x, y|say \"hi\""};
    // The row keeps the line where it starts; the next row is counted past the break.
    QTest::newRow("line break inside quotes")
        << QByteArray("a,b\n\"one\ntwo\",x\ny,z\n") << "d.csv" << QStringList{"a", "b"}
        << QStringList{"2: one\ntwo|x", "4: y|z"};
    QTest::newRow("CRLF") << QByteArray("a,b\r\n1,2\r\n3,4\r\n") << "d.csv" << QStringList{"a", "b"}
                          << QStringList{"2: 1|2", "3: 3|4"};
    QTest::newRow("empty lines skipped, numbers kept")
        << QByteArray("\na,b\n\n1,2\r\n\r\n3,4\n\n") << "d.csv" << QStringList{"a", "b"}
        << QStringList{"4: 1|2", "6: 3|4"};
    // A line of delimiters alone is not an empty line: ",," is a row of three empty values. A
    // quoted empty field reads the same as an unquoted one.
    QTest::newRow("empty fields") << QByteArray("a,b,c\n,,\n\"\",x,\"\"\n") << "d.csv"
                                  << QStringList{"a", "b", "c"} << QStringList{"2: ||", "3: |x|"};
    // The mark must not become part of the first column's name, or "name" would not be found.
    QTest::newRow("UTF-8 with byte-order mark")
        << QByteArray("\xEF\xBB\xBFname,city\nM\xC3\xBCller,K\xC3\xB6ln\n") << "d.csv"
        << QStringList{"name", "city"} << QStringList{QString::fromUtf8("2: Müller|Köln")};
    // A lone 0xFC is not valid UTF-8, so the bytes are read as Windows-1252, where 0x80 is the
    // euro sign and 0x93 and 0x94 are curly quotes. Those are plain text and do not quote a field.
    QTest::newRow("Windows-1252") << QByteArray("name,price\nM\xFCller,\x80 5 \x93ok\x94\n")
                                  << "d.csv" << QStringList{"name", "price"}
                                  << QStringList{QString::fromUtf8("2: Müller|€ 5 “ok”")};
    // The header holds two semicolons and no comma, so the comma in "1,5" is part of a value.
    QTest::newRow("semicolons outnumber commas")
        << QByteArray("a;b;c\n1,5;2;3\n") << "d.csv" << QStringList{"a", "b", "c"}
        << QStringList{"2: 1,5|2|3"};
    QTest::newRow("commas win a tie") << QByteArray("a;b,c\n1;2,3\n") << "d.csv"
                                      << QStringList{"a;b", "c"} << QStringList{"2: 1;2|3"};
    // One tab and one comma in the header: unlike the semicolon in the tie above, the tab wins
    // over the comma.
    QTest::newRow("tab in the header") << QByteArray("a\tb,c\n1\t2,3\n") << "d.csv"
                                       << QStringList{"a", "b,c"} << QStringList{"2: 1|2,3"};
    // The file name settles the delimiter whatever its case. The header holds no tab, so the whole
    // line is one column, comma included.
    QTest::newRow(".tsv name with one column")
        << QByteArray("a,b\nx,y\n") << "d.TSV" << QStringList{"a,b"} << QStringList{"2: x,y"};
    QTest::newRow("names trimmed, values not")
        << QByteArray(" a , b\n 1 , 2 \n") << "d.csv" << QStringList{"a", "b"}
        << QStringList{"2:  1 | 2 "};
    // A quote opens a quoted field only as the field's first character.
    QTest::newRow("quote inside an unquoted field is text")
        << QByteArray("a\n5\" disk\n") << "d.csv" << QStringList{"a"} << QStringList{"2: 5\" disk"};
}

void DataFileTest::reads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    QFETCH(QStringList, columns);
    QFETCH(QStringList, rows);

    DataTable table;
    DataProblem problem;
    QVERIFY2(parseDataTable(bytes, fileName, &table, &problem), qPrintable(problem.message));
    QCOMPARE(table.columns, columns);
    QCOMPARE(described(table), rows);
}

void DataFileTest::refuses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("message");

    QTest::newRow("row with fewer fields")
        << QByteArray("a,b\n1,2\n3\n") << 3 << "1 fields, but the header names 2 columns";
    QTest::newRow("row with more fields after a multi-line one")
        << QByteArray("a,b\n\"1\n1\",2\n3,4,5\n") << 4
        << "3 fields, but the header names 2 columns";
    QTest::newRow("empty column name")
        << QByteArray("a,,c\n1,2,3\n") << 1 << "column 2 has no name";
    QTest::newRow("blank column name")
        << QByteArray("\n\na, \n1,2\n") << 3 << "column 2 has no name";
    // Names are compared after trimming: "user " repeats "user".
    QTest::newRow("repeated column name")
        << QByteArray("user,pw,user \n1,2,3\n") << 1 << "the column name \"user\" is given twice";
    QTest::newRow("unclosed quote") << QByteArray("a,b\n1,2\n\"3,4\n5,6\n") << 3
                                    << "a quoted field that starts on this line is never closed";
    QTest::newRow("text after a closing quote")
        << QByteArray("a,b\n\"1\"x,2\n") << 2
        << "text after the closing quote of a field; a quote inside a quoted field is written "
           "twice (\"\")";
    QTest::newRow("empty file") << QByteArray("\r\n\n") << 0
                                << "the file is empty; its first line must name the columns";
    QTest::newRow("header only") << QByteArray("a,b\n\n") << 0 << "no rows below the header line";
}

void DataFileTest::refuses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, message);

    DataTable table;
    DataProblem problem;
    QVERIFY(!parseDataTable(bytes, QStringLiteral("d.csv"), &table, &problem));
    QCOMPARE(problem.line, line);
    QCOMPARE(problem.message, message);
}

void DataFileTest::readsFileAndNamesIt()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("people.tsv"));
    QVERIFY(writeFile(path, "user\tpw\nada\t1\nbob\n"));
    DataTable table;
    QString error;
    QVERIFY(!readDataFile(path, &table, &error));
    // A problem on a line reads "path:line: message"; one of the whole path, as below, leaves the
    // number out.
    QCOMPARE(error, path + QStringLiteral(":3: 1 fields, but the header names 2 columns"));
    QVERIFY(!readDataFile(dir.path(), &table, &error));
    QCOMPARE(error, dir.path() + QStringLiteral(": not a regular file"));
    QVERIFY(!readDataFile(dir.filePath(QStringLiteral("none.csv")), &table, &error));
    // Only the start is compared, so the test does not depend on what follows it in the message.
    QVERIFY(error.startsWith(dir.filePath(QStringLiteral("none.csv: cannot be read"))));
}

void DataFileTest::rowSelection_data()
{
    QTest::addColumn<QString>("rows");  // -rows, or empty
    QTest::addColumn<QString>("shard"); // -shard, or empty
    QTest::addColumn<QList<int>>("lines");

    // Rows on lines 2, 3, 5 (a row of two lines), 6, 8 (after an empty line), 9.
    QTest::newRow("all") << ""
                         << "" << QList<int>{2, 3, 5, 6, 8, 9};
    QTest::newRow("range of lines") << "3-6"
                                    << "" << QList<int>{3, 5, 6};
    // Neither 4 nor 7 is the line of a row: the ends of a range only bound the line numbers and
    // need not match one.
    QTest::newRow("range ends inside a gap") << "4-7"
                                             << "" << QList<int>{5, 6};
    QTest::newRow("open range") << "6-"
                                << "" << QList<int>{6, 8, 9};
    QTest::newRow("one line") << "8-8"
                              << "" << QList<int>{8};
    // A range without rows is valid text and gives an empty selection, not an error.
    QTest::newRow("range past the end") << "20-"
                                        << "" << QList<int>{};
    // A number past any line is still a line number; the run then says that no row is taken.
    QTest::newRow("first line past any number") << "99999999999-"
                                                << "" << QList<int>{};
    // The number does not fit a 32-bit int, but must neither be refused nor wrap around; as the
    // last line it leaves the range open.
    QTest::newRow("last line past any number") << "6-99999999999"
                                               << "" << QList<int>{6, 8, 9};
    QTest::newRow("shard counts rows, not lines") << ""
                                                  << "2/3" << QList<int>{3, 8};
    QTest::newRow("whole shard") << ""
                                 << "1/1" << QList<int>{2, 3, 5, 6, 8, 9};
    QTest::newRow("more shards than rows") << ""
                                           << "7/8" << QList<int>{};
    QTest::newRow("range and shard intersect") << "3-"
                                               << "1/2" << QList<int>{5, 8};
}

void DataFileTest::rowSelection()
{
    QFETCH(QString, rows);
    QFETCH(QString, shard);
    QFETCH(QList<int>, lines);

    const QList<int> rowLines{2, 3, 5, 6, 8, 9};
    QString error;
    // Left without a value, either one means that the option was not given and limits nothing.
    std::optional<LineRange> range;
    std::optional<Shard> part;
    if (!rows.isEmpty())
        QVERIFY((range = parseLineRange(rows, &error)));
    if (!shard.isEmpty())
        QVERIFY((part = parseShard(shard, &error)));
    QList<int> taken;
    // selectRows answers with positions in rowLines, not with line numbers, so they are mapped
    // back before comparing.
    for (const int position : selectRows(rowLines, range, part))
        taken.append(rowLines.at(position));
    QCOMPARE(taken, lines);
}

void DataFileTest::shardsCoverEveryRowOnce_data()
{
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("shards");
    // One row in eight shards is among these, so most shards of that case are empty.
    for (const int rows : {1, 7, 100}) {
        for (const int shards : {1, 2, 3, 4, 8}) {
            QTest::addRow("%d rows in %d shards", rows, shards) << rows << shards;
        }
    }
}

void DataFileTest::shardsCoverEveryRowOnce()
{
    QFETCH(int, rowCount);
    QFETCH(int, shards);

    QList<int> rowLines;
    for (int i = 0; i < rowCount; ++i)
        rowLines.append(2 + i * 2);
    // One counter for each row: a row left out stays at 0 and one taken by two shards reaches 2.
    QList<int> timesTaken(rowCount, 0);
    // Both start at the opposite extreme, so the first shard already sets them. 100 rows in 8
    // shards, for instance, must end with 12 and 13.
    int smallest = rowCount, largest = 0;
    for (int k = 1; k <= shards; ++k) {
        QString error;
        const std::optional<Shard> shard =
            parseShard(QStringLiteral("%1/%2").arg(k).arg(shards), &error);
        QVERIFY2(shard, qPrintable(error));
        const QList<int> taken = selectRows(rowLines, std::nullopt, shard);
        smallest = qMin(smallest, int(taken.size()));
        largest = qMax(largest, int(taken.size()));
        for (const int position : taken)
            ++timesTaken[position];
    }
    QCOMPARE(timesTaken, QList<int>(rowCount, 1));
    // The shards share the work evenly.
    QVERIFY(largest - smallest <= 1);
}

void DataFileTest::badSelections_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("text");

    // One line is written "5-5", as "5" alone is refused, and a range cannot lack its start. Lines
    // count from 1, and the end may not lie before the start. "+2-3" and " 2-3" matter because
    // QString's own number parsing accepts a plus sign and leading spaces.
    for (const char *text : {"", "5", "-5", "0-3", "4-3", "a-b", "2-x", "+2-3", " 2-3", "1.5-2"})
        QTest::addRow("-rows \"%s\"", text) << "-rows" << QString::fromLatin1(text);
    // Shards count from 1 up to the number of shards, so "0/4" and "5/4" both fall outside, and
    // "1/0" has no shard to name.
    for (const char *text : {"", "1", "0/4", "5/4", "1/0", "1/", "/4", "1/4/2", "-1/4", "a/b"})
        QTest::addRow("-shard \"%s\"", text) << "-shard" << QString::fromLatin1(text);
}

void DataFileTest::badSelections()
{
    QFETCH(QString, option);
    QFETCH(QString, text);

    QString error;
    // Both results are turned into bool because the two parsers return different optional types,
    // which the conditional operator could not join.
    const bool parsed = option == QLatin1String("-rows") ? bool(parseLineRange(text, &error))
                                                         : bool(parseShard(text, &error));
    // The check below also wants the refused text quoted in the error. An empty text is contained
    // in any string, so those two rows only test how the error begins.
    QVERIFY(!parsed);
    // What the text needs, for the command line to put the option's name before.
    QVERIFY2(error.startsWith(QLatin1String("needs ")) && error.contains(text), qPrintable(error));
}

QTEST_GUILESS_MAIN(DataFileTest)
#include "tst_datafile.moc"
