#include "pagescript.h"

#include <QFile>
#include <QHash>

QString pageScript(const QString &fileName)
{
    static QHash<QString, QString> read;
    auto it = read.constFind(fileName);
    if (it != read.constEnd())
        return *it;
    QFile file(QStringLiteral(":/stravenor/js/") + fileName);
    const bool opened = file.open(QIODevice::ReadOnly);
    Q_ASSERT_X(opened, "pageScript", qPrintable(fileName));
    const QString text = opened ? QString::fromUtf8(file.readAll()) : QString();
    read.insert(fileName, text);
    return text;
}
