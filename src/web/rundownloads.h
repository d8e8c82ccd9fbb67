#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class LoadWatcher;
class ScriptPage;

// The downloads of one run: those its page starts while the run goes on, each with the script
// line of the command that started it. The run waits for them to be saved, and for those a load
// waits for; a download nobody saves is told at once. A download that the page's script asks for
// with a link is waited for from the moment it is asked for: the engine tells of it only once the
// server answers. One that the engine drops is told.
class RunDownloads : public QObject
{
    Q_OBJECT
public:
    RunDownloads(ScriptPage *page, LoadWatcher *loads, QObject *parent = nullptr);

    // A run begins: the downloads the page starts from now on are the run's.
    void begin();
    // The command on `line` began: the downloads that start from now on are its.
    void setLine(int line) { m_line = line; }
    // Whether the run waits for a load. A download that starts meanwhile is what the load became,
    // which shows no page: the load waits for it to be saved instead (awaitedSaved).
    void setLoadWaits(bool waits) { m_loadWaits = waits; }
    // The run ended: the page's downloads under way are cancelled, leaving no part of them
    // behind, and none is told.
    void end();

    // No download of the run is under way, nor asked for and still to begin.
    bool isEmpty() const { return m_under.isEmpty() && m_asked.isEmpty(); }
    // Stops waiting for the downloads asked for that have not begun, telling each (neverBegan).
    void giveUpUnbegun();
    // The addresses of those under way or still to begin, sorted.
    QStringList urls() const;
    // The earliest script line of those under way or still to begin; 0 when there is none.
    int firstLine() const;
    // Tells `settled` once no download of the run is under way and, when downloads are saved, the
    // page has no navigation under way either: a link or form the last command followed becomes a
    // download only once the server answers. At once when there is nothing to wait for; only
    // while `context` is alive, and never after end().
    void whenSettled(QObject *context, std::function<void()> settled);

signals:
    // The page started a download of `url` that is not saved; the engine has dropped it.
    void notSaved(const QUrl &url);
    // A download the page started was saved complete at `path`. `line` is that of the command
    // that started it; 0 when it is none of the run's.
    void saved(int line, const QString &path, qint64 bytes);
    // A download of the run failed; nothing of it is left.
    void failed(int line, const QUrl &url, const QString &reason);
    // Told after saved: every download a load waited for is saved.
    void awaitedSaved();
    // The engine dropped the download of `url` (to be saved as `name`, when the page named it)
    // that the page asked for on `line`.
    void dropped(int line, const QUrl &url, const QString &name);
    // A download the page asked for on `line` had not begun when the run gave up waiting.
    void neverBegan(int line, const QUrl &url, const QString &name);

private:
    void onAsked(const QUrl &url, const QString &name, bool engineDropped);
    void onStarted(quint32 id, const QUrl &url, bool saved);
    bool takeAsked(const QUrl &url);
    void onSaved(quint32 id, const QString &path, qint64 bytes);
    void onFailed(quint32 id, const QUrl &url, const QString &reason);
    void settleIfDone();

    struct Under
    {
        QUrl url;
        int line = 0;
    };
    ScriptPage *m_page;
    LoadWatcher *m_loads;
    bool m_running = false;
    int m_line = 0;
    bool m_loadWaits = false;
    QHash<quint32, Under> m_under;
    QSet<quint32> m_awaited;
    struct Asked
    {
        QUrl url;
        QString name;
        int line = 0;
    };
    QList<Asked> m_asked;  // asked for, in order, not begun yet
    QList<QUrl> m_unasked; // begun before, or without, their ask
    QPointer<QObject> m_settledContext;
    std::function<void()> m_settled;
};
