#include "runrules.h"

#include <QStringList>

int progressFor(int index, int count)
{
    if (count <= 0)
        return 1;
    const int value = int(double(index) / double(count) * 100.0);
    return value == 0 ? 1 : value;
}

QUrl resolveRelativeUrl(const QUrl &current, const QString &value)
{
    QStringList segments = current.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty())
        segments.removeLast();

    QString host = current.host();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    QString base = current.scheme() + QLatin1String("://") + host;
    if (current.port() != -1)
        base += QLatin1Char(':') + QString::number(current.port());
    if (!segments.isEmpty())
        base += QLatin1Char('/') + segments.join(QLatin1Char('/'));
    return QUrl(base + QLatin1Char('/') + value);
}

bool isAbsoluteLoadUrl(const QUrl &url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme();
    const bool needsHost = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    return !needsHost || !url.host().isEmpty();
}

bool hasFolders(const QUrl &page)
{
    return page.isValid() && (!page.host().isEmpty() || page.scheme() == QLatin1String("file"));
}

int waitDelayFor(const QString &value)
{
    const int delay = value.toInt(nullptr, 10);
    if (delay < 0 || delay > WaitLimitMs)
        return WaitFallbackMs;
    return delay;
}
