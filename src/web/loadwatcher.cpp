#include "loadwatcher.h"

#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <utility>

namespace {
// Measured, what follows a stop comes within a few milliseconds; a load without a page is
// still told at once, next to the load's bound of a minute.
constexpr int NoPageDelayMs = 250;
} // namespace

LoadWatcher::LoadWatcher(QWebEngineView *view, QObject *parent)
    : QObject(parent), m_view(view), m_settingUp(!view->url().isEmpty())
{
    connect(view, &QWebEngineView::loadFinished, this, &LoadWatcher::onViewLoadFinished);
    connect(view->page(), &QWebEnginePage::loadingChanged, this, &LoadWatcher::onLoadingChanged);
    connect(view->page()->profile(), &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest *download) {
                if (download->page() == m_view->page()) {
                    ++m_navigations;
                    emit loadBecameDownload(download->url());
                }
            });
}

void LoadWatcher::load(const QUrl &url)
{
    ++m_navigations;
    if (m_settingUp)
        m_waitingLoad = url;
    else
        m_view->load(url);
}

void LoadWatcher::stop()
{
    ++m_navigations;
    m_view->stop();
}

void LoadWatcher::onViewLoadFinished(bool ok)
{
    if (m_settingUp)
        return;
    if (ok) {
        m_failurePending = false;
        emit loadFinished(true);
        return;
    }
    // Failed or merely stopped/replaced: the loadingChanged that follows decides.
    m_failurePending = true;
}

void LoadWatcher::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (m_settingUp) {
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) {
            m_settingUp = false;
            if (m_waitingLoad.isValid())
                m_view->load(std::exchange(m_waitingLoad, QUrl()));
        }
        return;
    }
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadFailedStatus:
        if (m_failurePending) {
            m_failurePending = false;
            emit loadFinished(false);
        }
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus: {
        m_failurePending = false;
        // A navigation that replaces this one begins a moment after this one stopped, and a file
        // to download is announced a moment after: wait for either before telling.
        const quint64 stoppedAt = m_navigations;
        QTimer::singleShot(NoPageDelayMs, this, [this, stoppedAt, url = info.url()] {
            if (stoppedAt == m_navigations && !m_view->page()->isLoading())
                emit loadEndedWithoutPage(url);
        });
        break;
    }
    case QWebEngineLoadingInfo::LoadStartedStatus:
        ++m_navigations;
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        break;
    }
}
