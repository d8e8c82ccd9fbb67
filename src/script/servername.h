#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// A server as the user names one: "HOST" for every port of a host, "HOST:PORT" for one; the host
// a name, an IPv4 address or an IPv6 address in brackets ("[::1]:8443").
struct ServerName
{
    QString host;  // as a URL holds it: an IPv6 address without its brackets
    int port = -1; // -1: any
};

// Nothing unless `text` names one host, with a port from 1 to 65535 or without: a wildcard
// ('*'), a scheme, a path, a user or anything else a URL may hold besides is refused.
std::optional<ServerName> parseServerName(const QString &text);

// Whether `server` is the server of `url`: the same host in any letter case, and the same port,
// a URL that names none being on its scheme's default one.
bool namesServer(const ServerName &server, const QUrl &url);

// The port of a URL that names none: 443 for https, 80 for anything else.
int defaultPort(const QUrl &url);
