#include "webelement.h"

#include "jsliteral.h"
#include "pagescript.h"
#include "scriptrules.h"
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
    QString closedRootEvent;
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
                           QStringLiteral("s-") + randomHex(), QStringLiteral("s") + randomHex(),
                           randomHex()};
    return s;
}

// Runs in the page's own world of every frame before any of the page's scripts, and keeps in a
// closure the built-ins it needs, so that nothing the page replaces later reaches it. It takes
// the element that our world hands over by an event the page never sees (the first capturing
// listener on the element's own window stops it), and runs a command's code on it through one
// entry whose name and key the page does not know. An element of a frame is reached from the
// main frame's entry through each frame element on the way, handed over first with the number
// negated. A frame that the engine gave no set-up of its own (one its parent wrote, at times),
// or whose listeners a document.open() erased, gets it from its parent then, with the parent's
// built-ins, and the parent routes to it itself.
// Our events are composed, so that they reach the window from inside a shadow root; the real
// target is then the first of the event's path. The page's attachShadow is wrapped to remember
// the hosts of closed shadow roots, so that a search can say why it cannot go into one.
QString pageWorldSetup()
{
    const Secrets &s = secrets();
    return QStringLiteral(R"js((function () {
  var apply = Reflect.apply, define = Object.defineProperty;
  var described = Object.getOwnPropertyDescriptor;
  var listen = EventTarget.prototype.addEventListener;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var stop = Event.prototype.stopImmediatePropagation;
  var cancel = Event.prototype.preventDefault;
  var pathOf = Event.prototype.composedPath;
  var detailOf = described(CustomEvent.prototype, 'detail').get;
  var iframeWindow = described(HTMLIFrameElement.prototype, 'contentWindow').get;
  var frameWindow = described(HTMLFrameElement.prototype, 'contentWindow').get;
  var modeOf = described(ShadowRoot.prototype, 'mode').get;
  var remember = WeakSet.prototype.add, known = WeakSet.prototype.has;
  var NewEvent = Event, NewCustom = CustomEvent, Text = String, has = Reflect.has, Wrap = Proxy;
  var Hosts = WeakSet, Adopted = WeakMap, adopted = new Adopted();
  var adoptedRun = WeakMap.prototype.get, adopt = WeakMap.prototype.set, Ping = 'ping';
  function targetOf(e) { return apply(pathOf, e, [])[0]; }
  function windowOf(frame) {
    try { return apply(iframeWindow, frame, []); } catch (x) {}
    try { return apply(frameWindow, frame, []); } catch (x) {}
    return null;
  }
  function entryOf(win) {
    try { return win ? win[%3] : null; } catch (x) { return null; }
  }
  // Whether our listeners still hear on `win`: a document.open() on a frame's document erases
  // every listener of its window, while its entry stays.
  function hears(win) {
    try {
      return !apply(dispatch, win, [new NewCustom(%1, { detail: Ping, cancelable: true })]);
    } catch (x) { return false; }
  }
  function setUp(win, withEntry) {
    var current = null, handed = -1, via = null, routed = -1, closedHosts = new Hosts();
    apply(listen, win, [%1, function (e) {
      apply(stop, e, []);
      var n = apply(detailOf, e, []);
      if (n === Ping) { apply(cancel, e, []); return; }
      if (n >= 0) { current = targetOf(e); handed = n; return; }
      via = targetOf(e);
      routed = -n;
      var inner = windowOf(via);
      try {
        if (inner && !hears(inner))
          apply(adopt, adopted, [inner, setUp(inner, inner[%3] === undefined)]);
      } catch (x) {}
    }, true]);
    apply(listen, win, [%2, function (e) {
      apply(stop, e, []);
      var el = targetOf(e), value = apply(detailOf, e, []);
      var had = has(el, 'value');
      try { el.value = value; } catch (x) { return; }
      apply(dispatch, el, [new NewEvent('input', { bubbles: true, composed: true })]);
      apply(dispatch, el, [new NewEvent('change', { bubbles: true })]);
      if (had && el.value === value) apply(cancel, e, []);
    }, true]);
    apply(listen, win, [%5, function (e) {
      apply(stop, e, []);
      if (apply(known, closedHosts, [targetOf(e)])) apply(cancel, e, []);
    }, true]);
    try {
      var proto = win.Element.prototype, attach = proto.attachShadow;
      if (attach) define(proto, 'attachShadow', {
        value: new Wrap(attach, { apply: function (f, host, args) {
          var root = apply(f, host, args);
          if (apply(modeOf, root, []) === 'closed') apply(remember, closedHosts, [host]);
          return root;
        } }), writable: true, enumerable: true, configurable: true });
    } catch (x) {}
    function run(nonce, handOver, code) {
      if (nonce !== %4) return null;
      if (handOver === routed && via) {
        var inner = windowOf(via), next = null;
        via = null;
        try { next = inner ? apply(adoptedRun, adopted, [inner]) || entryOf(inner) : null; }
        catch (x) {}
        if (typeof next !== 'function') return { gone: true };
        return next(nonce, handOver, code);
      }
      if (handOver !== handed || !current) return { gone: true };
      var el = current;
      current = null;
      try { apply(code, el, []); } catch (x) {
        try { return { error: Text(x) }; } catch (y) { return { error: '' }; }
      }
      return { ok: true };
    }
    if (withEntry) define(win, %3, { value: run });
    return run;
  }
  setUp(window, true);
})();)js")
        .arg(jsStringLiteral(s.handOverEvent), jsStringLiteral(s.setValueEvent),
             jsStringLiteral(s.entryName), jsStringLiteral(s.nonce),
             jsStringLiteral(s.closedRootEvent));
}

// The registry lives in our world's own globals, where the page cannot reach it; it holds only
// the element found last, so a long script does not pin every element it ever touched. An
// element of a frame that has since gone elsewhere is still connected to its old document,
// which no longer has a window.
const char RegistryLookup[] = "var r = window.__stravenorElements; var el = r && r.get(key);"
                              "if (!el || !el.isConnected) return { gone: true };"
                              "var w = el.ownerDocument.defaultView;"
                              "if (!w) return { gone: true };";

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

// Walks the steps in our world: each step after the first is searched in the document of the
// frame, or in the open shadow root, of what the step before matched. A frame still loading
// shows its empty first document, where nothing matches yet. At a frame of another site it
// stops, and tells the way to that frame's window, for an engine that can go on in there.
QString chainSearchFunction()
{
    return QStringLiteral(
               "function (steps, closedRootEvent) {"
               "  var query = (%1), scope = document, el = null;"
               "  for (var i = 0; i < steps.length; ++i) {"
               "    if (i > 0) {"
               "      var tag = el.localName, w = el.ownerDocument.defaultView;"
               "      var isFrame = el instanceof w.HTMLIFrameElement || "
               "el instanceof w.HTMLFrameElement;"
               "      if (isFrame) {"
               "        scope = el.contentDocument;"
               "        if (!scope) {"
               "          var origin = '';"
               "          try { origin = new URL(el.src, el.ownerDocument.baseURI).origin; }"
               "          catch (e) {}"
               "          return { step: i - 1, problem: 'site', origin: origin, tag: tag,"
               "                   path: (%2)(el) };"
               "        }"
               "      } else if (el.shadowRoot) {"
               "        scope = el.shadowRoot;"
               "      } else {"
               "        var ask = new w.CustomEvent(closedRootEvent, "
               "{ cancelable: true, composed: true });"
               "        var closed = !el.dispatchEvent(ask);"
               "        return { step: i - 1, problem: closed ? 'closed' : 'neither', tag: tag };"
               "      }"
               "    }"
               "    var found = query(scope, steps[i]);"
               "    if (!found) return null;"
               "    el = found.element;"
               "    if (!el) return { step: i };"
               "  }"
               "  return { element: el };"
               "}")
        .arg(selectorQueryFunction(), pageScript(QStringLiteral("framepath.js")));
}

// Our world's global that keeps the search function.
const QLatin1String SearchName("__stravenorFind");

// A search and what it keeps: function (steps, key) of our world; the element found is kept
// under `key`.
QString searchFunction()
{
    return QStringLiteral("function (steps, key) {"
                          "  var found = (%1)(steps, %2);"
                          "  var el = found && found.element;"
                          "  if (!el) return found;"
                          "  var r = window.__stravenorElements;"
                          "  if (!r) r = window.__stravenorElements = new Map();"
                          "  r.clear();"
                          "  r.set(key, el);"
                          "  var w = el.ownerDocument.defaultView;"
                          "  return { found: true, password: el instanceof w.HTMLInputElement && "
                          "el.type === 'password' };"
                          "}")
        .arg(chainSearchFunction(), jsStringLiteral(secrets().closedRootEvent));
}

using Searched = std::function<void(const QVariant &result, const ScriptFrame &where, int from)>;

// Searches the steps from `from` on in `frame`, keeping what it finds under `key` there. A step
// that matched a frame of another site goes on inside that frame, where the engine can address
// it; `done` gets the answer, the frame that gave it and the step its steps count from.
void searchIn(const ScriptFrame &frame, const QStringList &literals, int from, quint64 key,
              QObject *context, Searched done)
{
    const QString arguments = QStringLiteral("([%1], %2)")
                                  .arg(literals.mid(from).join(QLatin1Char(',')), keyLiteral(key));
    QPointer<QObject> guard(context);
    auto answer = [frame, literals, from, key, guard, done](const QVariant &result) {
        if (!guard)
            return;
        const QVariantMap map = result.toMap();
        // A frame that went away between finding it and searching in it: nothing inside matches.
        if (from > 0 && !result.isValid() && frame.isGone()) {
            done(QVariantMap{{QStringLiteral("step"), 0}}, frame, from);
            return;
        }
        if (!ScriptFrame::canReachOtherSites() ||
            map.value(QStringLiteral("problem")).toString() != QLatin1String("site")) {
            done(result, frame, from);
            return;
        }
        const int inside = map.value(QStringLiteral("step")).toInt() + 1;
        QList<int> path;
        for (const QVariant &index : map.value(QStringLiteral("path")).toList())
            path.append(index.toInt());
        // No way to the frame's window (yet): nothing inside matches, which a wait may mend.
        const QVariantMap nothingInside{{QStringLiteral("step"), inside}};
        if (path.isEmpty()) {
            done(nothingInside, frame, from);
            return;
        }
        frame.descend(path, OurWorld, guard,
                      [frame, literals, from, inside, key, guard, done,
                       nothingInside](const ScriptFrame &inner) {
                          if (inner.isNull())
                              done(nothingInside, frame, from);
                          else
                              searchIn(inner, literals, from + inside, key, guard, done);
                      });
    };
    // The search function is kept in our world's globals from the first search on a document:
    // a search then sends the engine a few words to compile rather than the whole function.
    frame.runJavaScript(
        QStringLiteral("typeof %1 === 'function' ? %1%2 : 'absent'").arg(SearchName, arguments),
        OurWorld, context, [frame, arguments, guard, answer](const QVariant &result) {
            if (result.toString() != QLatin1String("absent") || frame.isGone()) {
                answer(result);
                return;
            }
            frame.runJavaScript(
                QStringLiteral("(window.%1 = (%2))%3").arg(SearchName, searchFunction(), arguments),
                OurWorld, guard, answer);
        });
}

WebElement::Finding findingOf(const QVariant &answer)
{
    using F = WebElement::Finding;
    F finding;
    if (answer.typeId() != QMetaType::QVariantMap)
        return finding; // Rejected
    const QVariantMap map = answer.toMap();
    finding.step = map.value(QStringLiteral("step")).toInt();
    finding.tag = map.value(QStringLiteral("tag")).toString();
    finding.origin = map.value(QStringLiteral("origin")).toString();
    const QString problem = map.value(QStringLiteral("problem")).toString();
    if (map.value(QStringLiteral("found")).toBool())
        finding.outcome = F::Found;
    else if (problem == QLatin1String("site"))
        finding.outcome = F::OtherSite;
    else if (problem == QLatin1String("closed"))
        finding.outcome = F::ClosedShadowRoot;
    else if (problem == QLatin1String("neither"))
        finding.outcome = F::NotAHost;
    else
        finding.outcome = F::NoMatch;
    return finding;
}

} // namespace

void WebElement::prepare(QWebEnginePage *page)
{
    QWebEngineScript setup;
    setup.setName(QStringLiteral("stravenor-page-world"));
    setup.setSourceCode(pageWorldSetup());
    setup.setInjectionPoint(QWebEngineScript::DocumentCreation);
    setup.setWorldId(QWebEngineScript::MainWorld);
    // Every frame has a window of its own, where its elements are handed over.
    setup.setRunsOnSubFrames(true);
    page->scripts().insert(setup);
}

void WebElement::findFirst(QWebEnginePage *page, const QString &selector, QObject *context,
                           std::function<void(const Finding &)> done)
{
    const QStringList steps = selectorSteps(selector);
    QPointer<QObject> guard(context);
    if (!page || steps.isEmpty()) {
        // Answered from the event loop, as the page would.
        QMetaObject::invokeMethod(
            context,
            [guard, done] {
                if (guard)
                    done(Finding());
            },
            Qt::QueuedConnection);
        return;
    }
    QStringList literals;
    for (const QString &step : steps)
        literals.append(jsStringLiteral(step));
    const quint64 key = ++nextKey;
    searchIn(ScriptFrame(page), literals, 0, key, context,
             [guard, key, done](const QVariant &result, const ScriptFrame &where, int from) {
                 if (!guard)
                     return;
                 Finding finding = findingOf(result);
                 finding.step += from;
                 if (finding.outcome == Finding::Found) {
                     if (where.isGone()) {
                         finding = Finding();
                         finding.outcome = Finding::NoMatch;
                     } else {
                         finding.element.m_frame = where;
                         finding.element.m_key = key;
                         finding.element.m_password =
                             result.toMap().value(QStringLiteral("password")).toBool();
                     }
                 }
                 done(finding);
             });
}

void WebElement::evaluateJavaScript(const QString &code, QObject *context, Answer done) const
{
    if (isNull() || m_frame.isGone()) {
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
    // Frames first, from the top: a frame's set-up may come from its parent's.
    run(QStringLiteral(
            "(function (key, n) { %1"
            "  var frames = [];"
            "  for (var f = w.frameElement; f; f = f.ownerDocument.defaultView.frameElement)"
            "    frames.unshift(f);"
            "  frames.forEach(function (f) {"
            "    f.dispatchEvent(new f.ownerDocument.defaultView.CustomEvent(%2, "
            "{ detail: -n, composed: true }));"
            "  });"
            "  el.dispatchEvent(new w.CustomEvent(%2, { detail: n, composed: true }));"
            "  return {};"
            "})(%4, %3)")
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
    const ScriptFrame frame = m_frame;
    m_frame.runJavaScript(
        script, QWebEngineScript::MainWorld, context,
        [guard, frame, code, done](const QVariant &answer) {
            if (!done)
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
            } else if (frame.isGone()) {
                done({Result::Gone, QString()});
            } else {
                // Nothing ran: the code does not compile. Our world says why, where it may.
                frame.runJavaScript(
                    QStringLiteral("(function (code) {"
                                   "  try { new Function(code); } catch (e) {"
                                   "    if (e instanceof SyntaxError) return String(e); }"
                                   "  return '';"
                                   "})(%1)")
                        .arg(jsStringLiteral(code)),
                    OurWorld, guard, [done](const QVariant &why) {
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
    // The classes are those of the element's own window: an element of a frame is no instance
    // of the main frame's. A rich-text editor keeps its own model, fed by what typing does:
    // its text is selected and the value inserted as text, which fires input. The engine fires
    // no beforeinput for an inserted text, so we do; an editor that takes the text from it
    // cancels it, and then nothing more is inserted.
    // Anything else (a web component with a value of its own) takes it in the page's world.
    const QString script =
        QStringLiteral(
            "(function (key, value) { %1"
            "  var proto = el instanceof w.HTMLInputElement ? w.HTMLInputElement.prototype"
            "    : el instanceof w.HTMLTextAreaElement ? w.HTMLTextAreaElement.prototype"
            "    : el instanceof w.HTMLSelectElement ? w.HTMLSelectElement.prototype : null;"
            "  if (!proto && el.isContentEditable) {"
            "    var doc = el.ownerDocument, range = doc.createRange(), chosen = w.getSelection();"
            "    el.focus();"
            "    range.selectNodeContents(el);"
            "    chosen.removeAllRanges();"
            "    chosen.addRange(range);"
            "    var kind = value === '' ? 'deleteContent' : 'insertText';"
            "    var before = new w.InputEvent('beforeinput', { inputType: kind, "
            "data: value === '' ? null : value, bubbles: true, cancelable: true, composed: true });"
            "    var typed = !el.dispatchEvent(before) ? false : value === ''"
            "      ? doc.execCommand('delete', false) : doc.execCommand('insertText', false, "
            "value);"
            "    return { taken: typed || el.textContent === value };"
            "  }"
            "  if (!proto) {"
            "    var ask = new w.CustomEvent(%4, "
            "{ detail: value, cancelable: true, composed: true });"
            "    return { taken: !el.dispatchEvent(ask) };"
            "  }"
            "  try {"
            "    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);"
            "  } catch (e) { return { taken: false }; }"
            "  el.dispatchEvent(new w.Event('input', { bubbles: true, composed: true }));"
            "  el.dispatchEvent(new w.Event('change', { bubbles: true }));"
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
    if (isNull()) {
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
    // A frame that is gone answers nothing, as a page that is gone does.
    m_frame.runJavaScript(script, OurWorld, context, done);
}
