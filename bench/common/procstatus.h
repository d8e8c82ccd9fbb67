#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A figure in kB of a process's /proc status ("VmRSS:", "VmHWM:", ...), of `process` ("self" or
// a process id); 0 where there is none (not Linux, or the process has gone).
inline long procStatusKb(const QString &process, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}
