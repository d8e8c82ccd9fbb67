// Choosing a script, starting it with START or from the command line, and the exit status the
// program returns for each outcome.
#include "commandline.h"
#include "modalcatcher.h"
#include "program.h"
#include "settingsstore.h"
#include "stravenor.h"
#include "stravenorinspector.h"
#include "testmain.h"
#include "testserver.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

using SI = StravenorInspector;

namespace {
struct DialogSeen
{
    bool shown = false;
    QString title;
    QString folder;
    QStringList filters;
};

// Answers the next file dialog: records how it opened, then picks `choice` (or cancels when
// `choice` is empty). The answer is given again on every tick while the dialog stays open: one
// given while it is still being set up can be lost on a busy machine.
DialogSeen answerFileDialog(QPushButton *opener, const QString &choice)
{
    DialogSeen seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (!seen.shown) {
            seen.shown = true;
            seen.title = dialog->windowTitle();
            seen.folder = dialog->directory().absolutePath();
            seen.filters = dialog->nameFilters();
        }
        if (choice.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(choice);
            // selectFile leaves the name field alone while it has the focus, and the dialog
            // clears it when its listing arrives: type the name in, as a user would.
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(choice);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    poll.start();
    QTest::mouseClick(opener, Qt::LeftButton);
    return seen;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return QFileInfo(path).absoluteFilePath();
}
} // namespace

class SelectionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void chooseStartsInProgramFolderThenInLastChoice();
    void cancelChangesNothing();
    void startWithUnreadableScript_data();
    void startWithUnreadableScript();
    void successNamesTheScriptThatRan();
    void commandLineRunsItsOwnScript();
    void missingCommandLineScriptClosesAfterTheBox();
    void exitStatus_data();
    void exitStatus();

private:
    QByteArray base() const { return "http://127.0.0.1:" + QByteArray::number(server.port()); }

    TestServer server;
    QTemporaryDir dir;
};

void SelectionTest::initTestCase()
{
    QVERIFY(server.start());
    server.setPage("/page.html", "<html><body><input id='name'></body></html>");
    QVERIFY(dir.isValid());
}

void SelectionTest::init()
{
    openSettingsStore()->clear();
}

void SelectionTest::cleanup()
{
    QTRY_VERIFY(noVisibleTopLevel());
}

void SelectionTest::chooseStartsInProgramFolderThenInLastChoice()
{
    QDir(dir.path()).mkpath("jobs");
    const QString chosen = writeFile(dir.filePath("jobs/first.txt"), "WAIT\t1\n");
    QVERIFY(!chosen.isEmpty());
    {
        Stravenor w;
        w.show();
        const DialogSeen seen = answerFileDialog(SI::ui(w).btnChoose, chosen);
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("Select script for execution"));
        QCOMPARE(seen.folder, QDir(QCoreApplication::applicationDirPath()).absolutePath());
        QCOMPARE(seen.filters, QStringList{QStringLiteral("Script File (*.txt)")});
        QCOMPARE(SI::ui(w).lineEdit->text(), chosen);
        QCOMPARE(SI::scriptPath(w), chosen);
        QCOMPARE(openSettingsStore()->value(LastScriptPathKey).toString(), chosen);
    }
    // As if the program had been started again: the new window opens the dialog where the
    // last choice was, and shows that choice.
    Stravenor w;
    w.show();
    QCOMPARE(SI::ui(w).lineEdit->text(), chosen);
    const DialogSeen seen = answerFileDialog(SI::ui(w).btnChoose, QString());
    QVERIFY(seen.shown);
    QCOMPARE(seen.folder, QFileInfo(chosen).absolutePath());
}

void SelectionTest::cancelChangesNothing()
{
    openSettingsStore()->setValue(LastScriptPathKey, dir.filePath("kept.txt"));
    Stravenor w;
    w.show();
    SI::ui(w).lineEdit->setText(QStringLiteral("typed by hand.txt"));
    const DialogSeen seen = answerFileDialog(SI::ui(w).btnChoose, QString());
    QVERIFY(seen.shown);
    QCOMPARE(seen.folder, QDir(dir.path()).absolutePath());
    QCOMPARE(SI::ui(w).lineEdit->text(), QStringLiteral("typed by hand.txt"));
    QCOMPARE(SI::scriptPath(w), dir.filePath("kept.txt"));
    QCOMPARE(openSettingsStore()->value(LastScriptPathKey).toString(), dir.filePath("kept.txt"));
}

void SelectionTest::startWithUnreadableScript_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason"); // $PATH stands for the path
    QTest::newRow("empty path field") << QString() << "no script file given";
    QTest::newRow("deleted file") << QStringLiteral("deleted") << "$PATH does not exist";
    QTest::newRow("a folder") << QStringLiteral("folder") << "$PATH is a folder, not a script file";
    QTest::newRow("text without a command")
        << QStringLiteral("no command") << "no line of $PATH is a command: 2 lines skipped";
}

void SelectionTest::startWithUnreadableScript()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    if (path == "deleted") {
        path = writeFile(dir.filePath("deleted.txt"), "WAIT\t1\n");
        QVERIFY(QFile::remove(path));
    } else if (path == "folder") {
        path = QDir(dir.path()).absolutePath();
    } else if (path == "no command") {
        path = writeFile(dir.filePath("words.txt"), "just some words\n\nWAIT 1\n");
    }

    Stravenor w;
    w.show();
    ModalCatcher catcher;
    SI::ui(w).lineEdit->setText(path);
    QTest::mouseClick(SI::ui(w).btnStart, Qt::LeftButton);
    QTRY_COMPARE(catcher.boxes().size(), 1);
    QCOMPARE(catcher.boxes().at(0).title, QStringLiteral("Error"));
    QCOMPARE(catcher.boxes().at(0).text,
             QStringLiteral("Error while parsing script. Invalid format or path. (%1)")
                 .arg(reason.replace("$PATH", path)));
    QVERIFY(catcher.boxes().at(0).critical);

    // Nothing armed: no run, controls as they were, and the window stays open.
    QCOMPARE(SI::runState(w), int(Stravenor::Idle));
    QVERIFY(SI::commands(w).isEmpty());
    QVERIFY(SI::ui(w).btnStart->isEnabled());
    QVERIFY(SI::ui(w).btnChoose->isEnabled());
    QVERIFY(!SI::progressBar(w)->isVisible());
    QTest::qWait(200);
    QVERIFY(w.isVisible());
    QCOMPARE(catcher.boxes().size(), 1);
}

void SelectionTest::successNamesTheScriptThatRan()
{
    // The remembered script is one file; the user types the path of another and presses START.
    const QString remembered = writeFile(dir.filePath("remembered.txt"), "WAIT\t1\n");
    const QString typed = writeFile(dir.filePath("typed.txt"), "WAIT\t1\n");
    openSettingsStore()->setValue(LastScriptPathKey, remembered);

    ModalCatcher catcher;
    Stravenor w;
    w.show();
    SI::ui(w).lineEdit->setText(typed);
    QTest::mouseClick(SI::ui(w).btnStart, Qt::LeftButton);
    QTRY_COMPARE(catcher.boxes().size(), 1);
    QCOMPARE(catcher.boxes().at(0).text,
             QStringLiteral("Script %1 successfully executed!").arg(typed));
}

void SelectionTest::commandLineRunsItsOwnScript()
{
    const QString shown = writeFile(dir.filePath("shown.txt"), "FORM_FLD_FIND\t#nowhere\n");
    const QString job =
        writeFile(dir.filePath("job.txt"), "LOAD_ABSOLUTE_URL\t" + base() + "/page.html\n");
    openSettingsStore()->setValue(LastScriptPathKey, shown);

    ModalCatcher catcher;
    Stravenor w;
    QCOMPARE(SI::ui(w).lineEdit->text(), shown);
    launch(w, parseLaunchOptions({"stravenor", "-execute", job}));
    QTRY_COMPARE_WITH_TIMEOUT(catcher.boxes().size(), 1, 30000);
    QCOMPARE(catcher.boxes().at(0).text,
             QStringLiteral("Script %1 successfully executed!").arg(job));
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(SI::ui(w).lineEdit->text(), shown);
    QCOMPARE(openSettingsStore()->value(LastScriptPathKey).toString(), shown);
}

void SelectionTest::missingCommandLineScriptClosesAfterTheBox()
{
    ModalCatcher catcher;
    bool visibleWhileBoxOpen = false;
    Stravenor w;
    catcher.onBox = [&](const ModalCatcher::Box &) { visibleWhileBoxOpen = w.isVisible(); };
    const QString missing = dir.filePath("missing.txt");
    launch(w, parseLaunchOptions({"stravenor", "-execute", missing}));
    QTRY_COMPARE(catcher.boxes().size(), 1);
    QCOMPARE(
        catcher.boxes().at(0).text,
        QStringLiteral("Error while parsing script. Invalid format or path. (%1 does not exist)")
            .arg(missing));
    QVERIFY(visibleWhileBoxOpen);
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(w.outcome(), Stravenor::ScriptUnreadable);
}

void SelectionTest::exitStatus_data()
{
    QTest::addColumn<QByteArray>("script"); // empty: no such file
    QTest::addColumn<bool>("commandLine");
    QTest::addColumn<bool>("closeWindow"); // as the user would, while the program runs
    QTest::addColumn<int>("status");

    QTest::newRow("success") << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/page.html\n") << true << false
                             << 0;
    QTest::newRow("failed run")
        << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/page.html\nFORM_FLD_FIND\t#missing\n") << true
        << false << 1;
    QTest::newRow("failed load") << QByteArray("LOAD_ABSOLUTE_URL\thttp://127.0.0.1:" +
                                               QByteArray::number(TestServer::closedPort()) + "/\n")
                                 << true << false << 1;
    QTest::newRow("missing script") << QByteArray() << true << false << 2;
    QTest::newRow("window closed before the run ended")
        << QByteArray("LOAD_ABSOLUTE_URL\t$BASE/page.html\nWAIT\t30000\n") << true << true << 1;
    QTest::newRow("interactive") << QByteArray() << false << true << 0;
}

void SelectionTest::exitStatus()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, commandLine);
    QFETCH(bool, closeWindow);
    QFETCH(int, status);

    QString path = dir.filePath("status-missing.txt");
    if (!script.isEmpty())
        path = writeFile(dir.filePath(QTest::currentDataTag() + QStringLiteral(".txt")),
                         script.replace("$BASE", base()));
    QStringList arguments{"stravenor"};
    if (commandLine)
        arguments << "-execute" << path;

    ModalCatcher catcher;
    // Interactive use ends when the user closes the window.
    QTimer closer;
    if (closeWindow) {
        closer.setInterval(50);
        connect(&closer, &QTimer::timeout, [] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (qobject_cast<Stravenor *>(w) && w->isVisible())
                    w->close();
            }
        });
        closer.start();
    }
    // A run that hangs must fail the test, not hold it forever.
    bool hung = false;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [&hung] {
        hung = true;
        QCoreApplication::exit(99);
    });
    guard.start(60000);
    QCOMPARE(runProgram(arguments), status);
    QVERIFY(!hung);
    QCOMPARE(catcher.boxes().size(), commandLine && !closeWindow ? 1 : 0);
}

STRAVENOR_TEST_MAIN(SelectionTest)
#include "tst_selection.moc"
