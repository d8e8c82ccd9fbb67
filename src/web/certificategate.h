#pragma once

#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

// The engine remembers an untrusted certificate it was told to accept by its host alone, for as
// long as its profile lives: on any other port of that host it then takes the same certificate
// without asking. The gate stops, before it starts, a request to a port that the accepted hosts
// do not name, where the server shows a certificate accepted on another port of its host.
class CertificateGate : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    explicit CertificateGate(QObject *parent);

    // Hosts ("HOST" or "HOST:PORT") whose untrusted certificate is accepted.
    void setAcceptedHosts(const QStringList &hosts);
    // Whether the untrusted certificate of `url`'s server is accepted: its host is named, on any
    // port or on that of `url`.
    bool accepts(const QUrl &url) const;
    // The engine was told to accept `certificate` for `url`'s host; `errorName` is why it is not
    // trusted ("net::ERR_CERT_AUTHORITY_INVALID").
    void remember(const QUrl &url, const QSslCertificate &certificate, const QString &errorName);
    // Why the certificate of `url`'s server is not trusted, when the gate stopped requests to it
    // for showing a certificate accepted on another port; empty when it did not.
    QString refusedCertificate(const QUrl &url) const;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    struct Accepted
    {
        QSslCertificate certificate;
        QString errorName;
    };
    static QString serverKey(const QUrl &url);

    QStringList m_acceptedHosts;
    QHash<QString, QList<Accepted>> m_accepted; // by host, in small letters
    QHash<QString, QString> m_verdicts; // by "host:port": the refused certificate's error name
};
