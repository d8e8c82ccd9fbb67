#include "webelement.h"

#include "jsliteral.h"
#include "pagescript.h"
#include "scriptrules.h"
#include "scriptworld.h"

#include <QVariantMap>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>

namespace {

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

const Secrets &secrets()
{
    static const Secrets s{QStringLiteral("s-") + unguessableText(),
                           QStringLiteral("s-") + unguessableText(),
                           QStringLiteral("s-") + unguessableText(),
                           QStringLiteral("s") + unguessableText(), unguessableText()};
    return s;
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

// Our world's global that keeps what ourworld.js makes, once per document.
const QLatin1String OurCode("__stravenor");

QString ourWorldSetup()
{
    const Secrets &s = secrets();
    return callPageScript("ourworld", PageInput()
                                          .add("handOverEvent", s.handOverEvent)
                                          .add("setValueEvent", s.setValueEvent)
                                          .add("closedRootEvent", s.closedRootEvent));
}

// `call` ("NAME(INPUT)") of our code in `frame`, made first on a document that has none yet: in
// the top page or in a frame of another site alike. A search sends a few words to compile
// rather than the whole of it. `done` runs only while `context` is alive.
void callOurCode(const ScriptFrame &frame, const QString &call, QObject *context,
                 std::function<void(const QVariant &)> done)
{
    QPointer<QObject> guard(context);
    frame.runJavaScript(
        QStringLiteral("typeof %1 === 'object' ? %1.%2 : 'absent'").arg(OurCode, call),
        ScriptWorld::Ours, context, [frame, call, guard, done](const QVariant &result) {
            if (result.toString() != QLatin1String("absent") || frame.isGone()) {
                done(result);
                return;
            }
            frame.runJavaScript(
                QStringLiteral("(window.%1 = %2).%3").arg(OurCode, ourWorldSetup(), call),
                ScriptWorld::Ours, guard, done);
        });
}

using Searched = std::function<void(const QVariant &result, const ScriptFrame &where, int from)>;

// Searches `steps` from `from` on in `frame`, keeping what it finds under `key` there. A step
// that matched a frame of another site goes on inside that frame, where the engine can address
// it; `done` gets the answer, the frame that gave it and the step its steps count from.
void searchIn(const ScriptFrame &frame, const QStringList &steps, int from, quint64 key,
              QObject *context, Searched done)
{
    QPointer<QObject> guard(context);
    auto answer = [frame, steps, from, key, guard, done](const QVariant &result) {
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
        frame.descend(path, ScriptWorld::Ours, guard,
                      [frame, steps, from, inside, key, guard, done,
                       nothingInside](const ScriptFrame &inner) {
                          if (inner.isNull())
                              done(nothingInside, frame, from);
                          else
                              searchIn(inner, steps, from + inside, key, guard, done);
                      });
    };
    callOurCode(
        frame,
        QStringLiteral("find(%1)")
            .arg(PageInput().add("steps", steps.mid(from)).add("key", qint64(key)).toString()),
        context, answer);
}

} // namespace

void WebElement::prepare(QWebEnginePage *page)
{
    const Secrets &s = secrets();
    QWebEngineScript setup;
    setup.setName(QStringLiteral("stravenor-page-world"));
    setup.setSourceCode(callPageScript("pageworld", PageInput()
                                                        .add("handOverEvent", s.handOverEvent)
                                                        .add("setValueEvent", s.setValueEvent)
                                                        .add("closedRootEvent", s.closedRootEvent)
                                                        .add("entryName", s.entryName)
                                                        .add("nonce", s.nonce)) +
                        QLatin1Char(';'));
    setup.setInjectionPoint(QWebEngineScript::DocumentCreation);
    setup.setWorldId(ScriptWorld::Page);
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
    const quint64 key = ++nextKey;
    searchIn(ScriptFrame(page), steps, 0, key, context,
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
                         const QVariantMap map = result.toMap();
                         finding.element.m_password =
                             map.value(QStringLiteral("password")).toBool();
                         finding.element.m_file = map.value(QStringLiteral("file")).toBool();
                         finding.element.m_multiple =
                             map.value(QStringLiteral("multiple")).toBool();
                     }
                 }
                 done(finding);
             });
}

void WebElement::evaluateJavaScript(const QString &code, QObject *context, Answer done) const
{
    if (isNull() || m_frame.isGone()) {
        // run() answers from the event loop, as the page would, that there is nothing to act on.
        run(QString(), PageInput(), context, [done](const QVariant &) {
            if (done)
                done({Result::Gone, QString()});
        });
        return;
    }
    const Secrets &s = secrets();
    const quint64 handOver = ++nextHandOver;
    // Our world hands the element over; the page's world then runs the code on it. The page
    // runs both in the order they are sent, and the hand-over's number ties the two together.
    run(QStringLiteral("handOver"), PageInput().add("handOver", qint64(handOver)), context, {});
    // The line breaks keep a trailing // comment inside the code's function.
    const QString script = QStringLiteral("(%1)(%2, function () {\n%3\n})")
                               .arg(pageScript("pageentry"),
                                    PageInput()
                                        .add("entryName", s.entryName)
                                        .add("nonce", s.nonce)
                                        .add("handOver", qint64(handOver))
                                        .toString(),
                                    code);
    QPointer<QObject> guard(context);
    const ScriptFrame frame = m_frame;
    m_frame.runJavaScript(
        script, ScriptWorld::Page, context, [guard, frame, code, done](const QVariant &answer) {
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
                callOurCode(frame, QStringLiteral("whyNotCompiled(%1)").arg(jsStringLiteral(code)),
                            guard, [done](const QVariant &why) {
                                done({Result::DidNotCompile, why.toString()});
                            });
            }
        });
}

void WebElement::setAttribute(const QString &name, const QString &value, QObject *context,
                              Answer done) const
{
    run(QStringLiteral("setAttribute"), PageInput().add("name", name).add("value", value), context,
        [done](const QVariant &answer) {
            if (done)
                done(resultOf(answer));
        });
}

void WebElement::setValue(const QString &value, QObject *context, Answer done) const
{
    run(QStringLiteral("setValue"), PageInput().add("value", value), context,
        [done](const QVariant &answer) {
            if (done)
                done(resultOf(answer));
        });
}

void WebElement::readValue(qint64 limit, QObject *context,
                           std::function<void(const Reading &)> done) const
{
    run(QStringLiteral("readValue"), PageInput().add("limit", limit), context,
        [done](const QVariant &answer) {
            const QVariantMap map = answer.toMap();
            Reading reading;
            if (map.contains(QStringLiteral("value"))) {
                reading.status = Reading::Read;
                reading.value = map.value(QStringLiteral("value")).toString();
            } else if (map.contains(QStringLiteral("length"))) {
                reading.status = Reading::TooLong;
                reading.length = map.value(QStringLiteral("length")).toLongLong();
            }
            done(reading);
        });
}

void WebElement::parkFileField(QObject *context,
                               std::function<void(std::optional<QPointF>)> done) const
{
    run(QStringLiteral("parkFileField"), PageInput(), context, [done](const QVariant &answer) {
        const QVariantMap map = answer.toMap();
        if (!map.contains(QStringLiteral("x")))
            done(std::nullopt);
        else
            done(QPointF(map.value(QStringLiteral("x")).toDouble(),
                         map.value(QStringLiteral("y")).toDouble()));
    });
}

void WebElement::unparkFileField(QObject *context, std::function<void(int)> done) const
{
    run(QStringLiteral("unparkFileField"), PageInput(), context, [done](const QVariant &answer) {
        const QVariantMap map = answer.toMap();
        done(map.contains(QStringLiteral("files")) ? map.value(QStringLiteral("files")).toInt()
                                                   : -1);
    });
}

void WebElement::clearFiles(QObject *context, Answer done) const
{
    run(QStringLiteral("clearFile"), PageInput(), context, [done](const QVariant &answer) {
        if (done)
            done(resultOf(answer));
    });
}

// Our code has the element only on the document it was found in, where a search made our code:
// on a document without it, the element is gone.
void WebElement::run(const QString &method, PageInput input, QObject *context,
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
    input.add("key", qint64(m_key));
    // A frame that is gone answers nothing, as a page that is gone does.
    m_frame.runJavaScript(QStringLiteral("typeof %1 === 'object' ? %1.%2(%3) : { gone: true }")
                              .arg(OurCode, method, input.toString()),
                          ScriptWorld::Ours, context, done);
}
