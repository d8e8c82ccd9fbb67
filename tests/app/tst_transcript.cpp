// What the transcript prints of text it does not own: never a terminal's control sequence.
#include "transcript.h"

#include <QtTest>

class TranscriptTest : public QObject
{
    Q_OBJECT

private slots:
    void terminalText_data();
    void terminalText();
};

void TranscriptTest::terminalText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "plain %1 text"
                           << "plain %1 text";
    QTest::newRow("colour sequence") << "\x1b[31mred\x1b[0m"
                                     << "\\x1b[31mred\\x1b[0m";
    QTest::newRow("title sequence") << "\x1b]0;pwned\x07"
                                    << "\\x1b]0;pwned\\x07";
    QTest::newRow("carriage return alone") << "a\rb"
                                           << "a\\nb";
    QTest::newRow("line breaks") << "a\r\nb\nc"
                                 << "a\\nb\\nc";
    QTest::newRow("tab") << "a\tb"
                         << "a\\x09b";
    QTest::newRow("C1 control") << QString("a") + QChar(0x9B) + "2J"
                                << "a\\x9b2J";
    QTest::newRow("delete") << "a\x7f"
                            << "a\\x7f";
    QTest::newRow("non-ASCII kept")
        << QString::fromUtf8("caf\xC3\xA9") << QString::fromUtf8("caf\xC3\xA9");
}

void TranscriptTest::terminalText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(::terminalText(text), shown);
    QCOMPARE(noteText(text), shown);
}

QTEST_GUILESS_MAIN(TranscriptTest)
#include "tst_transcript.moc"
