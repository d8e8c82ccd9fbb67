#include "webelement.h"

#include "jsliteral.h"
#include "selectorprobe.h"

#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace {

// Keys are never reused, so a key issued on one page can never name an element of another.
quint64 nextKey = 0;

// The registry lives in the page's main world under a non-enumerable name; it holds only the
// element found last, so a long script does not pin every element it ever touched.
const char RegistryLookup[] = "var r = window.__stravenorElements; var el = r && r.get(key);";

QString keyLiteral(quint64 key)
{
    return QString::number(key);
}

std::function<void(const QVariant &)> ignoringResult(std::function<void()> done)
{
    if (!done)
        return {};
    return [done = std::move(done)](const QVariant &) { done(); };
}

} // namespace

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
                       "  if (!r) {"
                       "    r = new Map();"
                       "    Object.defineProperty(window, '__stravenorElements', "
                       "{ value: r });"
                       "  }"
                       "  r.clear();"
                       "  r.set(key, el);"
                       "  return { password: el instanceof HTMLInputElement && "
                       "el.type === 'password' };"
                       "})(%1, %2)")
            .arg(jsStringLiteral(selector), keyLiteral(key), selectorQueryFunction());
    QPointer<QWebEnginePage> guardPage(page);
    QPointer<QObject> guard(context);
    page->runJavaScript(
        script, QWebEngineScript::MainWorld, [guard, guardPage, key, done](const QVariant &result) {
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

void WebElement::evaluateJavaScript(const QString &code, QObject *context,
                                    std::function<void(const QString &)> done) const
{
    // The code becomes a function body, not an eval: a page's content-security policy that
    // forbids eval must not stop it. The line breaks keep a trailing // comment inside.
    const QString script =
        QStringLiteral(
            "(function (key) { %1 if (!el) return null;"
            "  try { (function () {\n%2\n}).call(el); } catch (e) {"
            "    try { return { error: String(e) }; } catch (f) { return { error: '' }; }"
            "  }"
            "  return null;"
            "})(%3)")
            .arg(QLatin1String(RegistryLookup), code, keyLiteral(m_key));
    run(script, context, [done](const QVariant &result) {
        if (!done)
            return;
        const QVariantMap answer = result.toMap();
        if (!answer.contains(QStringLiteral("error"))) {
            done(QString());
            return;
        }
        const QString text = answer.value(QStringLiteral("error")).toString();
        done(text.isEmpty() ? QStringLiteral("an exception without a text") : text);
    });
}

void WebElement::setAttribute(const QString &name, const QString &value, QObject *context,
                              std::function<void()> done) const
{
    const QString script = QStringLiteral("(function (key, name, value) { %1 if (!el) return;"
                                          "  try { el.setAttribute(name, value); } catch (e) {}"
                                          "})(%2, %3, %4)")
                               .arg(QLatin1String(RegistryLookup), keyLiteral(m_key),
                                    jsStringLiteral(name), jsStringLiteral(value));
    run(script, context, ignoringResult(std::move(done)));
}

void WebElement::setValue(const QString &value, QObject *context, std::function<void()> done) const
{
    // Set the value as typing does: pages built on frameworks keep their own copy of a field's
    // value, updated only from input events, and some track assignments made through the
    // element itself. So the prototype's native setter, then input and change, both bubbling.
    const QString script =
        QStringLiteral("(function (key, value) { %1 if (!el) return;"
                       "  var proto = el instanceof HTMLInputElement ? HTMLInputElement.prototype"
                       "    : el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype"
                       "    : el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : null;"
                       "  var desc = proto && Object.getOwnPropertyDescriptor(proto, 'value');"
                       "  try {"
                       "    if (desc && desc.set) desc.set.call(el, value); else el.value = value;"
                       "  } catch (e) { return; }"
                       "  el.dispatchEvent(new Event('input', { bubbles: true }));"
                       "  el.dispatchEvent(new Event('change', { bubbles: true }));"
                       "})(%2, %3)")
            .arg(QLatin1String(RegistryLookup), keyLiteral(m_key), jsStringLiteral(value));
    run(script, context, ignoringResult(std::move(done)));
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
    m_page->runJavaScript(script, QWebEngineScript::MainWorld,
                          [guard, done](const QVariant &result) {
                              if (guard && done)
                                  done(result);
                          });
}
