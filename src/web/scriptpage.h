#pragma once

#include <QWebEnginePage>

// The page a script runs on. It shows the page's JavaScript dialogs as any view does, unless
// nobody is there to answer them: then each is answered at once, as its Cancel or close button
// would, and reported.
class ScriptPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit ScriptPage(QObject *parent = nullptr);
    ScriptPage(QWebEngineProfile *profile, QObject *parent);

    void setDialogsAnsweredAtOnce(bool atOnce) { m_answerAtOnce = atOnce; }

signals:
    // `kind` is "alert", "confirm" or "prompt"; `message` is the dialog's text.
    void dialogDismissed(const QString &kind, const QString &message);

protected:
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg,
                          const QString &defaultValue, QString *result) override;

private:
    bool m_answerAtOnce = false;
};
