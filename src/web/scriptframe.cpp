#include "scriptframe.h"

#include "pagescript.h"

#include <QVariant>
#include <QWebEnginePage>

#include <memory>

namespace {
// Answers from the event loop, as the page would.
template <typename Answer> void answerLater(QObject *context, Answer answer)
{
    if (!context)
        return;
    QMetaObject::invokeMethod(context, std::move(answer), Qt::QueuedConnection);
}
} // namespace

bool ScriptFrame::isGone() const
{
    if (!m_page)
        return true;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (m_frame)
        return !m_frame->isValid();
#endif
    return false;
}

void ScriptFrame::runJavaScript(const QString &script, quint32 worldId, QObject *context,
                                std::function<void(const QVariant &)> done) const
{
    QPointer<QObject> guard(context);
    auto answer = [guard, done](const QVariant &result) {
        if (guard && done)
            done(result);
    };
    if (isGone()) {
        answerLater(context, [answer] { answer(QVariant()); });
        return;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (m_frame) {
        QWebEngineFrame frame = *m_frame;
        frame.runJavaScript(script, worldId, answer);
        return;
    }
#endif
    m_page->runJavaScript(script, worldId, answer);
}

void ScriptFrame::descend(const QList<int> &path, quint32 worldId, QObject *context,
                          std::function<void(const ScriptFrame &)> done) const
{
    QPointer<QObject> guard(context);
    auto answer = [guard, done](const ScriptFrame &frame) {
        if (guard && done)
            done(frame);
    };
    if (path.isEmpty() || isGone()) {
        const ScriptFrame here = path.isEmpty() ? *this : ScriptFrame();
        answerLater(context, [answer, here] { answer(here); });
        return;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    const QWebEngineFrame here = m_frame ? *m_frame : m_page->mainFrame();
    const QList<QWebEngineFrame> children = here.children();
    if (children.isEmpty()) {
        answerLater(context, [answer] { answer(ScriptFrame()); });
        return;
    }
    // Every child is asked; the one that names the wanted index goes on, and when none does,
    // the way leads nowhere.
    struct Asking
    {
        qsizetype left = 0;
        bool settled = false;
    };
    auto asking = std::make_shared<Asking>();
    asking->left = children.size();
    const int wanted = path.first();
    const QList<int> rest = path.mid(1);
    const QPointer<QWebEnginePage> page = m_page;
    const QString asked = QStringLiteral("(%1)()").arg(pageScript("frameindex"));
    for (QWebEngineFrame child : children) {
        child.runJavaScript(asked, worldId, [=](const QVariant &index) {
            if (!guard || asking->settled)
                return;
            --asking->left;
            const int type = index.typeId();
            const bool isIt =
                (type == QMetaType::Int || type == QMetaType::Double) && index.toInt() == wanted;
            if (!isIt && asking->left > 0)
                return;
            asking->settled = true;
            if (!isIt || !page) {
                answer(ScriptFrame());
                return;
            }
            ScriptFrame next(page);
            next.m_frame = child;
            next.descend(rest, worldId, guard, answer);
        });
    }
#else
    Q_UNUSED(worldId);
    answerLater(context, [answer] { answer(ScriptFrame()); });
#endif
}
