#include "filenames.h"

#include <QDir>
#include <QFileInfo>

QString safeFileName(const QString &suggested)
{
    QString name = suggested;
    const qsizetype cut =
        qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    QString kept;
    kept.reserve(name.size());
    for (const QChar c : std::as_const(name)) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f && c.category() != QChar::Other_Control)
            kept.append(c);
    }
    qsizetype first = 0;
    while (first < kept.size() && (kept.at(first) == QLatin1Char('.') || kept.at(first).isSpace()))
        ++first;
    qsizetype end = kept.size();
    while (end > first && (kept.at(end - 1) == QLatin1Char('.') || kept.at(end - 1).isSpace()))
        --end;
    kept = kept.mid(first, end - first);
    return kept.isEmpty() ? QStringLiteral("download") : kept;
}

QString numberedFileName(const QString &name, int n)
{
    if (n <= 1)
        return name;
    const QString number = QStringLiteral(" (%1)").arg(n);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return name + number;
    return name.left(dot) + number + name.mid(dot);
}

QStringList uploadPaths(const QString &value, const QString &scriptFolder)
{
    QStringList paths;
    const QDir folder(scriptFolder);
    for (const QString &part : value.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        paths.append(QDir::cleanPath(folder.absoluteFilePath(part)));
    return paths;
}

QString rowScreenshotPath(const QString &base, int row)
{
    const QString name = QFileInfo(base).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString tagged =
        dot > 0 ? name.left(dot) + QLatin1Char('-') + QString::number(row) + name.mid(dot)
                : name + QLatin1Char('-') + QString::number(row);
    return base.left(base.size() - name.size()) + tagged;
}

QString rowDownloadFolder(const QString &folder, int row)
{
    return folder + QStringLiteral("/row-%1").arg(row);
}
