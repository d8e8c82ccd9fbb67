// The names downloads are saved under, the files an upload names, and where a row of data
// keeps its files.
#include "filenames.h"

#include <QtTest>

class FileNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void safeName_data();
    void safeName();
    void numbered_data();
    void numbered();
    void uploads_data();
    void uploads();
    void rowFiles_data();
    void rowFiles();
};

void FileNamesTest::safeName_data()
{
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("saved");
    QTest::newRow("plain") << "report.csv"
                           << "report.csv";
    // Only the part after the last separator survives, so a suggested name cannot choose a folder.
    QTest::newRow("climbs out") << "../../etc/passwd"
                                << "passwd";
    // Backslashes separate folders too, whatever platform the test runs on.
    QTest::newRow("windows folders") << "..\\..\\boot.ini"
                                     << "boot.ini";
    // Once the dots are dropped nothing is left, and the fixed name "download" takes over, as it
    // does for the two empty cases below.
    QTest::newRow("only dots") << ".."
                               << "download";
    QTest::newRow("ends in a folder") << "a/"
                                      << "download";
    QTest::newRow("empty") << ""
                           << "download";
    QTest::newRow("hidden file") << ".bashrc"
                                 << "bashrc";
    // Control characters are removed, not replaced by a space or another sign.
    QTest::newRow("control characters") << QString("re\nport\t\x01.csv") << "report.csv";
    QTest::newRow("trailing dots and spaces") << " report.csv. "
                                              << "report.csv";
    QTest::newRow("spaces inside kept") << "monthly report (final).csv"
                                        << "monthly report (final).csv";
    QTest::newRow("unicode kept") << QString::fromUtf8("b\xc3\xa9richt.pdf")
                                  << QString::fromUtf8("b\xc3\xa9richt.pdf");
    // Reads as "invoiceexe.txt".
    QTest::newRow("right-to-left override")
        << QString::fromUtf8("invoice\xe2\x80\xaetxt.exe") << "invoicetxt.exe";
    QTest::newRow("zero-width space and joiner")
        << QString::fromUtf8("re\xe2\x80\x8bport\xe2\x80\x8d.csv") << "report.csv";
    // U+E0041 takes two QChars, so it is only recognised when the name is read by code points. The
    // literal is split because "\x81b" would take the b as a further hex digit.
    QTest::newRow("tag characters beyond the first plane")
        << QString::fromUtf8("a\xf3\xa0\x81\x81" "b.txt") << "ab.txt";
    // Also a surrogate pair, but a visible character: being beyond the first plane is no reason to
    // drop it.
    QTest::newRow("emoji kept") << QString::fromUtf8("\xf0\x9f\x98\x80.txt")
                                << QString::fromUtf8("\xf0\x9f\x98\x80.txt");
    // 251 letters and the four bytes of ".csv" make 255; the extension is kept and the stem pays
    // for the length.
    QTest::newRow("too long, shortened")
        << QString(300, 'a') + ".csv" << QString(251, 'a') + ".csv";
    // With the override the name has 258 bytes, without it 255. Removing must come before
    // shortening, or three letters would be lost for nothing.
    QTest::newRow("format characters do not count")
        << QString(251, 'a') + QString::fromUtf8("\xe2\x80\xae") + ".csv"
        << QString(251, 'a') + ".csv";
}

void FileNamesTest::safeName()
{
    QFETCH(QString, suggested);
    QFETCH(QString, saved);
    QCOMPARE(safeFileName(suggested), saved);
}

void FileNamesTest::numbered_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("numbered");
    // Number 1 adds no suffix; counting shows from 2 on.
    QTest::newRow("first is itself") << "report.csv" << 1 << "report.csv";
    QTest::newRow("second") << "report.csv" << 2 << "report (2).csv";
    QTest::newRow("last extension only") << "data.tar.gz" << 3 << "data.tar (3).gz";
    QTest::newRow("no extension") << "download" << 2 << "download (2)";

    // No name longer than 255 bytes of UTF-8: the rest of the name is shortened.
    const QString e = QString::fromUtf8("\xc3\xa9");             // 2 bytes
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80"); // 4 bytes, a surrogate pair
    QTest::newRow("255 bytes kept")
        << QString(251, 'a') + ".csv" << 1 << QString(251, 'a') + ".csv";
    QTest::newRow("256 bytes shortened")
        << QString(252, 'a') + ".csv" << 1 << QString(251, 'a') + ".csv";
    // " (2)" and ".csv" take 4 bytes each, which leaves 247 for the stem.
    QTest::newRow("255 bytes, numbered")
        << QString(251, 'a') + ".csv" << 2 << QString(247, 'a') + " (2).csv";
    // The suffix now takes 6 bytes, so the stem shrinks to 245: the room depends on the number's
    // digits.
    QTest::newRow("longer number")
        << QString(251, 'a') + ".csv" << 100 << QString(245, 'a') + " (100).csv";
    // 251 bytes are left for the stem, which holds 125 whole characters of 2 bytes. The result has
    // 254 bytes, because half a character must not be used to fill the last one.
    QTest::newRow("two-byte characters kept whole")
        << e.repeated(200) + ".pdf" << 1 << e.repeated(125) + ".pdf";
    // Suffix and extension leave 247 bytes, room for 61 emoji of 4 bytes; cutting between the two
    // halves of a pair would leave invalid text.
    QTest::newRow("surrogate pairs kept whole")
        << emoji.repeated(70) + ".txt" << 2 << emoji.repeated(61) + " (2).txt";
    QTest::newRow("long, no extension") << QString(300, 'b') << 3 << QString(251, 'b') + " (3)";
    // The extension alone is longer than the limit, so the name is treated as having none: it is
    // cut to 251 bytes and the number goes at the end.
    QTest::newRow("extension too long to keep")
        << "a." + QString(300, 'b') << 2 << "a." + QString(249, 'b') + " (2)";
}

void FileNamesTest::numbered()
{
    QFETCH(QString, name);
    QFETCH(int, n);
    QFETCH(QString, numbered);
    QCOMPARE(numberedFileName(name, n), numbered);
    // This measures the expected name, which equals the result by now, since a failed QCOMPARE
    // leaves the function. It guards the table against a wrong entry.
    QVERIFY(numbered.toUtf8().size() <= 255);
}

void FileNamesTest::uploads_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("empty clears") << "" << QStringList();
    QTest::newRow("relative to the script")
        << "files/invoice.pdf" << QStringList{"/scripts/files/invoice.pdf"};
    QTest::newRow("absolute kept") << "/data/a.txt" << QStringList{"/data/a.txt"};
    // ".." is resolved against the script's folder, so "../b.txt" from /scripts becomes /b.txt;
    // each part is judged relative or absolute on its own.
    QTest::newRow("several") << "a.txt|../b.txt|/c.txt"
                             << QStringList{"/scripts/a.txt", "/b.txt", "/c.txt"};
    // An empty part joined to the folder would otherwise name the folder itself.
    QTest::newRow("empty parts skipped") << "a.txt||" << QStringList{"/scripts/a.txt"};
}

void FileNamesTest::uploads()
{
    QFETCH(QString, value);
    QFETCH(QStringList, paths);
    QCOMPARE(uploadPaths(value, QStringLiteral("/scripts")), paths);
}

void FileNamesTest::rowFiles_data()
{
    QTest::addColumn<QString>("screenshot");
    QTest::addColumn<QString>("rowScreenshot"); // of row 17
    QTest::newRow("before the extension") << "/out/fail.png"
                                          << "/out/fail-17.png";
    QTest::newRow("last extension only") << "/out/fail.x.png"
                                         << "/out/fail.x-17.png";
    QTest::newRow("no extension") << "/out/fail"
                                  << "/out/fail-17";
    // A dot that starts the file name does not begin an extension, so the row number goes at the
    // end.
    QTest::newRow("hidden file, no extension") << "/out/.png"
                                               << "/out/.png-17";
    // The dot is looked for after the last slash only; otherwise the number would land in the
    // folder's name.
    QTest::newRow("a dot in a folder only") << "/out.d/fail"
                                            << "/out.d/fail-17";
}

void FileNamesTest::rowFiles()
{
    QFETCH(QString, screenshot);
    QFETCH(QString, rowScreenshot);
    QCOMPARE(rowScreenshotPath(screenshot, 17), rowScreenshot);
    // Each row gets a folder of its own below the given one, so equal file names from different
    // rows do not meet.
    QCOMPARE(rowDownloadFolder(QStringLiteral("/out/downloads"), 17),
             QStringLiteral("/out/downloads/row-17"));
}

// No application object is created, so the functions tested here have to work without one.
QTEST_APPLESS_MAIN(FileNamesTest)
#include "tst_filenames.moc"
