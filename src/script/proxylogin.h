#pragma once

#include "placeholders.h"

#include <QString>
#include <QStringList>

// The proxy the engine takes from the environment for one scheme, with the login written in it
// ("http://user:pass@proxy:port"), which the engine itself ignores.
struct ProxyLogin
{
    QString variable; // the variable it came from, as it is spelled in the environment
    QString host;     // empty: no proxy is set for the scheme
    QString user;     // percent-decoded; empty: no login was written
    QString password; // percent-decoded
    // What must never show: the password as written and percent-decoded.
    QStringList secrets;
};

// The engine's own order: all_proxy for every scheme, otherwise the scheme's variable
// (https_proxy for https, http_proxy for anything else); each name in lower case first, then in
// upper case. A variable set but empty counts as not set.
ProxyLogin proxyLoginFor(const QString &scheme, const EnvironmentLookup &environment);
