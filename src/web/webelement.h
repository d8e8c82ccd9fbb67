#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QObject;
class QVariant;
class QWebEnginePage;

// An element of the page's main frame, found by a CSS selector. Our own code that finds and
// changes elements runs in a world of its own, apart from the page's scripts: it shares the
// page's elements but none of its globals, so a page that replaces querySelector, Map, Event or
// a property of the element classes neither breaks nor sees it. The element is kept in a small
// registry there and we keep its key, so once the page has been replaced the key finds nothing
// and every operation on it does nothing.
//
// All operations answer asynchronously. `done` runs only while `context` is alive; it runs once
// the page has carried the operation out (or found nothing to do it on).
class WebElement
{
public:
    // What became of an operation on the element.
    struct Result
    {
        enum Status {
            Done,
            Gone,          // the element is no longer on the page; nothing was done
            NotTaken,      // the field did not take the value
            Refused,       // the page refused the attribute name; `text` says why
            Threw,         // the code threw; `text` is the exception
            DidNotCompile, // the code is not valid JavaScript; `text` is the error, if known
        };
        Status status = Done;
        QString text;
    };
    using Answer = std::function<void(const Result &)>;

    WebElement() = default;

    // True until a search found something.
    bool isNull() const { return m_key == 0; }
    // The element was an <input type="password"> when it was found.
    bool isPassword() const { return m_password; }

    // Installs on `page` what the page's own world needs to run a script command's code with
    // the element as `this`; call once, before the page loads anything.
    static void prepare(QWebEnginePage *page);

    // The first element matching `selector`, or a null element when there is none or the
    // engine rejects the selector.
    static void findFirst(QWebEnginePage *page, const QString &selector, QObject *context,
                          std::function<void(const WebElement &)> done);

    // Runs `code` in the page's world (its functions and globals are reachable) as the body of a
    // function whose `this` is the element; its result is dropped.
    void evaluateJavaScript(const QString &code, QObject *context, Answer done = {}) const;
    // An invalid name is refused, as the page's own setAttribute would refuse it.
    void setAttribute(const QString &name, const QString &value, QObject *context,
                      Answer done = {}) const;
    // Puts `value` into the element's value exactly as given, the way typing does: through the
    // native setter, then one bubbling input and one bubbling change event. An element that is
    // not a native field gets it through its own value property, in the page's world.
    void setValue(const QString &value, QObject *context, Answer done = {}) const;

private:
    void run(const QString &script, QObject *context,
             std::function<void(const QVariant &)> done) const;

    QPointer<QWebEnginePage> m_page;
    quint64 m_key = 0;
    bool m_password = false;
};
