// The window at rest, the remembered script path, and the command line.
#include "commandline.h"
#include "program.h"
#include "settingsstore.h"
#include "stravenor.h"
#include "stravenorinspector.h"
#include "testmain.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QWebEngineView>

using SI = StravenorInspector;

// Each test builds its own window and no member carries over. What does outlast a test is the
// settings on disk, which is why init() empties them and why several tests write a path before
// they build the window under test.
class WindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void atRest();
    void identity();
    void storedPathIsShownEvenWhenMissing();
    void storedPathFromSystemWideStoreIsFound();
    void commandLineScriptLeavesThePathField();
    void commandLine_data();
    void commandLine();
    void wideningWidensOnlyTheWebView();
    void slotsAreReachableByName_data();
    void slotsAreReachableByName();
    void closingQuitsTheApplication();
};

// Clears the user's store and the system-wide one, since a path left in either could turn up in
// the next window. The second is written back when `system` goes out of scope, before the test
// body starts.
void WindowTest::init()
{
    openSettingsStore()->clear();
    QSettings system(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Orbelin"),
                     QStringLiteral("Stravenor"));
    system.clear();
}

void WindowTest::cleanup()
{
    // Keeps turning the event loop until the windows are gone or the time runs out, so a window
    // left open fails the test that left it and does not disturb the next.
    QTRY_VERIFY(noVisibleTopLevel());
}

void WindowTest::atRest()
{
    Stravenor w;
    w.show();
    // The window must really be on screen first: a child of a hidden window reports itself as not
    // visible, so the progress bar check below would pass whatever the bar's own state.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto &ui = SI::ui(w);

    QCOMPARE(w.windowTitle(), QStringLiteral("Stravenor Version 1.0"));
    QCOMPARE(w.objectName(), QStringLiteral("StravenorClass"));
    QVERIFY(ui.lineEdit->text().isEmpty());
    QVERIFY(ui.lineEdit->isReadOnly());
    QCOMPARE(ui.btnChoose->text(), QStringLiteral("Choose"));
    QCOMPARE(ui.btnStart->text(), QStringLiteral("START"));
    QVERIFY(ui.btnChoose->isEnabled());
    QVERIFY(ui.btnStart->isEnabled());
    QCOMPARE(ui.webView->url(), QUrl(QStringLiteral("about:blank")));
    QVERIFY(w.statusBar()->currentMessage().isEmpty());
    QCOMPARE(w.statusBar(), ui.statusBar);

    QProgressBar *bar = SI::progressBar(w);
    QVERIFY(!bar->isVisible());
    QCOMPARE(bar->parentWidget(), ui.statusBar);
    QCOMPARE(bar->minimumWidth(), 200);
    QCOMPARE(bar->maximumWidth(), 200);
    QCOMPARE(bar->maximumHeight(), 20);
    QCOMPARE(bar->minimum(), 1);
    QCOMPARE(bar->maximum(), 100);

    // -1 stands for no current command, in keeping with the empty command list checked below.
    QCOMPARE(SI::currentIndex(w), -1);
    QCOMPARE(SI::runState(w), int(Stravenor::Idle));
    QVERIFY(!SI::ignoreLoadError(w));
    QVERIFY(!SI::closeWhenFinished(w));
    QVERIFY(SI::commands(w).isEmpty());
    QVERIFY(SI::currentElement(w).isNull());
    // closingQuitsTheApplication() depends on this attribute: a window without it doesn't count
    // when Qt decides whether the last one has closed.
    QVERIFY(w.testAttribute(Qt::WA_QuitOnClose));
    // Qt 6.4's isNull() is false even for an icon whose file is missing; the pixmap is not.
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(w.windowIcon().pixmap(QSize(32, 32)).size(), QSize(32, 32));
    w.close();
}

// The window is built before the names are read because its constructor is what sets them. The
// class name matters to code that finds the type by string: qt_metacast() compares that string and
// hands back the object's own address on a match. tr() gives back the source text as long as no
// translation for it is installed.
void WindowTest::identity()
{
    Stravenor w;
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Orbelin"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Stravenor"));
    QVERIFY(!QCoreApplication::organizationDomain().isEmpty());
    QCOMPARE(QString::fromLatin1(w.metaObject()->className()), QStringLiteral("Stravenor"));
    QCOMPARE(w.qt_metacast("Stravenor"), static_cast<void *>(&w));
    QCOMPARE(Stravenor::tr("Error"), QStringLiteral("Error"));
}

void WindowTest::storedPathIsShownEvenWhenMissing()
{
    const QString missing = QStringLiteral("/nowhere/at/all/job.txt");
    {
        Stravenor first; // gives the application its identity, so the store has its name
        openSettingsStore()->setValue(LastScriptPathKey, missing);
    }
    // The path points nowhere, so it can show up here only if the constructor takes it without
    // looking for the file. The field and the path to run must agree.
    Stravenor w;
    QCOMPARE(SI::ui(w).lineEdit->text(), missing);
    QCOMPARE(SI::scriptPath(w), missing);
}

// QSettings falls back to the system scope when the user's store lacks a key. init() has emptied
// the user's store, so the path can come from the system-wide one alone.
void WindowTest::storedPathFromSystemWideStoreIsFound()
{
    const QString path = QStringLiteral("/srv/jobs/nightly.txt");
    QSettings system(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Orbelin"),
                     QStringLiteral("Stravenor"));
    system.setValue(QStringLiteral("LastScriptPath"), path);
    // Writes the value out before the window is built and reads it.
    system.sync();

    Stravenor w;
    QCOMPARE(SI::scriptPath(w), path);
}

void WindowTest::commandLineScriptLeavesThePathField()
{
    {
        Stravenor first;
        openSettingsStore()->setValue(LastScriptPathKey, QStringLiteral("/a/remembered.txt"));
    }
    Stravenor w;
    // A script given this way replaces the path to run and sets the window to close afterwards,
    // but the field and the store keep the remembered path. A command-line run thus leaves no
    // trace for the next ordinary start.
    w.setCommandLineScript(QStringLiteral("other.txt"));
    QCOMPARE(SI::scriptPath(w), QStringLiteral("other.txt"));
    QVERIFY(SI::closeWhenFinished(w));
    QCOMPARE(SI::ui(w).lineEdit->text(), QStringLiteral("/a/remembered.txt"));
    QCOMPARE(openSettingsStore()->value(LastScriptPathKey).toString(),
             QStringLiteral("/a/remembered.txt"));
}

// The rows fix the parsing rule: the first argument that is exactly "-execute", with something
// after it, switches the mode, and the next argument is the path whatever it looks like. In {prog,
// "-execute", "-execute"} the second one is therefore the path. Case, a second dash or a leading
// space spoil the match, and with nothing after it the option counts for nothing.
void WindowTest::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("commandLineMode");
    QTest::addColumn<QString>("scriptPath");

    const QString prog = QStringLiteral("stravenor");
    QTest::newRow("no arguments") << QStringList{prog} << false << QString();
    QTest::newRow("execute with path")
        << QStringList{prog, "-execute", "job.txt"} << true << "job.txt";
    QTest::newRow("execute last") << QStringList{prog, "-execute"} << false << QString();
    QTest::newRow("two executes, first wins")
        << QStringList{prog, "-execute", "a.txt", "-execute", "b.txt"} << true << "a.txt";
    QTest::newRow("path that looks like an option")
        << QStringList{prog, "-execute", "-execute"} << true << "-execute";
    QTest::newRow("path with a dash") << QStringList{prog, "-execute", "-x"} << true << "-x";
    QTest::newRow("first execute last, later one ignored")
        << QStringList{prog, "foo", "-execute"} << false << QString();
    QTest::newRow("upper case") << QStringList{prog, "-EXECUTE", "a.txt"} << false << QString();
    QTest::newRow("double dash") << QStringList{prog, "--execute", "a.txt"} << false << QString();
    QTest::newRow("with spaces") << QStringList{prog, " -execute", "a.txt"} << false << QString();
    QTest::newRow("ignored before and after")
        << QStringList{prog, "-x", "-execute", "a b.txt", "more"} << true << "a b.txt";
    // The first entry is the program's own name and is not searched, so this leaves just "a.txt",
    // which means nothing without the option.
    QTest::newRow("program itself named -execute")
        << QStringList{"-execute", "a.txt"} << false << QString();
}

void WindowTest::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, commandLineMode);
    QFETCH(QString, scriptPath);

    {
        Stravenor first;
        // The remembered path serves both kinds of row: without the option it is the script to
        // run, and with it the value that must stay in the field untouched.
        openSettingsStore()->setValue(LastScriptPathKey, QStringLiteral("/r/remembered.txt"));
    }
    const LaunchOptions options = parseLaunchOptions(arguments);
    QCOMPARE(options.commandLineMode, commandLineMode);
    QCOMPARE(options.scriptPath, scriptPath);

    // The queued start never runs: the window is gone before the event loop turns again.
    Stravenor w;
    launch(w, options);
    QCOMPARE(w.isMinimized(), commandLineMode);
    // A minimized window still counts as visible in Qt, so this holds in both modes.
    QVERIFY(w.isVisible());
    QCOMPARE(SI::closeWhenFinished(w), commandLineMode);
    // For "a b.txt" given after -execute the path is "a b.txt"; with no arguments it is the
    // remembered one.
    QCOMPARE(SI::scriptPath(w), commandLineMode ? scriptPath : QStringLiteral("/r/remembered.txt"));
    QCOMPARE(SI::ui(w).lineEdit->text(), QStringLiteral("/r/remembered.txt"));
    w.hide();
}

void WindowTest::wideningWidensOnlyTheWebView()
{
    Stravenor w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto &ui = SI::ui(w);
    // Sizes are taken after the window is exposed, when the layout has been applied; earlier they
    // would be defaults. mapTo() gives positions in the window's own coordinates, whichever widget
    // is the direct parent.
    const int viewBefore = ui.webView->width();
    const int editBefore = ui.lineEdit->width();
    const QPoint startBefore = ui.btnStart->mapTo(&w, QPoint());
    const int chooseTop = ui.btnChoose->mapTo(&w, QPoint()).y();

    w.resize(w.width() + 300, w.height() + 200);
    // The layout may follow the resize a little later, so this check retries. Once the view has
    // taken all 300 extra pixels the layout has run, and the checks after it can be immediate. The
    // buttons must keep their height in the window although it grew by 200.
    QTRY_COMPARE(ui.webView->width(), viewBefore + 300);
    QCOMPARE(ui.lineEdit->width(), editBefore);
    QCOMPARE(ui.btnChoose->mapTo(&w, QPoint()).y(), chooseTop);
    QCOMPARE(ui.btnStart->mapTo(&w, QPoint()).y(), startBefore.y());
    QVERIFY(ui.lineEdit->width() >= 300);
    w.close();
}

void WindowTest::slotsAreReachableByName_data()
{
    QTest::addColumn<QByteArray>("slot");
    // The first two names are bare because they are also passed to invokeMethod(), which wants a
    // name without parentheses.
    QTest::newRow("ExecuteScript") << QByteArray("ExecuteScript");
    QTest::newRow("ShowErrMsg") << QByteArray("ShowErrMsg");
    QTest::newRow("On_LoadFinished") << QByteArray("On_LoadFinished(bool)");
    QTest::newRow("ExecuteFromCmdLine") << QByteArray("ExecuteFromCmdLine()");
    QTest::newRow("on_btnStart_clicked") << QByteArray("on_btnStart_clicked()");
    QTest::newRow("on_btnChoose_clicked") << QByteArray("on_btnChoose_clicked()");
    QTest::newRow("SetSuccess") << QByteArray("SetSuccess()");
}

void WindowTest::slotsAreReachableByName()
{
    QFETCH(QByteArray, slot);
    Stravenor w;
    // indexOfSlot() wants a full signature, so "ExecuteScript" becomes "ExecuteScript()", while
    // "On_LoadFinished(bool)" is used as it stands.
    const QByteArray signature = slot.contains('(') ? slot : slot + "()";
    QVERIFY(w.metaObject()->indexOfSlot(signature.constData()) >= 0);

    // At rest, the run slots change nothing.
    if (slot == "ExecuteScript" || slot == "ShowErrMsg") {
        // The window lives in the calling thread, so the slot has run by the time this returns and
        // the state can be checked at once.
        QVERIFY(QMetaObject::invokeMethod(&w, slot.constData()));
        QCOMPARE(SI::runState(w), int(Stravenor::Idle));
        QCOMPARE(SI::currentIndex(w), -1);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
}

void WindowTest::closingQuitsTheApplication()
{
    Stravenor w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
    // Queued so that the close happens inside exec(). Closed beforehand, the window could not end
    // a loop that had not started.
    QTimer::singleShot(0, &w, &QWidget::close);
    // Exit code 3 sets a hang apart from a normal quit, which gives 0: the comparison below then
    // fails where the test would otherwise wait for good.
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(3); }); // a guard, never reached
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!w.isVisible());
}

STRAVENOR_TEST_MAIN(WindowTest)
#include "tst_window.moc"
