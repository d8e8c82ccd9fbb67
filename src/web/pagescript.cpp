/*
 * Builds the JavaScript text to run in a page. A script's source is read from the resources once,
 * stripped of comment lines and kept; PageInput gathers named values into an object literal, and
 * callPageScript joins the two into a call.
 */
#include "pagescript.h"

#include "jsliteral.h"

#include <QFile>
#include <QHash>
#include <QRandomGenerator>

QString pageScript(const char *name)
{
    static QHash<QByteArray, QString> sources;
    const QByteArray key(name);
    const auto known = sources.constFind(key);
    if (known != sources.constEnd())
        return *known;
    QFile file(QStringLiteral(":/stravenor/js/%1.js").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("page script %s is missing from the resources", name);
    // Comments are for the reader; the engine would compile them with every call.
    QString source;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Only whole lines go: a comment after code stays, and a line inside a multi-line string
        // that starts with two slashes is dropped too.
        if (line.trimmed().startsWith("//") || line.trimmed().isEmpty())
            continue;
        source += QString::fromUtf8(line) + QLatin1Char('\n');
    }
    source.chop(1);
    sources.insert(key, source);
    return source;
}

PageInput &PageInput::add(const char *name, const QString &text)
{
    if (!m_members.isEmpty())
        m_members += QLatin1Char(',');
    m_members +=
        QLatin1Char('"') + QLatin1String(name) + QStringLiteral("\":") + jsStringLiteral(text);
    return *this;
}

PageInput &PageInput::add(const char *name, qint64 number)
{
    if (!m_members.isEmpty())
        m_members += QLatin1Char(',');
    // JavaScript numbers are doubles, so beyond 2^53 the page may see a rounded value.
    m_members +=
        QLatin1Char('"') + QLatin1String(name) + QStringLiteral("\":") + QString::number(number);
    return *this;
}

PageInput &PageInput::add(const char *name, const QStringList &texts)
{
    if (!m_members.isEmpty())
        m_members += QLatin1Char(',');
    QStringList literals;
    literals.reserve(texts.size());
    for (const QString &text : texts)
        literals.append(jsStringLiteral(text));
    m_members += QLatin1Char('"') + QLatin1String(name) + QStringLiteral("\":[") +
                 literals.join(QLatin1Char(',')) + QLatin1Char(']');
    return *this;
}

QString PageInput::toString() const
{
    return QLatin1Char('{') + m_members + QLatin1Char('}');
}

QString callPageScript(const char *name, const PageInput &input)
{
    // With n added as 5 this gives (source)({"n":5}). The source must be a bare function
    // expression: a closing semicolon, or a comment ending its last line, would break the call.
    return QLatin1Char('(') + pageScript(name) + QStringLiteral(")(") + input.toString() +
           QLatin1Char(')');
}

QString unguessableText()
{
    // Neither half is zero-padded, so the length varies, up to 32 hex digits.
    QRandomGenerator *random = QRandomGenerator::system();
    return QString::number(random->generate64(), 16) + QString::number(random->generate64(), 16);
}
