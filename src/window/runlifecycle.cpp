// A run's life: arming it, its continuations, and its end in success or failure.
#include "stravenor.h"

#include "loadwatcher.h"
#include "savedfile.h"
#include "scriptpage.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

void Stravenor::prepareRun()
{
    connect(loadWatcher, &LoadWatcher::loadFinished, this, &Stravenor::On_LoadFinished);
    currentElement = WebElement();
    foundLine = 0;
    downloadLines.clear();
    downloadUrls.clear();
    awaitedDownloads.clear();
    lastStepLine = 0;
    secretMask.clear();
    notedCertificates.clear();
    currentIndex = -1;
    stepIndex = -1;
    errorMessage.clear();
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

void Stravenor::failRun(const QString &message, int line)
{
    const int failedLine = line >= 0 ? line : stepLine();
    // The page as it was, before it is stopped.
    const QImage shot = settings.screenshotPath.isEmpty() ? QImage() : ui.webView->grab().toImage();
    endStep(false);
    runState = Idle;
    currentIndex = -1;
    errorMessage = secretMask.apply(message);
    finishRun();
    lastOutcome = Failed;
    loadWatcher->stop();
    ui.btnChoose->setEnabled(true);
    ui.btnStart->setEnabled(true);
    statusBar()->clearMessage();
    progressBar->hide();
    emit runEnded(Failed, errorMessage, failedLine);
    if (settings.screenshotPath.isEmpty())
        QTimer::singleShot(0, this, SLOT(ShowErrMsg()));
    else
        saveFailureScreenshot(shot, 0);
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
    resumeStatusPainting();
    disconnect(loadWatcher, &LoadWatcher::loadFinished, this, &Stravenor::On_LoadFinished);
    loadWatcher->forgetAskedLoad();
    // A failed run leaves no part of a file behind; a successful one has none left under way.
    if (!downloadLines.isEmpty())
        scriptPage->cancelDownloads();
    downloadLines.clear();
    downloadUrls.clear();
    awaitedDownloads.clear();
}

void Stravenor::On_LoadFinished(bool bOk)
{
    if (pending != Pending::Load) {
        // A load that no command waits for (a redirect, a reload by the page itself): a
        // successful one must not move the run on a second time; a failed one still fails it.
        if (bOk || ignoreLoadError) {
            ignoreLoadError = false;
            return;
        }
    } else if (bOk || ignoreLoadError) {
        ignoreLoadError = false;
        queueStep(0);
        return;
    }
    const QString reason = loadWatcher->failureReason();
    const QString url = ui.webView->url().toString();
    failRun(reason.isEmpty() ? QStringLiteral("Error while loading url: %1").arg(url)
                             : QStringLiteral("Error while loading url: %1 (%2)").arg(url, reason));
}

// A load that turned out to be a file to download never finishes. Unless downloads are saved, the
// file is not, and the load counts as failed, so that a load allowed to fail still goes on.
void Stravenor::onLoadBecameDownload(const QUrl &url)
{
    if (runState != Running || pending != Pending::Load || !settings.downloadPath.isEmpty())
        return;
    loadFailedUnreported(QStringLiteral("Error while loading url: %1 (a file to download, which "
                                        "is not saved; -downloads DIR saves it)")
                             .arg(url.toString()));
}

// A download belongs to the command in progress when it starts. A load, or a click that waits for
// a load, waits for it to complete; any other command's runs on.
void Stravenor::onDownloadStarted(quint32 id, const QUrl &url, bool saved)
{
    if (runState != Running)
        return;
    if (!saved) {
        // A load waits for a page, and fails (onLoadBecameDownload).
        if (pending != Pending::Load)
            noteUndone(stepLine(),
                       QStringLiteral("the page started a download of %1, which was not saved "
                                      "(-downloads DIR saves it)")
                           .arg(secretMask.apply(url.toString())));
        return;
    }
    // One that starts while the run waits for its end was started by the last command.
    downloadLines.insert(id, pending == Pending::Downloads ? lastStepLine : stepLine());
    downloadUrls.insert(id, url);
    if (pending == Pending::Load) {
        awaitedDownloads.insert(id);
        // That load has ended: it shows no page, and must never be asked for again.
        loadWatcher->forgetAskedLoad();
    }
}

void Stravenor::onDownloadSaved(quint32 id, const QString &path, qint64 bytes)
{
    const QString shown = QDir::toNativeSeparators(path);
    statusBar()->showMessage(QStringLiteral("Saved download %1 (%2 bytes)").arg(shown).arg(bytes));
    if (runState != Running || !downloadLines.contains(id)) {
        emit downloadSaved(0, shown, bytes);
        return;
    }
    const int line = downloadLines.take(id);
    downloadUrls.remove(id);
    emit downloadSaved(line, shown, bytes);
    if (awaitedDownloads.remove(id) && awaitedDownloads.isEmpty() && pending == Pending::Load)
        queueStep(0);
    else if (pending == Pending::Downloads && downloadLines.isEmpty())
        SetSuccess();
}

void Stravenor::onDownloadFailed(quint32 id, const QUrl &url, const QString &reason)
{
    if (runState != Running || !downloadLines.contains(id))
        return;
    const int line = downloadLines.take(id);
    downloadUrls.remove(id);
    failRun(QStringLiteral("The download of %1 failed: %2").arg(url.toString(), reason), line);
}

void Stravenor::succeedAfterDownloads()
{
    if (downloadLines.isEmpty() && settings.downloadPath.isEmpty()) {
        SetSuccess();
        return;
    }
    lastStepLine = stepLine();
    endStep(true);
    const quint64 token = awaitPage(Pending::Downloads);
    if (!downloadLines.isEmpty())
        return;
    // A link or form the last command followed becomes a download only once the server answers:
    // until then the run waits for the navigation to end (onPageNavigationsEnded).
    loadWatcher->askNavigating([this, token](bool navigating) {
        if (isCurrent(token) && !navigating && downloadLines.isEmpty())
            SetSuccess();
    });
}

void Stravenor::onPageNavigationsEnded()
{
    if (runState == Running && pending == Pending::Downloads && downloadLines.isEmpty())
        SetSuccess();
}

// A server that answers a load with no content leaves the view on the page it was: the load
// failed, and fails the run at once rather than at the end of the load's bound.
void Stravenor::onLoadEndedWithoutPage(const QUrl &url)
{
    if (runState != Running || pending != Pending::Load)
        return;
    loadFailedUnreported(
        QStringLiteral(
            "Error while loading url: %1 (the server sent no page, as with 204 No Content)")
            .arg(url.toString()));
}

// A load that failed without the engine reporting it: it fails the run, or goes on once when
// a load was allowed to fail, as a reported failure would.
void Stravenor::loadFailedUnreported(const QString &message)
{
    if (ignoreLoadError) {
        ignoreLoadError = false;
        queueStep(0);
        return;
    }
    failRun(message);
}

void Stravenor::ShowErrMsg()
{
    if (errorMessage.isEmpty())
        return;
    if (!settings.headless && outcomeBoxes)
        QMessageBox::critical(this, tr("Stravenor"), errorMessage, QMessageBox::Ok,
                              QMessageBox::NoButton);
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
    emit runEnded(Succeeded, text, 0);
    if (!settings.headless && outcomeBoxes)
        QMessageBox::information(this, tr("Stravenor"), text, QMessageBox::Ok,
                                 QMessageBox::NoButton);
    if (closeWhenFinished)
        close();
    ui.btnChoose->setEnabled(true);
    ui.btnStart->setEnabled(true);
    statusBar()->clearMessage();
    progressBar->hide();
    emit runSettled();
}

quint64 Stravenor::armContinuation(Pending what)
{
    waitTimer->stop();
    pending = what;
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

// Until a load commits, the view still names the previous page: name the one asked for.
QString Stravenor::awaitedUrl() const
{
    return (requestedLoad.isValid() ? requestedLoad : ui.webView->url()).toString();
}

void Stravenor::onWaitTimedOut()
{
    if (runState != Running)
        return;
    const QString url = awaitedUrl();
    const QString after = settings.loadTimeoutSeconds == 1
                              ? QStringLiteral("1 second")
                              : QStringLiteral("%1 seconds").arg(settings.loadTimeoutSeconds);
    if (pending == Pending::Load) {
        failRun(
            QStringLiteral("Timed out after %1 waiting for the page to load: %2").arg(after, url));
    } else if (pending == Pending::Downloads && downloadLines.isEmpty()) {
        // Only a navigation of the page's own was still under way: the run had succeeded.
        SetSuccess();
    } else if (pending == Pending::Downloads) {
        QStringList urls;
        for (const QUrl &under : std::as_const(downloadUrls))
            urls.append(under.toString());
        urls.sort();
        failRun(QStringLiteral("Timed out after %1 waiting for downloads to complete: %2")
                    .arg(after, urls.join(QStringLiteral(", "))),
                downloadLines.isEmpty()
                    ? 0
                    : *std::min_element(downloadLines.cbegin(), downloadLines.cend()));
    } else if (pending == Pending::PageAnswer) {
        failRun(QStringLiteral("Timed out after %1 waiting for the page to answer: %2")
                    .arg(after, url));
    }
}

// A page whose process died answers nothing more and never finishes loading: say so now rather
// than after the wait's bound. The end of a forced exit is not held up by it.
void Stravenor::onPageProcessFailed(const QString &how)
{
    if (runState != Running || pending == Pending::Finishing)
        return;
    failRun(QStringLiteral("The page's process %1: %2").arg(how, awaitedUrl()));
}

namespace {
bool isBlank(const QImage &image)
{
    if (image.isNull())
        return true;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (line[x] != first)
                return false;
        }
    }
    return true;
}
} // namespace

// The engine paints a page a moment after it has loaded, so a failure right after a load can
// find the view still empty: then look again, for up to a second, before the picture is saved
// and the error is shown. Written through a temporary file and renamed, so a reader never
// finds half a picture.
void Stravenor::saveFailureScreenshot(const QImage &image, int attempt)
{
    if (isBlank(image) && attempt < 10 && runState != Running) {
        QTimer::singleShot(100, this, [this, attempt] {
            saveFailureScreenshot(ui.webView->grab().toImage(), attempt + 1);
        });
        return;
    }
    QString problem = QStringLiteral("the page could not be grabbed");
    if (!image.isNull() &&
        saveWhole(
            settings.screenshotPath, [&image](QIODevice &file) { return image.save(&file, "PNG"); },
            &problem))
        emit screenshotSaved(settings.screenshotPath);
    else
        emit screenshotNotSaved(QStringLiteral("%1: %2").arg(settings.screenshotPath, problem));
    ShowErrMsg();
}
