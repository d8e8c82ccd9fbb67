/*
 * Runs scripts in a page's main frame or in one inner frame, and finds inner frames by their index
 * path. Calls into the main frame are noted in an OwedAnswers object that belongs to the page;
 * whoever takes a note first, the engine's answer or answerForReplacedPage, is the one to answer
 * it. descend asks each child frame for its index and goes on from the one that matches. Answers
 * made here without the engine go through the event loop, and none reaches a caller whose context
 * is gone.
 */
#include "scriptframe.h"

#include "pagescript.h"

#include <QHash>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>
#include <utility>

namespace {
// Answers from the event loop, as the page would.
template <typename Answer> void answerLater(QObject *context, Answer answer)
{
    if (!context)
        return;
    // Queued, so the answer never runs inside the caller's own call, and is dropped if the context
    // is destroyed first.
    QMetaObject::invokeMethod(context, std::move(answer), Qt::QueuedConnection);
}

using Done = std::function<void(const QVariant &)>;

// What a page owes for code run in its main frame, until the engine answers.
class OwedAnswers : public QObject
{
public:
    // As a child of the page it is destroyed with it; the object name is what `of` finds it by.
    explicit OwedAnswers(QObject *page) : QObject(page)
    {
        setObjectName(QStringLiteral("stravenorOwedAnswers"));
    }

    // With `make` false it only looks, and returns null when no code was ever run in the page's
    // main frame through here. The cast passes over another object of the same name.
    static OwedAnswers *of(QWebEnginePage *page, bool make)
    {
        const auto children = page->findChildren<QObject *>(QStringLiteral("stravenorOwedAnswers"),
                                                            Qt::FindDirectChildrenOnly);
        for (QObject *child : children)
            if (auto *owed = dynamic_cast<OwedAnswers *>(child))
                return owed;
        return make ? new OwedAnswers(page) : nullptr;
    }

    quint64 add(Done answer)
    {
        m_owed.insert(++m_last, std::move(answer));
        return m_last;
    }
    // Gives an empty function for an id already taken, which callers must test before calling.
    Done take(quint64 id) { return m_owed.take(id); }
    QHash<quint64, Done> takeAll() { return std::exchange(m_owed, {}); }

private:
    QHash<quint64, Done> m_owed;
    quint64 m_last = 0;
};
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
    // Calls into an inner frame are not noted as owed, so answerForReplacedPage does not answer
    // them.
    if (m_frame) {
        QWebEngineFrame frame = *m_frame;
        frame.runJavaScript(script, worldId, answer);
        return;
    }
#endif
    // The engine may call back when the page, and this child with it, is already gone.
    QPointer<OwedAnswers> owed = OwedAnswers::of(m_page, true);
    // Noted before the engine is asked, so that its answer is sure to find the entry.
    const quint64 id = owed->add(std::move(answer));
    m_page->runJavaScript(script, worldId, [owed, id](const QVariant &result) {
        if (!owed)
            return;
        if (const Done owedAnswer = owed->take(id))
            owedAnswer(result);
    });
}

void ScriptFrame::answerForReplacedPage(QWebEnginePage *page)
{
    OwedAnswers *owed = page ? OwedAnswers::of(page, false) : nullptr;
    if (!owed)
        return;
    // Taking all of them at once means a late answer from the engine finds no entry and does
    // nothing: no call is answered twice.
    const QHash<quint64, Done> answers = owed->takeAll();
    for (const Done &answer : answers)
        answerLater(page, [answer] { answer(QVariantMap()); });
}

void ScriptFrame::descend(const QList<int> &path, quint32 worldId, QObject *context,
                          std::function<void(const ScriptFrame &)> done) const
{
    QPointer<QObject> guard(context);
    auto answer = [guard, done](const ScriptFrame &frame) {
        if (guard && done)
            done(frame);
    };
    // An empty path is the end of the walk: this frame is the one looked for. A frame that is gone
    // with steps still to go gives a null frame.
    if (path.isEmpty() || isGone()) {
        const ScriptFrame here = path.isEmpty() ? *this : ScriptFrame();
        answerLater(context, [answer, here] { answer(here); });
        return;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    const QWebEngineFrame here = m_frame ? *m_frame : m_page->mainFrame();
    const QList<QWebEngineFrame> children = here.children();
    // With no child to ask, no callback would ever run and `done` would wait forever.
    if (children.isEmpty()) {
        answerLater(context, [answer] { answer(ScriptFrame()); });
        return;
    }
    // Every child is asked; the one that names the wanted index goes on, and when none does,
    // the way leads nowhere.
    struct Asking
    {
        // Children still to answer. With index 1 wanted among three, an answer of 0 leaves 2 and
        // is passed over; an answer of 1 settles the search, and the third is ignored. If none
        // matches, the last answer brings this to 0 and gives the null frame.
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
            // The type is checked because toInt makes 0 of an invalid or null value, which would
            // pass for the frame at index 0.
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
            // For path [2, 0] this child is frame 2, and the same search runs among its children
            // with [0].
            ScriptFrame next(page);
            next.m_frame = child;
            next.descend(rest, worldId, guard, answer);
        });
    }
#else
    Q_UNUSED(worldId);
    // Only a path with steps gets here, as the empty one was answered above.
    answerLater(context, [answer] { answer(ScriptFrame()); });
#endif
}
