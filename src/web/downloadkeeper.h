#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

class QWebEngineDownloadRequest;

// Saves a page's downloads in one folder: each under the name the server or page suggests, made
// safe (safeFileName) and numbered when the name is taken, so nothing is ever overwritten, nor
// written through a link. A file is written in a hidden folder of its own inside the folder and
// moved out once complete, so no half file ever has the final name. A download that fails, or is
// still under way when the keeper goes (it is then cancelled), leaves nothing behind.
class DownloadKeeper : public QObject
{
    Q_OBJECT
public:
    explicit DownloadKeeper(QObject *parent = nullptr);
    ~DownloadKeeper() override;

    // Absolute; created when the first download comes. Empty keeps nothing.
    void setFolder(const QString &folder) { m_folder = folder; }
    bool keeps() const { return !m_folder.isEmpty(); }

    // Accepts `download` into the folder; false (and nothing done) when no folder is set. Either
    // downloadSaved or downloadFailed follows for its id. The engine asks again, under the same
    // id, for a download it tries once more on its own: that goes on where the first went.
    bool keep(QWebEngineDownloadRequest *download);
    // Cancels every download under way, removing everything of it; none is told.
    void cancelAll();

signals:
    void downloadSaved(quint32 id, const QString &path, qint64 bytes);
    // `reason` as the engine gives it ("Network error", "Insufficient space on the target
    // drive", ...), "cancelled" when it was, or ours.
    void downloadFailed(quint32 id, const QUrl &url, const QString &reason);

private:
    struct Under
    {
        QPointer<QWebEngineDownloadRequest> request;
        QString name;      // the final name, reserved while the download goes on
        QString directory; // of its own, where the engine writes it
    };
    QString freeName(const QString &wanted) const;
    // Lets the engine write `download` in `directory`, and follows it to its end.
    void follow(QWebEngineDownloadRequest *download, const QString &directory);
    void onFinished(quint32 id);

    QString m_folder;
    QHash<quint32, Under> m_under;
    QSet<QString> m_reserved;
};
