// What never shows in our text: secrets and the passwords of URLs.
#include "secretmask.h"

#include <QtTest>

class SecretMaskTest : public QObject
{
    Q_OBJECT

private slots:
    void apply_data();
    void apply();
    void urlPasswordMaskedInEveryForm_data();
    void urlPasswordMaskedInEveryForm();
    void urlPasswordsFound_data();
    void urlPasswordsFound();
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
    QTest::newRow("white space alone masks nothing") << QStringList{" \t "} << "a b \t c"
                                                     << "a b \t c";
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
    // As a page shows it: its case changed, its white space collapsed or set otherwise.
    QTest::newRow("upper case") << QStringList{"my pass word"} << "Hello, MY PASS WORD!"
                                << "Hello, ********!";
    QTest::newRow("mixed case, a secret given in capitals")
        << QStringList{"S3CRET"} << "s3cret and S3cReT"
        << "******** and ********";
    QTest::newRow("beyond ASCII, in any case")
        << QStringList{QStringLiteral("Gr\u00fc\u00dfe \u03a3\u03bf\u03c6\u03af\u03b1")}
        << QStringLiteral("<GR\u00dc\u00dfE \u03c3\u039f\u03a6\u038a\u0391>") << "<********>";
    QTest::newRow("runs of spaces collapsed") << QStringList{"my  pass   word"} << "[my pass word]"
                                              << "[********]";
    QTest::newRow("one space shown as many") << QStringList{"my pass"} << "[my \t pass]"
                                             << "[********]";
    QTest::newRow("a line break, a no-break space for a space")
        << QStringList{"my pass word"} << QStringLiteral("[my\npass\u00a0word]") << "[********]";
    QTest::newRow("white space at its ends left out") << QStringList{"  pw 42 "} << "id=pw 42;"
                                                      << "id=********;";
    QTest::newRow("no space where the secret has one stays") << QStringList{"my pass"} << "mypass"
                                                             << "mypass";
    QTest::newRow("encoded, in another case")
        << QStringList{"my pass/word"} << "?q=MY%20Pass%2FWORD&r=my+PASS%2fword"
        << "?q=********&r=********";
    QTest::newRow("overlapping secrets masked as one") << QStringList{"abcd", "xab"} << "-xabcd-"
                                                       << "-********-";
    QTest::newRow("a secret's mask not masked again") << QStringList{"**", "pw"} << "pw **"
                                                      << "******** ********";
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

// A password as the script writes it in a URL, and as QUrl and the engine print that URL back:
// decoded, half-decoded or encoded, and inside a message about it.
void SecretMaskTest::urlPasswordMaskedInEveryForm_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("escaped space") << "pass%20word"
                                   << "pass word";
    QTest::newRow("escaped at sign") << "pass%40word"
                                     << "pass@word";
    QTest::newRow("escaped colon") << "pass%3Aword"
                                   << "pass:word";
    QTest::newRow("escaped slash") << "pass%2Fword"
                                   << "pass/word";
    QTest::newRow("escaped percent before hex digits") << "pass%2541word"
                                                       << "pass%41word";
    QTest::newRow("UTF-8 escapes") << "pass%C3%A9word" << QStringLiteral("pass\u00e9word");
    QTest::newRow("UTF-8 escapes in small letters")
        << "pass%c3%a9word" << QStringLiteral("pass\u00e9word");
    QTest::newRow("plus sign") << "pass+word"
                               << "pass+word";
    QTest::newRow("space as written") << "pass word"
                                      << "pass word";
    QTest::newRow("escapes of every kind")
        << "p%20a%40s%3As%2F%25%C3%A9+d" << QStringLiteral("p a@s:s/%\u00e9+d");
}

void SecretMaskTest::urlPasswordMaskedInEveryForm()
{
    QFETCH(QString, written);
    QFETCH(QString, decoded);
    const QString text = "http://ada:" + written + "@127.0.0.1:8080/a?b=c";
    SecretMask mask;
    for (const QString &password : urlPasswords(text))
        mask.add(password);

    const QUrl url(text);
    QCOMPARE(url.password(QUrl::FullyDecoded), decoded);
    const QString masked = "http://ada:********@127.0.0.1:8080/a?b=c";
    const QStringList forms{text,
                            url.toString(),
                            url.toString(QUrl::FullyEncoded),
                            url.toString(QUrl::FullyDecoded),
                            QString::fromLatin1(url.toEncoded()),
                            "http://ada:" + decoded + "@127.0.0.1:8080/a?b=c"};
    for (const QString &shown : forms) {
        QCOMPARE(mask.apply(shown), masked);
        QCOMPARE(mask.apply("Error while loading url: " + shown + " (HTTP 401)"),
                 "Error while loading url: " + masked + " (HTTP 401)");
    }
    // What the user name and the host print stays as it is.
    QCOMPARE(mask.apply(url.toDisplayString()), url.toDisplayString());
}

void SecretMaskTest::urlPasswordsFound_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("passwords");
    QTest::newRow("no URL") << "pass%20word" << QStringList();
    QTest::newRow("user without password") << "https://bob@host/a?x=y:z@w" << QStringList();
    QTest::newRow("empty password") << "https://bob:@host/" << QStringList();
    QTest::newRow("inside a script")
        << "location = 'https://bob:a%20b@host/' + 'https://eve:c@host/'"
        << QStringList{"a%20b", "a b", "c"};
    QTest::newRow("one URL with a space") << "https://bob:a b@host/" << QStringList{"a%20b", "a b"};
}

void SecretMaskTest::urlPasswordsFound()
{
    QFETCH(QString, text);
    QTEST(urlPasswords(text), "passwords");
}

QTEST_APPLESS_MAIN(SecretMaskTest)
#include "tst_secretmask.moc"
