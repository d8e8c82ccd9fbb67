#include "proxylogin.h"

#include <QUrl>

namespace {
std::optional<QString> firstSet(const QString &name, const EnvironmentLookup &environment)
{
    for (const QString &spelling : {name, name.toUpper()}) {
        const std::optional<QString> value = environment(spelling);
        if (value && !value->isEmpty())
            return spelling;
    }
    return std::nullopt;
}
} // namespace

ProxyLogin proxyLoginFor(const QString &scheme, const EnvironmentLookup &environment)
{
    const QString own = scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("https_proxy")
                            : QStringLiteral("http_proxy");
    std::optional<QString> variable = firstSet(QStringLiteral("all_proxy"), environment);
    if (!variable)
        variable = firstSet(own, environment);
    ProxyLogin login;
    if (!variable)
        return login;
    login.variable = *variable;
    const QString value = environment(*variable).value_or(QString()).trimmed();
    // Split as the engine splits it: past the scheme, up to the first '@', is the login.
    const qsizetype schemeEnd = value.indexOf(QLatin1String("://"));
    const QString rest = schemeEnd < 0 ? value : value.mid(schemeEnd + 3);
    const qsizetype at = rest.indexOf(QLatin1Char('@'));
    const QString userInfo = at < 0 ? QString() : rest.left(at);
    login.host = QUrl(QStringLiteral("http://") + rest.mid(at + 1)).host();
    const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
    const QString written = colon < 0 ? QString() : userInfo.mid(colon + 1);
    login.user = QUrl::fromPercentEncoding(userInfo.left(colon).toUtf8());
    login.password = QUrl::fromPercentEncoding(written.toUtf8());
    for (const QString &secret : {written, login.password})
        if (!secret.isEmpty() && !login.secrets.contains(secret))
            login.secrets.append(secret);
    return login;
}
