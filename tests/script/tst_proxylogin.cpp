// Which proxy variable the engine takes for a scheme, and the login written in it.
#include "proxylogin.h"

#include <QtTest>

using Environment = QHash<QString, QString>;
Q_DECLARE_METATYPE(Environment)

class ProxyLoginTest : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
};

void ProxyLoginTest::read_data()
{
    QTest::addColumn<Environment>("environment");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("secrets");

    const QString login = QStringLiteral("http://ada:pw@gate.example:3128");
    QTest::newRow("none set") << Environment{} << "http" << QString() << QString() << QString()
                              << QString() << QStringList();
    QTest::newRow("http") << Environment{{"http_proxy", login}} << "http"
                          << "http_proxy"
                          << "gate.example"
                          << "ada"
                          << "pw" << QStringList{"pw"};
    QTest::newRow("upper case") << Environment{{"HTTP_PROXY", login}} << "http"
                                << "HTTP_PROXY"
                                << "gate.example"
                                << "ada"
                                << "pw" << QStringList{"pw"};
    QTest::newRow("lower case first")
        << Environment{{"HTTP_PROXY", "http://upper:x@up.example"}, {"http_proxy", login}} << "http"
        << "http_proxy"
        << "gate.example"
        << "ada"
        << "pw" << QStringList{"pw"};
    QTest::newRow("empty lower case is not set")
        << Environment{{"http_proxy", ""}, {"HTTP_PROXY", login}} << "http"
        << "HTTP_PROXY"
        << "gate.example"
        << "ada"
        << "pw" << QStringList{"pw"};
    QTest::newRow("https takes its own")
        << Environment{{"http_proxy", "http://a:b@plain.example"}, {"https_proxy", login}}
        << "https"
        << "https_proxy"
        << "gate.example"
        << "ada"
        << "pw" << QStringList{"pw"};
    QTest::newRow("https does not take http's")
        << Environment{{"http_proxy", login}} << "https" << QString() << QString() << QString()
        << QString() << QStringList();
    QTest::newRow("all_proxy before the scheme's")
        << Environment{{"http_proxy", "http://a:b@plain.example"}, {"ALL_PROXY", login}} << "http"
        << "ALL_PROXY"
        << "gate.example"
        << "ada"
        << "pw" << QStringList{"pw"};
    QTest::newRow("no login") << Environment{{"http_proxy", "http://gate.example:3128/"}} << "http"
                              << "http_proxy"
                              << "gate.example" << QString() << QString() << QStringList();
    QTest::newRow("no scheme") << Environment{{"http_proxy", "ada:pw@gate.example:3128"}} << "http"
                               << "http_proxy"
                               << "gate.example"
                               << "ada"
                               << "pw" << QStringList{"pw"};
    QTest::newRow("user alone") << Environment{{"http_proxy", "http://ada@gate.example"}} << "http"
                                << "http_proxy"
                                << "gate.example"
                                << "ada" << QString() << QStringList();
    QTest::newRow("percent-encoded")
        << Environment{{"http_proxy", "http://ada%40home:s%3Acr%20t@gate.example:3128"}} << "http"
        << "http_proxy"
        << "gate.example"
        << "ada@home"
        << "s:cr t" << QStringList{"s%3Acr%20t", "s:cr t"};
}

void ProxyLoginTest::read()
{
    QFETCH(Environment, environment);
    QFETCH(QString, scheme);
    const ProxyLogin login =
        proxyLoginFor(scheme, [&environment](const QString &name) -> std::optional<QString> {
            if (!environment.contains(name))
                return std::nullopt;
            return environment.value(name);
        });
    QTEST(login.variable, "variable");
    QTEST(login.host, "host");
    QTEST(login.user, "user");
    QTEST(login.password, "password");
    QTEST(login.secrets, "secrets");
}

QTEST_GUILESS_MAIN(ProxyLoginTest)
#include "tst_proxylogin.moc"
