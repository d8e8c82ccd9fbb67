// The window's parseScript on real files: opening, clearing, the current directory, and the files
// refused with the reason why.
#include "scriptparser.h"
#include "stravenor.h"
#include "stravenorinspector.h"
#include "testfiles.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using SI = StravenorInspector;
using Commands = QList<ScriptCommand>;

namespace {
// A script in the program's folder under a name no other run uses; removed with the object.
struct ScriptBesideProgram
{
    explicit ScriptBesideProgram(const QByteArray &content)
        : name(QStringLiteral("tst_parsescript-%1.txt")
                   .arg(QUuid::createUuid().toString(QUuid::WithoutBraces))),
          path(QDir(QCoreApplication::applicationDirPath()).filePath(name))
    {
        written = writeFile(path, content);
    }
    ~ScriptBesideProgram() { QFile::remove(path); }

    QString name;
    QString path;
    bool written = false;
};
} // namespace

class ParseScriptTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void unreadableGivesFalseAndClears_data();
    void unreadableGivesFalseAndClears();
    void refusedFilesSayWhy_data();
    void refusedFilesSayWhy();
    void fileOfExactlyTheLimitIsRead();
    void emptyFileGivesTrueAndNothing();
    void readsBytesAsTheyAre();
    void relativePathIsFoundInTheProgramFolder();
    void commandNameOfTheWindow();

private:
    QTemporaryDir elsewhere; // a folder that is not the program's, to start from
};

void ParseScriptTest::init()
{
    QVERIFY(elsewhere.isValid());
    QVERIFY(QDir::setCurrent(elsewhere.path()));
}

void ParseScriptTest::unreadableGivesFalseAndClears_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("empty path") << QString();
    QTest::newRow("missing file") << QStringLiteral("no-such-script-8c1f.txt");
    QTest::newRow("missing absolute file")
        << QDir(elsewhere.path()).filePath(QStringLiteral("no-such-script.txt"));
}

void ParseScriptTest::unreadableGivesFalseAndClears()
{
    QFETCH(QString, path);
    ScriptBesideProgram earlier("WAIT\t1\n");
    QVERIFY(earlier.written);
    Stravenor w;
    QVERIFY(w.parseScript(earlier.path));
    QCOMPARE(SI::commands(w).size(), 1);

    QVERIFY(QDir::setCurrent(elsewhere.path()));
    QVERIFY(!w.parseScript(path));
    QCOMPARE(SI::commands(w), Commands{});
    QCOMPARE(QDir::currentPath(), QCoreApplication::applicationDirPath());
}

// Each is refused before a byte of it is scanned; a device or a pipe is not even opened, as
// /dev/zero never ends and a pipe without a writer never answers.
void ParseScriptTest::refusedFilesSayWhy_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("problem"); // $PATH stands for the absolute path

    const QDir at(elsewhere.path());
    QTest::newRow("no path") << QString() << "no script file given";
    QTest::newRow("missing") << at.filePath("missing.txt") << "$PATH does not exist";
    QTest::newRow("folder") << at.path() << "$PATH is a folder, not a script file";
#ifdef Q_OS_UNIX
    QTest::newRow("endless device") << "/dev/zero"
                                    << "$PATH is not a regular file";
    const QString fifo = at.filePath("fifo");
    if (!QFile::exists(fifo))
        QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QTest::newRow("pipe nobody writes to") << fifo << "$PATH is not a regular file";
#endif
    const QString large = at.filePath("large.txt");
    {
        QFile file(large);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("WAIT\t1\n") == 7);
        QVERIFY(file.resize(ScriptSizeLimit + 1)); // sparse: no disk space taken
    }
    QTest::newRow("one byte over the limit")
        << large << "$PATH is larger than 64 MiB, the most a script may hold";

    const QString utf16 = QStringLiteral("WAIT\t500\nWAIT\t600\n");
    const QByteArray le(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2);
    QByteArray be;
    for (const QChar c : utf16)
        be += QByteArray(1, char(c.unicode() >> 8)) + char(c.unicode() & 0xFF);
    const QString saved = "$PATH is saved as UTF-16 (\"Unicode\"); save it as Latin-1 (ISO 8859-1) "
                          "or UTF-8";
    const QList<std::pair<const char *, QByteArray>> utf16Files = {
        {"UTF-16 LE with byte-order mark", "\xff\xfe" + le},
        {"UTF-16 BE with byte-order mark", "\xfe\xff" + be},
        {"UTF-16 LE", le},
        {"UTF-16 BE", be},
    };
    for (const auto &[tag, bytes] : utf16Files) {
        const QString path = at.filePath(QString::fromLatin1(tag) + ".txt");
        QVERIFY(writeFile(path, bytes));
        QTest::newRow(tag) << path << saved;
    }
}

void ParseScriptTest::refusedFilesSayWhy()
{
    QFETCH(QString, path);
    QFETCH(QString, problem);

    ScriptScan scan;
    scan.commands.append(ScriptCommand(WAIT, "1"));
    QString why;
    QVERIFY(!readScriptFile(path, &scan, &why));
    QCOMPARE(why, problem.replace("$PATH", QFileInfo(path).absoluteFilePath()));
    QVERIFY(scan.commands.isEmpty());
    QVERIFY(scan.skipped.isEmpty());
}

void ParseScriptTest::fileOfExactlyTheLimitIsRead()
{
    const QString path = QDir(elsewhere.path()).filePath(QStringLiteral("limit.txt"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("WAIT\t1\n") == 7);
        QVERIFY(file.resize(ScriptSizeLimit)); // the rest is one line of zero bytes
    }
    ScriptScan scan;
    QString why;
    QVERIFY2(readScriptFile(path, &scan, &why), qPrintable(why));
    QCOMPARE(scan.commands, Commands{ScriptCommand(WAIT, QStringLiteral("1"), 1)});
    QCOMPARE(scan.skipped.size(), 1);
    QVERIFY(QFile::remove(path));
}

void ParseScriptTest::emptyFileGivesTrueAndNothing()
{
    const QString path = QDir(elsewhere.path()).filePath(QStringLiteral("empty.txt"));
    QVERIFY(writeFile(path, QByteArray()));
    Stravenor w;
    QVERIFY(w.parseScript(path));
    QCOMPARE(SI::commands(w), Commands{});
    QCOMPARE(QDir::currentPath(), QCoreApplication::applicationDirPath());
}

// No text-mode translation: with CR LF a trailing tab leaves a third field, so line 1 is skipped;
// and a zero byte is read like any other, so nothing after it is lost.
void ParseScriptTest::readsBytesAsTheyAre()
{
    const QString path = QDir(elsewhere.path()).filePath(QStringLiteral("crlf.txt"));
    const char content[] = "WAIT\t1\t\r\nFORM_FLD_FIND\t#q \xe9\r\n\r\nWAIT\t2\0\nWAIT\t3\n";
    QVERIFY(writeFile(path, QByteArray(content, sizeof content - 1)));
    Stravenor w;
    QVERIFY(w.parseScript(path));
    const Commands expected{ScriptCommand(FORM_FLD_FIND, QStringLiteral("#q \u00e9"), 2),
                            ScriptCommand(WAIT, QStringLiteral("2\u0000"), 4),
                            ScriptCommand(WAIT, QStringLiteral("3"), 5)};
    QCOMPARE(SI::commands(w), expected);
}

void ParseScriptTest::relativePathIsFoundInTheProgramFolder()
{
    ScriptBesideProgram script("WAIT\t500\n");
    QVERIFY(script.written);
    // The same name in the starting folder must not be the one read.
    QVERIFY(writeFile(QDir(elsewhere.path()).filePath(script.name), "WAIT\t999\n"));

    Stravenor w;
    QVERIFY(w.parseScript(script.name));
    QCOMPARE(SI::commands(w), Commands{ScriptCommand(WAIT, QStringLiteral("500"), 1)});
    QCOMPARE(QDir::currentPath(), QCoreApplication::applicationDirPath());
}

void ParseScriptTest::commandNameOfTheWindow()
{
    QCOMPARE(Stravenor::commandName(0), QStringLiteral("LOAD_ABSOLUTE_URL"));
    QCOMPARE(Stravenor::commandName(9), QStringLiteral("WAIT"));
    QCOMPARE(Stravenor::commandName(10), QString());
    QCOMPARE(Stravenor::commandName(-1), QString());
}

STRAVENOR_TEST_MAIN(ParseScriptTest)
#include "tst_parsescript.moc"
