#pragma once

#include "placeholders.h"
#include "runsettings.h"
#include "scriptcommand.h"
#include "scriptparser.h"
#include "secretmask.h"
#include "ui_stravenor.h"
#include "webelement.h"

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

class LoadWatcher;
class PaintPacer;
class RunDownloads;
class ScriptPage;
class QLabel;
class QProgressBar;
class QTimer;
class QWebEngineProfile;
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
    Q_ENUM(Outcome)
    // What a text of the run leaves for whoever knows the program's options to add: the option
    // that mends what it tells.
    enum Hint { NoHint = 0, DownloadsNotSaved = 1, OthersListedByCheck = 2 };
    Q_ENUM(Hint)
    // When a picture of the page for a report was taken.
    enum PictureMoment { AtFailure = 0, AtEnd = 1, AfterLoad = 2 };
    Q_ENUM(PictureMoment)

    // `profile` keeps the page's cookies and storage; null: the off-the-record default one,
    // which starts every run afresh. It must outlive the window.
    explicit Stravenor(QWidget *parent = nullptr, Qt::WindowFlags flags = {},
                       QWebEngineProfile *profile = nullptr);
    ~Stravenor() override;

    // construction and setting
    void setCommandLineScript(QString path);
    // How runs go, made once, and the page's settings with it.
    const RunSettings &runSettings() const { return settings; }
    void setRunSettings(const RunSettings &runSettings);
    // Where the proxy's login is read from: this process's environment unless told otherwise.
    void setEnvironment(EnvironmentLookup lookup);
    Outcome outcome() const { return lastOutcome; }
    // What the run in progress, or the last one, keeps secret: its secrets and the values typed
    // into password fields. Emptied when the next run starts.
    const SecretMask &runSecrets() const { return secretMask; }
    // Before the program ends: lets the engine finish starting, for a moment at most, when the
    // window closed right after it opened.
    void waitForEngineStart();
    // Seconds FORM_FLD_FIND waits for its element to appear; 0 (the default) answers at once.
    int elementWait() const { return settings.elementWaitSeconds; }
    // Whether the end of a run shows its box; the page's own dialogs show as before. One of
    // many rows shows none: one box tells them all.
    void setOutcomeBoxesEnabled(bool enabled) { outcomeBoxes = enabled; }
    // The words the failure box adds for a hint; none by default.
    void setHintWords(std::function<QString(const QString &, Hint)> words)
    {
        hintWords = std::move(words);
    }
    // Put before what the status bar shows of a run, to name the row it runs; empty: nothing.
    void setRunLabel(const QString &label) { runLabel = label; }
    // The next run starts on a blank page of a new private profile, so nothing of an earlier
    // run (cookies, storage, cache, a login) reaches it.
    void startFreshBrowsing();

    // script parsing
    // Reads the script at `path` into `commands`. False, with `commands` empty, when it cannot be
    // used: unreadable (readScriptFile), or text of which no line is a command.
    bool parseScript(const QString &path);
    static QString commandName(int type);
    // Starts a run of a script read before, as ExecuteFromCmdLine starts one of its file, and
    // closes no window at its end. Nothing is told of the script's skipped lines: whoever read
    // it tells them once.
    void runScript(const PreparedScript &script);
    // Ends the run in progress at once as failed with `reason`, as any failure ends it; false
    // when no run is in progress.
    bool stopRun(const QString &reason);

public slots:
    void ExecuteFromCmdLine();

signals:
    // A command ended: `shownValue` is masked as in the status bar; `elapsedMs` includes the
    // load or timer the command waited for.
    void commandFinished(int line, const QString &keyword, const QString &shownValue, bool ok,
                         qint64 elapsedMs);
    // The run ended: the success text, the failure text, or the text of an unreadable script.
    // `line` is the script line of the command that failed, or of the placeholder that names
    // nothing; 0 when there is none. `hint`: what the failure leaves to add.
    void runEnded(Stravenor::Outcome outcome, const QString &message, int line,
                  Stravenor::Hint hint);
    // With message boxes off, the page opened a JavaScript dialog ("alert", "confirm" or
    // "prompt") and it was closed as its Cancel button would. `line` is the script line of the
    // command in progress, 0 when there is none.
    void pageDialogDismissed(int line, const QString &kind, const QString &message);
    // A run starts on a script of which `count` lines hold no command and are skipped.
    void scriptLinesSkipped(int count);
    // The code of a script command threw; the run goes on. `exception` is the thrown value as
    // text, masked when the current element is a password field.
    void pageScriptThrew(int line, const QString &exception);
    // The page wrote to its console (`error`: an error or an uncaught exception); the text is
    // masked. `line` as for pageDialogDismissed.
    void pageConsoleMessage(int line, bool error, const QString &message);
    // A command ended "ok" but did not do its work (the element was gone, the field did not take
    // the value, the page refused an attribute, the code did not compile, a download was not
    // saved); the run goes on. `hint`: what the note leaves to add.
    void commandNote(int line, const QString &note, Stravenor::Hint hint);
    // A load failed for `reason` (masked), told just before the run fails with the failure text
    // of every failed load, which names the address alone. `hint`: what the reason leaves to add.
    void loadFailed(int line, const QString &reason, Stravenor::Hint hint);
    // The page asked something of the browser (a permission, a new window, to close its window,
    // a link to another program, a certificate of a named host) and was answered; the run goes
    // on. `note` tells both, masked.
    void pageNote(int line, const QString &note);
    // FORM_FLD_GET_VALUE read `shownValue` into `name`: masked when it came from a password
    // field or holds a secret, and whole, however long.
    void valueRead(int line, const QString &name, const QString &shownValue);
    // Everything that follows the end of a run is done: its box answered, its screenshot saved.
    void runSettled();
    // The picture of a failed run was saved to `path`.
    void screenshotSaved(const QString &path);
    // The picture of a failed run could not be saved; `reason` names the path and the cause.
    // So is a report's picture that could not be saved.
    void screenshotNotSaved(const QString &reason);
    // A picture of the page for the report was saved to `path`: `line` is the script line of
    // the command that failed or waited for the load; 0 at the end of a run.
    void reportPictureSaved(int line, const QString &path, Stravenor::PictureMoment moment);
    // A download the page started was saved complete at `path`. `line` is the script line of the
    // command that started it; 0 when no run was going on.
    void downloadSaved(int line, const QString &path, qint64 bytes);
    // A FORM_FLD_FIND ended, with its element or (just before the run fails) without it where a
    // wait might have found it: not for a selector the engine rejects, nor for a frame of another
    // site or a closed shadow root. `waitedMs` is how long it waited for the element to appear;
    // 0 when the first look answered.
    void elementSearched(int line, bool found, qint64 waitedMs);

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
    enum class Pending { Nothing, Timer, Load, PageAnswer, Finishing, Downloads };

    // construction and setting
    void createScriptPage(QWebEngineProfile *profile);
    void applyPageSettings();
    void connectScriptPage();
    void createPageWatchers();
    void setIdentity();
    void readSettings();
    void createStatusBar();
    void createRunWatchers();

    // selection and start
    enum class StartedFrom { StartButton, CommandLine, Caller };
    void startRun(const QString &path, StartedFrom from);
    void startPrepared(const PreparedScript &script, StartedFrom from);
    void refuseStart(const QString &message, int line, const QString &boxText, StartedFrom from,
                     Hint hint = NoHint);
    void refuseUnfillable(const FilledScript &filled, StartedFrom from);

    // run lifecycle
    void prepareRun();
    // `line`: the script line the failure is about; -1 for the command in progress.
    void failRun(const QString &message, int line = -1, Hint hint = NoHint);
    void finishRun();
    void restoreControls();
    quint64 armContinuation(Pending what);
    bool isCurrent(quint64 token) const;
    void queueStep(int delayMs);
    quint64 awaitPage(Pending what);
    void onWaitTimedOut();
    bool loadBeganInStep() const;
    void failWithoutLoad(const QString &message);
    // `url` as the failure names it; `reason` in a few words, empty when nothing is known.
    void failLoad(const QString &url, const QString &reason, Hint hint = NoHint);
    void onLoadEndedWithoutPage(const QUrl &url);
    // `url` as a message names it; its password, in every form the engine prints it in, is kept
    // secret from then on.
    QString shownUrl(const QUrl &url);
    QString awaitedUrl();
    void onPageProcessFailed(const QString &how);
    void onDownloadNotSaved(const QUrl &url);
    void onDownloadSaved(int line, const QString &path, qint64 bytes);
    QString downloadShown(const QUrl &url, const QString &name);
    void succeedAfterDownloads();
    // The rest of a success, once its picture for the report is taken.
    void settleSuccess(const QString &text);
    // A command's load ended: the run goes on, after the report's picture when one is asked for.
    void goOnAfterLoad();
    QString reportPicturePath(PictureMoment moment, int line) const;
    // Takes the report's picture, unless none is asked for, and then calls `then`.
    void takeReportPicture(PictureMoment moment, int line, std::function<void()> then);
    // Saves the page's picture to `paths` once the page has drawn what it shows (else `taken`, a
    // picture taken before, when there is one), tells of each file, and then calls `then`. With
    // secrets, each place where the page shows one is covered first, `taken` is never used, and
    // a picture that cannot be covered is not saved. The first path is the screenshot's when
    // `screenshot`; the others are the report's, of `moment` at `line`. `mayWait`: whether a
    // blank picture may be taken again.
    void savePictures(const QImage &taken, const QStringList &paths, bool screenshot,
                      PictureMoment moment, int line, std::function<bool()> mayWait,
                      std::function<void()> then);
    void beginStep();
    void endStep(bool ok);
    // The script line of the command in progress, 0 when there is none.
    int stepLine() const
    {
        return stepIndex >= 0 && stepIndex < commands.size() ? commands.at(stepIndex).line : 0;
    }

    // step loop
    // How the run goes on once a command is done. A search and an attribute change go on in
    // the same call, so nothing else of the run happens between them and the next command;
    // everything else goes on at the next pass of the event loop, so that pending events
    // (painting, input to the page) are handled between commands.
    enum class GoOn { InThisCall, AtNextPass };
    // Runs the command after currentIndex, or ends the run in success when none is left.
    void runNextStep();
    void executeCommand(const ScriptCommand &command);
    void goOn(GoOn how);
    // Waits for the page's answer to this step; the callback then goes on as `how` says.
    WebElement::Answer goOnWhenAnswered(GoOn how, const ScriptCommand &command);
    // Tells what the page did not do; the teller answers false when the run ends or has ended.
    std::function<bool(const WebElement::Result &)> undoneTeller(const ScriptCommand &command);
    void noteUndone(int line, const QString &note, Hint hint = NoHint);
    void loadPage(const ScriptCommand &command);
    void findElement(const ScriptCommand &command);
    // A search's first look, or one after a look that found nothing; `since` the first began.
    enum class Look { First, Again };
    void searchElement(const ScriptCommand &command, const QElapsedTimer &since, Look look);
    // With an element wait begun at `since` and not yet over, arms `again` to run shortly as a
    // continuation of the run, and answers true; false once the wait is over.
    bool lookAgainLater(const QElapsedTimer &since, std::function<void()> again);
    void setElementValue(const ScriptCommand &command);
    // FORM_FLD_SET_VALUE on a file field: the files named, through the page's own file chooser.
    void uploadFiles(const ScriptCommand &command);
    void runElementScript(const ScriptCommand &command);
    void setElementAttribute(const ScriptCommand &command);
    void readElementValue(const ScriptCommand &command);
    // FORM_FLD_EXPECT_VALUE: with an element wait, it reads again until the value holds the text
    // or the wait is over, and looks the element up again when the page has replaced it.
    void expectElementValue(const ScriptCommand &command, const QElapsedTimer &since);
    void expectInElementFoundAgain(const ScriptCommand &command, const QElapsedTimer &since);
    // A command that uses a value read from the page, filled in now; false when the run ended.
    bool fillInReadValues(ScriptCommand &command);
    QString shownValue(const ScriptCommand &command) const;

    Ui::StravenorClass ui;
    QString errorMessage;
    Hint errorHint = NoHint;
    std::function<QString(const QString &, Hint)> hintWords;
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
    QUrl requestedLoad;           // the page a load command asked for, named if the load times out
    quint64 loadsBegunAtStep = 0; // LoadWatcher::loadsBegun() when the command began
    QString loadFailure;          // why the load about to be reported failed, as the page told
    QElapsedTimer sinceLoad;      // since the last page load ended; may not be painted yet
    QTimer *waitTimer = nullptr;
    // The status bar is painted at most once in this many milliseconds while a run goes on.
    static constexpr int StatusFrameMs = 40;
    // How long a picture waits for the page to draw what it shows.
    static constexpr int PaintBoundMs = 500;
    PaintPacer *statusPainting = nullptr;
    LoadWatcher *loadWatcher = nullptr;
    RunDownloads *downloads = nullptr;
    ScriptPage *scriptPage = nullptr;
    QWebEngineProfile *browsingProfile = nullptr; // ours once startFreshBrowsing made one
    bool profileKept = false;                     // the caller's profile, which every run shares
    Outcome lastOutcome = NoOutcome;
    // The file the current run read. The path field may name another file than `scriptPath`
    // when the user typed it; the success text names the script that actually ran.
    QString runScriptPath;
    PreparedScript lastRead; // by parseScript
    bool outcomeBoxes = true;
    QString runLabel;
    // The command in progress, for the transcript: its index, its shown value, its clock.
    int stepIndex = -1;
    QString stepShownValue;
    QElapsedTimer stepClock;
    // What never shows in our text: the run's secrets and the values typed into password fields.
    SecretMask secretMask;
    int foundLine = 0;     // the script line of the search that found currentElement
    QString foundSelector; // and the selector it searched for, as filled in
    // The values read from the page so far, and the commands that wait for them.
    ReadValues readValues;
    QList<qsizetype> readLater; // positions in `commands`, ascending
    QLabel *lastReadLabel = nullptr;
    QStringList notedCertificates; // hosts whose accepted certificate this run has noted
    RunSettings settings;
    EnvironmentLookup environment = processEnvironment();
};
