#include "profiledir.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEngineProfile>

ProfileDir::ProfileDir() = default;

ProfileDir::~ProfileDir()
{
    // The store is written out as the profile goes; the lock is held until then.
    m_profile.reset();
    m_lock.reset();
}

bool ProfileDir::open(const QString &path, QString *problem)
{
    const QString full = QFileInfo(path).absoluteFilePath();
    if (!QDir().mkpath(full)) {
        *problem = QStringLiteral("cannot create the folder %1").arg(full);
        return false;
    }
    m_lock = std::make_unique<QLockFile>(QDir(full).filePath(QStringLiteral("stravenor.lock")));
    // A lock left by a process that is gone is taken over; a live holder is never waited for.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        qint64 pid = 0;
        QString host, application;
        if (m_lock->error() == QLockFile::LockFailedError &&
            m_lock->getLockInfo(&pid, &host, &application))
            *problem = QStringLiteral("%1 is in use by another run (process %2)")
                           .arg(full, QString::number(pid));
        else
            *problem = QStringLiteral("cannot lock %1").arg(full);
        m_lock.reset();
        return false;
    }
    // A name makes the profile keep its store; the folder, not the name, tells where.
    m_profile = std::make_unique<QWebEngineProfile>(QStringLiteral("stravenor"));
    m_profile->setPersistentStoragePath(QDir(full).filePath(QStringLiteral("storage")));
    m_profile->setCachePath(QDir(full).filePath(QStringLiteral("cache")));
    // Session cookies too: a login that sets no expiry is kept like the browser's "stay signed in".
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    return true;
}
