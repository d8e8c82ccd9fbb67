// The window's parseScript on real files: opening, clearing, and the current directory.
#include "stravenor.h"
#include "stravenorinspector.h"
#include "testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

using SI = StravenorInspector;
using Commands = QList<ScriptCommand>;

namespace {
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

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
