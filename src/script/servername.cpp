#include "servername.h"

std::optional<ServerName> parseServerName(const QString &text)
{
    if (text.isEmpty() || text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('/')) ||
        text.contains(QLatin1Char('@')))
        return std::nullopt;
    // Parsed as an address, so that "[::1]:8443" and "Host" read as the engine's URLs do.
    const QUrl url(QStringLiteral("https://") + text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return std::nullopt;
    // The URL reads "host:" as no port at all.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    const bool portWritten = colon > text.lastIndexOf(QLatin1Char(']'));
    if (portWritten && (url.port() <= 0 || url.port() > 65535))
        return std::nullopt;
    return ServerName{url.host(), url.port()};
}

bool namesServer(const ServerName &server, const QUrl &url)
{
    return server.host.compare(url.host(), Qt::CaseInsensitive) == 0 &&
           (server.port < 0 || server.port == url.port(defaultPort(url)));
}

int defaultPort(const QUrl &url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}
