#pragma once

#include "testserver.h"

#include <QString>
#include <QVariant>

#include <memory>

class QWebEngineProfile;
class QWebEngineView;
class ScriptPage;

// A page alone, as the web floor makes it, with no window: a view showing a ScriptPage on a
// profile of its own (off the record, so nothing of an earlier test reaches it), and a local
// server that keeps its routes from test to test.
class PageFixture
{
public:
    PageFixture();
    ~PageFixture();

    void setUp();
    void tearDown();

    QWebEngineView &view() { return *m_view; }
    ScriptPage &page() { return *m_page; }
    TestServer &server() { return m_server; }

    // Loads `path` of the server and waits for the view to tell its end: whether it loaded.
    bool load(const QString &path);
    // Runs `code` in the page's own world and waits for its result.
    QVariant evaluate(const QString &code);

private:
    TestServer m_server;
    // The profile outlives its page, which the view deletes.
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<QWebEngineView> m_view;
    ScriptPage *m_page = nullptr;
};
