#include "scriptpage.h"

#include "certificategate.h"
#include "downloadkeeper.h"
#include "filechoice.h"
#include "onceanswer.h"
#include "pagescript.h"
#include "proxylogin.h"
#include "scriptframe.h"
#include "scriptworld.h"
#include "servername.h"
#include "webelement.h"

#include <QAuthenticator>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

ScriptPage::ScriptPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile ? profile : QWebEngineProfile::defaultProfile(), parent),
      m_keeper(new DownloadKeeper(this)), m_certificateGate(new CertificateGate(this))
{
    setUrlRequestInterceptor(m_certificateGate);
    WebElement::prepare(this);
    answerRequests();
}

// Only where downloads are saved: elsewhere a dropped download would be lost all the same, and
// the page's own world is best left as the page made it.
void ScriptPage::watchDownloadLinks(bool watch)
{
    const QList<QWebEngineScript> installed = scripts().find(QStringLiteral("stravenor-downloads"));
    if (watch == !installed.isEmpty())
        return;
    for (const QWebEngineScript &script : installed)
        scripts().remove(script);
    if (!watch)
        return;
    if (m_downloadPrefix.isEmpty())
        m_downloadPrefix = QStringLiteral("stravenor-") + unguessableText() + QLatin1Char(':');
    QWebEngineScript watcher;
    watcher.setName(QStringLiteral("stravenor-downloads"));
    watcher.setSourceCode(
        callPageScript("pagedownloads", PageInput().add("prefix", m_downloadPrefix)) +
        QLatin1Char(';'));
    watcher.setInjectionPoint(QWebEngineScript::DocumentCreation);
    watcher.setWorldId(ScriptWorld::Page);
    watcher.setRunsOnSubFrames(true);
    scripts().insert(watcher);
}

namespace {
// What a permission the page asks for is called, by the engine's name for its kind: the same
// names in the older and the newer way the engine asks.
template <typename Kind> QString permissionName(Kind kind)
{
    static const QHash<QByteArray, QString> names = {
        {"MediaAudioCapture", QStringLiteral("the microphone")},
        {"MediaVideoCapture", QStringLiteral("the camera")},
        {"MediaAudioVideoCapture", QStringLiteral("the camera and microphone")},
        {"DesktopVideoCapture", QStringLiteral("screen sharing")},
        {"DesktopAudioVideoCapture", QStringLiteral("screen sharing with sound")},
        {"MouseLock", QStringLiteral("the mouse pointer")},
        {"Notifications", QStringLiteral("notifications")},
        {"Geolocation", QStringLiteral("geolocation")},
        {"ClipboardReadWrite", QStringLiteral("the clipboard")},
        {"LocalFontsAccess", QStringLiteral("the local fonts")},
    };
    return names.value(QByteArray(QMetaEnum::fromType<Kind>().valueToKey(int(kind))),
                       QStringLiteral("a permission"));
}

// Schemes the engine shows itself; any other belongs to another program.
bool isShownByTheEngine(const QUrl &url)
{
    static const QStringList schemes = {
        QStringLiteral("http"),        QStringLiteral("https"),      QStringLiteral("file"),
        QStringLiteral("about"),       QStringLiteral("data"),       QStringLiteral("blob"),
        QStringLiteral("qrc"),         QStringLiteral("javascript"), QStringLiteral("chrome-error"),
        QStringLiteral("view-source"), QStringLiteral("filesystem"), QStringLiteral("ws"),
        QStringLiteral("wss")};
    return url.scheme().isEmpty() || schemes.contains(url.scheme().toLower());
}

bool sameServer(const QUrl &a, const QUrl &b)
{
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}
} // namespace

// The engine asks every page's owner; each page answers for itself.
void ScriptPage::answerRequests()
{
    connect(m_keeper, &DownloadKeeper::downloadSaved, this, &ScriptPage::downloadSaved);
    connect(m_keeper, &DownloadKeeper::downloadFailed, this, &ScriptPage::downloadFailed);
    // The profile asks about the downloads of all its pages; each page answers for its own.
    connect(this->profile(), &QWebEngineProfile::downloadRequested, this,
            &ScriptPage::onDownloadRequested);
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            [this](RenderProcessTerminationStatus status, int) { onProcessTerminated(status); });
    connect(this, &QWebEnginePage::authenticationRequired, this,
            [this](const QUrl &url, QAuthenticator *authenticator) {
                onLogin(url, authenticator, QString());
            });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this, &ScriptPage::onLogin);
    connect(this, &QWebEnginePage::certificateError, this, &ScriptPage::onCertificateError);
    connect(this, &QWebEnginePage::loadingChanged, this, &ScriptPage::onLoadingChanged);
    connect(this, &QWebEnginePage::windowCloseRequested, this, &ScriptPage::windowCloseAsked);
    // Left to the engine, a link for another program is followed only after a click, and then
    // handed to the desktop unless acceptNavigationRequest refuses it: all of them come there.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    connect(this, &QWebEnginePage::permissionRequested, this,
            [this](QWebEnginePermission permission) {
                permission.deny();
                emit permissionDenied(permissionName(permission.permissionType()));
            });
#else
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, Feature feature) {
                setFeaturePermission(origin, feature, PermissionDeniedByUser);
                emit permissionDenied(permissionName(feature));
            });
#endif
}

// The engine has already tried what the URL holds: asking again would only repeat the refusal,
// and nobody is there to type a password. The engine ignores the login written in a proxy
// variable; it is given here, once, as the URL's is.
void ScriptPage::onLogin(const QUrl &url, QAuthenticator *authenticator, const QString &proxyHost)
{
    QString variable;
    if (!proxyHost.isEmpty() && m_environment) {
        const ProxyLogin proxy = proxyLoginFor(url.scheme(), m_environment);
        QString host = proxyHost;
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        if (!proxy.host.isEmpty() && proxy.host.compare(host, Qt::CaseInsensitive) == 0) {
            variable = proxy.variable;
            if (!proxy.user.isEmpty() && !std::exchange(m_proxyLoginGiven, true)) {
                authenticator->setUser(proxy.user);
                authenticator->setPassword(proxy.password);
                return;
            }
        }
    }
    m_logins.append({url, authenticator->realm(), proxyHost, variable});
    *authenticator = QAuthenticator(); // a null one cancels the login
}

void ScriptPage::onCertificateError(const QWebEngineCertificateError &error)
{
    QWebEngineCertificateError answer = error;
    const QUrl url = error.url();
    if (m_certificateGate->accepts(url) && error.isOverridable()) {
        answer.acceptCertificate();
        const QList<QSslCertificate> chain = error.certificateChain();
        m_certificateGate->remember(url, chain.value(0), certificateErrorName(error.type()));
        emit certificateAccepted(url.host(), certificateErrorName(error.type()));
        return;
    }
    answer.rejectCertificate();
}

void ScriptPage::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_logins.clear();
        m_proxyLoginGiven = false;
        // The new window's first load is where it goes.
        if (std::exchange(m_newWindowOpening, false))
            emit newWindowOpened(info.url());
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        m_failedLoad = true;
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        m_failedLoad = false;
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        break;
    }
}

QString ScriptPage::certificateErrorName(int type)
{
    switch (type) {
    case QWebEngineCertificateError::SslPinnedKeyNotInCertificateChain:
        return QStringLiteral("net::ERR_SSL_PINNED_KEY_NOT_IN_CERT_CHAIN");
    case QWebEngineCertificateError::CertificateCommonNameInvalid:
        return QStringLiteral("net::ERR_CERT_COMMON_NAME_INVALID");
    case QWebEngineCertificateError::CertificateDateInvalid:
        return QStringLiteral("net::ERR_CERT_DATE_INVALID");
    case QWebEngineCertificateError::CertificateAuthorityInvalid:
        return QStringLiteral("net::ERR_CERT_AUTHORITY_INVALID");
    case QWebEngineCertificateError::CertificateContainsErrors:
        return QStringLiteral("net::ERR_CERT_CONTAINS_ERRORS");
    case QWebEngineCertificateError::CertificateNoRevocationMechanism:
        return QStringLiteral("net::ERR_CERT_NO_REVOCATION_MECHANISM");
    case QWebEngineCertificateError::CertificateUnableToCheckRevocation:
        return QStringLiteral("net::ERR_CERT_UNABLE_TO_CHECK_REVOCATION");
    case QWebEngineCertificateError::CertificateRevoked:
        return QStringLiteral("net::ERR_CERT_REVOKED");
    case QWebEngineCertificateError::CertificateInvalid:
        return QStringLiteral("net::ERR_CERT_INVALID");
    case QWebEngineCertificateError::CertificateWeakSignatureAlgorithm:
        return QStringLiteral("net::ERR_CERT_WEAK_SIGNATURE_ALGORITHM");
    case QWebEngineCertificateError::CertificateNonUniqueName:
        return QStringLiteral("net::ERR_CERT_NON_UNIQUE_NAME");
    case QWebEngineCertificateError::CertificateWeakKey:
        return QStringLiteral("net::ERR_CERT_WEAK_KEY");
    case QWebEngineCertificateError::CertificateNameConstraintViolation:
        return QStringLiteral("net::ERR_CERT_NAME_CONSTRAINT_VIOLATION");
    case QWebEngineCertificateError::CertificateValidityTooLong:
        return QStringLiteral("net::ERR_CERT_VALIDITY_TOO_LONG");
    case QWebEngineCertificateError::CertificateTransparencyRequired:
        return QStringLiteral("net::ERR_CERTIFICATE_TRANSPARENCY_REQUIRED");
    case QWebEngineCertificateError::CertificateSymantecLegacy:
        return QStringLiteral("net::ERR_CERT_SYMANTEC_LEGACY");
    case QWebEngineCertificateError::CertificateKnownInterceptionBlocked:
        return QStringLiteral("net::ERR_CERT_KNOWN_INTERCEPTION_BLOCKED");
    case QWebEngineCertificateError::SslObsoleteVersion:
        return QStringLiteral("net::ERR_SSL_OBSOLETE_VERSION");
    default:
        break;
    }
    return QStringLiteral("net::error %1").arg(type);
}

QString ScriptPage::failureReason(const QWebEngineLoadingInfo &info) const
{
    for (const Login &login : m_logins) {
        const QString realm =
            login.realm.isEmpty() ? QString() : QStringLiteral(", realm \"%1\"").arg(login.realm);
        if (!login.proxyHost.isEmpty())
            return QStringLiteral("the proxy %1 asks for a login: HTTP 407%2; put USER:PASSWORD "
                                  "in %3")
                .arg(login.proxyHost, realm,
                     login.proxyVariable.isEmpty() ? QStringLiteral("http_proxy")
                                                   : login.proxyVariable);
        if (sameServer(login.url, info.url()))
            return QStringLiteral("the server asks for a login: HTTP 401%1; put USER:PASSWORD "
                                  "in the URL")
                .arg(realm);
    }
    const QString notTrusted = QStringLiteral("the certificate is not trusted: ");
    // Stopped by the gate, for the engine would have taken it: ERR_BLOCKED_BY_CLIENT, or
    // ERR_ACCESS_DENIED as Qt 6.8 and later report a blocked request.
    if (const QString refused = m_certificateGate->refusedCertificate(info.url());
        !refused.isEmpty() && (info.errorCode() == -20 || info.errorCode() == -10))
        return notTrusted + refused;
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return QStringLiteral("HTTP %1").arg(info.errorCode());
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return notTrusted + certificateErrorName(info.errorCode());
    case QWebEngineLoadingInfo::NoErrorDomain:
        return QString();
    default:
        break;
    }
    switch (info.errorCode()) {
    case -6:
        return QStringLiteral("file not found");
    case -7:
    case -118:
        return QStringLiteral("timed out");
    case -100:
    case -101:
        return QStringLiteral("connection closed");
    case -102:
        return QStringLiteral("connection refused");
    case -105:
    case -137:
        return QStringLiteral("host not found");
    case -109:
        return QStringLiteral("address unreachable");
    case -130:
        return QStringLiteral("the proxy cannot be reached");
    case -312:
        return QStringLiteral("a port the engine does not connect to");
    case -324:
        return QStringLiteral("the server sent nothing");
    default:
        break;
    }
    // The engine's own text is a page template but for the network's errors.
    const QString text = info.errorString();
    return text.startsWith(QLatin1String("net::"))
               ? text
               : QStringLiteral("error %1").arg(info.errorCode());
}

void ScriptPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    if (!m_answerAtOnce) {
        QWebEnginePage::javaScriptAlert(securityOrigin, msg);
        return;
    }
    emit dialogDismissed(QStringLiteral("alert"), msg);
}

bool ScriptPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    if (!m_answerAtOnce)
        return QWebEnginePage::javaScriptConfirm(securityOrigin, msg);
    // Cancel: nobody agreed to whatever the page asks.
    emit dialogDismissed(QStringLiteral("confirm"), msg);
    return false;
}

bool ScriptPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                                  const QString &defaultValue, QString *result)
{
    if (!m_answerAtOnce)
        return QWebEnginePage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
    emit dialogDismissed(QStringLiteral("prompt"), msg);
    return false;
}

void ScriptPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                          const QString &message, int, const QString &)
{
    if (!m_downloadPrefix.isEmpty() && message.startsWith(m_downloadPrefix)) {
        const QVariantMap told =
            QJsonDocument::fromJson(message.mid(m_downloadPrefix.size()).toUtf8())
                .object()
                .toVariantMap();
        const QUrl url(told.value(QStringLiteral("url")).toString());
        if (url.isValid())
            emit downloadAsked(url, told.value(QStringLiteral("name")).toString(),
                               told.value(QStringLiteral("dropped")).toBool());
        return;
    }
    // The engine refuses a page it did not open by script its closing, telling only the console.
    if (message == QLatin1String("Scripts may close only the windows that were opened by them."))
        emit windowCloseAsked();
    emit consoleMessage(level == ErrorMessageLevel, message);
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
namespace {
// Stands for a new window until the window's first load says where it goes, which it then
// refuses: never shown, it lives no longer than that.
class WindowOpening : public QWebEnginePage
{
public:
    WindowOpening(QWebEngineProfile *profile, QObject *parent,
                  std::function<void(const QUrl &)> goes)
        : QWebEnginePage(profile, parent), m_goes(std::move(goes))
    {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (isMainFrame && m_goes) {
            // Told after the engine's call has returned, and gone once told.
            QMetaObject::invokeMethod(
                parent(), [goes = std::move(m_goes), url] { goes(url); }, Qt::QueuedConnection);
            m_goes = nullptr;
            deleteLater();
        }
        return false;
    }

private:
    std::function<void(const QUrl &)> m_goes;
};
} // namespace
#endif

// The one view shows one page: the new window takes the place of this one.
QWebEnginePage *ScriptPage::createWindow(WebWindowType)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // This engine no longer tells this page what a window it puts in this page's place asks
    // (its dialogs, its console, its closing): the window's address is loaded here instead. A
    // form sent to a new window comes by its address alone.
    return new WindowOpening(profile(), this, [this](const QUrl &url) {
        if (!isShownByTheEngine(url)) {
            emit externalLinkRefused(url);
            return;
        }
        m_newWindowOpening = true;
        load(url);
    });
#else
    // The engine puts the new window in place of this page once this returns, dropping what
    // code running on this page would have answered: the code that opened the window among it.
    ScriptFrame::answerForReplacedPage(this);
    m_newWindowOpening = true;
    return this;
#endif
}

// Left to the engine, a link to another program would be handed to the desktop.
bool ScriptPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isShownByTheEngine(url)) {
        emit externalLinkRefused(url);
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void ScriptPage::setSettings(const Settings &settings)
{
    m_answerAtOnce = settings.dialogsAnsweredAtOnce;
    m_environment = settings.environment;
    m_certificateGate->setAcceptedHosts(settings.acceptedCertificateHosts);
    m_keeper->setFolder(settings.downloadFolder);
    watchDownloadLinks(!settings.downloadFolder.isEmpty());
}

bool ScriptPage::savesDownloads() const
{
    return m_keeper->keeps();
}

void ScriptPage::cancelDownloads()
{
    ++m_downloadsCancelled;
    m_keeper->cancelAll();
}

// Not accepted, the download is dropped by the engine once this returns. Its start is told
// first: the keeper may tell at once that it failed.
void ScriptPage::onDownloadRequested(QWebEngineDownloadRequest *download)
{
    if (download->page() != this)
        return;
    const bool saved = m_keeper->keeps();
    const int cancelled = m_downloadsCancelled;
    emit downloadStarted(download->id(), download->url(), saved);
    // Whoever heard of it may have cancelled every download, this one too: it is never kept.
    if (saved && cancelled == m_downloadsCancelled)
        m_keeper->keep(download);
}

void ScriptPage::stopChoosingFiles()
{
    for (FileChoice *choice : findChildren<FileChoice *>(Qt::FindDirectChildrenOnly))
        choice->stop();
}

void ScriptPage::readAlert(QObject *context, std::function<void(const QString &)> answer)
{
    // A page busy in a loop of its own answers nothing: what it shows is then unknown.
    constexpr int NoAnswerMs = 1000;
    const OnceAnswer<QString> tell(
        context, NoAnswerMs, [] { return QString(); }, std::move(answer));
    runJavaScript(pageScript("pagealert"), ScriptWorld::Ours,
                  [tell](const QVariant &text) { tell(text.toString()); });
}

void ScriptPage::whenPainted(QObject *context, int boundMs, std::function<void(bool)> done)
{
    constexpr int LookMs = 10;
    const OnceAnswer<bool> tell(
        context, boundMs, [] { return false; }, std::move(done));
    const int ask = ++m_paintAsks;
    // In our world: the page sees neither the frames asked for nor the mark.
    runJavaScript(QStringLiteral("requestAnimationFrame(function () { requestAnimationFrame("
                                 "function () { window.stravenorPainted = %1; }); }); 0")
                      .arg(ask),
                  ScriptWorld::Ours);
    // Each look holds the next through its answer, never itself: nothing is left once told.
    auto look = std::make_shared<std::function<void()>>();
    const QPointer<ScriptPage> page(this);
    *look = [page, ask, tell, weak = std::weak_ptr(look), context] {
        const auto self = weak.lock();
        if (!page || !self || tell.answered())
            return;
        page->runJavaScript(QStringLiteral("window.stravenorPainted >= %1").arg(ask),
                            ScriptWorld::Ours, [tell, self, context](const QVariant &painted) {
                                if (painted.toBool())
                                    tell(true);
                                else if (!tell.answered())
                                    QTimer::singleShot(LookMs, context, [self] { (*self)(); });
                            });
    };
    (*look)();
}

// A chooser we opened gets the files prepared for it. Any other shows the dialog for the user,
// unless nobody is there to choose: then it gets nothing, as if cancelled.
QStringList ScriptPage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                    const QStringList &acceptedMimeTypes)
{
    const std::optional<QStringList> chosen = std::exchange(m_chosenFiles, std::nullopt);
    emit fileChooserOpened();
    if (chosen)
        return *chosen;
    if (m_answerAtOnce)
        return {};
    return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
}

void ScriptPage::onProcessTerminated(RenderProcessTerminationStatus status)
{
    switch (status) {
    case NormalTerminationStatus:
        return;
    case CrashedTerminationStatus:
        emit processFailed(QStringLiteral("crashed"));
        return;
    case KilledTerminationStatus:
        emit processFailed(QStringLiteral("was killed"));
        return;
    case AbnormalTerminationStatus:
        break;
    }
    emit processFailed(QStringLiteral("ended abnormally"));
}
