// What a check of a script reports, told from the script alone: pure rules, so plain tables.
#include "scriptfindings.h"

#include <QtTest>

class ScriptFindingsTest : public QObject
{
    Q_OBJECT

private slots:
    void findings_data();
    void findings();
    void placeholders_data();
    void placeholders();
};

void ScriptFindingsTest::findings_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QList<bool>>("selectorValid");
    QTest::addColumn<QStringList>("expected"); // "LINE skipped|warning: REASON"

    const QList<bool> none;
    QTest::newRow("clean") << QByteArray("LOAD_ABSOLUTE_URL\thttps://example.org/\n"
                                         "FORM_FLD_FIND\t#q\nFORM_FLD_SET_VALUE\tx\n"
                                         "FORM_FLD_SET_ATTR\ta=\nWAIT\t60000\nWAIT\t0\n")
                           << QList<bool>{true} << QStringList();
    QTest::newRow("skipped lines")
        << QByteArray("\nno tab\nload_absolute_url\tx\n WAIT \t1\nGO\tx\nWAIT\t1\tx\n") << none
        << QStringList{
               "2 skipped: not a keyword and a value separated by a tab",
               "3 skipped: unknown keyword \"load_absolute_url\" (did you mean "
               "LOAD_ABSOLUTE_URL?)",
               "4 skipped: unknown keyword \" WAIT \" (did you mean WAIT?)",
               "5 skipped: unknown keyword \"GO\"",
               "6 skipped: not a keyword and a value separated by a tab",
           };
    QTest::newRow("element command before any search")
        << QByteArray("FORM_FLD_SET_VALUE\tx\nFORM_FLD_FIND\t#a\nFORM_FLD_SET_VALUE\ty\n")
        << QList<bool>{true}
        << QStringList{"1 warning: FORM_FLD_SET_VALUE before any FORM_FLD_FIND: the run fails "
                       "here"};
    QTest::newRow("attribute values")
        << QByteArray("FORM_FLD_FIND\t#a\nFORM_FLD_SET_ATTR\tnovalue\n"
                      "FORM_FLD_SET_ATTR\ta=b=c\nFORM_FLD_SET_ATTR\t=b\n")
        << QList<bool>{true}
        << QStringList{
               "2 warning: \"novalue\" is not in the form name=value: the run fails here",
               "3 warning: \"a=b=c\" is not in the form name=value: the run fails here",
               "4 warning: \"=b\" names no attribute: nothing is set",
           };
    QTest::newRow("wait values")
        << QByteArray("WAIT\tabc\nWAIT\t-5\nWAIT\t60001\nWAIT\t10\n") << none
        << QStringList{
               "1 warning: \"abc\" is not a number of milliseconds: WAIT does not wait",
               "2 warning: -5 is outside 0 to 60000 milliseconds: WAIT waits 1000",
               "3 warning: 60001 is outside 0 to 60000 milliseconds: WAIT waits 1000",
           };
    QTest::newRow("urls")
        << QByteArray("LOAD_ABSOLUTE_URL\texample.org\n"
                      "LOAD_ABSOLUTE_URL\tdata:text/html,<p>x</p>\n"
                      "LOAD_RELATIVE_URL\tnext.html\n"
                      "LOAD_ABSOLUTE_URL\thttps://\n"
                      "LOAD_ABSOLUTE_URL\tfile:///tmp/page.html\n"
                      "LOAD_RELATIVE_URL\tnext.html\n")
        << none
        << QStringList{"1 warning: \"example.org\" is not an absolute URL: the run fails here",
                       "3 warning: \"next.html\" is relative to data:text/html,<p>x</p>, which has "
                       "no folder: the run fails here",
                       "4 warning: \"https://\" is not an absolute URL: the run fails here"};
    QTest::newRow("relative loads")
        << QByteArray("LOAD_RELATIVE_URL\tfirst.html\n"
                      "LOAD_ABSOLUTE_URL\thttp://example.org/a/b.html\n"
                      "LOAD_RELATIVE_URL\tc.html\n"
                      "LOAD_ABSOLUTE_URL\tabout:blank\n"
                      "FORM_FLD_FIND\ta\n"
                      "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.click()\n"
                      "LOAD_RELATIVE_URL\td.html\n")
        << QList<bool>{true}
        << QStringList{"1 warning: \"first.html\" is relative to about:blank, which has no "
                       "folder: the run fails here"};
    QTest::newRow("encodings")
        << QByteArray("\xEF\xBB\xBFLOAD_ABSOLUTE_URL\tdata:text/html,x\n"
                      "FORM_FLD_FIND\tp\n"
                      "FORM_FLD_SET_VALUE\tM\xC3\xBCller\n" // UTF-8
                      "FORM_FLD_SET_VALUE\tM\xFCller\n"     // Latin-1
                      "FORM_FLD_SET_VALUE\t\xC3\x28\n")     // neither: taken as Latin-1
        << QList<bool>{true}
        << QStringList{"1 skipped: the line starts with a UTF-8 byte-order mark, which is read as "
                       "part of the keyword; save the script as Latin-1 (ISO 8859-1)",
                       "3 warning: the value looks like UTF-8 text, but scripts are read as "
                       "Latin-1 (ISO 8859-1): each character beyond ASCII arrives as two or more "
                       "others"};
    QTest::newRow("selectors the engine rejects")
        << QByteArray("FORM_FLD_FIND\t#ok\nFORM_FLD_FIND\t[bad\nFORM_FLD_FIND\tp\n")
        << QList<bool>{true, false, true}
        << QStringList{"2 warning: \"[bad\" is not a valid CSS selector: the run fails here"};
    QTest::newRow("element commands after a load")
        << QByteArray(
               "FORM_FLD_FIND\t#a\nLOAD_ABSOLUTE_URL\thttps://h/next\n"
               "FORM_FLD_SET_VALUE\tx\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.click()\n"
               "FORM_FLD_FIND\t#b\nFORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.click()\n"
               "FORM_FLD_SET_ATTR\ta=b\nFORM_FLD_FIND\t#c\nFORM_FLD_SET_VALUE\ty\n")
        << QList<bool>{true, true, true}
        << QStringList{
               "3 warning: FORM_FLD_SET_VALUE acts on the element found on line 1, but line "
               "2 loads another page: nothing is done (FORM_FLD_FIND again after the load)",
               "4 warning: FORM_FLD_EXE_JAVA_SCRIPT acts on the element found on line 1, but "
               "line 2 loads another page: nothing is done (FORM_FLD_FIND again after the "
               "load)",
               "7 warning: FORM_FLD_SET_ATTR acts on the element found on line 5, but line 6 "
               "loads another page: nothing is done (FORM_FLD_FIND again after the load)"};
    QTest::newRow("attribute names the page refuses")
        << QByteArray("FORM_FLD_FIND\tp\nFORM_FLD_SET_ATTR\t1bad=x\nFORM_FLD_SET_ATTR\ta b=x\n"
                      "FORM_FLD_SET_ATTR\tdata-ok_1:x=y\nFORM_FLD_SET_ATTR\t_\xE9t\xE9=y\n")
        << QList<bool>{true}
        << QStringList{"2 warning: \"1bad\" is not a valid attribute name: the page refuses it and "
                       "nothing is set",
                       "3 warning: \"a b\" is not a valid attribute name: the page refuses it and "
                       "nothing is set"};
    const char zeros[] = "FORM_FLD_FIND\tp\nFORM_FLD_SET_VALUE\ta\0b\nWA\0IT\t1\n";
    QTest::newRow("zero bytes") << QByteArray(zeros, sizeof zeros - 1) << QList<bool>{true}
                                << QStringList{
                                       "2 warning: the value holds a zero byte (NUL)",
                                       QStringLiteral("3 skipped: unknown keyword \"WA\u0000IT\"")};
}

void ScriptFindingsTest::findings()
{
    QFETCH(QByteArray, script);
    QFETCH(QList<bool>, selectorValid);
    QFETCH(QStringList, expected);

    QStringList got;
    for (const CheckFinding &f : checkScript(scanScript(script), selectorValid))
        got.append(QStringLiteral("%1 %2: %3")
                       .arg(f.line)
                       .arg(f.skipped ? "skipped" : "warning", f.reason));
    QCOMPARE(got, expected);
}

void ScriptFindingsTest::placeholders_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("given");    // NAME=VALUE; empty: a run given no values
    QTest::addColumn<QStringList>("expected"); // "LINE warning|note: REASON", in line order

    QTest::newRow("filled in") << QByteArray("FORM_FLD_FIND\t#a\nFORM_FLD_SET_VALUE\t{{who}}\n")
                               << QStringList{"who=Ada"} << QStringList();
    QTest::newRow("kept as written: a note, the script is fine")
        << QByteArray("FORM_FLD_FIND\t#a\nFORM_FLD_SET_VALUE\t{{who}}\n") << QStringList()
        << QStringList{"2 note: {{who}} used as written"};
    QTest::newRow("names nothing: the run does not start")
        << QByteArray("FORM_FLD_FIND\t#a\nFORM_FLD_SET_VALUE\t{{whom}}\n") << QStringList{"who=Ada"}
        << QStringList{"2 warning: {{whom}} names no value given to this run (given: who): the run "
                       "does not start"};
    // Told before what the check finds on the same line.
    QTest::newRow("with the check's own, in line order")
        << QByteArray("FORM_FLD_SET_VALUE\t{{whom}}\nWAIT\t{{ms}}\n") << QStringList{"ms=abc"}
        << QStringList{"1 warning: {{whom}} names no value given to this run (given: ms): the run "
                       "does not start",
                       "1 warning: FORM_FLD_SET_VALUE before any FORM_FLD_FIND: the run fails here",
                       "2 warning: \"abc\" is not a number of milliseconds: WAIT does not wait"};
}

// As the check puts them together: the commands filled in, the placeholders' findings first.
void ScriptFindingsTest::placeholders()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, given);
    QFETCH(QStringList, expected);

    RunValues values;
    for (const QString &pair : given)
        values.set(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    ScriptScan scan = scanScript(script);
    const FilledScript filled =
        fillPlaceholders(scan.commands, values, [](const QString &) { return std::nullopt; });
    scan.commands = filled.commands;
    QList<CheckFinding> findings = placeholderFindings(filled) + checkScript(scan);
    sortByLine(findings);
    QStringList got;
    for (const CheckFinding &f : findings)
        got.append(
            QStringLiteral("%1 %2: %3").arg(f.line).arg(f.note ? "note" : "warning", f.reason));
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(ScriptFindingsTest)
#include "tst_scriptfindings.moc"
