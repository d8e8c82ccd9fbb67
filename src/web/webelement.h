#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QObject;
class QVariant;
class QWebEnginePage;

// An element of the page's main frame, found by a CSS selector. The page keeps the element in
// a small registry of its own and we keep its key, so a handle outlives nothing: once the page
// has been replaced, the key finds nothing and every operation on it does nothing.
//
// All operations answer asynchronously. `done` runs only while `context` is alive; it runs once
// the page has carried the operation out (or found nothing to do it on).
class WebElement
{
public:
    WebElement() = default;

    // True until a search found something.
    bool isNull() const { return m_key == 0; }
    // The element was an <input type="password"> when it was found.
    bool isPassword() const { return m_password; }

    // The first element matching `selector`, or a null element when there is none or the
    // engine rejects the selector.
    static void findFirst(QWebEnginePage *page, const QString &selector, QObject *context,
                          std::function<void(const WebElement &)> done);

    // Runs `code` as the body of a function whose `this` is the element; its result is dropped.
    // `done` gets the text of an exception the code threw, or an empty text.
    void evaluateJavaScript(const QString &code, QObject *context,
                            std::function<void(const QString &exception)> done = {}) const;
    // An invalid name is swallowed, as the page's own setAttribute would throw it.
    void setAttribute(const QString &name, const QString &value, QObject *context,
                      std::function<void()> done = {}) const;
    // Puts `value` into the element's value exactly as given, the way typing does: through the
    // native setter, then one bubbling input and one bubbling change event.
    void setValue(const QString &value, QObject *context, std::function<void()> done = {}) const;

private:
    void run(const QString &script, QObject *context,
             std::function<void(const QVariant &)> done) const;

    QPointer<QWebEnginePage> m_page;
    quint64 m_key = 0;
    bool m_password = false;
};
