// A run's life: arming it, its continuations, and its end in success or failure.
#include "stravenor.h"

#include "coveredpicture.h"
#include "keywords.h"
#include "loadwatcher.h"
#include "pagepicture.h"
#include "paintpacer.h"
#include "proxylogin.h"
#include "rundownloads.h"
#include "runrules.h"
#include "scriptpage.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

void Stravenor::prepareRun()
{
    connect(loadWatcher, &LoadWatcher::loadFinished, this, &Stravenor::On_LoadFinished);
    currentElement = WebElement();
    foundLine = 0;
    foundSelector.clear();
    readValues = ReadValues();
    sinceLoad.invalidate();
    lastReadLabel->clear();
    downloads->begin();
    secretMask.clear();
    // The page may answer a proxy's login with these: its echo of them never shows.
    for (const QString &scheme : {QStringLiteral("http"), QStringLiteral("https")})
        for (const QString &secret : proxyLoginFor(scheme, environment).secrets)
            secretMask.add(secret);
    notedCertificates.clear();
    currentIndex = -1;
    stepIndex = -1;
    errorMessage.clear();
    errorHint = NoHint;
    runState = Running;
    armContinuation(Pending::Nothing);
    lastOutcome = NoOutcome;
    ui.btnChoose->setEnabled(false);
    ui.btnStart->setEnabled(false);
    statusBar()->clearMessage();
    progressBar->setValue(1);
    progressBar->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Stravenor::failRun(const QString &message, int line, Hint hint)
{
    const int failedLine = line >= 0 ? line : stepLine();
    QStringList paths;
    if (!settings.screenshotPath.isEmpty())
        paths.append(settings.screenshotPath);
    if (!settings.reportPictureStem.isEmpty())
        paths.append(reportPicturePath(AtFailure, failedLine));
    // The page as it was, before it is stopped; never with secrets, which it would show.
    const QImage shot =
        paths.isEmpty() || !secretMask.isEmpty() ? QImage() : ui.webView->grab().toImage();
    endStep(false);
    runState = Idle;
    currentIndex = -1;
    errorMessage = secretMask.apply(message);
    errorHint = hint;
    finishRun();
    lastOutcome = Failed;
    loadWatcher->stop();
    restoreControls();
    emit runEnded(Failed, errorMessage, failedLine, hint);
    if (paths.isEmpty()) {
        QTimer::singleShot(0, this, SLOT(ShowErrMsg()));
        return;
    }
    savePictures(
        shot, paths, !settings.screenshotPath.isEmpty(), AtFailure, failedLine,
        [this] { return runState != Running; }, [this] { ShowErrMsg(); });
}

bool Stravenor::stopRun(const QString &reason)
{
    if (runState != Running)
        return false;
    failRun(reason);
    return true;
}

// What every end of a run shares: nothing it armed may move anything on any more, and page
// loads no longer reach it.
void Stravenor::finishRun()
{
    armContinuation(Pending::Nothing);
    statusPainting->resume();
    disconnect(loadWatcher, &LoadWatcher::loadFinished, this, &Stravenor::On_LoadFinished);
    loadWatcher->forgetAskedLoad();
    scriptPage->stopChoosingFiles();
    // A failed run leaves no part of a file behind; a successful one has none left under way.
    downloads->end();
}

// The controls as they are between runs.
void Stravenor::restoreControls()
{
    ui.btnChoose->setEnabled(true);
    ui.btnStart->setEnabled(true);
    statusBar()->clearMessage();
    progressBar->hide();
}

// A load that no command waits for (a redirect, a reload by the page itself) must not move the
// run on a second time; failed, it still fails it.
void Stravenor::On_LoadFinished(bool bOk)
{
    const QString reason = std::exchange(loadFailure, QString());
    if (!bOk) {
        failLoad(shownUrl(ui.webView->url()), reason);
        return;
    }
    ignoreLoadError = false;
    sinceLoad.start();
    if (pending == Pending::Load)
        goOnAfterLoad();
}

void Stravenor::goOnAfterLoad()
{
    if (!settings.reportSteps) {
        queueStep(0);
        return;
    }
    // Nothing moves the run on while the picture is taken; an end of the run voids it.
    const quint64 token = armContinuation(Pending::Nothing);
    takeReportPicture(AfterLoad, stepLine(), [this, token] {
        if (isCurrent(token))
            queueStep(0);
    });
}

QString Stravenor::reportPicturePath(PictureMoment moment, int line) const
{
    switch (moment) {
    case AtFailure:
        return settings.reportPictureStem + QStringLiteral("-failure.png");
    case AtEnd:
        return settings.reportPictureStem + QStringLiteral("-end.png");
    case AfterLoad:
        break;
    }
    return settings.reportPictureStem + QStringLiteral("-line-%1.png").arg(line);
}

void Stravenor::takeReportPicture(PictureMoment moment, int line, std::function<void()> then)
{
    if (settings.reportPictureStem.isEmpty()) {
        then();
        return;
    }
    // A page only just loaded may not be painted yet; one loaded long ago that shows a single
    // colour is what it is.
    savePictures(
        QImage(), {reportPicturePath(moment, line)}, false, moment, line,
        [this] { return sinceLoad.isValid() && sinceLoad.elapsed() < 1000; }, std::move(then));
}

void Stravenor::savePictures(const QImage &taken, const QStringList &paths, bool screenshot,
                             PictureMoment moment, int line, std::function<bool()> mayWait,
                             std::function<void()> then)
{
    // The report's pictures go into a folder others may share: never through what is there.
    QList<OutputFile> files;
    for (qsizetype i = 0; i < paths.size(); ++i)
        files.append(
            {paths.at(i), screenshot && i == 0 ? OutputNaming::ByUser : OutputNaming::ByProgram});
    const auto tell = [=](const QStringList &problems) {
        for (qsizetype i = 0; i < paths.size(); ++i) {
            if (!problems.at(i).isEmpty())
                emit screenshotNotSaved(paths.at(i) + QStringLiteral(": ") + problems.at(i));
            else if (screenshot && i == 0)
                emit screenshotSaved(paths.at(i));
            else
                emit reportPictureSaved(line, paths.at(i), moment);
        }
        then();
    };
    const QPointer<QWidget> view = ui.webView;
    if (secretMask.isEmpty()) {
        const PictureRetake grab = [view](std::function<void(const QImage &)> got) {
            got(view ? view->grab().toImage() : QImage());
        };
        // What the view holds may be a frame or two behind the page: what a command just did may
        // not show yet. A page that draws no more frames is taken as it was, when it was.
        scriptPage->whenPainted(this, PaintBoundMs, [=](bool painted) {
            savePagePicture(painted || taken.isNull() ? ui.webView->grab().toImage() : taken, grab,
                            files, this, mayWait, tell);
        });
        return;
    }
    // Every picture covers the secrets the page shows, or is not saved: one taken before, or of
    // a page that does not answer, could show them.
    const QStringList secrets = secretMask.secrets();
    const PictureRetake covered = [=](std::function<void(const QImage &)> got) {
        takeCoveredPicture(scriptPage, view, secrets, this, PaintBoundMs,
                           [got](const QImage &picture, const QString &) { got(picture); });
    };
    takeCoveredPicture(scriptPage, view, secrets, this, PaintBoundMs,
                       [=](const QImage &picture, const QString &problem) {
                           if (picture.isNull())
                               tell(QStringList(paths.size(), problem));
                           else
                               savePagePicture(picture, covered, files, this, mayWait, tell);
                       });
}

// A load that failed, reported or not: it fails the run, or, allowed to fail, is taken for a load
// that ended.
void Stravenor::failLoad(const QString &url, const QString &reason, Hint hint)
{
    if (ignoreLoadError) {
        ignoreLoadError = false;
        sinceLoad.start();
        if (pending == Pending::Load)
            goOnAfterLoad();
        return;
    }
    // Callers match the failure text exactly: the reason goes beside it.
    if (!reason.isEmpty())
        emit loadFailed(stepLine(), secretMask.apply(reason), hint);
    failRun(QStringLiteral("Error while loading url: %1").arg(url));
}

// A server that answers a load with no content leaves the view on the page it was: the load
// failed, and fails the run at once rather than at the end of the load's bound.
void Stravenor::onLoadEndedWithoutPage(const QUrl &url)
{
    if (runState != Running || pending != Pending::Load)
        return;
    failLoad(shownUrl(url), QStringLiteral("the server sent no page, as with 204 No Content"));
}

// A download nobody saves fails a load, which never finishes as a page, and is noted of any
// other command.
void Stravenor::onDownloadNotSaved(const QUrl &url)
{
    if (pending == Pending::Load)
        failLoad(shownUrl(url), QStringLiteral("a file to download, which is not saved"),
                 DownloadsNotSaved);
    else
        noteUndone(stepLine(),
                   QStringLiteral("the page started a download of %1, which was not saved")
                       .arg(secretMask.apply(shownUrl(url))),
                   DownloadsNotSaved);
}

// A download as a note names it: the name the page gave it, and where it comes from.
QString Stravenor::downloadShown(const QUrl &url, const QString &name)
{
    const QString from = cutText(shownUrl(url), 200);
    return secretMask.apply(name.isEmpty() ? from : QStringLiteral("%1 (%2)").arg(name, from));
}

void Stravenor::onDownloadSaved(int line, const QString &path, qint64 bytes)
{
    const QString shown = QDir::toNativeSeparators(path);
    statusBar()->showMessage(QStringLiteral("Saved download %1 (%2 bytes)").arg(shown).arg(bytes));
    emit downloadSaved(line, shown, bytes);
}

// Ends the run in success once every download it started is complete, and, when downloads are
// saved, once a navigation the page began has ended or become a download too.
void Stravenor::succeedAfterDownloads()
{
    endStep(true);
    const quint64 token = awaitPage(Pending::Downloads);
    downloads->whenSettled(this, [this, token] {
        if (isCurrent(token))
            SetSuccess();
    });
}

void Stravenor::ShowErrMsg()
{
    if (errorMessage.isEmpty())
        return;
    if (!settings.headless && outcomeBoxes)
        QMessageBox::critical(this, tr("Stravenor"),
                              hintWords ? hintWords(errorMessage, errorHint) : errorMessage,
                              QMessageBox::Ok, QMessageBox::NoButton);
    if (closeWhenFinished)
        close();
    emit runSettled();
}

void Stravenor::SetSuccess()
{
    endStep(true);
    runState = Idle;
    currentIndex = -1;
    finishRun();
    lastOutcome = Succeeded;
    progressBar->setValue(100);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const QString text = tr("Script %1 successfully executed!").arg(runScriptPath);
    emit runEnded(Succeeded, text, 0, NoHint);
    takeReportPicture(AtEnd, 0, [this, text] { settleSuccess(text); });
}

void Stravenor::settleSuccess(const QString &text)
{
    if (!settings.headless && outcomeBoxes)
        QMessageBox::information(this, tr("Stravenor"), text, QMessageBox::Ok,
                                 QMessageBox::NoButton);
    if (closeWhenFinished)
        close();
    restoreControls();
    emit runSettled();
}

quint64 Stravenor::armContinuation(Pending what)
{
    waitTimer->stop();
    pending = what;
    downloads->setLoadWaits(what == Pending::Load);
    requestedLoad.clear();
    return ++continuationToken;
}

bool Stravenor::isCurrent(quint64 token) const
{
    return runState == Running && token == continuationToken;
}

void Stravenor::queueStep(int delayMs)
{
    const quint64 token = armContinuation(Pending::Timer);
    // A coarse timer may fire up to 5% early; a WAIT must never be shorter than asked.
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this, token] {
        if (isCurrent(token))
            ExecuteScript();
    });
}

// Waits for a page load or for the page's answer to a search or a script, bounded by the load
// timeout: a page that never answers must not hold the run forever.
quint64 Stravenor::awaitPage(Pending what)
{
    const quint64 token = armContinuation(what);
    if (settings.loadTimeoutSeconds > 0)
        waitTimer->start(settings.loadTimeoutSeconds * 1000);
    return token;
}

QString Stravenor::shownUrl(const QUrl &url)
{
    for (const QString &password : urlPasswords(url.toString(QUrl::FullyEncoded)))
        secretMask.add(password);
    return url.toString();
}

// Until a load commits, the view still names the previous page: name the one asked for.
QString Stravenor::awaitedUrl()
{
    return shownUrl(requestedLoad.isValid() ? requestedLoad : ui.webView->url());
}

void Stravenor::onWaitTimedOut()
{
    if (runState != Running)
        return;
    if (pending == Pending::Downloads) {
        // What the engine never began is told rather than waited for: no file came of it.
        downloads->giveUpUnbegun();
        if (runState != Running)
            return;
        // Only a navigation of the page's own was still under way: the run had succeeded.
        if (downloads->isEmpty()) {
            SetSuccess();
            return;
        }
    }
    const int seconds = settings.loadTimeoutSeconds;
    const QString after =
        seconds == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(seconds);
    if (pending == Pending::Load && !loadBeganInStep())
        failWithoutLoad(QStringLiteral("Timed out after %1 waiting for the page to load: %2")
                            .arg(after, awaitedUrl()));
    else if (pending == Pending::Load)
        failRun(QStringLiteral("Timed out after %1 waiting for the page to load: %2")
                    .arg(after, awaitedUrl()));
    else if (pending == Pending::Downloads) {
        QStringList urls;
        for (const QString &url : downloads->urls())
            urls.append(shownUrl(QUrl(url)));
        failRun(QStringLiteral("Timed out after %1 waiting for downloads to complete: %2")
                    .arg(after, urls.join(QStringLiteral(", "))),
                downloads->firstLine());
    } else if (pending == Pending::PageAnswer)
        failRun(QStringLiteral("Timed out after %1 waiting for the page to answer: %2")
                    .arg(after, awaitedUrl()));
}

// A script command that was to begin a load began none: the page most often said why (a form
// that refuses to send), and the user sees that rather than a bare timeout.
bool Stravenor::loadBeganInStep() const
{
    if (stepIndex < 0 || stepIndex >= commands.size())
        return true;
    const CommandType type = commands.at(stepIndex).type;
    if (type != FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL &&
        type != FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR)
        return true;
    return loadWatcher->loadsBegun() != loadsBegunAtStep;
}

void Stravenor::failWithoutLoad(const QString &message)
{
    const int line = stepLine();
    const quint64 token = armContinuation(Pending::PageAnswer);
    scriptPage->readAlert(this, [this, token, line, message](const QString &shown) {
        if (!isCurrent(token))
            return;
        QString note = QStringLiteral("no page load began after the command");
        if (!shown.isEmpty())
            note += QStringLiteral("; the page shows \"%1\"").arg(secretMask.apply(shown));
        emit commandNote(line, note, NoHint);
        failRun(message);
    });
}

// A page whose process died answers nothing more and never finishes loading: say so now rather
// than after the wait's bound. The end of a forced exit is not held up by it.
void Stravenor::onPageProcessFailed(const QString &how)
{
    if (runState != Running || pending == Pending::Finishing)
        return;
    failRun(QStringLiteral("The page's process %1: %2").arg(how, awaitedUrl()));
}

void Stravenor::beginStep()
{
    stepIndex = currentIndex;
    loadsBegunAtStep = loadWatcher->loadsBegun();
    downloads->setLine(commands.at(currentIndex).line);
    stepShownValue = shownValue(commands.at(currentIndex));
    stepClock.start();
}

void Stravenor::endStep(bool ok)
{
    if (stepIndex < 0 || stepIndex >= commands.size())
        return;
    const ScriptCommand &command = commands.at(stepIndex);
    stepIndex = -1;
    emit commandFinished(command.line, ::commandName(command.type), stepShownValue, ok,
                         stepClock.elapsed());
}
