#include "downloadkeeper.h"

#include "filenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineDownloadRequest>

DownloadKeeper::DownloadKeeper(QObject *parent) : QObject(parent) {}

DownloadKeeper::~DownloadKeeper()
{
    cancelAll();
}

// A name that neither a file in the folder nor a download under way has, nor its temporary name.
QString DownloadKeeper::freeName(const QString &wanted) const
{
    const QDir folder(m_folder);
    for (int n = 1;; ++n) {
        const QString name = numberedFileName(wanted, n);
        if (!m_reserved.contains(name) && !QFileInfo::exists(folder.filePath(name)) &&
            !QFileInfo::exists(folder.filePath(QLatin1Char('.') + name + QStringLiteral(".part"))))
            return name;
    }
}

bool DownloadKeeper::keep(QWebEngineDownloadRequest *download)
{
    if (!keeps())
        return false;
    const quint32 id = download->id();
    if (!QDir().mkpath(m_folder)) {
        download->cancel();
        emit downloadFailed(id, download->url(),
                            QStringLiteral("the folder %1 cannot be made").arg(m_folder));
        return true;
    }
    Under under;
    under.request = download;
    under.name = freeName(safeFileName(download->suggestedFileName()));
    under.temporary = QLatin1Char('.') + under.name + QStringLiteral(".part");
    m_reserved.insert(under.name);
    m_under.insert(id, under);
    download->setDownloadDirectory(m_folder);
    download->setDownloadFileName(under.temporary);
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this,
            [this, id] { onFinished(id); });
    // The engine may try an interrupted download again on its own, from the start when the
    // server cannot resume: once cut, it has failed.
    connect(download, &QWebEngineDownloadRequest::stateChanged, this, [this, id](auto state) {
        if (state == QWebEngineDownloadRequest::DownloadInterrupted)
            onFinished(id);
    });
    download->accept();
    return true;
}

void DownloadKeeper::onFinished(quint32 id)
{
    if (!m_under.contains(id))
        return;
    const Under under = m_under.take(id);
    QWebEngineDownloadRequest *download = under.request;
    const bool interrupted =
        download && download->state() == QWebEngineDownloadRequest::DownloadInterrupted;
    if (!download || (!download->isFinished() && !interrupted)) {
        m_under.insert(id, under);
        return;
    }
    const QDir folder(m_folder);
    const QString temporary = folder.filePath(under.temporary);
    if (download->state() != QWebEngineDownloadRequest::DownloadCompleted) {
        const QString why = download->interruptReasonString();
        disconnect(download, nullptr, this, nullptr);
        if (interrupted)
            download->cancel();
        QFile::remove(temporary);
        m_reserved.remove(under.name);
        const QString reason = download->state() == QWebEngineDownloadRequest::DownloadCancelled
                                   ? QStringLiteral("cancelled")
                                   : download->interruptReasonString();
        emit downloadFailed(id, download->url(),
                            reason.isEmpty() ? QStringLiteral("interrupted") : reason);
        return;
    }
    // Someone else may have made a file of that name meanwhile: rename never overwrites, so
    // the next free name is taken.
    m_reserved.remove(under.name);
    QString name = under.name;
    while (!QFile::rename(temporary, folder.filePath(name))) {
        if (!QFileInfo::exists(temporary)) {
            emit downloadFailed(id, download->url(),
                                QStringLiteral("the file %1 is gone").arg(temporary));
            return;
        }
        const QString next = freeName(safeFileName(download->suggestedFileName()));
        if (next == name) {
            emit downloadFailed(id, download->url(),
                                QStringLiteral("%1 cannot be renamed").arg(temporary));
            return;
        }
        name = next;
    }
    const QString path = folder.filePath(name);
    emit downloadSaved(id, path, QFileInfo(path).size());
}

void DownloadKeeper::cancelAll()
{
    const QHash<quint32, Under> under = std::exchange(m_under, {});
    m_reserved.clear();
    for (const Under &one : under) {
        if (one.request) {
            disconnect(one.request, nullptr, this, nullptr);
            one.request->cancel();
        }
        QFile::remove(QDir(m_folder).filePath(one.temporary));
    }
}
