// What the transcript prints of text it does not own: never a terminal's control sequence. What
// it adds to the window's texts: the option that mends what they tell.
#include "transcript.h"

#include <QtTest>

// Each test function takes its rows from the _data function of the same name; loadFailureNote()
// has none and compares directly. The slots share the names of the functions they test, so the
// calls inside them start with "::". Without it the call would find the slot.
class TranscriptTest : public QObject
{
    Q_OBJECT

private slots:
    void terminalText_data();
    void terminalText();
    void withHint_data();
    void withHint();
    void loadFailureNote();
};

void TranscriptTest::terminalText_data()
{
    // A row holds the raw text and the exact visible text expected for it.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "plain %1 text"
                           << "plain %1 text";
    QTest::newRow("colour sequence") << "\x1b[31mred\x1b[0m"
                                     << "\\x1b[31mred\\x1b[0m";
    // The byte that ends the sequence is spelled out as well as the escape that opens it.
    QTest::newRow("title sequence") << "\x1b]0;pwned\x07"
                                    << "\\x1b]0;pwned\\x07";
    QTest::newRow("carriage return alone") << "a\rb"
                                           << "a\\nb";
    // A CR LF pair counts as one break: these three characters of line ending become two "\n", not
    // three.
    QTest::newRow("line breaks") << "a\r\nb\nc"
                                 << "a\\nb\\nc";
    QTest::newRow("tab") << "a\tb"
                         << "a\\x09b";
    // U+009B opens a control sequence by itself, with no escape before it. It is built as a QChar
    // because in a literal "\x9b2" would read the 2 as another hex digit.
    QTest::newRow("C1 control") << QString("a") + QChar(0x9B) + "2J"
                                << "a\\x9b2J";
    QTest::newRow("delete") << "a\x7f"
                            << "a\\x7f";
    // U+00E9 lies beyond the C1 range, which ends at U+009F.
    QTest::newRow("non-ASCII kept")
        << QString::fromUtf8("caf\xC3\xA9") << QString::fromUtf8("caf\xC3\xA9");
    // A saved name or address that would read as another.
    QTest::newRow("right-to-left override")
        << QString::fromUtf8("invoice\xE2\x80\xAEtxt.exe") << "invoice\\u202Etxt.exe";
    QTest::newRow("zero-width space") << QString::fromUtf8("a\xE2\x80\x8B") << "a\\u200B";
    QTest::newRow("format character beyond the first plane")
        << QString::fromUtf8("a\xF3\xA0\x81\x81") << "a\\uDB40\\uDC41";
    // U+1F600 is a surrogate pair too, so being outside the first plane is no reason to escape.
    QTest::newRow("emoji kept") << QString::fromUtf8("\xF0\x9F\x98\x80")
                                << QString::fromUtf8("\xF0\x9F\x98\x80");
}

void TranscriptTest::terminalText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(::terminalText(text), shown);
    // noteText() has to agree with terminalText() on every row.
    QCOMPARE(noteText(text), shown);
}

void TranscriptTest::withHint_data()
{
    QTest::addColumn<QString>("text");
    // Carried as an int and cast back to Stravenor::Hint in withHint().
    QTest::addColumn<int>("hint");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no hint") << "the load failed: HTTP 404" << int(Stravenor::NoHint)
                             << "the load failed: HTTP 404";
    QTest::newRow("a note") << "the page started a download of u, which was not saved"
                            << int(Stravenor::DownloadsNotSaved)
                            << "the page started a download of u, which was not saved "
                               "(-downloads DIR saves it)";
    // The text already ends in a bracket, so the hint goes inside it after "; " instead of opening
    // a second pair.
    QTest::newRow("inside the count of the others")
        << "{{a}} names no value given to this run (and 2 more that cannot be filled in)"
        << int(Stravenor::OthersListedByCheck)
        << "{{a}} names no value given to this run (and 2 more that cannot be filled in; -check "
           "lists them)";
}

void TranscriptTest::withHint()
{
    QFETCH(QString, text);
    QFETCH(int, hint);
    QFETCH(QString, shown);
    QCOMPARE(::withHint(text, Stravenor::Hint(hint)), shown);
}

// The reason of a failed load and what mends it, in the one note before the failure.
void TranscriptTest::loadFailureNote()
{
    QCOMPARE(::loadFailureNote("HTTP 404", Stravenor::NoHint), "the load failed: HTTP 404");
    QCOMPARE(
        ::loadFailureNote("a file to download, which is not saved", Stravenor::DownloadsNotSaved),
        "the load failed: a file to download, which is not saved (-downloads DIR saves it)");
}

// A core application is enough here, so the test runs without a display.
QTEST_GUILESS_MAIN(TranscriptTest)
#include "tst_transcript.moc"
