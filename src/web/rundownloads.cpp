/*
 * Keeps count of a run's downloads by matching two reports of each: the page's ask and the
 * engine's start. An ask waits in m_asked until a start takes it off; the started download stays
 * in m_under until it is saved or has failed. Once both are empty, settleIfDone can call the
 * callback left by whenSettled. The line and load state set at the moment of a report decide what
 * the download is charged to.
 */
#include "rundownloads.h"

#include "loadwatcher.h"
#include "scriptpage.h"

#include <algorithm>
#include <utility>

RunDownloads::RunDownloads(ScriptPage *page, LoadWatcher *loads, QObject *parent)
    : QObject(parent), m_page(page), m_loads(loads)
{
    connect(page, &ScriptPage::downloadAsked, this, &RunDownloads::onAsked);
    connect(page, &ScriptPage::downloadStarted, this, &RunDownloads::onStarted);
    connect(page, &ScriptPage::downloadSaved, this, &RunDownloads::onSaved);
    connect(page, &ScriptPage::downloadFailed, this, &RunDownloads::onFailed);
    // When whenSettled finds the page still navigating it leaves the callback in place; this
    // signal is what tries it again.
    connect(loads, &LoadWatcher::navigationsEnded, this, &RunDownloads::settleIfDone);
}

void RunDownloads::begin()
{
    // Drops whatever an earlier run left, its callback included.
    end();
    m_running = true;
}

void RunDownloads::end()
{
    if (!m_under.isEmpty())
        m_page->cancelDownloads();
    m_under.clear();
    m_awaited.clear();
    m_asked.clear();
    m_unasked.clear();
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
    for (const Asked &asked : m_asked)
        urls.append(asked.url.toString());
    // The hash has no fixed order, so sorting is what keeps the list the same from call to call.
    urls.sort();
    return urls;
}

int RunDownloads::firstLine() const
{
    int first = 0;
    for (const Under &under : m_under)
        first = first == 0 ? under.line : std::min(first, under.line);
    for (const Asked &asked : m_asked)
        first = first == 0 ? asked.line : std::min(first, asked.line);
    return first;
}

void RunDownloads::giveUpUnbegun()
{
    // Emptied before the signals go out, so a slot that asks isEmpty or firstLine no longer counts
    // these.
    const QList<Asked> asked = std::exchange(m_asked, {});
    for (const Asked &one : asked)
        emit neverBegan(one.line, one.url, one.name);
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
    // The answer may come after this object is gone, hence the guard.
    m_loads->askNavigating([this, guard = QPointer<RunDownloads>(this)](bool navigating) {
        if (guard && !navigating)
            settleIfDone();
    });
}

void RunDownloads::settleIfDone()
{
    if (!m_settled || !isEmpty())
        return;
    // Cleared before the call, so the callback runs once and may itself call whenSettled again.
    const std::function<void()> settled = std::exchange(m_settled, nullptr);
    if (m_settledContext)
        settled();
}

// The page's report and the engine's news come by separate ways, in either order.
void RunDownloads::onAsked(const QUrl &url, const QString &name, bool engineDropped)
{
    // A start that came first left its address in m_unasked. One ask crosses off one entry, so two
    // downloads of the same address need two asks.
    if (!m_running || m_unasked.removeOne(url))
        return;
    if (engineDropped)
        emit dropped(m_line, url, name);
    else if (m_page->savesDownloads())
        m_asked.append({url, name, m_line});
}

// A download asked for is told by the engine under the address it ends at: a redirect on the
// way makes it another.
bool RunDownloads::takeAsked(const QUrl &url)
{
    auto asked = std::find_if(m_asked.begin(), m_asked.end(),
                              [&url](const Asked &one) { return one.url == url; });
    if (asked == m_asked.end() && url.scheme().startsWith(QLatin1String("http")))
        asked = std::find_if(m_asked.begin(), m_asked.end(), [](const Asked &one) {
            return one.url.scheme().startsWith(QLatin1String("http"));
        });
    if (asked == m_asked.end())
        return false;
    m_asked.erase(asked);
    return true;
}

void RunDownloads::onStarted(quint32 id, const QUrl &url, bool saved)
{
    if (!m_running)
        return;
    // Kept for an ask that may still come, which would otherwise be waited for with no start left
    // to match it.
    if (!takeAsked(url))
        m_unasked.append(url);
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
    // With two awaited downloads, only the second one saved gets here. The settled callback comes
    // last, after both signals.
    if (awaited && m_awaited.isEmpty())
        emit awaitedSaved();
    settleIfDone();
}

void RunDownloads::onFailed(quint32 id, const QUrl &url, const QString &reason)
{
    // Also passes over downloads of a run that has ended, as end empties m_under.
    if (!m_under.contains(id))
        return;
    const int line = m_under.take(id).line;
    m_awaited.remove(id);
    emit failed(line, url, reason);
}
