#include "downloadkeeper.h"

#include "filenames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineDownloadRequest>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
// The engine's name for the file inside a download's own folder: short, so that whatever it
// adds for its own partial file still fits.
const QString EngineFileName = QStringLiteral("part");

// Anything, even a link that leads nowhere, has that name: exists() alone follows links.
bool nameTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

enum class Move { Done, NameTaken, Failed };

// Moves a file to a name that nothing has: never follows a link there, never replaces anything.
Move moveToFreeName(const QString &from, const QString &to)
{
#ifdef Q_OS_UNIX
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    const int renamed =
        ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    if (renamed == 0)
        return Move::Done;
    if (errno == EEXIST)
        return Move::NameTaken;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return Move::Failed;
#endif
    // A file system that cannot rename without replacing: a hard link fails on any name taken.
    if (::link(source.constData(), target.constData()) != 0)
        return errno == EEXIST ? Move::NameTaken : Move::Failed;
    ::unlink(source.constData());
    return Move::Done;
#else
    // A rename on Windows never replaces a file.
    if (QFile::rename(from, to))
        return Move::Done;
    return nameTaken(to) ? Move::NameTaken : Move::Failed;
#endif
}

// Removes a download's own folder, and again a few times over some seconds: a download cancelled
// while the engine's file work is under way can have the folder made anew, and the engine tells
// nothing when that work is done.
void removeOwnFolder(const QString &directory, int againAfterMs = 50)
{
    QDir(directory).removeRecursively();
    if (againAfterMs > 5000)
        return;
    QTimer::singleShot(againAfterMs, QCoreApplication::instance(),
                       [directory, againAfterMs] { removeOwnFolder(directory, againAfterMs * 4); });
}

// Cancels a download and removes everything of it.
void drop(QWebEngineDownloadRequest *request, const QString &directory)
{
    if (request && !request->isFinished())
        request->cancel();
    removeOwnFolder(directory);
}
} // namespace

DownloadKeeper::DownloadKeeper(QObject *parent) : QObject(parent) {}

DownloadKeeper::~DownloadKeeper()
{
    cancelAll();
}

// A name that neither a file in the folder nor a download under way has, nor a temporary name
// of an earlier keeper (".NAME.part").
QString DownloadKeeper::freeName(const QString &wanted) const
{
    const QDir folder(m_folder);
    for (int n = 1;; ++n) {
        const QString name = numberedFileName(wanted, n);
        if (!m_reserved.contains(name) && !nameTaken(folder.filePath(name)) &&
            !nameTaken(folder.filePath(QLatin1Char('.') + name + QStringLiteral(".part"))))
            return name;
    }
}

bool DownloadKeeper::keep(QWebEngineDownloadRequest *download)
{
    if (!keeps())
        return false;
    const quint32 id = download->id();
    // The engine asks again for a cut download it tries once more on its own: it goes on in the
    // same folder of its own, under the same name.
    if (const auto again = m_under.find(id); again != m_under.end()) {
        if (again->request && again->request != download)
            disconnect(again->request, nullptr, this, nullptr);
        again->request = download;
        follow(download, again->directory);
        return true;
    }
    if (!QDir().mkpath(m_folder)) {
        download->cancel();
        emit downloadFailed(id, download->url(),
                            QStringLiteral("the folder %1 cannot be made").arg(m_folder));
        return true;
    }
    // The engine writes into a folder of the download's own, made afresh inside the folder (so
    // on the same disk): no link that anyone put in the folder can lead its bytes elsewhere.
    QTemporaryDir own(QDir(m_folder).filePath(QStringLiteral(".download-XXXXXX")));
    if (!own.isValid()) {
        download->cancel();
        emit downloadFailed(id, download->url(),
                            QStringLiteral("the folder %1 cannot be written to").arg(m_folder));
        return true;
    }
    own.setAutoRemove(false);
    Under under;
    under.request = download;
    under.name = freeName(safeFileName(download->suggestedFileName()));
    under.directory = own.path();
    m_reserved.insert(under.name);
    m_under.insert(id, under);
    follow(download, under.directory);
    return true;
}

void DownloadKeeper::follow(QWebEngineDownloadRequest *download, const QString &directory)
{
    const quint32 id = download->id();
    download->setDownloadDirectory(directory);
    download->setDownloadFileName(EngineFileName);
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this,
            [this, id] { onFinished(id); });
    // The engine may try an interrupted download again on its own, from the start when the
    // server cannot resume: once cut, it has failed.
    connect(download, &QWebEngineDownloadRequest::stateChanged, this, [this, id](auto state) {
        if (state == QWebEngineDownloadRequest::DownloadInterrupted)
            onFinished(id);
    });
    download->accept();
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
    const QString temporary = QDir(under.directory).filePath(EngineFileName);
    if (download->state() != QWebEngineDownloadRequest::DownloadCompleted) {
        // Read before the cancel below, which makes every download a cancelled one.
        const QString reason =
            interrupted ? download->interruptReasonString() : QStringLiteral("cancelled");
        disconnect(download, nullptr, this, nullptr);
        drop(download, under.directory);
        m_reserved.remove(under.name);
        emit downloadFailed(id, download->url(),
                            reason.isEmpty() ? QStringLiteral("interrupted") : reason);
        return;
    }
    // Someone else may have made a file or link of that name meanwhile: the move never replaces
    // anything, so the next free name is taken.
    m_reserved.remove(under.name);
    QString name = under.name;
    for (;;) {
        const Move moved = moveToFreeName(temporary, folder.filePath(name));
        if (moved == Move::Done)
            break;
        const QString next = freeName(safeFileName(download->suggestedFileName()));
        if (moved == Move::Failed || next == name) {
            const bool gone = !nameTaken(temporary);
            QDir(under.directory).removeRecursively();
            emit downloadFailed(id, download->url(),
                                gone ? QStringLiteral("the file %1 is gone").arg(temporary)
                                     : QStringLiteral("%1 cannot be renamed").arg(temporary));
            return;
        }
        name = next;
    }
    QDir(under.directory).removeRecursively();
    const QString path = folder.filePath(name);
    emit downloadSaved(id, path, QFileInfo(path).size());
}

void DownloadKeeper::cancelAll()
{
    const QHash<quint32, Under> under = std::exchange(m_under, {});
    m_reserved.clear();
    for (const Under &one : under) {
        if (one.request)
            disconnect(one.request, nullptr, this, nullptr);
        drop(one.request, one.directory);
    }
}
