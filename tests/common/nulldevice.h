#pragma once

#include <QFile>
#include <QString>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

// A character device that takes and drops what is written, as /dev/null does: a node of the
// test's own in `folder` where the test may make one (as root), so that a writer that wrongly
// replaces a device replaces the test's, never the machine's /dev/null. Elsewhere /dev/null,
// which only root could replace.
inline QString nullDevice(const QString &folder)
{
#ifdef Q_OS_UNIX
    const QString path = folder + QStringLiteral("/null");
    if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        // A file system mounted without devices would refuse to open it.
        if (QFile(path).open(QIODevice::WriteOnly))
            return path;
        QFile::remove(path);
    }
#endif
    return QStringLiteral("/dev/null");
}
