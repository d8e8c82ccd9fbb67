/*
 * Turns the text of a command into what it means (a URL, a delay, an attribute, a chain of
 * selectors) and judges whether a URL or a name will do. The functions keep no state and do not
 * call one another, so they may run in any order. Input that will not do shows only in the return
 * value: a fallback number, nullopt, false or an empty list.
 */
#include "scriptrules.h"

#include <QStringList>

QUrl resolveRelativeUrl(const QUrl &current, const QString &value)
{
    // Encoded, so that a folder named with "%3F", "%23", "%25" or "%2F" keeps its name rather than
    // starting a query, a fragment, another escape or another folder.
    QStringList segments =
        current.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty())
        segments.removeLast();

    QString host = current.host();
    // host() gives an IPv6 address without its brackets; put back, they keep its colons apart from
    // the one before the port.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    QString base = current.scheme() + QLatin1String("://") + host;
    if (current.port() != -1)
        base += QLatin1Char(':') + QString::number(current.port());
    // Of the path /a/b.html only "a" is left, so the value "c.html" gives /a/c.html; of /b.html
    // nothing is left, and the slash before the value is the only one.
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
    // toInt() gives 0 for text it cannot convert, also for a number too large for an int, and 0
    // passes the range test: "abc" waits 0, while 60001 and -1 wait 1000.
    const int delay = value.toInt(nullptr, 10);
    if (delay < 0 || delay > WaitLimitMs)
        return WaitFallbackMs;
    return delay;
}

std::optional<AttributeAssignment> splitAttribute(const QString &text)
{
    const qsizetype at = text.indexOf(QLatin1Char('='));
    if (at < 0 || text.indexOf(QLatin1Char('='), at + 1) >= 0)
        return std::nullopt;
    return AttributeAssignment{text.left(at), text.mid(at + 1)};
}

bool isValidAttributeName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // A character beyond U+FFFF comes as two surrogates; each half is accepted without a look
        // at the character they form.
        const bool start =
            c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char(':') || c.isSurrogate();
        const bool inside = start || c.isDigit() || c == QLatin1Char('.') ||
                            c == QLatin1Char('-') || c == QChar(0xB7) || c.isMark();
        if (!(i == 0 ? start : inside))
            return false;
    }
    return true;
}

QStringList selectorSteps(const QString &selector)
{
    const QLatin1String separator(">>>");
    QStringList steps;
    qsizetype stepStart = 0;
    QChar quote; // the quote that opened the string we are in, if any
    bool comment = false;
    for (qsizetype i = 0; i < selector.size(); ++i) {
        const QChar c = selector.at(i);
        if (comment) {
            if (c == QLatin1Char('*') && selector.mid(i + 1, 1) == QLatin1String("/")) {
                comment = false;
                ++i;
            }
        } else if (c == QLatin1Char('\\')) {
            ++i; // an escaped character is never a separator nor ends a string
        } else if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('/') && selector.mid(i + 1, 1) == QLatin1String("*")) {
            comment = true;
            ++i;
        } else if (QStringView(selector).mid(i, separator.size()) == separator) {
            steps.append(selector.mid(stepStart, i - stepStart).trimmed());
            // The loop's own ++i makes up the last character: in "a>>>b" i goes from 1 to 3,
            // stepStart becomes 4, and the scan goes on at 'b'.
            i += separator.size() - 1;
            stepStart = i + 1;
        }
    }
    if (steps.isEmpty())
        return {selector};
    steps.append(selector.mid(stepStart).trimmed());
    for (const QString &step : std::as_const(steps)) {
        if (step.isEmpty())
            return {};
    }
    return steps;
}
