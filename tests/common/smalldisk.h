#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// A file system of 64 KiB mounted at a folder, to fill up: what a full disk does to a write.
// Only root can mount one; elsewhere path() is empty.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &path)
    {
#ifdef Q_OS_UNIX
        if (geteuid() == 0 && QDir().mkpath(path) &&
            QProcess::execute(QStringLiteral("mount"),
                              {"-t", "tmpfs", "-o", "size=64k", "tmpfs", path}) == 0)
            m_path = path;
#endif
    }
    ~SmallDisk()
    {
        if (!m_path.isEmpty())
            QProcess::execute(QStringLiteral("umount"), {m_path});
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    QString path() const
    {
        return m_path;
    }
    // Fills all but `spare` bytes.
    bool fill(qint64 spare)
    {
        QFile filler(m_path + QStringLiteral("/.filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        return filler.resize(qMax<qint64>(0, filler.size() - spare));
    }
    // What the disk holds besides the filler.
    QStringList entries() const
    {
        QStringList found =
            QDir(m_path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        found.removeAll(QStringLiteral(".filler"));
        return found;
    }

private:
    QString m_path;
};
