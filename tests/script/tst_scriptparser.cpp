// The script scanner's format rules, read from bytes, and the keyword table.
#include "keywords.h"
#include "scriptparser.h"
#include "splitreference.h"

#include <QRandomGenerator>
#include <QtTest>

#include <iterator>

using Commands = QList<ScriptCommand>;
using Skipped = QList<SkippedLine>;

char *toString(const ScriptCommand &c)
{
    return QTest::toString(QStringLiteral("%1 %2 \"%3\" at line %4")
                               .arg(int(c.type))
                               .arg(commandName(c.type), c.value)
                               .arg(c.line));
}

char *toString(const SkippedLine &s)
{
    const char *why = s.reason == SkippedLine::NotTwoFields ? "not two fields" : "unknown keyword";
    return QTest::toString(
        QStringLiteral("line %1 %2 \"%3\"").arg(s.line).arg(QLatin1StringView(why), s.firstField));
}

namespace {
// Keeps embedded zero bytes, which a plain `const char *` would cut.
template <qsizetype N> QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, N - 1);
}

ScriptCommand cmd(CommandType type, const QString &value, int line)
{
    return ScriptCommand(type, value, line);
}

SkippedLine notTwo(int line)
{
    return {line, SkippedLine::NotTwoFields, QString()};
}

SkippedLine unknown(int line, const QString &firstField)
{
    return {line, SkippedLine::UnknownKeyword, firstField};
}
} // namespace

class ScriptParserTest : public QObject
{
    Q_OBJECT

private slots:
    void scan_data();
    void scan();
    void agreesWithSplitAndTrim();
    void utf16_data();
    void utf16();
    void commandless_data();
    void commandless();
    void commandName_data();
    void commandName();
};

void ScriptParserTest::scan_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<Commands>("commands");
    QTest::addColumn<Skipped>("skipped");

    const auto W = [](const char *value, int line) { return cmd(WAIT, QString(value), line); };

    QTest::newRow("keyword tab value") << bytes("WAIT\t500") << Commands{W("500", 1)} << Skipped{};
    QTest::newRow("tab before keyword")
        << bytes("\tWAIT\t500\n") << Commands{W("500", 1)} << Skipped{};
    QTest::newRow("run of tabs between fields")
        << bytes("WAIT\t\t\t500\n") << Commands{W("500", 1)} << Skipped{};
    QTest::newRow("space before keyword")
        << bytes(" WAIT\t500\n") << Commands{} << Skipped{unknown(1, " WAIT")};
    QTest::newRow("space after keyword")
        << bytes("WAIT \t500\n") << Commands{} << Skipped{unknown(1, "WAIT ")};
    QTest::newRow("lower-case keyword")
        << bytes("wait\t500\n") << Commands{} << Skipped{unknown(1, "wait")};
    QTest::newRow("keyword with a suffix")
        << bytes("WAITS\t1\nFORM_FLD_EXE_JAVA_SCRIPTX\t1\n") << Commands{}
        << Skipped{unknown(1, "WAITS"), unknown(2, "FORM_FLD_EXE_JAVA_SCRIPTX")};
    QTest::newRow("keyword length, other text") << bytes("LOAD_ABSOLUTE_URX\tx\n") << Commands{}
                                                << Skipped{unknown(1, "LOAD_ABSOLUTE_URX")};

    QTest::newRow("LF") << bytes("WAIT\t500\nFORM_FLD_FIND\t#q\n")
                        << Commands{W("500", 1), cmd(FORM_FLD_FIND, "#q", 2)} << Skipped{};
    QTest::newRow("CR LF") << bytes("WAIT\t500\r\nFORM_FLD_FIND\t#q\r\n")
                           << Commands{W("500", 1), cmd(FORM_FLD_FIND, "#q", 2)} << Skipped{};
    QTest::newRow("trailing tab, LF")
        << bytes("WAIT\t500\t\n") << Commands{W("500", 1)} << Skipped{};
    QTest::newRow("trailing tab, CR LF")
        << bytes("WAIT\t500\t\r\n") << Commands{} << Skipped{notTwo(1)};
    QTest::newRow("value holding a tab")
        << bytes("FORM_FLD_EXE_JAVA_SCRIPT\ta();\tb();\n") << Commands{} << Skipped{notTwo(1)};
    QTest::newRow("keyword alone") << bytes("WAIT\n") << Commands{} << Skipped{notTwo(1)};
    QTest::newRow("keyword alone, CR LF") << bytes("WAIT\r\n") << Commands{} << Skipped{notTwo(1)};
    QTest::newRow("keyword and tab, LF") << bytes("WAIT\t\n") << Commands{} << Skipped{notTwo(1)};
    QTest::newRow("keyword and tab, CR LF")
        << bytes("WAIT\t\r\n") << Commands{W("", 1)} << Skipped{};
    QTest::newRow("value of only spaces") << bytes("FORM_FLD_SET_VALUE\t   \n")
                                          << Commands{cmd(FORM_FLD_SET_VALUE, "", 1)} << Skipped{};
    QTest::newRow("value trimmed of every value-space, inner kept")
        << bytes("FORM_FLD_SET_VALUE\t\x0b\x0c \xa0\ra \xa0"
                 "b \xa0\x0b\x0c\r\n")
        << Commands{cmd(FORM_FLD_SET_VALUE, QStringLiteral("a \u00a0b"), 1)} << Skipped{};
    QTest::newRow("a lone CR") << bytes("\r\nWAIT\t1\r\n") << Commands{W("1", 2)}
                               << Skipped{notTwo(1)};
    QTest::newRow("a line of tabs") << bytes("\t\t\n") << Commands{} << Skipped{notTwo(1)};
    QTest::newRow("free text") << bytes("click the button\n") << Commands{} << Skipped{notTwo(1)};

    // A zero byte is a character like any other: nothing after it is lost.
    QTest::newRow("zero byte in a value")
        << bytes("WAIT\t1\nWAIT\t23\0004\nWAIT\t5\n")
        << Commands{W("1", 1), cmd(WAIT, QStringLiteral("23\u00004"), 2), W("5", 3)} << Skipped{};
    QTest::newRow("zero byte first") << bytes("\0WAIT\t1\nWAIT\t2\n") << Commands{W("2", 2)}
                                     << Skipped{unknown(1, QStringLiteral("\u0000WAIT"))};
    QTest::newRow("zero byte alone on a line")
        << bytes("WAIT\t1\n\0\nWAIT\t2\n") << Commands{W("1", 1), W("2", 3)} << Skipped{notTwo(2)};
    const QString wait500 = QStringLiteral("WAIT\t500\nWAIT\t600\n");
    QByteArray utf16(reinterpret_cast<const char *>(wait500.utf16()), wait500.size() * 2);
    const QString le = QStringLiteral("W\u0000A\u0000I\u0000T\u0000");
    QTest::newRow("UTF-16 LE") << utf16 << Commands{}
                               << Skipped{unknown(1, le), unknown(2, QChar(0) + le), notTwo(3)};
    QTest::newRow("UTF-16 LE with BOM") << QByteArray("\xff\xfe") + utf16 << Commands{}
                                        << Skipped{unknown(1, QStringLiteral("\u00ff\u00fe") + le),
                                                   unknown(2, QChar(0) + le), notTwo(3)};
    QByteArray utf16be = QByteArray(1, '\0') + utf16.chopped(1);
    QTest::newRow("UTF-16 BE") << utf16be << Commands{}
                               << Skipped{unknown(1, QChar(0) + le), unknown(2, QChar(0) + le)};
    QTest::newRow("UTF-8 BOM") << bytes("\xef\xbb\xbfWAIT\t500\nWAIT\t600\n")
                               << Commands{W("600", 2)}
                               << Skipped{unknown(1, QStringLiteral("\u00ef\u00bb\u00bfWAIT"))};
    QTest::newRow("UTF-8 reaches the value as Latin-1")
        << bytes("FORM_FLD_SET_VALUE\tcaf\xc3\xa9 \xe2\x82\xac\n")
        << Commands{cmd(FORM_FLD_SET_VALUE, QStringLiteral("caf\u00c3\u00a9 \u00e2\u0082\u00ac"),
                        1)}
        << Skipped{};
    QTest::newRow("Latin-1 byte") << bytes("FORM_FLD_SET_VALUE\tcaf\xe9\n")
                                  << Commands{cmd(FORM_FLD_SET_VALUE, QStringLiteral("caf\u00e9"),
                                                  1)}
                                  << Skipped{};

    // Equal values share one string; values alike in length and at both ends are still two.
    QTest::newRow("values alike at both ends")
        << bytes("WAIT\tabcdefgh-1-stuvwxyz\nWAIT\tabcdefgh-2-stuvwxyz\nWAIT\tabcdefgh-1-stuvwxyz")
        << Commands{W("abcdefgh-1-stuvwxyz", 1), W("abcdefgh-2-stuvwxyz", 2),
                    W("abcdefgh-1-stuvwxyz", 3)}
        << Skipped{};
    QTest::newRow("short values alike")
        << bytes("WAIT\t1\nWAIT\t2\nWAIT\t1\nWAIT\t12\n")
        << Commands{W("1", 1), W("2", 2), W("1", 3), W("12", 4)} << Skipped{};

    QTest::newRow("empty input") << QByteArray() << Commands{} << Skipped{};
    QTest::newRow("only line feeds") << bytes("\n\n\n") << Commands{} << Skipped{};
    QTest::newRow("line numbers count empty lines")
        << bytes("\n\nWAIT\t1\n\njunk\n\tWAIT\t2\r\n\n\nFOO\tbar\nWAIT\t3")
        << Commands{W("1", 3), W("2", 6), W("3", 10)} << Skipped{notTwo(5), unknown(9, "FOO")};

    for (int type = 0; type < CommandTypeCount; ++type) {
        const QString keyword = ::commandName(type);
        const QString value = QStringLiteral("value %1").arg(type);
        QTest::addRow("keyword %s", qPrintable(keyword))
            << QString(keyword + '\t' + value + '\n').toLatin1()
            << Commands{cmd(CommandType(type), value, 1)} << Skipped{};
    }
}

void ScriptParserTest::scan()
{
    QFETCH(QByteArray, input);
    QFETCH(Commands, commands);
    QFETCH(Skipped, skipped);

    const ScriptScan result = scanScript(input);
    QCOMPARE(result.commands, commands);
    QCOMPARE(result.skipped, skipped);
    QCOMPARE(result.skippedCount, skipped.size());

    // A run only counts the skipped lines, and must read the commands alike.
    const ScriptScan counted = scanScript(input, SkippedLines::Counted);
    QCOMPARE(counted.commands, commands);
    QCOMPARE(counted.skipped, Skipped{});
    QCOMPARE(counted.skippedCount, skipped.size());
}

// Random scripts built from the pieces that matter to the rules, checked against the literal
// split-and-trim reading.
void ScriptParserTest::agreesWithSplitAndTrim()
{
    static const char *const pieces[] = {"WAIT",
                                         "FORM_FLD_FIND",
                                         "LOAD_ABSOLUTE_URL",
                                         "FORM_FLD_SET_ATTR",
                                         "WAI",
                                         "wait",
                                         "\t",
                                         "\t\t",
                                         "\n",
                                         "\r\n",
                                         "\r",
                                         " ",
                                         "\xa0",
                                         "\x0b",
                                         "x",
                                         "500",
                                         "\xe9"};
    QRandomGenerator random(20240611);
    for (int round = 0; round < 20000; ++round) {
        QByteArray input;
        const int count = random.bounded(1, 24);
        for (int i = 0; i < count; ++i)
            input += pieces[random.bounded(int(std::size(pieces)))];
        if (random.bounded(20) == 0)
            input.insert(random.bounded(input.size() + 1), '\0');

        const ScriptScan fast = scanScript(input);
        const ScriptScan slow = splitAndTrimScan(input);
        if (fast.commands != slow.commands || fast.skipped != slow.skipped ||
            fast.skippedCount != slow.skippedCount || fast.hasText != slow.hasText) {
            QCOMPARE(fast.commands, slow.commands); // names the first difference
            QCOMPARE(fast.skipped, slow.skipped);
            QCOMPARE(fast.skippedCount, slow.skippedCount);
            QCOMPARE(fast.hasText, slow.hasText);
        }
    }
}

void ScriptParserTest::utf16_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("utf16");

    QTest::newRow("LE byte-order mark") << bytes("\xff\xfeW\0") << true;
    QTest::newRow("BE byte-order mark") << bytes("\xfe\xff\0W") << true;
    QTest::newRow("byte-order mark alone") << bytes("\xff\xfe") << true;
    QTest::newRow("LE") << bytes("W\0A\0I\0T\0\t\0") << true;
    QTest::newRow("BE") << bytes("\0W\0A\0I\0T\0\t") << true;
    QTest::newRow("LE, a third not ASCII") << bytes("W\0A\0\x1b\x04\x1b\x04I\0T\0") << true;
    QTest::newRow("LE, half not ASCII") << bytes("W\0A\0\x1b\x04\x1b\x04") << false;
    QTest::newRow("one pair is too little to tell") << bytes("W\0") << false;
    QTest::newRow("Latin-1 with a zero byte") << bytes("WAIT\t1\0\nWAIT\t2\n") << false;
    QTest::newRow("zero bytes only") << QByteArray(64, '\0') << false;
    QTest::newRow("UTF-8 byte-order mark") << bytes("\xef\xbb\xbfWAIT\t1\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
    // Judged by the start: a script with UTF-16 text deep inside is still read.
    QTest::newRow("UTF-16 after the first 4096 bytes")
        << QByteArray(4096, 'x') + QByteArray("W\0A\0I\0T\0", 8).repeated(1000) << false;
}

void ScriptParserTest::utf16()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, utf16);
    QCOMPARE(looksLikeUtf16(input), utf16);
}

// A file with text of which no line is a command cannot run; one without text runs, doing
// nothing.
void ScriptParserTest::commandless_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("problem");

    const QString none = "no line of /s/job.txt is a command: ";
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("empty lines") << bytes("\n\n\n") << QString();
    QTest::newRow("blank lines, CR LF") << bytes("\r\n \t\r\n\v\f\n") << QString();
    QTest::newRow("a command among junk") << bytes("junk\nWAIT\t1\nmore junk\n") << QString();
    QTest::newRow("one line of words") << bytes("just some words") << none + "1 line skipped";
    QTest::newRow("words, blank lines and unknown keywords")
        << bytes("just some words\n\r\n\nwait\t1\nGO\tx\n")
        << none + "4 lines skipped"; // the CR LF line is skipped, if blank
    QTest::newRow("a zero byte") << bytes("\0") << none + "1 line skipped";
    QTest::newRow("a no-break space") << bytes("\xa0\n") << none + "1 line skipped";
}

void ScriptParserTest::commandless()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, problem);
    QCOMPARE(commandlessProblem(scanScript(input, SkippedLines::Counted), "/s/job.txt"), problem);
}

void ScriptParserTest::commandName_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");

    QTest::newRow("0") << 0 << "LOAD_ABSOLUTE_URL";
    QTest::newRow("1") << 1 << "LOAD_RELATIVE_URL";
    QTest::newRow("2") << 2 << "FORM_FLD_FIND";
    QTest::newRow("3") << 3 << "FORM_FLD_SET_VALUE";
    QTest::newRow("4") << 4 << "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL";
    QTest::newRow("5") << 5 << "FORM_FLD_EXE_JAVA_SCRIPT";
    QTest::newRow("6") << 6 << "FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR";
    QTest::newRow("7") << 7 << "FORM_FLD_EXE_JAVA_SCRIPT_FORCE_EXIT";
    QTest::newRow("8") << 8 << "FORM_FLD_SET_ATTR";
    QTest::newRow("9") << 9 << "WAIT";
    QTest::newRow("10") << 10 << "FORM_FLD_GET_VALUE";
    QTest::newRow("11") << 11 << "FORM_FLD_EXPECT_VALUE";
    QTest::newRow("12") << 12 << QString();
    QTest::newRow("-1") << -1 << QString();
}

void ScriptParserTest::commandName()
{
    QFETCH(int, type);
    QFETCH(QString, name);

    QCOMPARE(::commandName(type), name);
}

QTEST_APPLESS_MAIN(ScriptParserTest)
#include "tst_scriptparser.moc"
