#pragma once

#include <QObject>

class QWebEngineLoadingInfo;
class QWebEngineView;

// Reports page loads of a web view that really ended. The engine also reports a load that was
// stopped or replaced by a newer navigation as loadFinished(false), and tells it apart only in
// the loadingChanged that follows; such a load is not reported at all here.
class LoadWatcher : public QObject
{
    Q_OBJECT
public:
    explicit LoadWatcher(QWebEngineView *view, QObject *parent = nullptr);

signals:
    // ok: the page loaded; false: the load failed (an error status, no connection, ...).
    void loadFinished(bool ok);

private:
    void onViewLoadFinished(bool ok);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);

    bool m_failurePending = false;
};
