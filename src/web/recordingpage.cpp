/*
 * Turns what the watcher script prints on the console into signals, in the order things happened.
 * Lines that start with m_prefix go to take, which makes a Told of each and queues it; tellReady
 * emits from the front of the queue. Page loads and chosen files join the same queue, so they keep
 * their place among the actions. An entry whose frame steps placeInFrames still has to work out,
 * by asynchronous script calls, blocks the queue until it gets its selector or becomes a miss.
 */
#include "recordingpage.h"

#include "pagescript.h"
#include "scriptframe.h"
#include "scriptworld.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <functional>

namespace {
// Our world's global that holds what recorder.js makes, once per document.
const QLatin1String Recorder("__stravenorRecorder");
// Steps "#a" and "#b" become "#a >>> #b". The selector may be joined in two rounds, first in take
// and then in placeInFrames, so both must use this same text.
const QLatin1String StepSeparator(" >>> ");

QStringList textsOf(const QVariant &list)
{
    QStringList texts;
    for (const QVariant &item : list.toList())
        texts.append(item.toString());
    return texts;
}
} // namespace

// One thing told, in its place in the order; `ready` once its selector is known.
struct RecordingPage::Told
{
    // Tells which other member counts: `action` for Acted, `files` for FilesChosen, `why` for
    // Missed, none for LoadBegan. It can change from Acted to Missed while the entry waits in the
    // queue.
    enum What { Acted, LoadBegan, FilesChosen, Missed };
    What what = Acted;
    Action action;
    QStringList files;
    QString why;
    bool ready = true;
};

// The prefix must be made before installWatcher runs, which writes it into the script as the
// nonce.
RecordingPage::RecordingPage(QWebEngineProfile *profile, QObject *parent)
    : ScriptPage(profile, parent), m_prefix(QStringLiteral("stravenor-") + unguessableText() + ':')
{
    installWatcher();
}

// Builds one statement that calls the recorder function with the nonce and the result of the
// selectorrules function. All four texts go in by a single arg call: with chained calls, a "%1"
// inside a script's source would be taken for a place to fill.
void RecordingPage::installWatcher()
{
    QWebEngineScript watcher;
    watcher.setName(QStringLiteral("stravenor-recorder"));
    watcher.setSourceCode(QStringLiteral("window.%1 = (%2)(%3, (%4)());")
                              .arg(Recorder, pageScript("recorder"),
                                   PageInput().add("nonce", m_prefix).toString(),
                                   pageScript("selectorrules")));
    watcher.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // placeInFrames looks for the recorder global in this same world; in another one it would find
    // nothing.
    watcher.setWorldId(ScriptWorld::Ours);
    // Inner frames need the global too, as placeInFrames calls framePrefix inside them.
    watcher.setRunsOnSubFrames(true);
    scripts().insert(watcher);
}

void RecordingPage::loadAsked(const QUrl &url)
{
    // Set before the load starts, because acceptNavigationRequest reads and clears it when the
    // load's request comes.
    m_loadAsked = true;
    load(url);
}

// Our lines start with a prefix that only this page knows; the page's own go on as for a run.
void RecordingPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                             const QString &message, int lineNumber,
                                             const QString &sourceID)
{
    if (!message.startsWith(m_prefix)) {
        ScriptPage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
        return;
    }
    // What follows the prefix must be a JSON object; anything else is dropped without a signal.
    const QJsonDocument json = QJsonDocument::fromJson(message.mid(m_prefix.size()).toUtf8());
    if (json.isObject())
        take(json.object().toVariantMap());
}

void RecordingPage::take(const QVariantMap &message)
{
    auto told = std::make_shared<Told>();
    const QString kind = message.value(QStringLiteral("k")).toString();
    // A miss takes its turn in the queue like an action, so it is told between the actions it
    // happened between.
    if (kind == QLatin1String("missed")) {
        told->what = Told::Missed;
        told->why = QStringLiteral("no selector could be made for the %1 element")
                        .arg(message.value(QStringLiteral("tag")).toString());
        enqueue(told);
        return;
    }
    Action &action = told->action;
    if (kind == QLatin1String("field"))
        action.kind = Action::Field;
    else if (kind == QLatin1String("click"))
        action.kind = Action::Click;
    else if (kind == QLatin1String("submit"))
        action.kind = Action::Submit;
    else if (kind == QLatin1String("file"))
        action.kind = Action::FileField;
    else
        return;
    action.value = message.value(QStringLiteral("value")).toString();
    action.changed = message.value(QStringLiteral("changed")).toBool();
    action.left = message.value(QStringLiteral("done")).toBool();
    action.password = message.value(QStringLiteral("password")).toBool();
    action.name = message.value(QStringLiteral("name")).toString();
    action.replacesClick = message.value(QStringLiteral("replacesClick")).toBool();
    const QStringList steps = textsOf(message.value(QStringLiteral("steps")));
    // Without a path the steps already lead from the top page to the element, and the entry is
    // ready as it stands.
    if (!message.contains(QStringLiteral("path"))) {
        action.selector = steps.join(StepSeparator);
        enqueue(told);
        return;
    }
    // In a frame of another site: the steps to that frame are worked out from the top.
    QList<int> path;
    for (const QVariant &index : message.value(QStringLiteral("path")).toList())
        path.append(index.toInt());
    // Must be cleared before enqueue, which calls tellReady at once and would emit the action with
    // only its innermost steps. Queueing before the steps are asked for keeps the entry's place
    // while the answers come.
    told->ready = false;
    action.selector = steps.join(StepSeparator);
    enqueue(told);
    placeInFrames(told, ScriptFrame(this), path, QStringList());
}

// Asks the frame `from` for the steps to the frames on `path`, as far as its site reaches; a
// frame of another site on the way goes on from inside it, on engines that can address it.
void RecordingPage::placeInFrames(std::shared_ptr<Told> told, const ScriptFrame &from,
                                  QList<int> path, QStringList steps)
{
    // Turns the queued entry itself into a miss, so it is told in its own place, and lets go of
    // what waits behind it.
    auto fail = [this, told](const QString &why) {
        told->what = Told::Missed;
        told->why = why;
        told->ready = true;
        tellReady();
    };
    if (!ScriptFrame::canReachOtherSites()) {
        fail(QStringLiteral("an element in a frame of another site, which this engine cannot "
                            "reach: Qt 6.8 or later can"));
        return;
    }
    QStringList indexes;
    for (int index : std::as_const(path))
        indexes.append(QString::number(index));
    // The typeof test gives null instead of an exception where the recorder global is absent. That
    // null, the invalid value for a frame that is gone and the empty map for a replaced page all
    // end as an empty map below, so as a miss.
    from.runJavaScript(
        QStringLiteral("typeof %1 === 'object' ? %1.framePrefix([%2]) : null")
            .arg(Recorder, indexes.join(QLatin1Char(','))),
        ScriptWorld::Ours, this, [this, told, from, path, steps, fail](const QVariant &answer) {
            const QVariantMap map = answer.toMap();
            if (map.isEmpty()) {
                fail(QStringLiteral("an element in a frame that has gone"));
                return;
            }
            const QStringList found = steps + textsOf(map.value(QStringLiteral("steps")));
            const int through = map.value(QStringLiteral("through")).toInt();
            // With path [0, 2, 1], `through` 1 means the steps found lead to frame 0 only: the
            // next round starts inside it with [2, 1]. A value of 0, or 3 and more, ends the
            // search, and the steps gathered go in front of the element's own. Each further round
            // has a shorter path, so the rounds come to an end.
            if (through <= 0 || through >= path.size()) {
                told->action.selector =
                    (found + QStringList{told->action.selector}).join(StepSeparator);
                told->ready = true;
                tellReady();
                return;
            }
            from.descend(path.mid(0, through), ScriptWorld::Ours, this,
                         [this, told, path, through, found, fail](const ScriptFrame &inner) {
                             if (inner.isNull())
                                 fail(QStringLiteral("an element in a frame that has gone"));
                             else
                                 placeInFrames(told, inner, path.mid(through), found);
                         });
        });
}

void RecordingPage::enqueue(std::shared_ptr<Told> told)
{
    m_queue.push_back(std::move(told));
    tellReady();
}

// In order: what waits for its steps holds back what came after it.
void RecordingPage::tellReady()
{
    while (!m_queue.empty() && m_queue.front()->ready) {
        const std::shared_ptr<Told> told = m_queue.front();
        // Taken off before its signal goes out, so a slot that leads back here does not tell it
        // twice; `told` keeps the entry alive meanwhile.
        m_queue.pop_front();
        switch (told->what) {
        case Told::Acted:
            emit acted(told->action);
            break;
        case Told::LoadBegan:
            emit loadBegan();
            break;
        case Told::FilesChosen:
            emit filesChosen(told->files);
            break;
        case Told::Missed:
            emit missed(told->why);
            break;
        }
    }
}

bool RecordingPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const bool accepted = ScriptPage::acceptNavigationRequest(url, type, isMainFrame);
    if (!accepted || !isMainFrame)
        return accepted;
    // A redirect goes on with a load already told; a reload or a step back is no page of the
    // script's.
    if (type == NavigationTypeRedirect || type == NavigationTypeReload ||
        type == NavigationTypeBackForward)
        return accepted;
    // The flag is used up only by a typed navigation: a link followed in between leaves it set,
    // and is told. A typed navigation that finds it clear is told as well.
    if (type == NavigationTypeTyped && std::exchange(m_loadAsked, false))
        return accepted;
    auto told = std::make_shared<Told>();
    told->what = Told::LoadBegan;
    enqueue(told);
    return accepted;
}

QStringList RecordingPage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                       const QStringList &acceptedMimeTypes)
{
    const QStringList chosen = ScriptPage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
    // An empty list means that nothing was chosen, so there is nothing to tell.
    if (!chosen.isEmpty()) {
        auto told = std::make_shared<Told>();
        told->what = Told::FilesChosen;
        told->files = chosen;
        enqueue(told);
    }
    return chosen;
}
