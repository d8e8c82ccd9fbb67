// What never shows in our text: secrets and the passwords of URLs.
#include "secretmask.h"

#include <QtTest>

class SecretMaskTest : public QObject
{
    Q_OBJECT

private slots:
    void apply_data();
    void apply();
};

void SecretMaskTest::apply_data()
{
    QTest::addColumn<QStringList>("secrets");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("nothing secret") << QStringList() << "plain %1 text"
                                    << "plain %1 text";
    QTest::newRow("whole") << QStringList{"pw"} << "pw"
                           << "********";
    QTest::newRow("inside a longer text")
        << QStringList{"hunter2"} << "alert: your password is hunter2!"
        << "alert: your password is ********!";
    QTest::newRow("every occurrence") << QStringList{"ab"} << "ab-ab"
                                      << "********-********";
    QTest::newRow("longer secret first") << QStringList{"abc", "abcdef"} << "x abcdef y"
                                         << "x ******** y";
    QTest::newRow("empty secret masks nothing") << QStringList{""} << "text"
                                                << "text";
    QTest::newRow("url password") << QStringList()
                                  << "Error while loading url: https://bob:pw@host/a"
                                  << "Error while loading url: https://bob:********@host/a";
    QTest::newRow("url without password") << QStringList() << "https://bob@host/a?x=y:z@w"
                                          << "https://bob@host/a?x=y:z@w";
    QTest::newRow("url password with at sign") << QStringList() << "ftp://u:p@ss@host/"
                                               << "ftp://u:********@host/";
    QTest::newRow("two urls") << QStringList() << "http://a:1@h/ and http://b:2@k/"
                              << "http://a:********@h/ and http://b:********@k/";
    QTest::newRow("secret in url") << QStringList{"s3cret"} << "https://h/?token=s3cret"
                                   << "https://h/?token=********";
    // The forms a secret takes on its way through a page script or a URL.
    QTest::newRow("inside a JavaScript string")
        << QStringList{"pa\"ss\\"} << "login(\"pa\\\"ss\\\\\") and pa\"ss\\"
        << "login(\"********\") and ********";
    QTest::newRow("percent-encoded as a URL prints it")
        << QStringList{"Tr0ub\"4dor\\&3 x"}
        << "http://ada:Tr0ub%224dor%5C&3 x@h/?pw=Tr0ub%224dor%5c%263%20x"
        << "http://ada:********@h/?pw=********";
    QTest::newRow("space as plus, as a form sends it")
        << QStringList{"a b+c"} << "/login?pw=a+b%2Bc&next=a b+c"
        << "/login?pw=********&next=********";
    QTest::newRow("beyond ASCII, percent-encoded as UTF-8")
        << QStringList{QStringLiteral("gr\u00fcn\U0001F600")}
        << "?pw=gr%C3%BCn%F0%9F%98%80 or gr\u00fcn%F0%9F%98%80"
        << "?pw=******** or ********";
    QTest::newRow("percent sign of its own") << QStringList{"w%rd"} << "?a=w%25rd&b=w%rd"
                                             << "?a=********&b=********";
    QTest::newRow("a near miss stays") << QStringList{"ab c"} << "ab%20d ab+d ab%2"
                                       << "ab%20d ab+d ab%2";
}

void SecretMaskTest::apply()
{
    QFETCH(QStringList, secrets);
    QFETCH(QString, text);
    SecretMask mask;
    for (const QString &secret : secrets)
        mask.add(secret);
    QTEST(mask.apply(text), "shown");
}

QTEST_APPLESS_MAIN(SecretMaskTest)
#include "tst_secretmask.moc"
