// The unattended options on the command line, without running anything.
#include "commandline.h"
#include "platform.h"
#include "program.h"

#include <QtTest>

// Hands argument lists to parseLaunchOptions() and compares the LaunchOptions it returns, the
// usageError text above all, with what a table row expects. Qt Test calls each _data() slot first
// and then the slot of the same name once per row, so the values streamed into a row must follow
// the order of the addColumn() calls. Some tests go a step further and pass the parsed options to
// answerWithoutApplication(), runSettingsFor() or wantsOffscreenPlatform(). The slots share no
// state, so one can run alone or in another order.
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
    void parallelRows_data();
    void parallelRows();
    void fileNames_data();
    void fileNames();
    void utf8FileNamesKept();
    void offscreenPlatform_data();
    void offscreenPlatform();
    void helpListsEveryOption();
};

// A timeout of -1 is what an accepted line without -timeout yields. On refused rows that column is
// only a filler, while the paths and the headless flag are still compared: what was read around
// the error must be kept.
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
    // Neither a script nor -headless is given, and the line is still accepted; it is -headless
    // that makes a script necessary, as the "headless alone" row shows.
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
    // The value must be a whole number from end to end. Reading digits up to the first other
    // character would turn "1.5" into 1 and "10s" into 10, where these rows expect a refusal.
    QTest::newRow("fractional timeout") << QStringList{p, "-timeout", "1.5"} << false << -1
                                        << QString() << QString() << QString() << true;
    QTest::newRow("negative timeout") << QStringList{p, "-timeout", "-1"} << false << -1
                                      << QString() << QString() << QString() << true;
    QTest::newRow("timeout with a unit") << QStringList{p, "-timeout", "10s"} << false << -1
                                         << QString() << QString() << QString() << true;
    // 99999999 fits in an int, so a conversion that merely succeeds is not enough: the option has
    // an upper limit of its own.
    QTest::newRow("huge timeout") << QStringList{p, "-timeout", "99999999"} << false << -1
                                  << QString() << QString() << QString() << true;
    QTest::newRow("timeout without value")
        << QStringList{p, "-timeout"} << false << -1 << QString() << QString() << QString() << true;
    // The path read before the faulty option stays in scriptPath, although the line as a whole is
    // refused.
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
    // On a refused line loadTimeout is compared with itself, which cannot fail: its value is left
    // open there, and the -1 in those rows promises nothing.
    QCOMPARE(o.loadTimeout, usageError ? o.loadTimeout : timeout);
    QCOMPARE(o.screenshotPath, screenshot);
    // The check and commandLineMode flags have no columns: each is expected to be set exactly when
    // its path is not empty. So "-headless -execute" with no path must leave commandLineMode
    // false.
    QCOMPARE(o.check, !checkPath.isEmpty());
    QCOMPARE(o.checkPath, checkPath);
    QCOMPARE(o.scriptPath, scriptPath);
    QCOMPARE(o.commandLineMode, !scriptPath.isEmpty());
    QCOMPARE(!o.usageError.isEmpty(), usageError);
    // A wrong line is answered before anything starts, with exit status 2.
    if (usageError)
        QCOMPARE(answerWithoutApplication(o), std::optional<int>(2));
}

// The -1 marks a refusal and is never compared with a parsed wait. Without the option the wait is
// 0, not -1 as for the load timeout.
void OptionsTest::elementWait_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("seconds"); // -1: the line is refused

    const QString p = QStringLiteral("stravenor");
    QTest::newRow("not given: answers at once") << QStringList{p, "-execute", "a.txt"} << 0;
    QTest::newRow("seconds") << QStringList{p, "-element-wait", "5", "-execute", "a.txt"} << 5;
    QTest::newRow("with a check") << QStringList{p, "-check", "a.txt", "-element-wait", "5"} << 5;
    // A repeated option is an error rather than a case of the last one winning: neither 2 nor 9 is
    // taken.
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

// The wait is looked at only on accepted lines; after a refusal elementWait may hold anything.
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
    // This line is valid by itself, so a usage error in the rows built on it comes from the option
    // added.
    const QStringList run{p, "-execute", "a.txt"};
    QTest::newRow("none") << run << QStringList() << false;
    // Repeating this option extends the list, in the order given, whereas a repeated -element-wait
    // is refused. The port may be left out, and an IPv6 address stands in brackets so that the
    // colon before its port can be told from its own.
    QTest::newRow("hosts and ports, repeated")
        << run + QStringList{"-accept-certificate", "intranet.example",    "-accept-certificate",
                             "10.0.0.5:8443",       "-accept-certificate", "[::1]:8443"}
        << QStringList{"intranet.example", "10.0.0.5:8443", "[::1]:8443"} << false;
    // Each value breaks the host or host:port form in one way: nothing at all, a wildcard, a URL,
    // a user name, a path, a port that is no number, or a port outside 1 to 65535, such as 0 and
    // 70000.
    for (const char *bad :
         {"", "*", "*.example.org", "https://intranet.example/", "intranet.example:0",
          "intranet.example:70000", "host:port", "user@intranet.example", "intranet.example/path"})
        QTest::newRow(qPrintable(QStringLiteral("refused \"%1\"").arg(bad)))
            << run + QStringList{"-accept-certificate", bad} << QStringList() << true;
    QTest::newRow("without value")
        << run + QStringList{"-accept-certificate"} << QStringList() << true;
}

// For a refused line only the start of the message is fixed, so one check serves both a bad value
// and a missing one. An accepted line must give the same list in the same order.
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

// The expected pairs are sorted by name, not in command line order: user, q, e on the line come
// out as e, q, user. A new row must list its pairs and its secret names sorted. Refused lines are
// compared too, and keep the values read without error.
void OptionsTest::values_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("named"); // NAME=VALUE
    QTest::addColumn<QStringList>("secretNames");
    QTest::addColumn<QString>("usageError");

    const QString p = QStringLiteral("stravenor");
    const QStringList none;
    QTest::newRow("no values") << QStringList{p, "-execute", "a.txt"} << none << none << QString();
    // Only the first = separates, so "q=a=b" names q with the value "a=b", and "e=" gives e an
    // empty value, which is allowed. The option may stand on either side of -execute.
    QTest::newRow("split at the first =")
        << QStringList{p, "-var", "user=ada", "-execute", "a.txt", "-var", "q=a=b", "-var", "e="}
        << QStringList{"e=", "q=a=b", "user=ada"} << none << QString();
    // Spaces at the ends of the name go, while the one inside "E-mail address" stays.
    QTest::newRow("name trimmed as a placeholder's is")
        << QStringList{p, "-var", " E-mail address =ada@x.org"}
        << QStringList{"E-mail address=ada@x.org"} << none << QString();
    // The secret comes before the value it names and is accepted, so whether a secret names a
    // value can be settled only once the whole line has been read.
    QTest::newRow("secret before its value")
        << QStringList{p, "-secret", "pw", "-var", "pw=x", "-check", "c.txt"} << QStringList{"pw=x"}
        << QStringList{"pw"} << QString();
    // With no = in it the argument has no value part, and the message quotes it whole. In the next
    // row everything after the = is a value, and the message repeats none of it.
    QTest::newRow("no = at all") << QStringList{p, "-var", "user"} << none << none
                                 << "-var needs NAME=VALUE, not \"user\"";
    QTest::newRow("no name, and the value is not shown")
        << QStringList{p, "-var", "=s3cret"} << none << none << "-var: a value needs a name";
    QTest::newRow("environment name")
        << QStringList{p, "-var", "env:HOME=/x"} << none << none
        << "-var: \"env:HOME\" cannot name a value: {{env:...}} always stands for the environment";
    // The first value stays and the second does not replace it, so the named values still hold a=1
    // beside the error.
    QTest::newRow("given twice") << QStringList{p, "-var", "a=1", "-var", "a=2"}
                                 << QStringList{"a=1"} << none << "-var a is given twice";
    // All unmatched names are told in one message, sorted: given as pass, apw, they are reported
    // as "apw, pass". Both also remain in secretNames.
    QTest::newRow("secret naming nothing")
        << QStringList{p, "-var", "pw=x", "-secret", "pass", "-secret", "apw"}
        << QStringList{"pw=x"} << QStringList{"apw", "pass"}
        << "-secret apw, pass names no -var value";
    QTest::newRow("line break in a name")
        << QStringList{p, "-var", "a\nb=1"} << none << none
        << "-var: a value's name holds no line break or other control character";
    // The text after the break has the form of a script command with its argument. Nothing of it
    // may be stored, and the message gives the name a but not the value.
    QTest::newRow("line break in a value") << QStringList{p, "-var", "a=1\nFORM_FLD_FIND\t#x"}
                                           << none << none << "-var a: a value holds no line break";
    // The refused name is not recorded as a secret, while the value read before it stays.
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
    // Rebuilds each pair as NAME=VALUE to match the column; an empty value leaves the = at the
    // end, as in "e=".
    for (auto it = o.runValues.named.cbegin(); it != o.runValues.named.cend(); ++it)
        got.append(it.key() + '=' + it.value());
    QCOMPARE(got, named);
    // Sorted here so that the order in which secretNames hands out its elements does not matter.
    QStringList secrets(o.runValues.secretNames.cbegin(), o.runValues.secretNames.cend());
    secrets.sort();
    QCOMPARE(secrets, secretNames);
    // This holds on refused lines as well: with "a" given twice, a=1 was stored and given must be
    // true.
    QCOMPARE(o.runValues.given, !named.isEmpty());
}

// Both ends of the range are tested from either side: 1 and 64 are taken, 0 and 65 refused. Since
// 0 is never a valid count, it can mark the refused rows.
void OptionsTest::parallelRows_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("rows"); // 0: refused

    QTest::newRow("one") << "1" << 1;
    QTest::newRow("the most") << "64" << 64;
    QTest::newRow("leading zeros") << "0003" << 3;
    QTest::newRow("none at all") << "0" << 0;
    QTest::newRow("past the most") << "65" << 0;
    QTest::newRow("a time, not a count") << "1.5" << 0;
    QTest::newRow("negative") << "-2" << 0;
    QTest::newRow("words") << "two" << 0;
    QTest::newRow("empty") << "" << 0;
}

void OptionsTest::parallelRows()
{
    QFETCH(QString, value);
    QFETCH(int, rows);
    // The value goes last, so an empty string is still an argument of its own and not a missing
    // one; its message ends in not "".
    const LaunchOptions o = parseLaunchOptions(
        {"stravenor", "-execute", "a.txt", "-data", "d.csv", "-parallel", value});
    if (rows > 0) {
        QCOMPARE(o.usageError, QString());
        // Compared as an optional, so that an option left unset cannot pass for a count.
        QCOMPARE(o.parallel, std::optional<int>(rows));
    } else {
        QCOMPARE(o.usageError,
                 QStringLiteral("-parallel needs a whole number of rows from 1 to 64, not \"%1\"")
                     .arg(value));
    }
}

namespace {
// The options of `argv`, given as bytes, as main() reads them.
LaunchOptions parseBytes(QByteArrayList argv)
{
    // The pointers lead into the byte arrays of argv, which is this function's own copy and must
    // not change while they are in use. The loop needs the reference: data() of a copy made per
    // turn would dangle after that turn.
    std::vector<char *> pointers;
    for (QByteArray &argument : argv)
        pointers.push_back(argument.data());
    // Unlike the array main() receives, this one has no null pointer after the last argument, so
    // whoever reads it must stop at argc.
    const int argc = int(pointers.size());
    // The second argument is taken from the same raw bytes, so that a name that is not UTF-8 can
    // be refused with its bytes shown. Tests that call parseLaunchOptions() with text alone leave
    // it out.
    return parseLaunchOptions(argumentList(argc, pointers.data()),
                              argumentsNotUtf8(argc, pointers.data()));
}
} // namespace

// A file name that names nothing, or whose bytes no text holds, is refused before anything
// starts: nothing may be written to, or read from, a file other than the one given.
void OptionsTest::fileNames_data()
{
    // The arguments are byte arrays because a QString could not carry the invalid sequences to the
    // parser. An empty usageError means the line is accepted.
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<QString>("usageError");

    const QByteArrayList run{"stravenor", "-execute", "a.txt"};
    // An empty argument is present but names no file, so the message differs from the "needs a
    // value" of an option that ends the line.
    for (const char *option :
         {"-junit", "-output", "-data", "-downloads", "-profile", "-screenshot"})
        QTest::newRow(qPrintable(QStringLiteral("%1 empty").arg(option)))
            << run + QByteArrayList{option, ""}
            << QStringLiteral("%1 needs a file name").arg(option);

    // The second place shows the name with each byte that is not valid UTF-8 written as \x and two
    // lower-case hex digits. The expected texts therefore double the backslash, while the
    // arguments hold the real byte.
    const QString notUtf8 = QStringLiteral("%1 needs a file name in UTF-8, not \"%2\"");
    QTest::newRow("-junit, a byte UTF-8 never has")
        << run + QByteArrayList{"-junit", "r\xffport.xml"}
        << notUtf8.arg("-junit", "r\\xffport.xml");
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the c of "chargements" would become part of \xe9. The same goes for the other split literals
    // here.
    QTest::newRow("-downloads in Latin-1") << run + QByteArrayList{"-downloads", "t\xe9l\xe9"
                                                                                 "chargements"}
                                           << notUtf8.arg("-downloads", "t\\xe9l\\xe9chargements");
    // The byte c3 opens a two-byte sequence, and the name ends before the second byte.
    QTest::newRow("-profile, a sequence cut short")
        << run + QByteArrayList{"-profile", "profil\xc3"} << notUtf8.arg("-profile", "profil\\xc3");
    // The bytes ed a0 80 would decode to U+D800, a surrogate, which UTF-8 does not allow. All
    // three are shown escaped, not just the first.
    QTest::newRow("-screenshot, an encoded surrogate")
        << run + QByteArrayList{"-screenshot", "s\xed\xa0\x80.png"}
        << notUtf8.arg("-screenshot", "s\\xed\\xa0\\x80.png");
    // The bytes c0 af would decode to 2f, a slash, in two bytes where one is enough, which UTF-8
    // forbids. A lenient decoder would make the name "/data.csv", a different file.
    QTest::newRow("-data, an overlong slash") << run + QByteArrayList{"-data", "\xc0\xaf"
                                                                               "data.csv"}
                                              << notUtf8.arg("-data", "\\xc0\\xafdata.csv");
    // The script is itself the name under test, so the line is written out instead of extending
    // run. The byte e2 opens a three-byte sequence, but c cannot continue it: only e2 is escaped
    // and "che.txt" stays readable.
    QTest::newRow("-execute's script") << QByteArrayList{"stravenor", "-headless", "-execute",
                                                         "t\xe2"
                                                         "che.txt"}
                                       << notUtf8.arg("-execute", "t\\xe2che.txt");
    QTest::newRow("-check's script") << QByteArrayList{"stravenor", "-check",
                                                       "t\xe2"
                                                       "che.txt"}
                                     << notUtf8.arg("-check", "t\\xe2che.txt");
    QTest::newRow("-record's file") << QByteArrayList{"stravenor", "-record",
                                                      "t\xe2"
                                                      "che.txt"}
                                    << notUtf8.arg("-record", "t\\xe2che.txt");
    // Its UTF-8 characters are shown as themselves.
    QTest::newRow("UTF-8 and a stray byte")
        << run + QByteArrayList{"-junit", "r\xc3\xa9sultat\xff.xml"}
        << notUtf8.arg("-junit", QString::fromUtf8("r\xc3\xa9sultat\\xff.xml"));
    // Standard output is -output's alone; ./- names a file called "-".
    for (const char *option : {"-junit", "-screenshot", "-report"})
        QTest::newRow(qPrintable(QStringLiteral("%1 -").arg(option)))
            << run + QByteArrayList{option, "-"}
            << QStringLiteral("%1 cannot take \"-\": only -output writes to standard output "
                              "(./- names a file called -)")
                   .arg(option);
    QTest::newRow("-record -") << QByteArrayList{"stravenor", "-record", "-"}
                               << "-record cannot take \"-\": only -output writes to standard "
                                  "output (./- names a file called -)";
    QTest::newRow("-output -") << run + QByteArrayList{"-output", "-"} << QString();
    QTest::newRow("-junit ./-") << run + QByteArrayList{"-junit", "./-"} << QString();
    // Only file names: a value is text, as it always was.
    QTest::newRow("-var value not UTF-8") << run + QByteArrayList{"-var", "who=\xff"} << QString();
}

// Only acceptance and the message are compared here; that accepted names arrive unchanged is left
// to utf8FileNamesKept().
void OptionsTest::fileNames()
{
    QFETCH(QByteArrayList, arguments);
    QFETCH(QString, usageError);
    const LaunchOptions o = parseBytes(arguments);
    QCOMPARE(o.usageError, usageError);
    if (!usageError.isEmpty())
        QCOMPARE(answerWithoutApplication(o), std::optional<int>(2));
}

// A name in UTF-8 is taken as it is, in every place a file name goes.
void OptionsTest::utf8FileNamesKept()
{
    const LaunchOptions o = parseBytes({"stravenor", "-execute",
                                        "t\xc3\xa2"
                                        "che.txt",
                                        "-junit", "r\xc3\xa9sultat.xml", "-downloads",
                                        "t\xc3\xa9l\xc3\xa9"
                                        "chargements",
                                        "-profile", "profil-\xc3\xbc", "-screenshot",
                                        "\xc3\xa9"
                                        "cran.png",
                                        "-data",
                                        "donn\xc3\xa9"
                                        "es.csv"});
    QCOMPARE(o.usageError, QString());
    // The arguments above spell their accents as bytes, c3 a9 for é, while these literals hold the
    // letters themselves, so the comparison relies on this source being compiled as UTF-8.
    QCOMPARE(o.scriptPath, QStringLiteral("tâche.txt"));
    QCOMPARE(o.junitPath, QStringLiteral("résultat.xml"));
    QCOMPARE(o.downloadsPath, QStringLiteral("téléchargements"));
    QCOMPARE(o.profilePath, QStringLiteral("profil-ü"));
    QCOMPARE(o.screenshotPath, QStringLiteral("écran.png"));
    QCOMPARE(o.dataPath, QStringLiteral("données.csv"));
}

void OptionsTest::offscreenPlatform_data()
{
    // Whether a platform was chosen and whether there is a display are passed in as plain values,
    // so the results do not depend on the machine the test runs on.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("platformChosen");
    QTest::addColumn<bool>("hasDisplay");
    QTest::addColumn<bool>("offscreen");

    const QStringList headless{"stravenor", "-headless", "-execute", "a.txt"};
    // Offscreen is expected only when three things meet: the line opens no window, no platform was
    // chosen and there is no display. Each of the next two rows changes one of the last two and
    // expects false.
    QTest::newRow("headless, no display") << headless << false << false << true;
    QTest::newRow("headless with a display") << headless << false << true << false;
    QTest::newRow("headless, platform chosen") << headless << true << false << false;
    QTest::newRow("check, no display")
        << QStringList{"stravenor", "-check", "a.txt"} << false << false << true;
    QTest::newRow("version, no display")
        << QStringList{"stravenor", "--version"} << false << false << true;
    QTest::newRow("window wanted, no display")
        << QStringList{"stravenor", "-execute", "a.txt"} << false << false << false;
    // Only the options themselves ask for no window, not a path or a value that reads like one:
    // a window on the offscreen platform would wait for a click on its outcome box for ever.
    QTest::newRow("script named -headless, no display")
        << QStringList{"stravenor", "-execute", "-headless"} << false << false << false;
    QTest::newRow("screenshot named -check, no display")
        << QStringList{"stravenor", "-execute", "a.txt", "-screenshot", "-check"} << false << false
        << false;
    // What follows --webEngineArgs belongs to the engine, so a -headless there does not count as
    // the program's own.
    QTest::newRow("headless after the engine's arguments, no display")
        << QStringList{"stravenor", "-execute", "a.txt", "--webEngineArgs", "-headless"} << false
        << false << false;
}

void OptionsTest::offscreenPlatform()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, platformChosen);
    QFETCH(bool, hasDisplay);
    QFETCH(bool, offscreen);
    QCOMPARE(wantsOffscreenPlatform(parseLaunchOptions(arguments), platformChosen, hasDisplay),
             offscreen);
}

// Every option -help lists is one the command line takes, with a value exactly where the help
// names one.
void OptionsTest::helpListsEveryOption()
{
    QStringList listed;
    for (const QString &line : usageText().split(QLatin1Char('\n'))) {
        // Only a line that starts with two spaces and a hyphen counts as listing an option. Help
        // text laid out otherwise is passed over silently.
        if (!line.startsWith(QLatin1String("  -")))
            continue;
        // Dropping empty parts makes the padding between columns harmless and ensures that the
        // second word, if there is one, has a first letter to look at.
        const QStringList words = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString option = words.at(0);
        // A capital letter at the start of the second word marks a value's name. The description
        // of an option without a value must therefore not begin with a capital, or the option
        // would be tried with a value.
        const bool takesValue = words.size() > 1 && words.at(1).at(0).isUpper();
        listed.append(option);
        QStringList arguments{"stravenor", option};
        // The value need not be valid for every option: other usage errors are let through, and
        // only the two checks below decide.
        if (takesValue)
            arguments.append(option == QLatin1String("-rows") ? "2-3" : "1");
        const LaunchOptions o = parseLaunchOptions(arguments);
        // Catches an option the parser does not know, and also a value the help names but the
        // parser does not take, since the value would then be left over.
        QVERIFY2(o.unknownArguments.isEmpty(), qPrintable(option));
        // Catches the opposite mistake: an option listed without a value that the parser wants one
        // for.
        QVERIFY2(!o.usageError.contains(QLatin1String("needs a value")), qPrintable(option));
        // Here -execute is excepted because it takes whatever follows as its path, so "stray"
        // would not be left over.
        if (!takesValue && option != QLatin1String("-execute")) {
            // The next argument stays an argument of its own.
            const LaunchOptions more = parseLaunchOptions({"stravenor", option, "stray"});
            QCOMPARE(more.unknownArguments, QStringList{"stray"});
        }
    }
    // Without this check a change in the help's layout could leave the loop with no line to look
    // at, and the test would pass having checked nothing.
    QVERIFY(listed.contains(QStringLiteral("-parallel")));
    // removeDuplicates() returns how many entries it removed, so 0 means that no option is listed
    // twice.
    QCOMPARE(listed.removeDuplicates(), 0);
}

// The guiless main creates a QCoreApplication, so these tests need no display. The moc file has to
// be included below because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(OptionsTest)
#include "tst_options.moc"
