#pragma once

#include "modalcatcher.h"
#include "stravenor.h"
#include "stravenorinspector.h"
#include "testserver.h"

#include <QStatusBar>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>

// A fresh window, a local web server and a box answerer for every test that runs scripts.
// In scripts, "$BASE" stands for the server's address (http://127.0.0.1:PORT).
class RunFixture
{
public:
    void setUp();
    void tearDown();

    Stravenor &window() { return *m_window; }
    Ui::StravenorClass &ui() { return StravenorInspector::ui(*m_window); }
    TestServer &server() { return m_server; }
    ModalCatcher &catcher() { return *m_catcher; }
    QString base() const;

    // The temporary folder the scripts are written to.
    QString folder() const { return m_dir.path(); }
    // Writes `script` to a file in a temporary folder and returns its absolute path.
    QString writeScript(const QByteArray &script);
    // Writes the script, puts its path into the path field and presses START.
    void start(const QByteArray &script);
    // Runs the event loop until `condition` holds or `timeoutMs` has passed.
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs);
    // Waits until the run's outcome box has been shown and answered.
    bool waitForOutcome(int timeoutMs = 30000);
    // Text of the one outcome box so far (empty when there is none).
    QString outcomeText() const;
    bool outcomeIsFailure() const;
    // The failure as a user is told it: a failed load's reason, "the load failed: REASON", on
    // the line before the outcome box's text; the box's text alone for any other outcome.
    QString toldFailure() const;

    // Runs `code` in the page and waits for its result.
    QVariant evaluate(const QString &code);

    const QStringList &statusMessages() const { return m_statusMessages; }
    const QList<int> &progressValues() const { return m_progressValues; }
    // Each page dialog answered without a box: {line, kind, message}.
    const QList<QStringList> &dismissedDialogs() const { return m_dismissedDialogs; }

private:
    TestServer m_server;
    QTemporaryDir m_dir;
    std::unique_ptr<Stravenor> m_window;
    std::unique_ptr<ModalCatcher> m_catcher;
    QStringList m_statusMessages;
    QList<int> m_progressValues;
    QList<QStringList> m_dismissedDialogs;
    QString m_loadFailure;
    int m_scripts = 0;
};
