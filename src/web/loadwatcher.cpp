#include "loadwatcher.h"

#include "onceanswer.h"
#include "pagescript.h"
#include "scriptpage.h"
#include "scriptworld.h"
#include "servername.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEnginePage>

#include <functional>
#include <memory>
#include <utility>

namespace {
// Measured, what follows a stop comes within a few milliseconds; a load without a page is
// still told at once, next to the load's bound of a minute.
constexpr int NoPageDelayMs = 250;

// Far beyond a page's answer to an empty script, which comes within milliseconds.
constexpr int NoAnswerDelayMs = 1000;

constexpr int AbortedError = -3; // the network layer's "aborted"
constexpr int MaxRetries = 5;
// Measured on a page that navigates itself every 50 ms: a load of ours that is still under way
// reports its end within this, so looking later would only slow the run.
constexpr int SettleDelayMs = 150;
// A document still being parsed is looked at again, up to about ten seconds in all.
constexpr int MaxSettleChecks = 60;
constexpr int UnknownChecks = 3;

// The engine reports the address it was given in its own normal form.
bool sameAddress(const QUrl &a, const QUrl &b)
{
    constexpr QUrl::FormattingOptions normal = QUrl::NormalizePathSegments |
                                               QUrl::StripTrailingSlash | QUrl::RemoveUserInfo |
                                               QUrl::RemoveFragment;
    const QUrl x = a.adjusted(normal), y = b.adjusted(normal);
    return x.scheme().compare(y.scheme(), Qt::CaseInsensitive) == 0 &&
           x.host(QUrl::EncodeUnicode).compare(y.host(QUrl::EncodeUnicode), Qt::CaseInsensitive) ==
               0 &&
           x.port(defaultPort(x)) == y.port(defaultPort(y)) &&
           x.path(QUrl::FullyDecoded) == y.path(QUrl::FullyDecoded) &&
           x.query(QUrl::FullyDecoded) == y.query(QUrl::FullyDecoded);
}
} // namespace

LoadWatcher::LoadWatcher(ScriptPage *page, QObject *parent)
    : QObject(parent), m_page(page), m_settingUp(!page->url().isEmpty()),
      m_settleTimer(new QTimer(this))
{
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(SettleDelayMs);
    connect(m_settleTimer, &QTimer::timeout, this, &LoadWatcher::settle);
    connect(page, &QWebEnginePage::loadFinished, this, &LoadWatcher::onPageLoadFinished);
    connect(page, &QWebEnginePage::loadingChanged, this, &LoadWatcher::onLoadingChanged);
    // Every navigation the page starts itself is asked for here, also while another is under way,
    // when its start is not reported. A redirect may be that of the load asked for.
    connect(page, &QWebEnginePage::navigationRequested, this,
            [this](QWebEngineNavigationRequest &request) {
                if (!m_asked.isValid() || !request.isMainFrame() ||
                    request.navigationType() == QWebEngineNavigationRequest::RedirectNavigation ||
                    sameAddress(request.url(), m_asked))
                    return;
                noteOther(request.url());
            });
    // A load that became a download is stopped by the engine: it moved on. The engine may tell
    // of the download before or after the stop.
    connect(page, &ScriptPage::downloadStarted, this, [this] {
        ++m_navigations;
        m_downloadAfter = m_begun;
    });
}

bool LoadWatcher::navigating() const
{
    return m_inProgress.isValid() || m_page->isLoading();
}

void LoadWatcher::askNavigating(std::function<void(bool)> answer)
{
    // Answered once: after the page's answer and the engine's news that came before it, or, from
    // a page that answers nothing (a plugin's document), after a while by what is known.
    const OnceAnswer<bool> tell(
        this, NoAnswerDelayMs, [this] { return navigating(); }, std::move(answer));
    m_page->runJavaScript(QStringLiteral("0"), ScriptWorld::Ours,
                          [this, tell, guard = QPointer<LoadWatcher>(this)](const QVariant &) {
                              // The engine tells of a start a moment after it began.
                              if (guard)
                                  QTimer::singleShot(0, this, [this, tell] { tell(navigating()); });
                          });
}

void LoadWatcher::waitForSetUp(int boundMs)
{
    if (!m_settingUp || m_setUpWait)
        return;
    QEventLoop wait;
    m_setUpWait = &wait;
    QTimer::singleShot(boundMs, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    m_setUpWait = nullptr;
}

void LoadWatcher::forgetAskedLoad()
{
    m_asked.clear();
    m_leftFrom.clear();
    m_settleTimer->stop();
    ++m_settleRound;
}

void LoadWatcher::load(const QUrl &url)
{
    m_asked = url;
    m_askedStarted = false;
    m_retries = 0;
    m_settleChecks = 0;
    m_settleTimer->stop();
    m_othersStarted.clear();
    m_leftFrom = m_page->url();
    m_page->runJavaScript(pageScript("leavedocument"), ScriptWorld::Ours);
    if (m_inProgress.isValid())
        noteOther(m_inProgress);
    ++m_navigations;
    if (m_settingUp)
        m_waitingLoad = url;
    else
        m_page->load(url);
}

void LoadWatcher::stop()
{
    m_stoppedByUs = ++m_navigations;
    m_page->triggerAction(QWebEnginePage::Stop);
}

void LoadWatcher::onPageLoadFinished(bool ok)
{
    if (m_settingUp)
        return;
    // With a load asked for, the page's address is no proof: it can be that of the load still
    // under way while another ends. The loadingChanged that follows decides.
    if (ok && !m_asked.isValid()) {
        m_failurePending = false;
        finish(true);
        return;
    }
    // Failed or merely stopped/replaced, or maybe not the load asked for: the loadingChanged
    // that follows decides.
    m_failurePending = !ok;
    m_successPending = ok;
}

// A load asked for while the page had a navigation of its own under way does not report its
// start; only its address tells it from the end of the page's own.
bool LoadWatcher::awaitsItsAddress() const
{
    return m_asked.isValid() && !m_askedStarted;
}

bool LoadWatcher::askAgain()
{
    if (m_retries >= MaxRetries)
        return false;
    ++m_retries;
    ++m_navigations;
    m_askedStarted = false;
    m_settleChecks = 0;
    m_page->load(m_asked);
    return true;
}

void LoadWatcher::settleLater()
{
    ++m_settleRound;
    // Not put off again by every end of a page that navigates itself all the time.
    if (!m_settleTimer->isActive())
        m_settleTimer->start();
}

void LoadWatcher::lookAtDocument(std::function<void(Shown)> answer)
{
    const quint64 round = ++m_settleRound;
    m_page->runJavaScript(
        pageScript("showndocument"), ScriptWorld::Ours,
        [this, round, answer, guard = QPointer<LoadWatcher>(this)](const QVariant &result) {
            if (!guard || round != m_settleRound || !m_asked.isValid())
                return;
            const QVariantList shown = result.toList();
            if (shown.size() != 4)
                answer(Shown::Unknown); // a document is being replaced
            else if (shown.at(2).toBool() || !isAskedDocument(QUrl(shown.at(0).toString())) ||
                     openedByLeftDocument(QUrl(shown.at(0).toString()),
                                          QUrl(shown.at(3).toString())))
                answer(Shown::Other);
            else if (shown.at(1).toString() == QLatin1String("loading"))
                answer(Shown::AskedLoading);
            else
                answer(Shown::Asked);
        });
}

void LoadWatcher::finish(bool ok, const QString &reason)
{
    forgetAskedLoad();
    if (!ok)
        emit loadFailed(reason);
    emit loadFinished(ok);
}

void LoadWatcher::settle()
{
    if (!m_asked.isValid())
        return;
    lookAtDocument([this](Shown shown) {
        ++m_settleChecks;
        switch (shown) {
        case Shown::Asked:
            finish(true);
            return;
        case Shown::AskedLoading:
            // Still being parsed; a page that never ends is taken as it is.
            if (m_settleChecks < MaxSettleChecks)
                settleLater();
            else
                finish(true);
            return;
        case Shown::Unknown:
            // A document being replaced, or one our scripts cannot run in (a plugin's): after a
            // few tries, judged by the addresses alone.
            if (m_settleChecks < UnknownChecks)
                settleLater();
            else if (isAsked())
                finish(true);
            else if (!askAgain())
                finish(false);
            return;
        case Shown::Other:
            if (m_page->isLoading() && m_settleChecks < MaxSettleChecks)
                settleLater();
            else if (!askAgain())
                finish(false);
            return;
        }
    });
}

// The address the engine reports with the end of a load can be that of a navigation that started
// earlier; the page's own address is that of the document it now shows, or of the load that
// failed.
bool LoadWatcher::isAsked() const
{
    const QUrl shown = m_page->url();
    if (m_asked.isValid() && sameAddress(shown, m_asked))
        return true;
    return !isPageOwn(shown) && !awaitsItsAddress();
}

// The page left, reloading itself (a meta refresh), or a navigation the page started itself
// while the load asked for was under way.
bool LoadWatcher::isPageOwn(const QUrl &address) const
{
    if (sameAddress(address, m_leftFrom))
        return true;
    for (const QUrl &other : m_othersStarted) {
        if (sameAddress(address, other))
            return true;
    }
    return false;
}

void LoadWatcher::noteOther(const QUrl &url)
{
    // A page that navigates itself all the time while the load is slow must not grow it.
    if (m_othersStarted.size() >= 32)
        m_othersStarted.removeFirst();
    m_othersStarted.append(url);
}

// The page left sent itself on (location.replace) while the load asked for was under way, which
// the engine reports as a redirect, as it does the server's redirects of that load; only the
// document tells: one a load of ours opens, redirected or not, has no referrer.
bool LoadWatcher::openedByLeftDocument(const QUrl &address, const QUrl &referrer) const
{
    return !sameAddress(address, m_asked) && m_leftFrom.isValid() && !referrer.isEmpty() &&
           sameAddress(referrer, m_leftFrom);
}

// The address of a document that was not there when the load was asked for: the page asked for,
// or, once the load has begun, where it was sent on to.
bool LoadWatcher::isAskedDocument(const QUrl &address) const
{
    return sameAddress(address, m_asked) || (m_askedStarted && !isPageOwn(address));
}

void LoadWatcher::onLoadingChanged(const QWebEngineLoadingInfo &info)
{
    if (m_settingUp) {
        endSettingUp(info);
        return;
    }
    m_inProgress = info.status() == QWebEngineLoadingInfo::LoadStartedStatus ? info.url() : QUrl();
    const bool failed = std::exchange(m_failurePending, false);
    const bool succeeded = std::exchange(m_successPending, false);
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        onLoadStarted(info.url());
        return;
    case QWebEngineLoadingInfo::LoadFailedStatus:
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        onLoadEnded(info, failed, succeeded);
        return;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        onLoadStopped(info.url());
        return;
    }
}

void LoadWatcher::endSettingUp(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    m_settingUp = false;
    if (m_setUpWait)
        m_setUpWait->quit();
    if (m_waitingLoad.isValid())
        m_page->load(std::exchange(m_waitingLoad, QUrl()));
}

// Told by its address: a navigation the page started by itself may start after the load was
// asked for and still before it.
void LoadWatcher::onLoadStarted(const QUrl &url)
{
    ++m_navigations;
    ++m_begun;
    if (m_asked.isValid() && sameAddress(url, m_asked)) {
        m_askedStarted = true;
        m_settleTimer->stop();
    } else if (m_asked.isValid()) {
        noteOther(url);
    }
}

// `failed` or `succeeded`: the engine's loadFinished came first and said so.
void LoadWatcher::onLoadEnded(const QWebEngineLoadingInfo &info, bool failed, bool succeeded)
{
    const bool ok = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    if (!m_page->isLoading())
        emit navigationsEnded();
    if (!(ok ? succeeded : failed))
        return;
    // The page's address can be that of a load still under way, the one reported here that of
    // an earlier load: only when both are the load asked for, is it surely its end.
    if (ok && m_asked.isValid() &&
        !(m_askedStarted && sameAddress(info.url(), m_asked) &&
          sameAddress(m_page->url(), m_asked))) {
        settle();
        return;
    }
    if (!isAsked()) {
        // The end of a navigation the page started by itself, which may have dropped the load
        // asked for, or not.
        settleLater();
        return;
    }
    // The page's own navigation cut the load asked for short, which the engine reports as
    // aborted or with no error at all; at times the load goes on all the same.
    if (!ok && m_asked.isValid() && (info.errorCode() == AbortedError || info.errorCode() == 0) &&
        m_retries < MaxRetries) {
        settleLater();
        return;
    }
    finish(ok, ok ? QString() : m_page->failureReason(info));
}

// A navigation that replaces the stopped one begins a moment after it stopped, and a file to
// download is announced a moment after: wait for either before telling.
void LoadWatcher::onLoadStopped(const QUrl &url)
{
    if (m_downloadAfter == m_begun)
        return; // announced as a download already
    const quint64 stoppedAt = m_navigations;
    const bool ours = stoppedAt == m_stoppedByUs;
    QTimer::singleShot(NoPageDelayMs, this, [this, stoppedAt, ours, url] {
        if (stoppedAt != m_navigations || m_page->isLoading())
            return;
        emit navigationsEnded();
        if (ours)
            return;
        if (!m_asked.isValid()) {
            emit loadEndedWithoutPage(url);
            return;
        }
        // The page's own navigation may have stopped the load asked for while it went on and
        // showed its page all the same.
        lookAtDocument([this, url](Shown shown) {
            if (shown == Shown::Other) {
                emit loadEndedWithoutPage(url);
                return;
            }
            settleLater();
        });
    });
}
