#include "rundownloads.h"

#include "loadwatcher.h"
#include "scriptpage.h"

#include <algorithm>
#include <utility>

RunDownloads::RunDownloads(ScriptPage *page, LoadWatcher *loads, QObject *parent)
    : QObject(parent), m_page(page), m_loads(loads)
{
    connect(page, &ScriptPage::downloadStarted, this, &RunDownloads::onStarted);
    connect(page, &ScriptPage::downloadSaved, this, &RunDownloads::onSaved);
    connect(page, &ScriptPage::downloadFailed, this, &RunDownloads::onFailed);
    connect(loads, &LoadWatcher::navigationsEnded, this, &RunDownloads::settleIfDone);
}

void RunDownloads::begin()
{
    end();
    m_running = true;
}

void RunDownloads::end()
{
    if (!m_under.isEmpty())
        m_page->cancelDownloads();
    m_under.clear();
    m_awaited.clear();
    m_running = false;
    m_line = 0;
    m_loadWaits = false;
    m_settled = nullptr;
}

QStringList RunDownloads::urls() const
{
    QStringList urls;
    for (const Under &under : m_under)
        urls.append(under.url.toString());
    urls.sort();
    return urls;
}

int RunDownloads::firstLine() const
{
    if (m_under.isEmpty())
        return 0;
    return std::min_element(m_under.cbegin(), m_under.cend(),
                            [](const Under &a, const Under &b) { return a.line < b.line; })
        ->line;
}

void RunDownloads::whenSettled(QObject *context, std::function<void()> settled)
{
    m_settledContext = context;
    m_settled = std::move(settled);
    if (!isEmpty())
        return;
    if (!m_page->savesDownloads()) {
        settleIfDone();
        return;
    }
    m_loads->askNavigating([this, guard = QPointer<RunDownloads>(this)](bool navigating) {
        if (guard && !navigating)
            settleIfDone();
    });
}

void RunDownloads::settleIfDone()
{
    if (!m_settled || !isEmpty())
        return;
    const std::function<void()> settled = std::exchange(m_settled, nullptr);
    if (m_settledContext)
        settled();
}

void RunDownloads::onStarted(quint32 id, const QUrl &url, bool saved)
{
    if (!m_running)
        return;
    if (!saved) {
        emit notSaved(url);
        return;
    }
    m_under.insert(id, {url, m_line});
    if (m_loadWaits) {
        m_awaited.insert(id);
        // That load has ended: it shows no page, and must never be asked for again.
        m_loads->forgetAskedLoad();
    }
}

void RunDownloads::onSaved(quint32 id, const QString &path, qint64 bytes)
{
    if (!m_under.contains(id)) {
        emit saved(0, path, bytes);
        return;
    }
    const int line = m_under.take(id).line;
    const bool awaited = m_awaited.remove(id);
    emit saved(line, path, bytes);
    if (awaited && m_awaited.isEmpty())
        emit awaitedSaved();
    settleIfDone();
}

void RunDownloads::onFailed(quint32 id, const QUrl &url, const QString &reason)
{
    if (!m_under.contains(id))
        return;
    const int line = m_under.take(id).line;
    m_awaited.remove(id);
    emit failed(line, url, reason);
}
