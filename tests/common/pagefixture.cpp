/*
 * Builds a fresh profile, view and page for each test around one server that goes on running.
 * load() and evaluate() turn asynchronous answers into plain return values by waiting, so both
 * need setUp() first.
 */
#include "pagefixture.h"

#include "scriptpage.h"
#include "waituntil.h"

#include <QSignalSpy>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

#include <optional>

PageFixture::PageFixture() = default;

PageFixture::~PageFixture()
{
    tearDown();
}

void PageFixture::setUp()
{
    if (!m_server.port())
        QVERIFY(m_server.start());
    m_server.clearRequests();
    m_profile = std::make_unique<QWebEngineProfile>(); // no storage name: off the record
    m_view = std::make_unique<QWebEngineView>();
    m_page = new ScriptPage(m_profile.get(), m_view.get());
    m_view->setPage(m_page);
    m_view->resize(800, 600);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void PageFixture::tearDown()
{
    // The view deletes the page, and the profile has to go last because the page uses it.
    m_page = nullptr;
    m_view.reset();
    m_profile.reset();
}

bool PageFixture::load(const QString &path)
{
    // Listening starts before the load, so its end cannot be missed.
    QSignalSpy finished(m_view.get(), &QWebEngineView::loadFinished);
    m_view->load(m_server.url(path));
    return finished.wait(30000) && finished.constFirst().constFirst().toBool();
}

QVariant PageFixture::evaluate(const QString &code)
{
    // Shared, so that an answer arriving after a timed-out wait writes nowhere dangerous.
    auto answer = std::make_shared<std::optional<QVariant>>();
    m_page->runJavaScript(code, [answer](const QVariant &value) { *answer = value; });
    (void)waitUntil([answer] { return answer->has_value(); }, 10000);
    // A timeout and a script without a result both give an invalid QVariant.
    return answer->value_or(QVariant());
}
