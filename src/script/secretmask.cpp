#include "secretmask.h"

#include <QRegularExpression>

#include <algorithm>

void SecretMask::add(const QString &secret)
{
    if (secret.isEmpty() || m_secrets.contains(secret))
        return;
    const auto at =
        std::lower_bound(m_secrets.begin(), m_secrets.end(), secret,
                         [](const QString &a, const QString &b) { return a.size() > b.size(); });
    m_secrets.insert(at, secret);
}

QString SecretMask::apply(const QString &text) const
{
    QString out = text;
    for (const QString &secret : m_secrets)
        out.replace(secret, MaskText);
    return maskUrlPasswords(out);
}

QString maskUrlPasswords(const QString &text)
{
    if (!text.contains(QLatin1String("://")))
        return text;
    // scheme://user:password@ — the password runs to the last '@' before the host's end.
    static const QRegularExpression userInfo(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^/?#@:\\s]*:)[^/?#\\s]*@"));
    QString out = text;
    out.replace(userInfo, QStringLiteral("\\1") + MaskText + QLatin1Char('@'));
    return out;
}
