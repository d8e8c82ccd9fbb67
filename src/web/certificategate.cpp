#include "certificategate.h"

#include "servername.h"

#include <QSslSocket>
#include <QWebEngineUrlRequestInfo>

#include <algorithm>

namespace {
// How long the gate waits for a server to show its certificate; a server that shows none in
// that time is left to the engine, which asks about anything untrusted it shows later.
constexpr int ShowCertificateMs = 5000;

QSslCertificate shownCertificate(const QString &host, int port)
{
    QSslSocket socket;
    socket.setPeerVerifyMode(QSslSocket::VerifyNone); // only to see it, not to trust it
    socket.connectToHostEncrypted(host, quint16(port));
    if (!socket.waitForEncrypted(ShowCertificateMs))
        return QSslCertificate();
    const QSslCertificate certificate = socket.peerCertificate();
    socket.abort();
    return certificate;
}
} // namespace

CertificateGate::CertificateGate(QObject *parent) : QWebEngineUrlRequestInterceptor(parent) {}

void CertificateGate::setAcceptedHosts(const QStringList &hosts)
{
    m_acceptedHosts = hosts;
}

bool CertificateGate::accepts(const QUrl &url) const
{
    return std::any_of(m_acceptedHosts.cbegin(), m_acceptedHosts.cend(),
                       [&url](const QString &entry) {
                           const std::optional<ServerName> server = parseServerName(entry);
                           return server && namesServer(*server, url);
                       });
}

QString CertificateGate::serverKey(const QUrl &url)
{
    return url.host().toLower() + QLatin1Char(':') + QString::number(url.port(defaultPort(url)));
}

void CertificateGate::remember(const QUrl &url, const QSslCertificate &certificate,
                               const QString &errorName)
{
    const QString host = url.host().toLower();
    m_accepted[host].append({certificate, errorName});
    // What a port of the host was judged on has changed.
    for (auto it = m_verdicts.begin(); it != m_verdicts.end();) {
        if (it.key().startsWith(host + QLatin1Char(':')))
            it = m_verdicts.erase(it);
        else
            ++it;
    }
}

QString CertificateGate::refusedCertificate(const QUrl &url) const
{
    return m_verdicts.value(serverKey(url));
}

void CertificateGate::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl url = info.requestUrl();
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("wss"))
        return;
    const auto accepted = m_accepted.constFind(url.host().toLower());
    if (accepted == m_accepted.cend())
        return;
    if (accepts(url))
        return;
    const QString key = serverKey(url);
    auto verdict = m_verdicts.find(key);
    if (verdict == m_verdicts.end()) {
        const QSslCertificate shown = shownCertificate(url.host(), url.port(defaultPort(url)));
        if (shown.isNull())
            return; // judged again once the server shows one
        QString refused;
        for (const Accepted &a : *accepted) {
            if (shown == a.certificate)
                refused = a.errorName;
        }
        verdict = m_verdicts.insert(key, refused);
    }
    if (!verdict->isEmpty())
        info.block(true);
}
