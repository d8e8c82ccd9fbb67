#pragma once

#include "scriptframe.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class PageInput;
class QObject;
class QVariant;
class QWebEnginePage;
class ScriptPage;

// An element of the page, found by a CSS selector: in the main frame, or through a chain of
// steps (selectorSteps) in a frame or an open shadow root. A frame of another site is entered
// where the engine can address it (ScriptFrame); the element then lives in that frame, and
// everything done to it runs there. Our own code that finds and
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
            NotTaken,      // the field did not take the value, or the files
            NoChooser,     // the file field opened no file chooser; nothing was chosen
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
    // The element was an <input type="file">, and one that takes several files.
    bool isFileField() const { return m_file; }
    bool takesSeveralFiles() const { return m_multiple; }

    // Installs on `page` what the page's own world needs to run a script command's code with
    // the element as `this`; call once, before the page loads anything.
    static void prepare(QWebEnginePage *page);

    // What a search found, and when nothing: why.
    struct Finding;

    // The first element matching `selector`; a chain of steps goes into the frame or the open
    // shadow root of what the step before matched.
    static void findFirst(QWebEnginePage *page, const QString &selector, QObject *context,
                          std::function<void(const Finding &)> done);

    // Runs `code` in the page's world (its functions and globals are reachable) as the body of a
    // function whose `this` is the element; its result is dropped. The code is the main frame's,
    // whose globals it sees, even for an element of a same-site frame; for an element of a frame
    // of another site it is that frame's.
    void evaluateJavaScript(const QString &code, QObject *context, Answer done = {}) const;
    // An invalid name is refused, as the page's own setAttribute would refuse it.
    void setAttribute(const QString &name, const QString &value, QObject *context,
                      Answer done = {}) const;
    // Puts `value` into the element's value exactly as given, the way typing does: through the
    // native setter, then one bubbling input and one bubbling change event. An editable element
    // (contenteditable) has its text selected and replaced by the text inserted as typed, so
    // beforeinput and input fire. Any other element gets it through its own value property, in
    // the page's world.
    void setValue(const QString &value, QObject *context, Answer done = {}) const;

    // What readValue found.
    struct Reading
    {
        enum Status { Read, Gone, TooLong };
        Status status = Gone;
        QString value;     // when Read
        qint64 length = 0; // when TooLong: how many characters it holds
    };
    // The element's value as a user reads it: a text field's or textarea's value, a select's
    // chosen option's value, "true" or "false" for a checkbox or radio button, and any other
    // element's visible text (a rich-text editor's too), trimmed. Read in our world, so a page
    // that replaces getters cannot change it. A value longer than `limit` characters is TooLong.
    void readValue(qint64 limit, QObject *context, std::function<void(const Reading &)> done) const;

    // Puts the files at `paths` into a file field, the way a user does: the engine hands a page
    // files only through its file chooser, which opens only for a real click. The field, hidden
    // or not, is brought on top of `page` for that click (a key follows, should the click miss
    // it), and put back as it was once the chooser has answered. Answers Done once the field
    // holds the files, Gone, NoChooser or NotTaken. It stops, answering nothing, when
    // `page`'s stopChoosingFiles is called.
    void setFiles(ScriptPage &page, const QStringList &paths, QObject *context, Answer done) const;
    // Empties a file field; input and change fire when it held files.
    void clearFiles(QObject *context, Answer done) const;

private:
    friend class FileChoice;
    // A file field made the topmost thing at a point of the page, for a click to open its
    // chooser: `done` gets the point in the main frame's CSS pixels, or nothing when the element
    // is gone. unparkFileField puts it back and tells how many files it holds (-1: gone).
    void parkFileField(QObject *context, std::function<void(std::optional<QPointF>)> done) const;
    void unparkFileField(QObject *context, std::function<void(int)> done) const;

    // Calls `method` of our code in our world with `input` and the element's key.
    void run(const QString &method, PageInput input, QObject *context,
             std::function<void(const QVariant &)> done) const;

    ScriptFrame m_frame; // where the element lives: where its registry is, where code runs
    quint64 m_key = 0;
    bool m_password = false;
    bool m_file = false;
    bool m_multiple = false;
};

struct WebElement::Finding
{
    enum Outcome {
        Found,
        NoMatch,          // step `step` matches nothing
        Rejected,         // the engine rejects a step, or a step is empty
        NotAHost,         // step `step` matched a `tag` with neither a frame nor a shadow root
        ClosedShadowRoot, // step `step` matched a `tag` whose shadow root is closed
        OtherSite,        // step `step` matched a frame of `origin`, which this engine cannot reach
    };
    WebElement element; // null unless Found
    Outcome outcome = Rejected;
    // No wait mends it: a selector the engine rejects, or what scripts cannot reach.
    bool isHopeless() const
    {
        return outcome == Rejected || outcome == OtherSite || outcome == ClosedShadowRoot;
    }
    int step = 0;   // the step, of the selector's steps, that the search stopped at
    QString tag;    // the element's tag name
    QString origin; // the frame's origin, as far as its address tells
};
