#include "secretmask.h"

#include "jsliteral.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The byte that "%XX" at `at` stands for; -1 when there is none.
int escapedByte(QStringView text, qsizetype at)
{
    if (at + 2 >= text.size() || text[at] != u'%')
        return -1;
    const int high = hexDigit(text[at + 1]), low = hexDigit(text[at + 2]);
    return high < 0 || low < 0 ? -1 : high << 4 | low;
}

// How long `secret` is in `text` from `at`, percent-encoded as URLs print it, its characters
// each encoded or not (a space also as '+', as forms send it); 0 when it is not there.
qsizetype encodedMatchAt(QStringView text, qsizetype at, QStringView secret)
{
    qsizetype j = at;
    for (qsizetype k = 0; k < secret.size();) {
        const qsizetype n =
            secret[k].isHighSurrogate() && k + 1 < secret.size() && secret[k + 1].isLowSurrogate()
                ? 2
                : 1;
        const QStringView character = secret.mid(k, n);
        k += n;
        // Encoded first: a '%' of the secret itself shows as "%25" in a URL.
        qsizetype encoded = j;
        for (const char byte : character.toUtf8()) {
            if (escapedByte(text, encoded) != uchar(byte)) {
                encoded = -1;
                break;
            }
            encoded += 3;
        }
        if (encoded >= 0)
            j = encoded;
        else if (character == u" " && j < text.size() && text[j] == u'+')
            ++j;
        else if (text.mid(j).startsWith(character))
            j += n;
        else
            return 0;
    }
    return j - at;
}

void maskEveryMatch(QString &text, const QString &secret)
{
    text.replace(secret, MaskText);
    if (!text.contains(QLatin1Char('%')) && !text.contains(QLatin1Char('+')))
        return;
    QString out;
    qsizetype from = 0;
    const QChar first = secret.at(0);
    for (qsizetype i = 0; i < text.size();) {
        // Only where the secret's first character can start, written or encoded: the full
        // comparison at every position made a long text slow.
        const QChar c = text.at(i);
        const bool mayStart = c == first || c == QLatin1Char('%') ||
                              (c == QLatin1Char('+') && first == QLatin1Char(' '));
        if (const qsizetype length = mayStart ? encodedMatchAt(text, i, secret) : 0) {
            out += QStringView(text).mid(from, i - from);
            out += MaskText;
            i += length;
            from = i;
        } else {
            ++i;
        }
    }
    out += QStringView(text).mid(from);
    text = out;
}
} // namespace

void SecretMask::add(const QString &secret)
{
    if (secret.isEmpty())
        return;
    // Inside a JavaScript string literal the secret is escaped: `"` as `\"`, `\` as `\\`.
    const QString literal = jsStringLiteral(secret);
    for (const QString &form : {secret, literal.mid(1, literal.size() - 2)}) {
        if (m_secrets.contains(form))
            continue;
        const auto at = std::lower_bound(
            m_secrets.begin(), m_secrets.end(), form,
            [](const QString &a, const QString &b) { return a.size() > b.size(); });
        m_secrets.insert(at, form);
    }
}

QString SecretMask::apply(const QString &text) const
{
    QString out = text;
    for (const QString &secret : m_secrets)
        maskEveryMatch(out, secret);
    return maskUrlPasswords(out);
}

namespace {
// scheme://user:password@ — the password runs to the last '@' before the host's end.
const QRegularExpression &urlUserInfo()
{
    static const QRegularExpression userInfo(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^/?#@:\\s]*:)([^/?#\\s]*)@"));
    return userInfo;
}

void appendPasswordForms(QStringList &forms, const QString &written)
{
    // A URL prints its password encoded, decoded or half of each; add() covers every mix of
    // the decoded one, and the written one stays for escapes that are not UTF-8.
    for (const QString &form : {written, QUrl::fromPercentEncoding(written.toUtf8())}) {
        if (!form.isEmpty() && !forms.contains(form))
            forms.append(form);
    }
}
} // namespace

QString maskUrlPasswords(const QString &text)
{
    if (!text.contains(QLatin1String("://")))
        return text;
    QString out = text;
    out.replace(urlUserInfo(), QStringLiteral("\\1") + MaskText + QLatin1Char('@'));
    return out;
}

QStringList urlPasswords(const QString &text)
{
    QStringList forms;
    if (!text.contains(QLatin1String("://")))
        return forms;
    const QUrl whole(text.trimmed());
    if (whole.isValid())
        appendPasswordForms(forms, whole.password(QUrl::FullyEncoded));
    for (auto it = urlUserInfo().globalMatch(text); it.hasNext();)
        appendPasswordForms(forms, it.next().captured(2));
    return forms;
}
