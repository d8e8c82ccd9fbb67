#pragma once

#include "placeholders.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>
#include <optional>

class CertificateGate;
class DownloadKeeper;
class QAuthenticator;
class QWebEngineCertificateError;
class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;

// The page a script runs on, and the one place that answers what the page asks of the browser:
// its JavaScript dialogs, its console, the files it would download, the end of its process,
// logins, certificates, new windows, permissions and links for other programs.
// It tells the run what happened by signals; whoever shows the run only connects them.
//
// Its JavaScript dialogs show as any view's do, unless nobody is there to answer them: then
// each is answered at once, as its Cancel or close button would, and reported. Everything else
// a page asks is answered the same way with or without a window: a login is refused (the
// engine tried what the URL holds), an untrusted certificate is refused unless its host (on that
// port, when one is named) was named, a new window is opened in place of the page, a permission is
// denied, and a link to another program is not followed.
class ScriptPage : public QWebEnginePage
{
    Q_OBJECT
public:
    // A page of `profile` (the off-the-record default one when null).
    ScriptPage(QWebEngineProfile *profile, QObject *parent);

    // How the page answers what it asks, given all at once whenever a page is made or a run's
    // settings change.
    struct Settings
    {
        bool dialogsAnsweredAtOnce = false;
        // Hosts ("HOST" or "HOST:PORT") whose untrusted certificate is accepted, when the engine
        // lets it be.
        QStringList acceptedCertificateHosts;
        // Where the page's downloads are saved (absolute, made when missing); empty saves none.
        QString downloadFolder;
        // Where the proxy the engine takes from the environment, and its login, are read; none:
        // a proxy's login is never answered.
        EnvironmentLookup environment;
    };
    void setSettings(const Settings &settings);
    // Whether the page's downloads are saved: the one answer, also given with each download
    // (downloadStarted).
    bool savesDownloads() const;
    // Why the load that `info` reports failed, in a few words ("HTTP 404", "connection
    // refused", the login the server asked for, ...); empty when the engine said nothing.
    QString failureReason(const QWebEngineLoadingInfo &info) const;
    // Whether the last load of the page's main frame failed, so that it shows an error page.
    bool showsFailedLoad() const { return m_failedLoad; }

    // The engine's name of a certificate error ("net::ERR_CERT_AUTHORITY_INVALID").
    static QString certificateErrorName(int type);
    // Cancels the downloads under way, leaving no part of them behind.
    void cancelDownloads();
    // The files the page's next file chooser is answered with, once; none: it is shown (or, with
    // dialogs answered at once, answered with nothing) as any other.
    void setChosenFiles(std::optional<QStringList> paths) { m_chosenFiles = std::move(paths); }
    // Stops every hand-over of files to a field under way (WebElement::setFiles).
    void stopChoosingFiles();
    // What the page shows in an alert or a live region (role="alert", aria-live), on one line
    // and cut; empty when nothing, or when the page does not answer within a second. Answered
    // once, unless `context` is gone.
    void readAlert(QObject *context, std::function<void(const QString &)> answer);
    // Calls `done` once the page has drawn two frames since now, so that a picture taken then
    // shows what it shows now rather than an earlier frame; with false after `boundMs` when it
    // draws none (a page busy in a loop, a process that ended). Once, unless `context` is gone.
    void whenPainted(QObject *context, int boundMs, std::function<void(bool)> done);

signals:
    // `kind` is "alert", "confirm" or "prompt"; `message` is the dialog's text.
    void dialogDismissed(const QString &kind, const QString &message);
    // The page wrote to its console; an uncaught exception comes as an error. Nothing else shows
    // it: the engine's own echo would show secrets unmasked.
    void consoleMessage(bool error, const QString &message);
    // The untrusted certificate of `host` was accepted; `reason` is the engine's error name.
    void certificateAccepted(const QString &host, const QString &reason);
    // The page opened a new window, which now shows in place of the page, at `url`.
    void newWindowOpened(const QUrl &url);
    // The page asked to close its window; nothing was closed.
    void windowCloseAsked();
    // The page asked for a permission (`what`: "geolocation", "notifications", ...), denied.
    void permissionDenied(const QString &what);
    // The page went to a link for another program (mailto:, tel:, ...), which was not followed.
    void externalLinkRefused(const QUrl &url);
    // The page started a download, by a load or by itself: `saved` when it is being saved (one
    // of downloadSaved or downloadFailed follows), else the engine stops that load and drops the
    // file.
    void downloadStarted(quint32 id, const QUrl &url, bool saved);
    // The page's script followed a link to download `url` (as `name`, when the link names it),
    // which the engine started, or dropped: it starts at most 10 downloads a second from one
    // frame, and tells nothing of those it drops. A started one is told by downloadStarted too,
    // before or after this, under the address it ends at.
    void downloadAsked(const QUrl &url, const QString &name, bool dropped);
    void downloadSaved(quint32 id, const QString &path, qint64 bytes);
    void downloadFailed(quint32 id, const QUrl &url, const QString &reason);
    // The page opened a file chooser, answered with the files of setChosenFiles if any.
    void fileChooserOpened();
    // The page's process ended other than normally; `how` says how ("crashed", "was killed",
    // "ended abnormally"). The page answers nothing more and never finishes a load.
    void processFailed(const QString &how);

protected:
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                          const QString &defaultValue, QString *result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceID) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;

private:
    void answerRequests();
    void watchDownloadLinks(bool watch);
    void onLogin(const QUrl &url, QAuthenticator *authenticator, const QString &proxyHost);
    void onCertificateError(const QWebEngineCertificateError &error);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void onDownloadRequested(QWebEngineDownloadRequest *download);
    void onProcessTerminated(RenderProcessTerminationStatus status);

    // A login the page's server or proxy asked for and was refused.
    struct Login
    {
        QUrl url;
        QString realm;
        QString proxyHost;     // empty: the server asked
        QString proxyVariable; // where the proxy's login would be given
    };

    bool m_answerAtOnce = false;
    EnvironmentLookup m_environment;
    bool m_proxyLoginGiven = false; // since the main frame's last load began
    bool m_failedLoad = false;
    QList<Login> m_logins;           // since the main frame's last load began
    bool m_newWindowOpening = false; // until the new window's first load begins
    DownloadKeeper *m_keeper;
    CertificateGate *m_certificateGate;
    int m_downloadsCancelled = 0; // times cancelDownloads() was asked
    QString m_downloadPrefix;     // of the console lines that tell of downloads asked for
    std::optional<QStringList> m_chosenFiles;
    int m_paintAsks = 0; // whenPainted's, told apart by their number
};
