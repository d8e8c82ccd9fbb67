#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

#include <functional>

class QEventLoop;
class QTimer;
class QWebEngineLoadingInfo;
class ScriptPage;

// Reports the loads of a page that really ended. The engine also reports a load that was
// stopped or replaced by a newer navigation as loadFinished(false), and tells it apart only in
// the loadingChanged that follows; such a load is not reported at all here.
//
// A load asked for through load() ends only with the navigation it started, told by its address
// (where it starts, or where it ends after redirects): a page that navigates by itself (a
// script, a meta refresh) may finish a navigation of its own just after the load was asked for,
// and that is not the page asked for.
//
// When what the engine reports leaves it open whether the load asked for ended (the end of the
// page's own navigation, or a failure with no error of a load that then goes on), it is not asked
// for again at once, which could load the page twice and let the first copy be reported while the
// second replaces it. The document the page shows is looked at a moment later instead: the page
// asked for ends the wait, another page is asked to load it again.
//
// A page that starts out with a URL (the form gives its view about:blank) loads that URL only once
// its view is first shown, and that late load can drop or overwrite a load asked for meanwhile.
// Until it has ended, nothing is reported and a load asked for waits.
class LoadWatcher : public QObject
{
    Q_OBJECT
public:
    explicit LoadWatcher(ScriptPage *page, QObject *parent = nullptr);

    void load(const QUrl &url);
    // Forgets a load asked for that has not ended: every load that ends is reported again.
    void forgetAskedLoad();
    // Stops the page's load; the stop is ours, so it is not taken for a load without a page.
    void stop();
    // Answers, once what the page was asked to do meanwhile has reached the engine, whether the
    // page has a navigation under way that has not ended: not shown, failed, stopped or become a
    // download. A form the page sends begins its navigation only after the script that sent it
    // has answered.
    void askNavigating(std::function<void(bool)> answer);
    // How many loads of the page have begun, whoever asked: a wait that sees it unchanged saw
    // none begin.
    quint64 loadsBegun() const { return m_begun; }
    // Waits, for `boundMs` at most, until the page's first load has ended: the engine torn down
    // while it still starts can crash. The page's view must have been shown, which begins it.
    void waitForSetUp(int boundMs);

signals:
    // Why the load that loadFinished(false) reports next failed, in a few words ("HTTP 404",
    // "connection refused", ...); empty when the engine said nothing. Told just before it.
    void loadFailed(const QString &reason);
    // ok: the page loaded; false: the load failed (an error status, no connection, ...).
    void loadFinished(bool ok);
    // A load ended without a page: the server answered with no content (204 No Content, 205
    // Reset Content), or the page stopped it. The engine reports that only as a stopped load,
    // like one replaced by a newer navigation, and no loadFinished follows; it is told apart by
    // no other load beginning meanwhile.
    void loadEndedWithoutPage(const QUrl &url);
    // The page has no navigation under way any more, and the last one did not become a download
    // (loadBecameDownload tells that instead).
    void navigationsEnded();

private:
    void onPageLoadFinished(bool ok);
    void onLoadingChanged(const QWebEngineLoadingInfo &info);
    void endSettingUp(const QWebEngineLoadingInfo &info);
    void onLoadStarted(const QUrl &url);
    void onLoadEnded(const QWebEngineLoadingInfo &info, bool failed, bool succeeded);
    void onLoadStopped(const QUrl &url);
    bool navigating() const;
    bool awaitsItsAddress() const;
    bool isAsked() const;
    bool isAskedDocument(const QUrl &address) const;
    bool openedByLeftDocument(const QUrl &address, const QUrl &referrer) const;
    bool isPageOwn(const QUrl &address) const;
    void noteOther(const QUrl &url);
    bool askAgain();
    void finish(bool ok, const QString &reason = QString());
    void settleLater();
    void settle();
    // What the view shows, looked at in the page itself.
    enum class Shown { Asked, AskedLoading, Other, Unknown };
    void lookAtDocument(std::function<void(Shown)> answer);

    ScriptPage *m_page;
    bool m_failurePending = false;
    bool m_successPending = false;
    // Counts the loads begun, asked for, stopped by us or turned into downloads: a stopped load
    // after which it has not moved was the last one, and ended without a page.
    quint64 m_navigations = 0;
    quint64 m_begun = 0;
    // m_navigations as our last stop left it: a stopped load told while it has not moved since
    // is the one we stopped, whenever the engine tells it.
    quint64 m_stoppedByUs = ~quint64(0);
    // m_begun when a download was last announced: the load begun last became that download.
    quint64 m_downloadAfter = ~quint64(0);
    bool m_settingUp;                  // the page's first load has not ended yet
    QEventLoop *m_setUpWait = nullptr; // waitForSetUp's, while it waits
    QUrl m_waitingLoad;                // asked for while setting up
    QUrl m_asked;                      // the load asked for, until it ends
    QUrl m_leftFrom;                   // what the view showed when the load was asked for
    bool m_askedStarted = false;
    int m_retries = 0;
    QTimer *m_settleTimer;
    int m_settleChecks = 0;      // looks at the document since the load was last asked for
    quint64 m_settleRound = 0;   // an answer about an earlier document is dropped
    QUrl m_inProgress;           // the navigation under way, if any
    QList<QUrl> m_othersStarted; // navigations the page started itself since the load was asked
};
