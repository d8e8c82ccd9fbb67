#pragma once

#include <QStringList>
#include <QWebEnginePage>

#include <optional>

class DownloadKeeper;
class QWebEngineDownloadRequest;

// The page a script runs on, and the one place that answers what the page asks of the browser:
// its JavaScript dialogs, its console, the files it would download, the end of its process.
// It tells the run what happened by signals; whoever shows the run only connects them.
//
// Its JavaScript dialogs show as any view's do, unless nobody is there to answer them: then
// each is answered at once, as its Cancel or close button would, and reported.
class ScriptPage : public QWebEnginePage
{
    Q_OBJECT
public:
    // A page of `profile` (the off-the-record default one when null).
    ScriptPage(QWebEngineProfile *profile, QObject *parent);

    void setDialogsAnsweredAtOnce(bool atOnce) { m_answerAtOnce = atOnce; }
    // Where the page's downloads are saved (absolute, made when missing); empty saves none.
    void setDownloadFolder(const QString &folder);
    // Cancels the downloads under way, leaving no part of them behind.
    void cancelDownloads();
    // The files the page's next file chooser is answered with; the chooser is answered once.
    void setChosenFiles(const QStringList &paths);

signals:
    // `kind` is "alert", "confirm" or "prompt"; `message` is the dialog's text.
    void dialogDismissed(const QString &kind, const QString &message);
    // The page wrote to its console; an uncaught exception comes as an error. Nothing else shows
    // it: the engine's own echo would show secrets unmasked.
    void consoleMessage(bool error, const QString &message);
    // The page started a download, by a load or by itself: `saved` when it is being saved (one
    // of downloadSaved or downloadFailed follows), else the engine stops that load and drops the
    // file.
    void downloadStarted(quint32 id, const QUrl &url, bool saved);
    void downloadSaved(quint32 id, const QString &path, qint64 bytes);
    void downloadFailed(quint32 id, const QUrl &url, const QString &reason);
    // The page opened a file chooser: `answered` when it got the files set by setChosenFiles.
    void fileChooserOpened(bool answered);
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
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;

private:
    void onDownloadRequested(QWebEngineDownloadRequest *download);
    void onProcessTerminated(RenderProcessTerminationStatus status);

    bool m_answerAtOnce = false;
    DownloadKeeper *m_keeper;
    std::optional<QStringList> m_chosenFiles;
};
