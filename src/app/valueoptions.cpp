#include "valueoptions.h"

#include <QStringList>

#include <algorithm>

QString takeValueOption(RunValues &values, const QString &option, const QString &argument)
{
    if (option == QLatin1String("-secret")) {
        if (argument.contains(QLatin1Char('\n')) || argument.contains(QLatin1Char('\r')))
            return QStringLiteral("-secret: a name holds no line break");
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
    // One script line is one command: a line break in a value would be a new one.
    if (argument.contains(QLatin1Char('\n')) || argument.contains(QLatin1Char('\r')))
        return QStringLiteral("-var %1: a value holds no line break").arg(name);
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
    return QStringLiteral("-secret %1 names no -var value").arg(shortList(unknown));
}
