#include "webelement.h"

#include "jsliteral.h"
#include "selectorprobe.h"

#include <QRandomGenerator>
#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// Our world: the page's elements, none of its globals.
constexpr quint32 OurWorld = QWebEngineScript::ApplicationWorld;

// Keys are never reused, so a key issued on one page can never name an element of another.
quint64 nextKey = 0;
// Each hand-over of the element to the page's world is numbered, so that code never runs on an
// element handed over for another command.
quint64 nextHandOver = 0;

// Names known to nobody but this process: the page cannot define them first, listen for them,
// or call into what they name.
struct Secrets
{
    QString handOverEvent;
    QString setValueEvent;
    QString entryName;
    QString nonce;
};

QString randomHex()
{
    QRandomGenerator *random = QRandomGenerator::system();
    return QString::number(random->generate64(), 16) + QString::number(random->generate64(), 16);
}

const Secrets &secrets()
{
    static const Secrets s{QStringLiteral("s-") + randomHex(), QStringLiteral("s-") + randomHex(),
                           QStringLiteral("s") + randomHex(), randomHex()};
    return s;
}

// Runs in the page's own world before any of the page's scripts, and keeps in a closure the
// built-ins it needs, so that nothing the page replaces later reaches it. It takes the element
// that our world hands over by an event the page never sees (the first capturing listener on
// the window stops it), and runs a command's code on it through one entry whose name and key
// the page does not know.
QString pageWorldSetup()
{
    const Secrets &s = secrets();
    return QStringLiteral(
               "(function () {"
               "  var apply = Reflect.apply, define = Object.defineProperty;"
               "  var listen = EventTarget.prototype.addEventListener;"
               "  var dispatch = EventTarget.prototype.dispatchEvent;"
               "  var stop = Event.prototype.stopImmediatePropagation;"
               "  var cancel = Event.prototype.preventDefault;"
               "  var targetOf = Object.getOwnPropertyDescriptor(Event.prototype, 'target').get;"
               "  var detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, "
               "'detail').get;"
               "  var NewEvent = Event, Text = String, has = Reflect.has;"
               "  var current = null, handed = -1;"
               "  apply(listen, window, [%1, function (e) {"
               "    apply(stop, e, []);"
               "    current = apply(targetOf, e, []);"
               "    handed = apply(detailOf, e, []);"
               "  }, true]);"
               "  apply(listen, window, [%2, function (e) {"
               "    apply(stop, e, []);"
               "    var el = apply(targetOf, e, []), value = apply(detailOf, e, []);"
               "    var had = has(el, 'value');"
               "    try { el.value = value; } catch (x) { return; }"
               "    apply(dispatch, el, [new NewEvent('input', { bubbles: true })]);"
               "    apply(dispatch, el, [new NewEvent('change', { bubbles: true })]);"
               "    if (had && el.value === value) apply(cancel, e, []);"
               "  }, true]);"
               "  define(window, %3, { value: function (nonce, handOver, code) {"
               "    if (nonce !== %4) return null;"
               "    if (handOver !== handed || !current) return { gone: true };"
               "    var el = current;"
               "    current = null;"
               "    try { apply(code, el, []); } catch (x) {"
               "      try { return { error: Text(x) }; } catch (y) { return { error: '' }; }"
               "    }"
               "    return { ok: true };"
               "  } });"
               "})();")
        .arg(jsStringLiteral(s.handOverEvent), jsStringLiteral(s.setValueEvent),
             jsStringLiteral(s.entryName), jsStringLiteral(s.nonce));
}

// The registry lives in our world's own globals, where the page cannot reach it; it holds only
// the element found last, so a long script does not pin every element it ever touched.
const char RegistryLookup[] = "var r = window.__stravenorElements; var el = r && r.get(key);"
                              "if (!el || !el.isConnected) return { gone: true };";

QString keyLiteral(quint64 key)
{
    return QString::number(key);
}

WebElement::Result resultOf(const QVariant &answer)
{
    const QVariantMap map = answer.toMap();
    using R = WebElement::Result;
    if (map.isEmpty() && answer.typeId() != QMetaType::QVariantMap)
        return {R::Gone, QString()}; // nothing on which to run it
    if (map.value(QStringLiteral("gone")).toBool())
        return {R::Gone, QString()};
    if (map.contains(QStringLiteral("taken")) && !map.value(QStringLiteral("taken")).toBool())
        return {R::NotTaken, QString()};
    if (map.contains(QStringLiteral("refused")))
        return {R::Refused, map.value(QStringLiteral("refused")).toString()};
    return {R::Done, QString()};
}

} // namespace

void WebElement::prepare(QWebEnginePage *page)
{
    QWebEngineScript setup;
    setup.setName(QStringLiteral("stravenor-page-world"));
    setup.setSourceCode(pageWorldSetup());
    setup.setInjectionPoint(QWebEngineScript::DocumentCreation);
    setup.setWorldId(QWebEngineScript::MainWorld);
    setup.setRunsOnSubFrames(true);
    page->scripts().insert(setup);
}

void WebElement::findFirst(QWebEnginePage *page, const QString &selector, QObject *context,
                           std::function<void(const WebElement &)> done)
{
    if (!page) {
        done(WebElement());
        return;
    }
    const quint64 key = ++nextKey;
    const QString script =
        QStringLiteral("(function (selector, key) {"
                       "  var found = (%3)(selector);"
                       "  var el = found && found.element;"
                       "  if (!el) return null;"
                       "  var r = window.__stravenorElements;"
                       "  if (!r) r = window.__stravenorElements = new Map();"
                       "  r.clear();"
                       "  r.set(key, el);"
                       "  return { password: el instanceof HTMLInputElement && "
                       "el.type === 'password' };"
                       "})(%1, %2)")
            .arg(jsStringLiteral(selector), keyLiteral(key), selectorQueryFunction());
    QPointer<QWebEnginePage> guardPage(page);
    QPointer<QObject> guard(context);
    page->runJavaScript(script, OurWorld, [guard, guardPage, key, done](const QVariant &result) {
        if (!guard)
            return;
        WebElement element;
        if (guardPage && result.typeId() == QMetaType::QVariantMap) {
            element.m_page = guardPage;
            element.m_key = key;
            element.m_password = result.toMap().value(QStringLiteral("password")).toBool();
        }
        done(element);
    });
}

void WebElement::evaluateJavaScript(const QString &code, QObject *context, Answer done) const
{
    if (isNull() || !m_page) {
        // run() answers from the event loop, as the page would, that there is nothing to act on.
        run(QString(), context, [done](const QVariant &) {
            if (done)
                done({Result::Gone, QString()});
        });
        return;
    }
    const Secrets &s = secrets();
    const quint64 handOver = ++nextHandOver;
    // Our world hands the element over; the page's world then runs the code on it. The page
    // runs both in the order they are sent, and the hand-over's number ties the two together.
    run(QStringLiteral("(function (key) { %1"
                       "  el.dispatchEvent(new CustomEvent(%2, { detail: %3 }));"
                       "  return {};"
                       "})(%4)")
            .arg(QLatin1String(RegistryLookup), jsStringLiteral(s.handOverEvent),
                 QString::number(handOver), keyLiteral(m_key)),
        context, {});
    // The code becomes a function body, not an eval: a page's content-security policy that
    // forbids eval must not stop it. The line breaks keep a trailing // comment inside.
    const QString script = QStringLiteral("(function () { var run = window[%1];"
                                          "  if (typeof run !== 'function') return { gone: true };"
                                          "  return run(%2, %3, function () {\n%4\n});"
                                          "})()")
                               .arg(jsStringLiteral(s.entryName), jsStringLiteral(s.nonce),
                                    QString::number(handOver), code);
    QPointer<QObject> guard(context);
    QPointer<QWebEnginePage> page = m_page;
    m_page->runJavaScript(
        script, QWebEngineScript::MainWorld, [guard, page, code, done](const QVariant &answer) {
            if (!guard || !done)
                return;
            const QVariantMap map = answer.toMap();
            if (map.value(QStringLiteral("gone")).toBool()) {
                done({Result::Gone, QString()});
            } else if (map.contains(QStringLiteral("error"))) {
                const QString text = map.value(QStringLiteral("error")).toString();
                done({Result::Threw,
                      text.isEmpty() ? QStringLiteral("an exception without a text") : text});
            } else if (answer.typeId() == QMetaType::QVariantMap) {
                done({Result::Done, QString()});
            } else if (!page) {
                done({Result::Gone, QString()});
            } else {
                // Nothing ran: the code does not compile. Our world says why, where it may.
                page->runJavaScript(
                    QStringLiteral("(function (code) {"
                                   "  try { new Function(code); } catch (e) {"
                                   "    if (e instanceof SyntaxError) return String(e); }"
                                   "  return '';"
                                   "})(%1)")
                        .arg(jsStringLiteral(code)),
                    OurWorld, [guard, done](const QVariant &why) {
                        if (guard)
                            done({Result::DidNotCompile, why.toString()});
                    });
            }
        });
}

void WebElement::setAttribute(const QString &name, const QString &value, QObject *context,
                              Answer done) const
{
    const QString script = QStringLiteral("(function (key, name, value) { %1"
                                          "  try { el.setAttribute(name, value); } catch (e) {"
                                          "    return { refused: String(e && e.message || e) }; }"
                                          "  return {};"
                                          "})(%2, %3, %4)")
                               .arg(QLatin1String(RegistryLookup), keyLiteral(m_key),
                                    jsStringLiteral(name), jsStringLiteral(value));
    run(script, context, [done](const QVariant &answer) {
        if (done)
            done(resultOf(answer));
    });
}

void WebElement::setValue(const QString &value, QObject *context, Answer done) const
{
    // Set the value as typing does: pages built on frameworks keep their own copy of a field's
    // value, updated only from input events, and some track assignments made through the
    // element itself. So the prototype's native setter, then input and change, both bubbling.
    // Anything else (a web component with a value of its own) takes it in the page's world.
    const QString script =
        QStringLiteral("(function (key, value) { %1"
                       "  var proto = el instanceof HTMLInputElement ? HTMLInputElement.prototype"
                       "    : el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype"
                       "    : el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : null;"
                       "  if (!proto) {"
                       "    var ask = new CustomEvent(%4, { detail: value, cancelable: true });"
                       "    return { taken: !el.dispatchEvent(ask) };"
                       "  }"
                       "  try {"
                       "    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);"
                       "  } catch (e) { return { taken: false }; }"
                       "  el.dispatchEvent(new Event('input', { bubbles: true }));"
                       "  el.dispatchEvent(new Event('change', { bubbles: true }));"
                       "  return { taken: el.value === value };"
                       "})(%2, %3)")
            .arg(QLatin1String(RegistryLookup), keyLiteral(m_key), jsStringLiteral(value),
                 jsStringLiteral(secrets().setValueEvent));
    run(script, context, [done](const QVariant &answer) {
        if (done)
            done(resultOf(answer));
    });
}

void WebElement::run(const QString &script, QObject *context,
                     std::function<void(const QVariant &)> done) const
{
    QPointer<QObject> guard(context);
    if (isNull() || !m_page) {
        // Nothing to act on; answer from the event loop like the page would.
        QMetaObject::invokeMethod(
            context,
            [guard, done] {
                if (guard && done)
                    done(QVariant());
            },
            Qt::QueuedConnection);
        return;
    }
    m_page->runJavaScript(script, OurWorld, [guard, done](const QVariant &result) {
        if (guard && done)
            done(result);
    });
}
