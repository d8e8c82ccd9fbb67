// Values from outside a headless run (-var, the environment) and the secrets among them: filled
// in where the script names them, stopped before the first command when one is missing, and
// never shown in the clear.
#include "headlessfixture.h"
#include "testfiles.h"

#include <QtTest>

class HeadlessValuesTest : public QObject, public HeadlessFixture
{
    Q_OBJECT

private slots:
    void initTestCase();

    void passwordNeverPrinted();
    void loginWithValuesFromOutside();
    void secretShowsNowhere();
    void urlPasswordShowsInNoForm_data();
    void urlPasswordShowsInNoForm();
    void urlLoginWithAnyPasswordLogsIn_data();
    void urlLoginWithAnyPasswordLogsIn();
    void missingValueStopsBeforeTheFirstCommand_data();
    void missingValueStopsBeforeTheFirstCommand();
};

void HeadlessValuesTest::initTestCase()
{
    setUpFixture();
}

void HeadlessValuesTest::passwordNeverPrinted()
{
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
                                "FORM_FLD_FIND\t#pw\n"
                                "FORM_FLD_SET_VALUE\tHunter2-secret\n"
                                "FORM_FLD_EXE_JAVA_SCRIPT\tthis.value.length\n"
                                "FORM_FLD_SET_ATTR\tdata-x=Hunter2-secret\n"
                                "FORM_FLD_FIND\t#nothing\n");
    const Result r = run({"-headless", "-execute", path});
    QCOMPARE(r.status, 1);
    const QString all = r.out.join('\n') + r.err;
    QVERIFY2(!all.contains(QStringLiteral("Hunter2")), qPrintable(all));
    QVERIFY(r.out.at(2).contains(QStringLiteral("\t********\t")));
}

namespace {
// Quotes, a backslash, a space, a percent and a plus sign: written differently in JavaScript, in
// a URL and in a form's query. Every form of it still holds "Xyzzy".
const QString Password = QStringLiteral("Xyzzy\"42\\ q%7+");
const QString PasswordVariable = QStringLiteral("STRAVENOR_TEST_PASSWORD");
} // namespace

void HeadlessValuesTest::loginWithValuesFromOutside()
{
    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
                                "FORM_FLD_FIND\t#user\n"
                                "FORM_FLD_SET_VALUE\t{{user}}\n"
                                "FORM_FLD_FIND\t#pw\n"
                                "FORM_FLD_SET_VALUE\t{{env:STRAVENOR_TEST_PASSWORD}}\n"
                                "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.form.submit()\n"
                                "FORM_FLD_FIND\t#ok\n");
    server.clearRequests();
    const Result r =
        run({"-headless", "-execute", path, "-var", "user=ada"}, {{PasswordVariable, Password}});
    QCOMPARE(r.status, 0);
    // The page got both values as they are.
    const QString sent =
        QStringLiteral("/done?user=ada&pw=") +
        QString::fromLatin1(QUrl::toPercentEncoding(Password, " ")).replace(' ', '+');
    QVERIFY2(server.requests().contains(sent), qPrintable(server.requests().join(' ')));
    QVERIFY2(r.out.at(2).startsWith(QStringLiteral("3\tFORM_FLD_SET_VALUE\tada\tok\t")),
             qPrintable(r.out.at(2)));
    QVERIFY2(r.out.at(4).startsWith(QStringLiteral("5\tFORM_FLD_SET_VALUE\t********\tok\t")),
             qPrintable(r.out.at(4)));
    const QString all = r.out.join('\n') + r.err;
    QVERIFY2(!all.contains(QStringLiteral("Xyzzy")), qPrintable(all));
}

// The password is used, echoed by the page, thrown, put into a URL that fails, and checked: it
// shows in the clear nowhere.
void HeadlessValuesTest::secretShowsNowhere()
{
    const QByteArray closed = QByteArray::number(TestServer::closedPort());
    const QString path =
        script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
               "FORM_FLD_FIND\t#pw\n"
               "FORM_FLD_SET_VALUE\t{{env:STRAVENOR_TEST_PASSWORD}}\n"
               "FORM_FLD_FIND\t#user\n"
               "FORM_FLD_EXE_JAVA_SCRIPT\talert('Wrong: ' + {{env:STRAVENOR_TEST_PASSWORD}}); "
               "throw new Error('rejected ' + document.getElementById('pw').value);\n"
               "LOAD_ABSOLUTE_URL\thttp://{{user}}:{{env:STRAVENOR_TEST_PASSWORD}}@127.0.0.1:" +
               closed +
               "/login?pw={{env:STRAVENOR_TEST_PASSWORD}}\n"
               "LOAD_ABSOLUTE_URL\tno-scheme/{{env:STRAVENOR_TEST_PASSWORD}}\n");
    const QMap<QString, QString> environment{{PasswordVariable, Password}};

    const Result r = run({"-headless", "-execute", path, "-var", "user=ada"}, environment);
    QCOMPARE(r.status, 1);
    const QString port = QString::fromLatin1(closed);
    for (const QString &expected :
         {path + ":5: note: the page's alert was closed: Wrong: ********\n",
          path + ":5: note: the script threw: Error: rejected ********\n",
          path + ":6: note: the load failed: connection refused\n" + path +
              ":6: Error while loading url: http://ada:********@127.0.0.1:" + port +
              "/login?pw=********\n"})
        QVERIFY2(r.err.contains(expected), qPrintable(r.err));

    const Result check = run({"-check", path, "-var", "user=ada"}, environment);
    QCOMPARE(check.status, 1);
    QVERIFY2(check.out.contains(path + ":7: warning: \"no-scheme/********\" is not an absolute "
                                       "URL: the run fails here"),
             qPrintable(check.out.join('\n')));

    const QString all = r.out.join('\n') + r.err + check.out.join('\n') + check.err;
    QVERIFY2(!all.contains(QStringLiteral("Xyzzy")), qPrintable(all));
}

// A URL's password with an escaped space, written in the script or given by the environment:
// the engine prints it decoded, where a URL's password cannot be told from the text around it.
void HeadlessValuesTest::urlPasswordShowsInNoForm_data()
{
    QTest::addColumn<QByteArray>("address"); // "$BASE" as in scripts
    QTest::addColumn<bool>("fromEnvironment");
    QTest::addColumn<QString>("reason");
    // The failure names the URL as the engine left it: after a login it may hold no user.
    QTest::addColumn<QString>("failure");
    TestServer::Route login;
    login.status = 401;
    login.body = "<html><body>who are you?</body></html>";
    login.headers.append({QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"Staff\"")});
    server.setRoute("/staff.html", login);
    const QByteArray closed =
        "http://127.0.0.1:" + QByteArray::number(TestServer::closedPort()) + "/staff.html";
    for (const bool environment : {false, true}) {
        const char *const from = environment ? "given by the environment" : "written";
        QTest::addRow("login refused, %s", from) << QByteArray("$BASE/staff.html") << environment
                                                 << "the server asks for a login: HTTP 401"
                                                 << "Error while loading url: ";
        QTest::addRow("connection refused, %s", from)
            << closed << environment << "connection refused"
            << "Error while loading url: http://ada:********@127.0.0.1:";
    }
}

void HeadlessValuesTest::urlPasswordShowsInNoForm()
{
    QFETCH(QByteArray, address);
    QFETCH(bool, fromEnvironment);
    QFETCH(QString, reason);
    QFETCH(QString, failure);
    const QByteArray url = QByteArray(address).replace("://", "://ada:Zyx%20quux@");
    const QString path = script("LOAD_ABSOLUTE_URL\t" +
                                (fromEnvironment ? "{{env:STRAVENOR_TEST_URL}}" : url) + "\n");
    const QString junit = dir.filePath(QStringLiteral("url-password.xml"));
    QFile::remove(junit);
    const QString given = QString::fromLatin1(QByteArray(url).replace("$BASE", base()));

    const Result r = run({"-headless", "-execute", path, "-junit", junit},
                         {{QStringLiteral("STRAVENOR_TEST_URL"), given}});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(path + ":1: note: the load failed: " + reason), qPrintable(r.err));
    QVERIFY2(r.err.contains(path + ":1: " + failure), qPrintable(r.err));
    QFile report(junit);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString all = r.out.join('\n') + r.err + QString::fromUtf8(report.readAll());
    for (const QString &part : {QStringLiteral("Zyx"), QStringLiteral("quux")})
        QVERIFY2(!all.contains(part), qPrintable(all));
}

// A value filled into a URL's login goes in encoded: whatever the password holds, the server
// gets it as it was given, and the transcript and the JUnit report show it in no form.
void HeadlessValuesTest::urlLoginWithAnyPasswordLogsIn_data()
{
    QTest::addColumn<QString>("password"); // each holds "Qwz", which nothing else does
    QTest::newRow("'#' and '/'") << "Qwz#t/x";
    QTest::newRow("'@', '?' and a space") << "Qwz@s w?";
    QTest::newRow("'%' and ':'") << "Qwz%41:off";
    QTest::newRow("beyond ASCII") << QStringLiteral("Qwz gr\u00fcn");
}

void HeadlessValuesTest::urlLoginWithAnyPasswordLogsIn()
{
    QFETCH(QString, password);
    TestServer::Route vault;
    vault.status = 401;
    vault.body = "<html><body>who are you?</body></html>";
    vault.headers.append({QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"Vault\"")});
    vault.admits = "Authorization: Basic " + ("ada:" + password.toUtf8()).toBase64();
    vault.admittedBody = "<html><body><p id='in'>welcome</p></body></html>";
    server.setRoute("/vault.html", vault);
    const QString path =
        script("LOAD_ABSOLUTE_URL\t" + QByteArray(base()).replace("://", "://ada:{{pw}}@") +
               "/vault.html\n"
               "FORM_FLD_FIND\t#in\n"
               "FORM_FLD_EXPECT_VALUE\twelcome\n");
    const QString junit = dir.filePath(QStringLiteral("url-login.xml"));
    QFile::remove(junit);

    const Result r =
        run({"-headless", "-execute", path, "-var", "pw=" + password, "-junit", junit});
    QVERIFY2(r.status == 0, qPrintable(r.out.join('\n') + r.err));
    QVERIFY2(r.out.first().startsWith("1\tLOAD_ABSOLUTE_URL\thttp://ada:********@127.0.0.1:"),
             qPrintable(r.out.first()));
    const QString all = r.out.join('\n') + r.err + QString::fromUtf8(readFile(junit));
    QVERIFY2(!all.contains(QStringLiteral("Qwz"), Qt::CaseInsensitive), qPrintable(all));
}

void HeadlessValuesTest::missingValueStopsBeforeTheFirstCommand_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("err"); // lines of standard error, "PATH" for the script
    QTest::addColumn<QStringList>("checkOut");

    const QStringList values{"-var", "email=ada@example.org", "-var", "name=Ada"};
    QTest::newRow("unknown name")
        << values << 2
        << QStringList{"PATH:3: {{emial}} names no value given to this run (given: email, name) "
                       "(and 1 more that cannot be filled in; -check lists them)"}
        << QStringList{"PATH:3: warning: {{emial}} names no value given to this run (given: email, "
                       "name): the run does not start",
                       "PATH:4: warning: {{env:STRAVENOR_TEST_UNSET}} names an environment "
                       "variable that is not set: the run does not start",
                       "4 commands, 0 skipped lines, 2 warnings"};
    // Without values {{emial}} is text; the environment is read all the same.
    QTest::newRow("no values")
        << QStringList() << 2
        << QStringList{"PATH:4: {{env:STRAVENOR_TEST_UNSET}} names an environment variable that "
                       "is not set"}
        << QStringList{"PATH:3: note: {{emial}} used as written: no -var or data given",
                       "PATH:4: warning: {{env:STRAVENOR_TEST_UNSET}} names an environment "
                       "variable that is not set: the run does not start",
                       "4 commands, 0 skipped lines, 1 warning"};
}

void HeadlessValuesTest::missingValueStopsBeforeTheFirstCommand()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QStringList, err);
    QFETCH(QStringList, checkOut);

    const QString path = script("LOAD_ABSOLUTE_URL\t$BASE/form.html\n"
                                "FORM_FLD_FIND\t#user\n"
                                "FORM_FLD_SET_VALUE\t{{emial}}\n"
                                "FORM_FLD_SET_VALUE\t{{env:STRAVENOR_TEST_UNSET}}\n");
    server.clearRequests();
    const Result r = run(QStringList{"-headless", "-execute", path} + options);
    QCOMPARE(r.status, status);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err.split('\n', Qt::SkipEmptyParts).filter(path),
             QStringList(err).replaceInStrings("PATH", path));
    QVERIFY(server.requests().isEmpty());

    const Result check = run(QStringList{"-check", path} + options);
    QCOMPARE(check.status, 1);
    QCOMPARE(check.out, QStringList(checkOut).replaceInStrings("PATH", path));
}

QTEST_GUILESS_MAIN(HeadlessValuesTest)
#include "tst_headlessvalues.moc"
