#include "valueoptions.h"

#include <QStringList>

#include <algorithm>

QString takeValueOption(RunValues &values, const QString &option, const QString &argument)
{
    if (option == QLatin1String("-secret")) {
        values.secretNames.insert(argument.trimmed());
        return QString();
    }
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    // Not quoted past the '=': the value may be a password.
    if (equals < 0)
        return QStringLiteral("-var needs NAME=VALUE, not \"%1\"").arg(argument);
    const QString name = argument.left(equals).trimmed();
    if (const QString problem = valueNameProblem(name); !problem.isEmpty())
        return QStringLiteral("-var: ") + problem;
    if (values.named.contains(name))
        return QStringLiteral("-var %1 is given twice").arg(name);
    values.set(name, argument.mid(equals + 1));
    return QString();
}

QString valueOptionsProblem(const RunValues &values)
{
    QStringList unknown;
    for (const QString &name : values.secretNames) {
        if (!values.named.contains(name))
            unknown.append(name);
    }
    if (unknown.isEmpty())
        return QString();
    std::sort(unknown.begin(), unknown.end());
    return QStringLiteral("-secret %1 names no -var value").arg(unknown.join(QLatin1String(", ")));
}
