#include "outputfile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace {
QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What went wrong with `file`, or with the call that set errno: some failures (an encoder's, a
// flush's) leave the device with no words of its own.
QString problemOf(const QFileDevice &file, int error)
{
    if (file.error() != QFileDevice::NoError && !file.errorString().isEmpty() &&
        file.errorString() != QLatin1String("Unknown error"))
        return file.errorString();
    if (error != 0)
        return systemWords(error);
    return QStringLiteral("the data could not be written");
}

// `path` made absolute from the current folder, as written otherwise: "." and ".." stay for the
// system to resolve, as it would on the way to the file.
QString absolute(const QString &path)
{
    return QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
}

// The folder part and the name of an absolute path.
std::pair<QString, QString> splitPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return {slash <= 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The path an absolute path leads to: every link and ".." resolved as far as the path exists,
// and past a link that leads nowhere, to where it leads.
QString resolvedPath(const QString &path, int links = 0)
{
    if (const QString canonical = QFileInfo(path).canonicalFilePath(); !canonical.isEmpty())
        return canonical;
    const auto [folder, name] = splitPath(path);
    if (name.isEmpty())
        return path;
    const QString folderResolved = resolvedPath(folder, links);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QDir::cleanPath(joined(folderResolved, name));
    const QFileInfo info(path);
    if (info.isSymLink() && links < 40) {
        // Relative to the folder the link lies in.
        const QString target = info.symLinkTarget();
        if (!target.isEmpty())
            return resolvedPath(absolute(target), links + 1);
    }
    return joined(folderResolved, name);
}
} // namespace

bool FileIdentity::isSameFile(const FileIdentity &other) const
{
    if (exists && other.exists)
        return device == other.device && inode == other.inode;
    return exists == other.exists && resolved == other.resolved;
}

#ifdef Q_OS_UNIX
namespace {
constexpr int ReaderWaitMs = 60000;

bool isStream(mode_t mode)
{
    return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

// Writable as this process sees it, and by someone: root may write what nobody may, but a file or
// folder that nobody may write is meant to stay as it is.
bool mayWrite(const QByteArray &name, const struct stat &info, int how = W_OK)
{
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
           ::access(name.constData(), how) == 0;
}

// Why no file can be made in `folder`.
QString folderProblem(const QString &folder)
{
    const QByteArray name = QFile::encodeName(folder);
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder").arg(folder);
    if (!mayWrite(name, info, W_OK | X_OK))
        return QStringLiteral("%1 cannot be written to").arg(folder);
    return QString();
}

// A file written whole beside `path`, then renamed to it.
bool writeWhole(const QString &path, const std::function<bool(QIODevice &)> &write,
                QString *problem, const struct stat *replaced)
{
    const QString folder = splitPath(path).first;
    QByteArray temporary;
    int fd = -1;
    // A short name of its own: the path's own name may already be as long as names can be.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        QByteArray tag(8, 'x');
        for (char &c : tag)
            c = letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
        temporary = QFile::encodeName(joined(folder, QStringLiteral(".stravenor-"))) + tag;
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *problem = systemWords(errno);
        return false;
    }
    const auto fail = [&](const QString &why) {
        ::close(fd);
        ::unlink(temporary.constData());
        *problem = why;
        return false;
    };
    // A regular file replaced keeps who may read it.
    if (replaced && S_ISREG(replaced->st_mode) && ::fchmod(fd, replaced->st_mode & 07777) != 0)
        return fail(systemWords(errno));
    {
        QFile file;
        if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            return fail(problemOf(file, errno));
        errno = 0;
        if (!write(file) || !file.flush() || file.error() != QFileDevice::NoError)
            return fail(problemOf(file, errno));
    }
    if (::fsync(fd) != 0)
        return fail(systemWords(errno));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        *problem = systemWords(error);
        return false;
    }
    return true;
}

bool writeIntoDescriptor(int fd, const std::function<bool(QIODevice &)> &write, QString *problem)
{
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        *problem = problemOf(file, errno);
        return false;
    }
    errno = 0;
    if (!write(file) || !file.flush() || file.error() != QFileDevice::NoError) {
        *problem = problemOf(file, errno);
        return false;
    }
    return true;
}

// A FIFO is opened once a program reads it; one that none reads would hold the program forever.
int openFifo(const QByteArray &name, QString *problem)
{
    const QDeadlineTimer deadline(ReaderWaitMs);
    for (;;) {
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        if (errno != ENXIO) {
            *problem = systemWords(errno);
            return -1;
        }
        if (deadline.hasExpired()) {
            *problem = QStringLiteral("no program opened the FIFO for reading within %1 seconds")
                           .arg(ReaderWaitMs / 1000);
            return -1;
        }
        QThread::msleep(50);
    }
}

int connectSocket(const QByteArray &name, QString *problem)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof address.sun_path) {
        *problem = QStringLiteral("the socket's path is too long to connect to");
        return -1;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        *problem = systemWords(errno);
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Into a device, FIFO or socket, as it is: nothing replaces it.
bool writeInto(const QByteArray &name, const struct stat &info,
               const std::function<bool(QIODevice &)> &write, QString *problem)
{
    int fd = -1;
    if (S_ISSOCK(info.st_mode))
        fd = connectSocket(name, problem);
    else if (S_ISFIFO(info.st_mode))
        fd = openFifo(name, problem);
    else if ((fd = ::open(name.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC)) < 0)
        *problem = systemWords(errno);
    if (fd < 0)
        return false;
    // Swapped for a file since it was looked at: written into, a file would be overwritten in part.
    struct stat opened = {};
    bool written = false;
    if (::fstat(fd, &opened) != 0)
        *problem = systemWords(errno);
    else if (!isStream(opened.st_mode))
        *problem = QStringLiteral("it was replaced by a file while being written");
    else
        written = writeIntoDescriptor(fd, write, problem);
    ::close(fd);
    return written;
}
} // namespace

namespace {
// Standard output or standard error, when `path` names the very file it is; -1 when it names
// neither.
int standardStream(const QString &path)
{
    struct stat named = {};
    if (::stat(QFile::encodeName(path).constData(), &named) != 0)
        return -1;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream = {};
        if (::fstat(fd, &stream) == 0 && stream.st_dev == named.st_dev &&
            stream.st_ino == named.st_ino)
            return fd;
    }
    return -1;
}
} // namespace

bool isStandardOutput(const QString &path)
{
    return path == QLatin1String(StandardOutputName) || standardStream(path) == STDOUT_FILENO;
}

QString outputProblem(const OutputFile &file)
{
    if (file.path == QLatin1String(StandardOutputName))
        return ::fcntl(STDOUT_FILENO, F_GETFL) == -1 ? QStringLiteral("standard output is closed")
                                                     : QString();
    const QString path = absolute(file.path);
    const QByteArray name = QFile::encodeName(path);
    const QString folder = splitPath(path).first;
    struct stat at = {};
    if (::lstat(name.constData(), &at) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return folderProblem(folder);
        return systemWords(errno);
    }
    if (S_ISDIR(at.st_mode))
        return QStringLiteral("it is a folder");
    const auto readOnly = [&](const struct stat &info) {
        return S_ISREG(info.st_mode) && !mayWrite(name, info);
    };
    if (file.naming == OutputNaming::ByProgram)
        return readOnly(at) ? QStringLiteral("it is read-only") : folderProblem(folder);
    if (standardStream(path) >= 0)
        return QString();

    struct stat to = at;
    const bool leadsSomewhere = ::stat(name.constData(), &to) == 0;
    if (S_ISLNK(at.st_mode) && !(leadsSomewhere && isStream(to.st_mode))) {
        // A link is replaced, but one into a folder that could not take the file it names was
        // meant to lead to something there (a mount not made, a file this process holds open
        // as /proc/self/fd/N).
        const QString target = splitPath(resolvedPath(path)).first;
        const QByteArray targetName = QFile::encodeName(target);
        struct stat into = {};
        if (::stat(targetName.constData(), &into) != 0 || !S_ISDIR(into.st_mode))
            return QStringLiteral("it is a link into %1, a folder that does not exist").arg(target);
        if (!mayWrite(targetName, into, W_OK | X_OK))
            return QStringLiteral("it is a link into %1, a folder that cannot be written to")
                .arg(target);
    }
    if (S_ISLNK(at.st_mode) && !leadsSomewhere)
        return folderProblem(folder);
    if (S_ISDIR(to.st_mode))
        return QStringLiteral("it is a link to a folder");
    if (S_ISBLK(to.st_mode))
        return QStringLiteral("it is a block device: what the disk holds would be lost");
    if (isStream(to.st_mode)) {
        if (::access(name.constData(), W_OK) != 0)
            return QStringLiteral("it cannot be written to: %1").arg(systemWords(errno));
        return QString();
    }
    if (!S_ISLNK(at.st_mode) && !S_ISREG(at.st_mode))
        return QStringLiteral("it is not a file");
    if (!S_ISLNK(at.st_mode) && readOnly(at))
        return QStringLiteral("it is read-only");
    return folderProblem(folder);
}

bool writeOutput(const OutputFile &file, const std::function<bool(QIODevice &)> &write,
                 QString *problem)
{
    if (const QString why = outputProblem(file); !why.isEmpty()) {
        *problem = why;
        return false;
    }
    const bool byUser = file.naming == OutputNaming::ByUser;
    const int stream = file.path == QLatin1String(StandardOutputName) ? STDOUT_FILENO
                       : byUser                                       ? standardStream(file.path)
                                                                      : -1;
    if (stream >= 0) {
        // After whatever the program has printed there itself.
        std::fflush(stream == STDOUT_FILENO ? stdout : stderr);
        return writeIntoDescriptor(stream, write, problem);
    }
    const QString path = absolute(file.path);
    const QByteArray name = QFile::encodeName(path);
    struct stat at = {};
    const bool found = ::lstat(name.constData(), &at) == 0;
    struct stat to = {};
    if (byUser && found && ::stat(name.constData(), &to) == 0 && isStream(to.st_mode))
        return writeInto(name, to, write, problem);
    return writeWhole(path, write, problem, found ? &at : nullptr);
}

FileIdentity fileIdentity(const QString &path)
{
    FileIdentity identity;
    struct stat info = {};
    if (path == QLatin1String(StandardOutputName)) {
        identity.resolved = identity.placed = path;
        identity.exists = ::fstat(STDOUT_FILENO, &info) == 0;
    } else {
        const QString full = absolute(path);
        const auto [folder, name] = splitPath(full);
        identity.resolved = resolvedPath(full);
        identity.placed =
            name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
                ? identity.resolved
                : joined(resolvedPath(folder), name);
        identity.exists = ::stat(QFile::encodeName(full).constData(), &info) == 0;
    }
    if (identity.exists) {
        identity.device = quint64(info.st_dev);
        identity.inode = quint64(info.st_ino);
        identity.stream = isStream(info.st_mode);
    }
    return identity;
}
#else
// Elsewhere a file is always written whole, and compared by its path.
bool isStandardOutput(const QString &path)
{
    return path == QLatin1String(StandardOutputName);
}

QString outputProblem(const OutputFile &file)
{
    if (isStandardOutput(file.path))
        return QString();
    const QFileInfo info(absolute(file.path));
    if (info.isDir())
        return QStringLiteral("it is a folder");
    if (info.exists() && !info.isWritable())
        return QStringLiteral("it is read-only");
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("%1 is not a folder").arg(folder.absoluteFilePath());
    if (!folder.isWritable())
        return QStringLiteral("%1 cannot be written to").arg(folder.absoluteFilePath());
    return QString();
}

bool writeOutput(const OutputFile &file, const std::function<bool(QIODevice &)> &write,
                 QString *problem)
{
    if (const QString why = outputProblem(file); !why.isEmpty()) {
        *problem = why;
        return false;
    }
    if (isStandardOutput(file.path)) {
        std::fflush(stdout);
        QFile out;
        errno = 0;
        if (!out.open(stdout, QIODevice::WriteOnly) || !write(out) || !out.flush()) {
            *problem = problemOf(out, errno);
            return false;
        }
        return true;
    }
    QSaveFile saved(absolute(file.path));
    errno = 0;
    if (!saved.open(QIODevice::WriteOnly)) {
        *problem = problemOf(saved, errno);
        return false;
    }
    if (!write(saved) || !saved.flush() || saved.error() != QFileDevice::NoError) {
        *problem = problemOf(saved, errno);
        saved.cancelWriting();
        return false;
    }
    if (!saved.commit()) {
        *problem = problemOf(saved, errno);
        return false;
    }
    return true;
}

FileIdentity fileIdentity(const QString &path)
{
    FileIdentity identity;
    identity.resolved = identity.placed =
        isStandardOutput(path) ? path : resolvedPath(absolute(path));
    return identity;
}
#endif
