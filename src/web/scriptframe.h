#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEngineFrame>
#include <optional>
#endif

#include <functional>

class QObject;
class QVariant;

// Where our code runs: the page's main frame, or, on engines that can address frames (Qt 6.8
// and later), one frame of the page by itself, whichever site it comes from. A frame of another
// site is the only way into that site's document: the page's own scripts cannot enter it.
class ScriptFrame
{
public:
    ScriptFrame() = default;
    // The page's main frame.
    explicit ScriptFrame(QWebEnginePage *page) : m_page(page) {}

    // Whether this engine can run code in a frame of another site.
    static constexpr bool canReachOtherSites()
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        return true;
#else
        return false;
#endif
    }

    // The page is gone, or the frame is: the page removed it or replaced its element. A frame
    // that goes elsewhere stays; what our code kept in it is gone with its document.
    bool isGone() const;

    // Runs `script` in world `worldId` of this frame. `done` runs only while `context` is alive;
    // when the frame is gone it gets an invalid value, from the event loop.
    void runJavaScript(const QString &script, quint32 worldId, QObject *context,
                       std::function<void(const QVariant &)> done) const;

    // The engine put another page's contents in place of `page`'s (a new window it opened):
    // code that ran in the old main frame is never answered by the engine. Each such call gets
    // an empty map from the event loop, as code that ran to its end and returned nothing: what
    // it did after opening the window is gone with its page, as it is when code leaves the page
    // in its own window.
    static void answerForReplacedPage(QWebEnginePage *page);

    // The frame that `path` leads to from this one: each number is the index of the next frame
    // among window.frames of the one before. Each frame on the way is asked in our world
    // `worldId` which of its parent's frames it is, so the frame found is the one the page
    // means, whatever order the engine lists frames in. `done` gets a null frame when the way
    // leads nowhere (a frame went away meanwhile), or on engines that cannot address frames.
    void descend(const QList<int> &path, quint32 worldId, QObject *context,
                 std::function<void(const ScriptFrame &)> done) const;

    bool isNull() const
    {
        return m_page.isNull();
    }

private:
    QPointer<QWebEnginePage> m_page;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // None: the main frame, reached through the page.
    std::optional<QWebEngineFrame> m_frame;
#endif
};
