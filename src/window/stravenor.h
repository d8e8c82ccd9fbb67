#pragma once

#include "scriptcommand.h"
#include "ui_stravenor.h"
#include "webelement.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <QUrl>

class LoadWatcher;
class QProgressBar;
class QTimer;
struct StravenorInspector;

// The program's one window: it holds the web view, lets the user choose and start a script,
// and runs that script's commands against the page, one after another.
class Stravenor : public QMainWindow
{
    Q_OBJECT

public:
    enum RunState { Idle = 0, Running = 1 };

    // How a run started from the command line ended, as the process's exit status.
    enum Outcome { NoOutcome = -1, Succeeded = 0, Failed = 1, ScriptUnreadable = 2 };

    explicit Stravenor(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~Stravenor() override;

    // construction and setting
    void setCommandLineScript(QString path);
    // Seconds a command may wait for a page load or a page's answer; 0 waits forever.
    int loadTimeout() const { return loadTimeoutSeconds; }
    void setLoadTimeout(int seconds);
    Outcome outcome() const { return lastOutcome; }

    // script parsing
    bool parseScript(const QString &path);
    static QString commandName(int type);

public slots:
    void ExecuteFromCmdLine();

private slots:
    void on_btnChoose_clicked();
    void on_btnStart_clicked();
    void On_LoadFinished(bool bOk);
    void ExecuteScript();
    void ShowErrMsg();
    void SetSuccess();

private:
    friend struct StravenorInspector; // tests look at the run's state

    // What the run waits for between two steps.
    enum class Pending { Nothing, Timer, Load, PageAnswer, Finishing };

    // selection and start
    void startRun(const QString &path, bool fromCommandLine);

    // run lifecycle
    void prepareRun();
    void failRun(const QString &message);
    void finishRun();
    quint64 armContinuation(Pending what);
    bool isCurrent(quint64 token) const;
    void queueStep(int delayMs);
    quint64 awaitPage(Pending what);
    void onWaitTimedOut();

    // step loop
    void runSteps();
    bool executeCommand(const ScriptCommand &command);
    bool requireElement();
    QString shownValue(const ScriptCommand &command) const;

    Ui::StravenorClass ui;
    QString errorMessage;
    int currentIndex;
    QList<ScriptCommand> commands;
    WebElement currentElement;
    int runState;
    bool ignoreLoadError;
    bool closeWhenFinished;
    QString scriptPath;
    QProgressBar *progressBar;

    // Every continuation (timer, page answer, load) carries the token it was armed with; any
    // step or end of the run takes a new token, so a late one finds itself stale and does nothing.
    quint64 continuationToken = 0;
    Pending pending = Pending::Nothing;
    QUrl requestedLoad; // the page a load command asked for, named if the load times out
    int loadTimeoutSeconds = 60;
    QTimer *waitTimer = nullptr;
    LoadWatcher *loadWatcher = nullptr;
    Outcome lastOutcome = NoOutcome;
    // The file the current run read. The path field may name another file than `scriptPath`
    // when the user typed it; the success text names the script that actually ran.
    QString runScriptPath;
};
