#include "savedfile.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace {
QString problemOf(const QSaveFile &file)
{
    // Some failures (an encoder's, a flush's) leave the device with no words of its own.
    if (file.error() != QFileDevice::NoError && !file.errorString().isEmpty() &&
        file.errorString() != QLatin1String("Unknown error"))
        return file.errorString();
    if (errno != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    return QStringLiteral("the data could not be written");
}
} // namespace

bool saveWhole(const QString &path, const std::function<bool(QIODevice &)> &write, QString *problem)
{
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        *problem = problemOf(file);
        return false;
    }
    if (!write(file) || !file.flush() || file.error() != QFileDevice::NoError) {
        *problem = problemOf(file);
        file.cancelWriting(); // the temporary file goes with `file`
        return false;
    }
    if (!file.commit()) {
        *problem = problemOf(file);
        return false;
    }
    return true;
}
