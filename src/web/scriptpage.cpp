#include "scriptpage.h"

#include "webelement.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

ScriptPage::ScriptPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile ? profile : QWebEngineProfile::defaultProfile(), parent)
{
    WebElement::prepare(this);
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

// Not accepted, the download is dropped by the engine once this returns.
void ScriptPage::onDownloadRequested(QWebEngineDownloadRequest *download)
{
    if (download->page() == this)
        emit downloadRefused(download->url());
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
