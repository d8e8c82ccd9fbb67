// Construction, form and the remembered script path.
#include "stravenor.h"

#include "loadwatcher.h"
#include "paintpacer.h"
#include "rundownloads.h"
#include "scriptpage.h"
#include "settingsstore.h"
#include "version.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QWebEngineProfile>

Stravenor::Stravenor(QWidget *parent, Qt::WindowFlags flags, QWebEngineProfile *profile)
    : QMainWindow(parent, flags), errorMessage(), currentIndex(-1), commands(), currentElement(),
      runState(Idle), ignoreLoadError(false), closeWhenFinished(false), scriptPath(),
      progressBar(nullptr)
{
    ui.setupUi(this);
    profileKept = profile != nullptr;
    createScriptPage(profile);
    setAttribute(Qt::WA_QuitOnClose, true);
    setWindowTitle(QStringLiteral("Stravenor Version %1").arg(QLatin1String(StravenorVersion)));
    setWindowIcon(QIcon(QStringLiteral(":/stravenor/icon.png")));
    setIdentity();
    readSettings();
    createStatusBar();
    createRunWatchers();
}

// The view gets the page that can answer dialogs by itself, on the form's start URL.
void Stravenor::createScriptPage(QWebEngineProfile *profile)
{
    const QUrl startUrl = ui.webView->url();
    scriptPage = new ScriptPage(profile, ui.webView);
    applyPageSettings();
    ui.webView->setPage(scriptPage);
    ui.webView->setUrl(startUrl);
    connectScriptPage();
}

// Made or remade, a page gets all of the run's settings that are the page's.
void Stravenor::applyPageSettings()
{
    scriptPage->setSettings(
        {settings.headless, settings.acceptedCertificates, settings.downloadPath, environment});
}

void Stravenor::connectScriptPage()
{
    connect(scriptPage, &ScriptPage::dialogDismissed, this,
            [this](const QString &kind, const QString &message) {
                emit pageDialogDismissed(stepLine(), kind, secretMask.apply(message));
            });
    connect(scriptPage, &ScriptPage::consoleMessage, this,
            [this](bool error, const QString &message) {
                emit pageConsoleMessage(stepLine(), error, secretMask.apply(message));
            });
    connect(
        scriptPage, &ScriptPage::certificateAccepted, this,
        [this](const QString &host, const QString &reason) {
            if (notedCertificates.contains(host))
                return;
            notedCertificates.append(host);
            emit pageNote(
                stepLine(),
                QStringLiteral("accepted the untrusted certificate of %1: %2").arg(host, reason));
        });
    connect(scriptPage, &ScriptPage::newWindowOpened, this, [this](const QUrl &url) {
        const QString shown = url.isEmpty() ? QStringLiteral("about:blank") : shownUrl(url);
        emit pageNote(stepLine(), secretMask.apply(QStringLiteral("the page opened a new window; "
                                                                  "%1 replaces the current page")
                                                       .arg(shown)));
    });
    connect(scriptPage, &ScriptPage::windowCloseAsked, this, [this] {
        emit pageNote(stepLine(),
                      QStringLiteral("the page asked to close its window; nothing was closed"));
    });
    connect(scriptPage, &ScriptPage::permissionDenied, this, [this](const QString &what) {
        emit pageNote(stepLine(), QStringLiteral("the page asked for %1; denied").arg(what));
    });
    connect(scriptPage, &ScriptPage::externalLinkRefused, this, [this](const QUrl &url) {
        emit pageNote(stepLine(),
                      secretMask.apply(QStringLiteral("the page went to %1, a link for another "
                                                      "program; it was not followed")
                                           .arg(shownUrl(url))));
    });
    connect(scriptPage, &ScriptPage::processFailed, this, &Stravenor::onPageProcessFailed);
}

void Stravenor::setIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orbelin"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("orbelin.org"));
    QCoreApplication::setApplicationName(QStringLiteral("Stravenor"));
}

void Stravenor::readSettings()
{
    const QString stored = openSettingsStore()->value(LastScriptPathKey, QString()).toString();
    if (!stored.isEmpty()) {
        ui.lineEdit->setText(stored);
        scriptPath = stored;
    }
}

void Stravenor::createStatusBar()
{
    progressBar = new QProgressBar();
    progressBar->setMinimumWidth(200);
    progressBar->setMaximumWidth(200);
    progressBar->setMaximumHeight(20);
    progressBar->setRange(1, 100);
    progressBar->setVisible(false);
    statusBar()->addPermanentWidget(progressBar, 0);
    // The last value read from the page, "NAME = VALUE", kept until the next run starts.
    lastReadLabel = new QLabel();
    lastReadLabel->setTextFormat(Qt::PlainText);
    lastReadLabel->setMaximumWidth(400);
    statusBar()->addPermanentWidget(lastReadLabel, 0);
    statusBar()->clearMessage();
}

// What a run waits on: the bound of a wait, and the page's loads.
void Stravenor::createRunWatchers()
{
    waitTimer = new QTimer(this);
    waitTimer->setSingleShot(true);
    waitTimer->setTimerType(Qt::PreciseTimer); // a bound is never cut short
    connect(waitTimer, &QTimer::timeout, this, &Stravenor::onWaitTimedOut);
    // Painting the status bar (and with it the window, web view and all) after every command took
    // more time than most commands themselves.
    statusPainting = new PaintPacer(statusBar(), StatusFrameMs, this);
    createPageWatchers();
}

// What follows the page for the run: its loads, and its downloads of the run.
void Stravenor::createPageWatchers()
{
    loadWatcher = new LoadWatcher(scriptPage, this);
    connect(loadWatcher, &LoadWatcher::loadFailed, this,
            [this](const QString &reason) { loadFailure = reason; });
    connect(loadWatcher, &LoadWatcher::loadEndedWithoutPage, this,
            &Stravenor::onLoadEndedWithoutPage);
    downloads = new RunDownloads(scriptPage, loadWatcher, this);
    connect(downloads, &RunDownloads::notSaved, this, &Stravenor::onDownloadNotSaved);
    connect(downloads, &RunDownloads::saved, this, &Stravenor::onDownloadSaved);
    connect(downloads, &RunDownloads::failed, this,
            [this](int line, const QUrl &url, const QString &reason) {
                if (runState == Running)
                    failRun(
                        QStringLiteral("The download of %1 failed: %2").arg(shownUrl(url), reason),
                        line);
            });
    connect(downloads, &RunDownloads::dropped, this,
            [this](int line, const QUrl &url, const QString &name) {
                if (runState == Running)
                    noteUndone(line, QStringLiteral("the engine dropped the download of %1 that "
                                                    "the page started: it starts no more than 10 "
                                                    "downloads a second from one page")
                                         .arg(downloadShown(url, name)));
            });
    connect(downloads, &RunDownloads::neverBegan, this,
            [this](int line, const QUrl &url, const QString &name) {
                if (runState == Running)
                    noteUndone(line, QStringLiteral("the download of %1 that the page started "
                                                    "never began")
                                         .arg(downloadShown(url, name)));
            });
    connect(downloads, &RunDownloads::awaitedSaved, this, [this] {
        if (runState == Running && pending == Pending::Load)
            queueStep(0);
    });
}

// The view, and with it its page, goes before the profile, made later: a profile must outlive
// its pages.
Stravenor::~Stravenor() = default;

void Stravenor::waitForEngineStart()
{
    // Far beyond the first page's load, which ends within a few hundred milliseconds.
    constexpr int StartBoundMs = 3000;
    loadWatcher->waitForSetUp(StartBoundMs);
}

void Stravenor::startFreshBrowsing()
{
    // Runs on a kept profile share its logins, as they were asked to.
    if (profileKept)
        return;
    QWebEngineProfile *const oldProfile = browsingProfile;
    ScriptPage *const oldPage = scriptPage;
    delete downloads;
    delete loadWatcher;
    browsingProfile = new QWebEngineProfile(this); // no storage name: off the record
    scriptPage = new ScriptPage(browsingProfile, ui.webView);
    applyPageSettings();
    ui.webView->setPage(scriptPage);
    connectScriptPage();
    createPageWatchers();
    delete oldPage;
    delete oldProfile;
}

void Stravenor::setEnvironment(EnvironmentLookup lookup)
{
    environment = std::move(lookup);
    applyPageSettings();
}

void Stravenor::setCommandLineScript(QString path)
{
    closeWhenFinished = true;
    scriptPath = std::move(path);
}

void Stravenor::setRunSettings(const RunSettings &runSettings)
{
    settings = runSettings;
    settings.loadTimeoutSeconds = qMax(0, settings.loadTimeoutSeconds);
    settings.elementWaitSeconds = qMax(0, settings.elementWaitSeconds);
    applyPageSettings();
}
