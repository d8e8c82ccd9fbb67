#include "loadwatcher.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <utility>

LoadWatcher::LoadWatcher(QWebEngineView *view, QObject *parent)
    : QObject(parent), m_view(view), m_settingUp(!view->url().isEmpty())
{
    connect(view, &QWebEngineView::loadFinished, this, &LoadWatcher::onViewLoadFinished);
    connect(view->page(), &QWebEnginePage::loadingChanged, this, &LoadWatcher::onLoadingChanged);
    connect(view->page()->profile(), &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest *download) {
                if (download->page() == m_view->page())
                    emit loadBecameDownload(download->url());
            });
}

void LoadWatcher::load(const QUrl &url)
{
    if (m_settingUp)
        m_waitingLoad = url;
    else
        m_view->load(url);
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
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        m_failurePending = false;
        break;
    case QWebEngineLoadingInfo::LoadStartedStatus:
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        break;
    }
}
