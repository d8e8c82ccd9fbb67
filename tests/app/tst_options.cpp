// The unattended options on the command line, and what a script check finds, without running
// anything.
#include "commandline.h"
#include "scriptcheck.h"

#include <QtTest>

class OptionsTest : public QObject
{
    Q_OBJECT

private slots:
    void options_data();
    void options();
    void elementWait_data();
    void elementWait();
    void acceptedCertificates_data();
    void acceptedCertificates();
    void values_data();
    void values();
    void offscreenPlatform_data();
    void offscreenPlatform();
    void findings_data();
    void findings();
};

void OptionsTest::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("headless");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("screenshot");
    QTest::addColumn<QString>("checkPath");
    QTest::addColumn<QString>("scriptPath");
    QTest::addColumn<bool>("usageError");

    const QString p = QStringLiteral("stravenor");
    QTest::newRow("nothing new") << QStringList{p, "-execute", "a.txt"} << false << -1 << QString()
                                 << QString() << "a.txt" << false;
    QTest::newRow("headless before execute")
        << QStringList{p, "-headless", "-execute", "a.txt"} << true << -1 << QString() << QString()
        << "a.txt" << false;
    QTest::newRow("all of them") << QStringList{p,          "-execute", "a.txt",       "-headless",
                                                "-timeout", "5",        "-screenshot", "s.png"}
                                 << true << 5 << "s.png" << QString() << "a.txt" << false;
    QTest::newRow("timeout 0 means no bound") << QStringList{p, "-timeout", "0"} << false << 0
                                              << QString() << QString() << QString() << false;
    // The element after -execute is the path, even when it looks like an option.
    QTest::newRow("path named -headless") << QStringList{p, "-execute", "-headless"} << false << -1
                                          << QString() << QString() << "-headless" << false;
    QTest::newRow("check") << QStringList{p, "-check", "c.txt"} << false << -1 << QString()
                           << "c.txt" << QString() << false;
    QTest::newRow("headless alone")
        << QStringList{p, "-headless"} << true << -1 << QString() << QString() << QString() << true;
    QTest::newRow("headless, execute without path")
        << QStringList{p, "-headless", "-execute"} << true << -1 << QString() << QString()
        << QString() << true;
    QTest::newRow("fractional timeout") << QStringList{p, "-timeout", "1.5"} << false << -1
                                        << QString() << QString() << QString() << true;
    QTest::newRow("negative timeout") << QStringList{p, "-timeout", "-1"} << false << -1
                                      << QString() << QString() << QString() << true;
    QTest::newRow("timeout with a unit") << QStringList{p, "-timeout", "10s"} << false << -1
                                         << QString() << QString() << QString() << true;
    QTest::newRow("huge timeout") << QStringList{p, "-timeout", "99999999"} << false << -1
                                  << QString() << QString() << QString() << true;
    QTest::newRow("timeout without value")
        << QStringList{p, "-timeout"} << false << -1 << QString() << QString() << QString() << true;
    QTest::newRow("screenshot without value")
        << QStringList{p, "-execute", "a.txt", "-screenshot"} << false << -1 << QString()
        << QString() << "a.txt" << true;
    QTest::newRow("unknown options ignored")
        << QStringList{p, "-verbose", "-execute", "a.txt", "--x"} << false << -1 << QString()
        << QString() << "a.txt" << false;
}

void OptionsTest::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, headless);
    QFETCH(int, timeout);
    QFETCH(QString, screenshot);
    QFETCH(QString, checkPath);
    QFETCH(QString, scriptPath);
    QFETCH(bool, usageError);

    const LaunchOptions o = parseLaunchOptions(arguments);
    QCOMPARE(o.headless, headless);
    QCOMPARE(o.loadTimeout, usageError ? o.loadTimeout : timeout);
    QCOMPARE(o.screenshotPath, screenshot);
    QCOMPARE(o.check, !checkPath.isEmpty());
    QCOMPARE(o.checkPath, checkPath);
    QCOMPARE(o.scriptPath, scriptPath);
    QCOMPARE(o.commandLineMode, !scriptPath.isEmpty());
    QCOMPARE(!o.usageError.isEmpty(), usageError);
    // A wrong line is answered before anything starts, with exit status 2.
    if (usageError)
        QCOMPARE(answerWithoutApplication(o), std::optional<int>(2));
}

void OptionsTest::elementWait_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("seconds"); // -1: the line is refused

    const QString p = QStringLiteral("stravenor");
    QTest::newRow("not given: answers at once") << QStringList{p, "-execute", "a.txt"} << 0;
    QTest::newRow("seconds") << QStringList{p, "-element-wait", "5", "-execute", "a.txt"} << 5;
    QTest::newRow("with a check") << QStringList{p, "-check", "a.txt", "-element-wait", "5"} << 5;
    QTest::newRow("given twice") << QStringList{p,   "-execute",      "a.txt", "-element-wait",
                                                "2", "-element-wait", "9"}
                                 << -1;
    QTest::newRow("fraction") << QStringList{p, "-execute", "a.txt", "-element-wait", "0.5"} << -1;
    QTest::newRow("negative") << QStringList{p, "-execute", "a.txt", "-element-wait", "-1"} << -1;
    QTest::newRow("without value") << QStringList{p, "-execute", "a.txt", "-element-wait"} << -1;
    // The element after -execute is its path, not the option's value.
    QTest::newRow("value swallowed by -execute")
        << QStringList{p, "-element-wait", "-execute", "a.txt"} << -1;
}

void OptionsTest::elementWait()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, seconds);
    const LaunchOptions o = parseLaunchOptions(arguments);
    QCOMPARE(!o.usageError.isEmpty(), seconds < 0);
    if (seconds >= 0)
        QCOMPARE(o.elementWait, seconds);
}

void OptionsTest::acceptedCertificates_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("hosts"); // empty with `refused`
    QTest::addColumn<bool>("refused");

    const QString p = QStringLiteral("stravenor");
    const QStringList run{p, "-execute", "a.txt"};
    QTest::newRow("none") << run << QStringList() << false;
    QTest::newRow("hosts and ports, repeated")
        << run + QStringList{"-accept-certificate", "intranet.example",    "-accept-certificate",
                             "10.0.0.5:8443",       "-accept-certificate", "[::1]:8443"}
        << QStringList{"intranet.example", "10.0.0.5:8443", "[::1]:8443"} << false;
    for (const char *bad :
         {"", "*", "*.example.org", "https://intranet.example/", "intranet.example:0",
          "intranet.example:70000", "host:port", "user@intranet.example", "intranet.example/path"})
        QTest::newRow(qPrintable(QStringLiteral("refused \"%1\"").arg(bad)))
            << run + QStringList{"-accept-certificate", bad} << QStringList() << true;
    QTest::newRow("without value")
        << run + QStringList{"-accept-certificate"} << QStringList() << true;
}

void OptionsTest::acceptedCertificates()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, hosts);
    QFETCH(bool, refused);
    const LaunchOptions o = parseLaunchOptions(arguments);
    QCOMPARE(!o.usageError.isEmpty(), refused);
    if (refused)
        QVERIFY2(o.usageError.startsWith("-accept-certificate needs "), qPrintable(o.usageError));
    else
        QCOMPARE(o.acceptedCertificates, hosts);
    // and every run of the program is given them
    if (!refused)
        QCOMPARE(runSettingsFor(o).acceptedCertificates, hosts);
}

void OptionsTest::values_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("named"); // NAME=VALUE
    QTest::addColumn<QStringList>("secretNames");
    QTest::addColumn<QString>("usageError");

    const QString p = QStringLiteral("stravenor");
    const QStringList none;
    QTest::newRow("no values") << QStringList{p, "-execute", "a.txt"} << none << none << QString();
    QTest::newRow("split at the first =")
        << QStringList{p, "-var", "user=ada", "-execute", "a.txt", "-var", "q=a=b", "-var", "e="}
        << QStringList{"e=", "q=a=b", "user=ada"} << none << QString();
    QTest::newRow("name trimmed as a placeholder's is")
        << QStringList{p, "-var", " E-mail address =ada@x.org"}
        << QStringList{"E-mail address=ada@x.org"} << none << QString();
    QTest::newRow("secret before its value")
        << QStringList{p, "-secret", "pw", "-var", "pw=x", "-check", "c.txt"} << QStringList{"pw=x"}
        << QStringList{"pw"} << QString();
    QTest::newRow("no = at all") << QStringList{p, "-var", "user"} << none << none
                                 << "-var needs NAME=VALUE, not \"user\"";
    QTest::newRow("no name, and the value is not shown")
        << QStringList{p, "-var", "=s3cret"} << none << none << "-var: a value needs a name";
    QTest::newRow("environment name")
        << QStringList{p, "-var", "env:HOME=/x"} << none << none
        << "-var: \"env:HOME\" cannot name a value: {{env:...}} always stands for the environment";
    QTest::newRow("given twice") << QStringList{p, "-var", "a=1", "-var", "a=2"}
                                 << QStringList{"a=1"} << none << "-var a is given twice";
    QTest::newRow("secret naming nothing")
        << QStringList{p, "-var", "pw=x", "-secret", "pass", "-secret", "apw"}
        << QStringList{"pw=x"} << QStringList{"apw", "pass"}
        << "-secret apw, pass names no -var value";
    QTest::newRow("line break in a name")
        << QStringList{p, "-var", "a\nb=1"} << none << none
        << "-var: a value's name holds no line break or other control character";
    QTest::newRow("line break in a value") << QStringList{p, "-var", "a=1\nFORM_FLD_FIND\t#x"}
                                           << none << none << "-var a: a value holds no line break";
    QTest::newRow("line break in a secret's name")
        << QStringList{p, "-var", "a=1", "-secret", "a\n"} << QStringList{"a=1"} << none
        << "-secret: a name holds no line break";
    QTest::newRow("-var without its argument")
        << QStringList{p, "-execute", "a.txt", "-var"} << none << none << "-var needs a value";
}

void OptionsTest::values()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, named);
    QFETCH(QStringList, secretNames);
    QFETCH(QString, usageError);

    const LaunchOptions o = parseLaunchOptions(arguments);
    QCOMPARE(o.usageError, usageError);
    QStringList got;
    for (auto it = o.runValues.named.cbegin(); it != o.runValues.named.cend(); ++it)
        got.append(it.key() + '=' + it.value());
    QCOMPARE(got, named);
    QStringList secrets(o.runValues.secretNames.cbegin(), o.runValues.secretNames.cend());
    secrets.sort();
    QCOMPARE(secrets, secretNames);
    QCOMPARE(o.runValues.given, !named.isEmpty());
}

void OptionsTest::offscreenPlatform_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("platformChosen");
    QTest::addColumn<bool>("hasDisplay");
    QTest::addColumn<bool>("offscreen");

    const QStringList headless{"stravenor", "-headless", "-execute", "a.txt"};
    QTest::newRow("headless, no display") << headless << false << false << true;
    QTest::newRow("headless with a display") << headless << false << true << false;
    QTest::newRow("headless, platform chosen") << headless << true << false << false;
    QTest::newRow("check, no display")
        << QStringList{"stravenor", "-check", "a.txt"} << false << false << true;
    QTest::newRow("version, no display")
        << QStringList{"stravenor", "--version"} << false << false << true;
    QTest::newRow("window wanted, no display")
        << QStringList{"stravenor", "-execute", "a.txt"} << false << false << false;
}

void OptionsTest::offscreenPlatform()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, platformChosen);
    QFETCH(bool, hasDisplay);
    QFETCH(bool, offscreen);
    QCOMPARE(wantsOffscreenPlatform(arguments, platformChosen, hasDisplay), offscreen);
}

void OptionsTest::findings_data()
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

void OptionsTest::findings()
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

QTEST_GUILESS_MAIN(OptionsTest)
#include "tst_options.moc"
