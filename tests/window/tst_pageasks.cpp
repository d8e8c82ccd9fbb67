// What a page asks of the browser itself, answered without anyone at the keyboard: logins,
// untrusted certificates, new windows, permissions and links for other programs; and why a
// load failed.
#include "runfixture.h"
#include "testmain.h"

#include <QDesktopServices>
#include <QNetworkProxy>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>

namespace {
const QByteArray Arrived = "<html><body><p id=\"arrived\">arrived</p></body></html>";

const QByteArray Opener = R"(<html><body>
<a id="blank" href="/target.html" target="_blank">new tab</a>
<a id="same" href="/target.html">same tab</a>
<form id="form" action="/target.html" target="other"><input name="q" value="1"></form>
<a id="mail" href="mailto:ada@example.org">mail</a>
</body></html>)";

// Tells the server how each request was answered, then shows that it has.
const QByteArray Asker = R"(<html><body><script>
function told(what, answer) {
  fetch('/report?' + what + '=' + answer).then(function () {
    var p = document.createElement('p'); p.id = what; document.body.appendChild(p);
  });
}
navigator.geolocation.getCurrentPosition(function () { told('geolocation', 'granted'); },
  function (e) { told('geolocation', e.code === e.PERMISSION_DENIED ? 'denied' : 'error' + e.code); });
Notification.requestPermission().then(function (p) { told('notifications', p); });
</script></body></html>)";

// Records whatever would have been handed to the desktop.
class DesktopCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};
} // namespace

class PageAsksTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginIsRefusedAtOnce_data();
    void loginIsRefusedAtOnce();
    void proxyLoginIsRefusedAtOnce_data();
    void proxyLoginIsRefusedAtOnce();
    void untrustedCertificate_data();
    void untrustedCertificate();
    void certificateAcceptedOnItsPortAlone_data();
    void certificateAcceptedOnItsPortAlone();
    void failedLoadSaysWhy_data();
    void failedLoadSaysWhy();
    void newWindowReplacesThePage_data();
    void newWindowReplacesThePage();
    void scriptOpeningAWindowAnswers_data();
    void scriptOpeningAWindowAnswers();
    void dialogOnTheNewPageIsAnswered_data();
    void dialogOnTheNewPageIsAnswered();
    void pageClosingItsWindowChangesNothing();
    void permissionsAreDenied();
    void linksForOtherProgramsAreNotFollowed();

private:
    RunFixture f;
    QTemporaryDir m_tlsDir;
    TestServer m_tls;
};

void PageAsksTest::initTestCase()
{
    QVERIFY(f.server().start());
    f.server().setPage("/target.html", Arrived);
    f.server().setPage("/opener.html", Opener);
    f.server().setPage("/asker.html", Asker);
    f.server().setPage("/closer.html", "<html><body><p id=\"closer\">c</p></body></html>");
    TestServer::Route login;
    login.status = 401;
    login.body = "<html><body>who are you?</body></html>";
    login.headers.append(
        {QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"Back office\"")});
    f.server().setRoute("/secret.html", login);
    f.server().serveTroublePages();

    // A certificate of our own making, for 127.0.0.1, that nobody vouches for.
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("openssl is needed to make a certificate");
    const QString cert = m_tlsDir.filePath("cert.pem"), key = m_tlsDir.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                              "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                              "-keyout", key, "-out", cert});
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);
    QVERIFY(m_tls.startTls(cert, key));
    m_tls.setPage("/", Arrived);
}

void PageAsksTest::init()
{
    f.setUp();
}

void PageAsksTest::cleanup()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::DefaultProxy);
    f.tearDown();
    QVERIFY(noVisibleTopLevel());
}

void PageAsksTest::loginIsRefusedAtOnce_data()
{
    QTest::addColumn<QString>("credentials");
    QTest::newRow("none") << QString();
    QTest::newRow("refused") << QStringLiteral("ada:wrong@");
}

// The engine used to answer the server again and again with nothing; once with what the URL
// holds is all the server may see.
void PageAsksTest::loginIsRefusedAtOnce()
{
    QFETCH(QString, credentials);
    RunSettings settings = f.window().runSettings();
    settings.loadTimeoutSeconds = 20;
    f.window().setRunSettings(settings);
    const QString url = "http://" + credentials +
                        "127.0.0.1:" + QString::number(f.server().port()) + "/secret.html";
    f.start("LOAD_ABSOLUTE_URL\t" + url.toUtf8() + "\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY(f.outcomeIsFailure());
    QVERIFY2(f.toldFailure().startsWith(
                 "the load failed: the server asks for a login: HTTP 401, realm \"Back office\"; "
                 "put USER:PASSWORD in the URL\nError while loading url: http://"),
             qPrintable(f.toldFailure()));
    QVERIFY2(f.outcomeText().endsWith("/secret.html"), qPrintable(f.outcomeText()));
    QVERIFY(!f.toldFailure().contains("wrong"));
    QVERIFY2(f.server().requests().count("/secret.html") <= 2,
             qPrintable(f.server().requests().join(' ')));
}

void PageAsksTest::proxyLoginIsRefusedAtOnce_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("proxy"); // $PORT: the proxy's port
    QTest::addColumn<bool>("loads");
    QTest::newRow("no login") << "http_proxy"
                              << "http://127.0.0.1:$PORT" << false;
    QTest::newRow("its login") << "http_proxy"
                               << "http://ada:s%3Acret@127.0.0.1:$PORT" << true;
    QTest::newRow("its login, upper case") << "HTTP_PROXY"
                                           << "ada:s%3Acret@127.0.0.1:$PORT/" << true;
    QTest::newRow("refused login") << "HTTP_PROXY"
                                   << "http://ada:wrong%21pw@127.0.0.1:$PORT" << false;
    QTest::newRow("login of another proxy") << "all_proxy"
                                            << "http://ada:s%3Acret@127.0.0.9:$PORT" << false;
}

// The engine ignores the login written in a proxy variable; the page gives it, once. The test
// hands the engine its proxy by the application's setting, and the page its environment.
void PageAsksTest::proxyLoginIsRefusedAtOnce()
{
    QFETCH(QString, variable);
    QFETCH(QString, proxy);
    QFETCH(bool, loads);
    TestServer proxyServer;
    QVERIFY(proxyServer.start());
    TestServer::Route gate;
    gate.status = 407;
    gate.body = "<html><body>who are you?</body></html>";
    gate.headers.append({QByteArray("Proxy-Authenticate"), QByteArray("Basic realm=\"Gate\"")});
    gate.admits = "Proxy-Authorization: Basic " + QByteArray("ada:s:cret").toBase64();
    gate.admittedBody = Arrived;
    proxyServer.setRoute("/", gate);
    proxy.replace("$PORT", QString::number(proxyServer.port()));
    f.window().setEnvironment([variable, proxy](const QString &name) -> std::optional<QString> {
        if (name == variable)
            return proxy;
        return std::nullopt;
    });
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxyServer.port()));
    // A profile takes the proxy when it is made.
    f.window().startFreshBrowsing();
    RunSettings settings = f.window().runSettings();
    settings.loadTimeoutSeconds = 20;
    f.window().setRunSettings(settings);
    // Not an address of this machine, which the engine would reach without the proxy; the proxy
    // answers before anything is looked up.
    QSignalSpy console(&f.window(), &Stravenor::pageConsoleMessage);
    // The page echoes the password, written and decoded.
    f.start("LOAD_ABSOLUTE_URL\thttp://stravenor.test/\nFORM_FLD_FIND\t#arrived\n"
            "FORM_FLD_EXE_JAVA_SCRIPT\tconsole.log('[s:cret] [s%3Acret]')\n");
    QVERIFY(f.waitForOutcome());
    // Once without the login, once with it: no more.
    const qsizetype asked = proxyServer.requests().count("http://stravenor.test/");
    QVERIFY2(asked >= 1 && asked <= 2, qPrintable(proxyServer.requests().join(' ')));
    if (loads) {
        QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.toldFailure()));
        QCOMPARE(console.size(), 1);
        QCOMPARE(console.at(0).at(2).toString(), "[********] [********]");
        return;
    }
    QVERIFY(f.outcomeIsFailure());
    QVERIFY2(f.toldFailure().startsWith("the load failed: the proxy "),
             qPrintable(f.toldFailure()));
    // The variable named is the one the engine took its proxy from, and only that one.
    const QString named = variable == "all_proxy" ? QStringLiteral("http_proxy") : variable;
    QVERIFY2(f.toldFailure().endsWith(" asks for a login: HTTP 407, realm \"Gate\"; put "
                                      "USER:PASSWORD in " +
                                      named + "\nError while loading url: http://stravenor.test/"),
             qPrintable(f.toldFailure()));
    QVERIFY(!f.toldFailure().contains("wrong"));
}

void PageAsksTest::untrustedCertificate_data()
{
    QTest::addColumn<QStringList>("accepted");
    QTest::addColumn<bool>("loads");
    QTest::newRow("no host named") << QStringList() << false;
    QTest::newRow("its host") << QStringList{"127.0.0.1"} << true;
    QTest::newRow("its host and port") << QStringList{"localhost", "127.0.0.1:$PORT"} << true;
    QTest::newRow("another host") << QStringList{"localhost", "127.0.0.2"} << false;
    QTest::newRow("another port") << QStringList{"127.0.0.1:1"} << false;
}

void PageAsksTest::untrustedCertificate()
{
    QFETCH(QStringList, accepted);
    QFETCH(bool, loads);
    accepted.replaceInStrings("$PORT", QString::number(m_tls.port()));
    // The engine remembers a certificate accepted in a profile: every row starts on a new one.
    f.window().startFreshBrowsing();
    RunSettings settings = f.window().runSettings();
    settings.acceptedCertificates = accepted;
    f.window().setRunSettings(settings);
    QSignalSpy notes(&f.window(), &Stravenor::pageNote);
    f.start("LOAD_ABSOLUTE_URL\t" + m_tls.url("/").toEncoded() +
            "\nFORM_FLD_FIND\t#arrived\nLOAD_ABSOLUTE_URL\t" + m_tls.url("/").toEncoded() + "\n");
    QVERIFY(f.waitForOutcome());
    if (!loads) {
        QCOMPARE(f.toldFailure(), "the load failed: the certificate is not trusted: "
                                  "net::ERR_CERT_AUTHORITY_INVALID\nError while loading url: " +
                                      m_tls.url("/").toString());
        QVERIFY(notes.isEmpty());
        return;
    }
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(notes.size(), 1); // once per run, not once per load
    QCOMPARE(notes.at(0).at(1).toString(),
             "accepted the untrusted certificate of 127.0.0.1: net::ERR_CERT_AUTHORITY_INVALID");
}

namespace {
// A server of its own thread: it answers while the test's thread waits for it.
class ServerOfItsOwn
{
public:
    ServerOfItsOwn() : m_server(new TestServer)
    {
        m_thread.start();
        m_server->moveToThread(&m_thread);
    }
    ~ServerOfItsOwn()
    {
        QMetaObject::invokeMethod(
            m_server, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    template <typename Work> auto on(Work work)
    {
        decltype(work(*m_server)) result{};
        QMetaObject::invokeMethod(
            m_server, [&] { result = work(*m_server); }, Qt::BlockingQueuedConnection);
        return result;
    }

private:
    QThread m_thread;
    TestServer *m_server;
};
} // namespace

void PageAsksTest::certificateAcceptedOnItsPortAlone_data()
{
    QTest::addColumn<QString>("accepted");
    QTest::addColumn<bool>("otherPortLoads");
    QTest::newRow("its port named") << "127.0.0.1:$PORT" << false;
    QTest::newRow("its host named") << "127.0.0.1" << true;
}

// The engine remembers a certificate it accepted for its host, and used to take it on every
// other port of the host without asking.
void PageAsksTest::certificateAcceptedOnItsPortAlone()
{
    QFETCH(QString, accepted);
    QFETCH(bool, otherPortLoads);
    ServerOfItsOwn other; // the same certificate on another port
    const QUrl otherUrl = other.on([this](TestServer &server) {
        server.setPage("/", Arrived);
        return server.startTls(m_tlsDir.filePath("cert.pem"), m_tlsDir.filePath("key.pem"))
                   ? server.url("/")
                   : QUrl();
    });
    QVERIFY(otherUrl.isValid());
    f.window().startFreshBrowsing();
    RunSettings settings = f.window().runSettings();
    settings.acceptedCertificates = {accepted.replace("$PORT", QString::number(m_tls.port()))};
    f.window().setRunSettings(settings);
    QSignalSpy notes(&f.window(), &Stravenor::pageNote);
    f.start("LOAD_ABSOLUTE_URL\t" + m_tls.url("/").toEncoded() +
            "\nFORM_FLD_FIND\t#arrived\nLOAD_ABSOLUTE_URL\t" + otherUrl.toEncoded() +
            "\nFORM_FLD_FIND\t#arrived\n");
    QVERIFY(f.waitForOutcome());
    QCOMPARE(notes.size(), 1);
    const QList<QString> requests = other.on([](TestServer &server) { return server.requests(); });
    if (otherPortLoads) {
        QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
        QVERIFY2(requests.contains("/"), qPrintable(requests.join(' ')));
        return;
    }
    QCOMPARE(f.toldFailure(), "the load failed: the certificate is not trusted: "
                              "net::ERR_CERT_AUTHORITY_INVALID\nError while loading url: " +
                                  otherUrl.toString());
    QVERIFY2(requests.isEmpty(), qPrintable(requests.join(' ')));
}

void PageAsksTest::failedLoadSaysWhy_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("reason");
    QTest::newRow("server error") << "$BASE/error.html"
                                  << "HTTP 500";
    QTest::newRow("no such page") << "$BASE/missing.html"
                                  << "HTTP 404";
    QTest::newRow("nothing listens")
        << "http://127.0.0.1:" + QString::number(TestServer::closedPort()) + "/"
        << "connection refused";
}

void PageAsksTest::failedLoadSaysWhy()
{
    QFETCH(QString, url);
    QFETCH(QString, reason);
    url.replace("$BASE", f.base());
    f.start("LOAD_ABSOLUTE_URL\t" + url.toUtf8() + "\n");
    QVERIFY(f.waitForOutcome());
    QCOMPARE(f.outcomeText(), "Error while loading url: " + url);
    QCOMPARE(f.toldFailure(), "the load failed: " + reason + "\n" + f.outcomeText());
}

void PageAsksTest::newWindowReplacesThePage_data()
{
    QTest::addColumn<QByteArray>("opening");
    QTest::addColumn<QString>("opened");
    QTest::newRow("link to a new tab") << QByteArray("#blank\nFORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_"
                                                     "LOAD_URL\tthis.click()")
                                       << "$BASE/target.html";
    QTest::newRow("window.open") << QByteArray("#blank\nFORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_"
                                               "URL\twindow.open('/target.html?open')")
                                 << "$BASE/target.html?open";
    QTest::newRow("form with a target") << QByteArray("#form\nFORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_"
                                                      "LOAD_URL\tthis.submit()")
                                        << "$BASE/target.html?q=1";
}

void PageAsksTest::newWindowReplacesThePage()
{
    QFETCH(QByteArray, opening);
    QFETCH(QString, opened);
    opened.replace("$BASE", f.base());
    RunSettings settings = f.window().runSettings();
    settings.loadTimeoutSeconds = 15;
    f.window().setRunSettings(settings);
    QSignalSpy notes(&f.window(), &Stravenor::pageNote);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/opener.html\nFORM_FLD_FIND\t" + opening +
            "\nFORM_FLD_FIND\t#arrived\nFORM_FLD_SET_VALUE\tx\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(f.ui().webView->url().toString(), opened);
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.at(0).at(0).toInt(), 3);
    QCOMPARE(notes.at(0).at(1).toString(),
             "the page opened a new window; " + opened + " replaces the current page");
}

void PageAsksTest::scriptOpeningAWindowAnswers_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("opened");
    QTest::newRow("link in the same window")
        << QByteArray("#same\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.click()") << 10 << "$BASE/target.html";
    QTest::newRow("link to a new tab")
        << QByteArray("#blank\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.click()") << 10
        << "$BASE/target.html";
    QTest::newRow("window.open") << QByteArray("#blank\nFORM_FLD_EXE_JAVA_SCRIPT\t"
                                               "window.open('/target.html?open')")
                                 << 10 << "$BASE/target.html?open";
    QTest::newRow("link to a new tab, no timeout")
        << QByteArray("#blank\nFORM_FLD_EXE_JAVA_SCRIPT\tthis.click()") << 0 << "$BASE/target.html";
}

// A script that opens a window goes on as one that leaves the page in its own window does: the
// page it ran on is gone before it could answer.
void PageAsksTest::scriptOpeningAWindowAnswers()
{
    QFETCH(QByteArray, code);
    QFETCH(int, timeout);
    QFETCH(QString, opened);
    opened.replace("$BASE", f.base());
    RunSettings settings = f.window().runSettings();
    settings.loadTimeoutSeconds = timeout;
    settings.elementWaitSeconds = 5;
    f.window().setRunSettings(settings);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/opener.html\nFORM_FLD_FIND\t" + code +
            "\nFORM_FLD_FIND\t#arrived\nFORM_FLD_SET_VALUE\tx\n");
    // A run that waits for the page's answer fails after its timeout, or never ends.
    QVERIFY(f.waitForOutcome(15000));
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QCOMPARE(f.ui().webView->url().toString(), opened);
}

void PageAsksTest::dialogOnTheNewPageIsAnswered_data()
{
    newWindowReplacesThePage_data();
}

// The page in place of the old one is still ours: with nobody there, its dialog is answered at
// once and the run goes on.
void PageAsksTest::dialogOnTheNewPageIsAnswered()
{
    QFETCH(QByteArray, opening);
    RunSettings settings = f.window().runSettings();
    settings.loadTimeoutSeconds = 15;
    settings.headless = true;
    f.window().setRunSettings(settings);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/opener.html\nFORM_FLD_FIND\t" + opening +
            "\nFORM_FLD_FIND\t#arrived\n"
            "FORM_FLD_EXE_JAVA_SCRIPT\talert('Saved'); this.textContent = 'went on'\n"
            "FORM_FLD_FIND\t#arrived\n");
    QVERIFY(RunFixture::waitUntil([this] { return f.window().outcome() != Stravenor::NoOutcome; },
                                  30000));
    QCOMPARE(f.window().outcome(), Stravenor::Succeeded);
    QVERIFY(f.catcher().boxes().isEmpty());
    QCOMPARE(f.dismissedDialogs(), (QList<QStringList>{{"5", "alert", "Saved"}}));
    QCOMPARE(f.evaluate("document.getElementById('arrived').textContent").toString(),
             QStringLiteral("went on"));
}

void PageAsksTest::pageClosingItsWindowChangesNothing()
{
    QSignalSpy notes(&f.window(), &Stravenor::pageNote);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/opener.html\nFORM_FLD_FIND\t#blank\n"
            "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\twindow.open('/closer.html')\n"
            "FORM_FLD_FIND\t#closer\nFORM_FLD_EXE_JAVA_SCRIPT\twindow.close()\nWAIT\t300\n"
            "FORM_FLD_FIND\t#closer\n");
    QVERIFY(f.waitForOutcome());
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QVERIFY(f.window().isVisible());
    QCOMPARE(notes.size(), 2);
    // Told once the page has asked, which may be during the next command.
    QVERIFY(notes.at(1).at(0).toInt() >= 5);
    QCOMPARE(notes.at(1).at(1).toString(),
             QStringLiteral("the page asked to close its window; nothing was closed"));
}

void PageAsksTest::permissionsAreDenied()
{
    QSignalSpy notes(&f.window(), &Stravenor::pageNote);
    RunSettings settings = f.window().runSettings();
    settings.elementWaitSeconds = 15;
    f.window().setRunSettings(settings);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/asker.html\nFORM_FLD_FIND\t#geolocation\n"
            "FORM_FLD_FIND\t#notifications\n");
    QVERIFY(f.waitForOutcome(40000));
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QVERIFY2(f.server().requests().contains("/report?geolocation=denied"),
             qPrintable(f.server().requests().join(' ')));
    QVERIFY2(f.server().requests().contains("/report?notifications=denied"),
             qPrintable(f.server().requests().join(' ')));
    QStringList told;
    for (const QList<QVariant> &note : notes)
        told.append(note.at(1).toString());
    QVERIFY2(told.contains("the page asked for notifications; denied"), qPrintable(told.join('|')));
}

void PageAsksTest::linksForOtherProgramsAreNotFollowed()
{
    DesktopCatcher desktop;
    for (const char *scheme : {"mailto", "tel", "stravenor-test"})
        QDesktopServices::setUrlHandler(scheme, &desktop, "open");
    QSignalSpy notes(&f.window(), &Stravenor::pageNote);
    f.start("LOAD_ABSOLUTE_URL\t$BASE/opener.html\nFORM_FLD_FIND\t#mail\n"
            "FORM_FLD_EXE_JAVA_SCRIPT\tthis.click()\nWAIT\t300\n"
            "FORM_FLD_EXE_JAVA_SCRIPT\tlocation.href = 'tel:+15550100'\nWAIT\t300\n"
            "FORM_FLD_EXE_JAVA_SCRIPT\tlocation.href = 'stravenor-test:x'\nWAIT\t300\n"
            "FORM_FLD_FIND\t#mail\n");
    QVERIFY(f.waitForOutcome());
    for (const char *scheme : {"mailto", "tel", "stravenor-test"})
        QDesktopServices::unsetUrlHandler(scheme);
    QVERIFY2(!f.outcomeIsFailure(), qPrintable(f.outcomeText()));
    QVERIFY(desktop.urls.isEmpty());
    QStringList told;
    for (const QList<QVariant> &note : notes)
        told.append(note.at(1).toString());
    QCOMPARE(told, QStringList({"the page went to mailto:ada@example.org, a link for another "
                                "program; it was not followed",
                                "the page went to tel:+15550100, a link for another program; it "
                                "was not followed",
                                "the page went to stravenor-test:x, a link for another program; "
                                "it was not followed"}));
}

STRAVENOR_TEST_MAIN(PageAsksTest)
#include "tst_pageasks.moc"
