// HOST[:PORT], the servers a user names, and which server a URL is on.
#include "servername.h"

#include <QtTest>

class ServerNameTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void names_data();
    void names();
};

void ServerNameTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("host"); // empty: refused
    QTest::addColumn<int>("port");

    QTest::newRow("host") << "intranet.example"
                          << "intranet.example" << -1;
    QTest::newRow("host and port") << "intranet.example:8443"
                                   << "intranet.example" << 8443;
    QTest::newRow("IPv4 and port") << "10.0.0.5:8443"
                                   << "10.0.0.5" << 8443;
    QTest::newRow("IPv6") << "[::1]"
                          << "::1" << -1;
    QTest::newRow("IPv6 and port") << "[::1]:8443"
                                   << "::1" << 8443;
    QTest::newRow("highest port") << "h:65535"
                                  << "h" << 65535;
    for (const char *refused :
         {"", "*", "*.example.org", "https://intranet.example/", "intranet.example:0",
          "intranet.example:70000", "intranet.example:", "host:port", "user@intranet.example",
          "intranet.example/path", "intranet.example?x", "intranet.example#x", "::1", "a b"})
        QTest::addRow("refused \"%s\"", refused) << refused << QString() << -1;
}

void ServerNameTest::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, host);
    QFETCH(int, port);
    const std::optional<ServerName> server = parseServerName(text);
    QCOMPARE(server.has_value(), !host.isEmpty());
    if (server) {
        QCOMPARE(server->host, host);
        QCOMPARE(server->port, port);
    }
}

void ServerNameTest::names_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("named");

    QTest::newRow("any port") << "h.example"
                              << "https://h.example:8443/a" << true;
    QTest::newRow("letter case") << "H.Example"
                                 << "https://h.example/" << true;
    QTest::newRow("another host") << "h.example"
                                  << "https://g.example/" << false;
    QTest::newRow("a host inside another") << "example"
                                           << "https://h.example/" << false;
    QTest::newRow("its port") << "h.example:8443"
                              << "https://h.example:8443/" << true;
    QTest::newRow("another port") << "h.example:8443"
                                  << "https://h.example:9443/" << false;
    QTest::newRow("https without a port is on 443") << "h.example:443"
                                                    << "https://h.example/" << true;
    QTest::newRow("http without a port is on 80") << "h.example:80"
                                                  << "http://h.example/" << true;
    QTest::newRow("https is not on 80") << "h.example:80"
                                        << "https://h.example/" << false;
    QTest::newRow("HTTPS in capitals is https") << "h.example:443"
                                                << "HTTPS://h.example/" << true;
    QTest::newRow("wss is not https") << "h.example:443"
                                      << "wss://h.example/" << false;
    QTest::newRow("IPv6") << "[::1]:8443"
                          << "https://[::1]:8443/" << true;
}

void ServerNameTest::names()
{
    QFETCH(QString, server);
    QFETCH(QString, url);
    QFETCH(bool, named);
    const std::optional<ServerName> parsed = parseServerName(server);
    QVERIFY(parsed);
    QCOMPARE(namesServer(*parsed, QUrl(url)), named);
}

QTEST_GUILESS_MAIN(ServerNameTest)
#include "tst_servername.moc"
