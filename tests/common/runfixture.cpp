/*
 * Drives the real window through scripts as a user would and records what it reports. setUp()
 * makes the window and connects its signals to the lists here; start() writes a script and clicks
 * the button; waitForOutcome() then waits until the catcher has recorded a box, whose text and
 * icon tell how the run ended.
 */
#include "runfixture.h"

#include "waituntil.h"

#include <QProgressBar>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <optional>

void RunFixture::setUp()
{
    // The port is 0 until the server listens. Later tests find it running and keep the same
    // address.
    if (!m_server.port())
        QVERIFY(m_server.start());
    m_server.clearRequests();
    m_window = std::make_unique<Stravenor>();
    m_catcher = std::make_unique<ModalCatcher>();
    // The records belong to the fixture, not to the window, so an earlier test's entries would
    // otherwise remain.
    m_statusMessages.clear();
    m_progressValues.clear();
    m_dismissedDialogs.clear();
    m_loadFailure.clear();
    // The window is the context of these connections, so they end when it is destroyed.
    QObject::connect(m_window->statusBar(), &QStatusBar::messageChanged, m_window.get(),
                     [this](const QString &message) {
                         // The signal also comes with an empty text when a message is cleared.
                         if (!message.isEmpty())
                             m_statusMessages.append(message);
                     });
    QObject::connect(StravenorInspector::progressBar(*m_window), &QProgressBar::valueChanged,
                     m_window.get(), [this](int value) { m_progressValues.append(value); });
    QObject::connect(m_window.get(), &Stravenor::pageDialogDismissed, m_window.get(),
                     [this](int line, const QString &kind, const QString &message) {
                         m_dismissedDialogs.append({QString::number(line), kind, message});
                     });
    QObject::connect(m_window.get(), &Stravenor::loadFailed, m_window.get(),
                     [this](int, const QString &reason) { m_loadFailure = reason; });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void RunFixture::tearDown()
{
    // The window goes first, while the catcher still exists to answer its boxes.
    m_window.reset();
    m_catcher.reset();
}

QString RunFixture::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.port());
}

QString RunFixture::writeScript(const QByteArray &script)
{
    const QString path = m_dir.filePath(QStringLiteral("script%1.txt").arg(++m_scripts));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray text = script;
    // The port is known only at run time, so the address is filled in as the file is written.
    text.replace("$BASE", base().toLatin1());
    file.write(text);
    return path;
}

void RunFixture::start(const QByteArray &script)
{
    ui().lineEdit->setText(writeScript(script));
    ui().btnStart->click();
}

bool RunFixture::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return ::waitUntil(condition, timeoutMs);
}

bool RunFixture::waitForOutcome(int timeoutMs)
{
    return waitUntil([this] { return !m_catcher->boxes().isEmpty(); }, timeoutMs);
}

QString RunFixture::outcomeText() const
{
    // The first box counts, even if others followed it.
    return m_catcher->boxes().isEmpty() ? QString() : m_catcher->boxes().constFirst().text;
}

QString RunFixture::toldFailure() const
{
    // A reason of "HTTP 404" gives "the load failed: HTTP 404", a line break, then the box's text.
    if (m_loadFailure.isEmpty())
        return outcomeText();
    return QStringLiteral("the load failed: ") + m_loadFailure + QLatin1Char('\n') + outcomeText();
}

bool RunFixture::outcomeIsFailure() const
{
    return !m_catcher->boxes().isEmpty() && m_catcher->boxes().constFirst().critical;
}

QVariant RunFixture::evaluate(const QString &code)
{
    // Shared, so that an answer arriving after a timed-out wait writes nowhere dangerous.
    auto answer = std::make_shared<std::optional<QVariant>>();
    ui().webView->page()->runJavaScript(code, [answer](const QVariant &value) { *answer = value; });
    (void)waitUntil([answer] { return answer->has_value(); }, 10000);
    return answer->value_or(QVariant());
}
