#pragma once

#include "scriptpage.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <memory>

class QVariant;
class ScriptFrame;

// A page that tells what its user does in it, for a script to do the same: the fields typed or
// chosen in, the clicks, the forms sent with Enter, the files chosen, and the loads of another
// page that the page began. Our code that watches runs in our own world in every frame, set up
// before the page's own scripts, so that the page can neither hide an action from it nor forge
// one; what the page writes into a field by itself is not the user's, and is not told. Each
// element comes with a selector that matches only it when it was used, with `>>>` steps into
// frames and open shadow roots. Everything else a page asks of the browser is answered as for a
// run (ScriptPage): a new window opens in place of the page.
//
// What is told comes in the order the user did it, also for an element of a frame of another
// site, whose steps take the engine a moment to work out.
class RecordingPage : public ScriptPage
{
    Q_OBJECT
public:
    // A page of `profile` (the default one when null).
    RecordingPage(QWebEngineProfile *profile, QObject *parent);

    // Loads `url` as the user asked for it: its load is not one the page began.
    void loadAsked(const QUrl &url);

    // Something the user did to an element.
    struct Action
    {
        enum Kind {
            Field,     // typed or chosen in: `value`, and whether the user has left it
            Click,     // a button, a link, a checkbox or radio button, ...
            Submit,    // Enter sent the field's form, which has no submit button
            FileField, // clicked, for its file chooser; `replacesClick` when a click on another
                       // element opened it
        };
        Kind kind = Click;
        QString selector;
        QString value;
        bool changed = false; // the value differs from the one the field had when entered
        bool left = false;    // the user has left the field: the value is final
        bool password = false;
        QString name; // the field's name, id or label, for naming what stands for its value
        bool replacesClick = false;
    };

signals:
    void acted(const RecordingPage::Action &action);
    // The top page began to load another page, other than by loadAsked: a link, a form, a
    // script, a new window.
    void loadBegan();
    // The user chose these files (absolute paths) in a file chooser the page opened.
    void filesChosen(const QStringList &paths);
    // The user did something that cannot be recorded; `why` says what, in a few words.
    void missed(const QString &why);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceID) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;

private:
    struct Told;
    void installWatcher();
    void take(const QVariantMap &message);
    void enqueue(std::shared_ptr<Told> told);
    void placeInFrames(std::shared_ptr<Told> told, const ScriptFrame &from, QList<int> path,
                       QStringList steps);
    void tellReady();

    QString m_prefix; // of every console line of ours
    bool m_loadAsked = false;
    std::deque<std::shared_ptr<Told>> m_queue;
};
