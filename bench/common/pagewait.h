#pragma once

#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>
#include <optional>

// Waits in a real event loop until finish(): QTest::qWaitFor sleeps 10 ms whenever no event is
// ready, which would stall every page round trip.
class Waiter
{
public:
    void finish()
    {
        m_done = true;
        m_loop.quit();
    }
    bool wait(int timeoutMs)
    {
        if (!m_done) {
            QTimer::singleShot(timeoutMs, &m_loop, &QEventLoop::quit);
            m_loop.exec();
        }
        return m_done;
    }

private:
    QEventLoop m_loop;
    bool m_done = false;
};

// The value of `code` run in the page's world, or an invalid value after ten seconds.
inline QVariant evaluate(QWebEnginePage *page, const QString &code)
{
    auto answer = std::make_shared<std::optional<QVariant>>();
    Waiter waiter;
    page->runJavaScript(code, [answer, &waiter](const QVariant &value) {
        *answer = value;
        waiter.finish();
    });
    waiter.wait(10000);
    return answer->value_or(QVariant());
}
