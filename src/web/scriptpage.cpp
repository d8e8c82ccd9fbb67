#include "scriptpage.h"

#include "webelement.h"

ScriptPage::ScriptPage(QObject *parent) : QWebEnginePage(parent)
{
    WebElement::prepare(this);
}

ScriptPage::ScriptPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    WebElement::prepare(this);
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
