#include "loadwatcher.h"

#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

LoadWatcher::LoadWatcher(QWebEngineView *view, QObject *parent) : QObject(parent)
{
    connect(view, &QWebEngineView::loadFinished, this, &LoadWatcher::onViewLoadFinished);
    connect(view->page(), &QWebEnginePage::loadingChanged, this, &LoadWatcher::onLoadingChanged);
}

void LoadWatcher::onViewLoadFinished(bool ok)
{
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
