// Construction, form and the remembered script path.
#include "stravenor.h"

#include "loadwatcher.h"
#include "scriptpage.h"
#include "settingsstore.h"
#include "version.h"

#include <QCoreApplication>
#include <QIcon>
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
    ui.webView->setPage(scriptPage);
    ui.webView->setUrl(startUrl);
    connectScriptPage();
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
        const QString shown = url.isEmpty() ? QStringLiteral("about:blank") : url.toString();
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
                                           .arg(url.toString())));
    });
    connect(scriptPage, &ScriptPage::processFailed, this, &Stravenor::onPageProcessFailed);
    connect(scriptPage, &ScriptPage::downloadStarted, this, &Stravenor::onDownloadStarted);
    connect(scriptPage, &ScriptPage::downloadSaved, this, &Stravenor::onDownloadSaved);
    connect(scriptPage, &ScriptPage::downloadFailed, this, &Stravenor::onDownloadFailed);
    connect(scriptPage, &ScriptPage::fileChooserOpened, this, &Stravenor::onFileChooserOpened);
    scriptPage->setDownloadFolder(settings.downloadPath);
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
    statusBar()->clearMessage();
}

// What a run waits on: the bound of a wait, and the page's loads.
void Stravenor::createRunWatchers()
{
    waitTimer = new QTimer(this);
    waitTimer->setSingleShot(true);
    waitTimer->setTimerType(Qt::PreciseTimer); // a bound is never cut short
    connect(waitTimer, &QTimer::timeout, this, &Stravenor::onWaitTimedOut);
    statusFrameTimer = new QTimer(this);
    statusFrameTimer->setSingleShot(true);
    connect(statusFrameTimer, &QTimer::timeout, this, &Stravenor::resumeStatusPainting);
    createLoadWatcher();
}

void Stravenor::createLoadWatcher()
{
    loadWatcher = new LoadWatcher(ui.webView, this);
    connect(loadWatcher, &LoadWatcher::loadBecameDownload, this, &Stravenor::onLoadBecameDownload);
    connect(loadWatcher, &LoadWatcher::loadEndedWithoutPage, this,
            &Stravenor::onLoadEndedWithoutPage);
    connect(loadWatcher, &LoadWatcher::navigationsEnded, this, &Stravenor::onPageNavigationsEnded);
}

// The view, and with it its page, goes before the profile, made later: a profile must outlive
// its pages.
Stravenor::~Stravenor() = default;

void Stravenor::startFreshBrowsing()
{
    // Runs on a kept profile share its logins, as they were asked to.
    if (profileKept)
        return;
    QWebEngineProfile *const oldProfile = browsingProfile;
    ScriptPage *const oldPage = scriptPage;
    delete loadWatcher;
    browsingProfile = new QWebEngineProfile(this); // no storage name: off the record
    scriptPage = new ScriptPage(browsingProfile, ui.webView);
    scriptPage->setDialogsAnsweredAtOnce(settings.headless);
    scriptPage->setAcceptedCertificateHosts(settings.acceptedCertificates);
    ui.webView->setPage(scriptPage);
    connectScriptPage();
    createLoadWatcher();
    delete oldPage;
    delete oldProfile;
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
    scriptPage->setDialogsAnsweredAtOnce(settings.headless);
    scriptPage->setAcceptedCertificateHosts(settings.acceptedCertificates);
    scriptPage->setDownloadFolder(settings.downloadPath);
}
