#include "scriptpage.h"

#include "downloadkeeper.h"
#include "webelement.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

ScriptPage::ScriptPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile ? profile : QWebEngineProfile::defaultProfile(), parent),
      m_keeper(new DownloadKeeper(this))
{
    WebElement::prepare(this);
    connect(m_keeper, &DownloadKeeper::downloadSaved, this, &ScriptPage::downloadSaved);
    connect(m_keeper, &DownloadKeeper::downloadFailed, this, &ScriptPage::downloadFailed);
    // The profile asks about the downloads of all its pages; each page answers for its own.
    connect(this->profile(), &QWebEngineProfile::downloadRequested, this,
            &ScriptPage::onDownloadRequested);
    connect(this, &QWebEnginePage::renderProcessTerminated, this,
            [this](RenderProcessTerminationStatus status, int) { onProcessTerminated(status); });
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
    emit consoleMessage(level == ErrorMessageLevel, message);
}

void ScriptPage::setDownloadFolder(const QString &folder)
{
    m_keeper->setFolder(folder);
}

void ScriptPage::cancelDownloads()
{
    m_keeper->cancelAll();
}

// Not accepted, the download is dropped by the engine once this returns.
void ScriptPage::onDownloadRequested(QWebEngineDownloadRequest *download)
{
    if (download->page() != this)
        return;
    const bool saved = m_keeper->keep(download);
    emit downloadStarted(download->id(), download->url(), saved);
}

void ScriptPage::setChosenFiles(const QStringList &paths)
{
    m_chosenFiles = paths;
}

// A chooser we opened gets the files prepared for it. Any other shows the dialog for the user,
// unless nobody is there to choose: then it gets nothing, as if cancelled.
QStringList ScriptPage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                    const QStringList &acceptedMimeTypes)
{
    const bool answered = m_chosenFiles.has_value();
    emit fileChooserOpened(answered);
    if (answered)
        return *std::exchange(m_chosenFiles, std::nullopt);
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
