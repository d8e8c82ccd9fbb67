#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

// A small HTTP server on 127.0.0.1 and a free port, for tests. Every answer closes its
// connection. Paths without a route answer 404.
class TestServer : public QObject
{
    Q_OBJECT
public:
    struct Route
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray location;                          // for redirects
        int delayMs = 0;                              // the answer is held back this long
        QList<QPair<QByteArray, QByteArray>> headers; // more header lines, as name and value
        qint64 cutAfter = -1;  // the connection is closed after this many bytes of the body
        qint64 holdAfter = -1; // the rest of the body waits for releaseHeld()
        // A request with this header line ("Name: value") is answered 200 with `admittedBody`,
        // and none of the headers above.
        QByteArray admits;
        QByteArray admittedBody;
    };

    // A file a form posted (multipart/form-data), as the server received it.
    struct Upload
    {
        QByteArray field;
        QByteArray fileName;
        QByteArray contentType;
        qint64 size = 0;
        QByteArray sha256; // hex
    };

    explicit TestServer(QObject *parent = nullptr);
    bool start();
    // Listens for TLS with this certificate and key (PEM files): its URLs are https.
    bool startTls(const QString &certificatePath, const QString &keyPath);
    quint16 port() const { return m_server->serverPort(); }
    QUrl url(const QString &path) const;

    void setPage(const QString &path, const QByteArray &html)
    {
        Route route;
        route.body = html;
        m_routes[path] = route;
    }
    void setRoute(const QString &path, const Route &route) { m_routes[path] = route; }

    // The pages that go wrong, alike for every test: /error.html answers HTTP 500 with a page of
    // its own, /slow.html answers its page after SlowMs, /nocontent answers 204 No Content.
    static constexpr int SlowMs = 5000;
    void serveTroublePages();
    // A file to download, named by a Content-Disposition header (none when empty).
    static Route attachment(const QByteArray &body, const QByteArray &disposition,
                            const QByteArray &contentType = "application/octet-stream");

    // Answers held back by Route::holdAfter whose connection is still open.
    int heldAnswers() const;
    // Sends the rest of every held answer and closes its connection.
    void releaseHeld();

    // Paths with query, in the order they were asked for.
    const QList<QString> &requests() const { return m_requests; }
    void clearRequests()
    {
        m_requests.clear();
        m_requestedAt.clear();
        m_headers.clear();
    }
    // The value of header `name` in the last request for `path` (without query); empty when
    // that request had none, or there was no request.
    QByteArray requestHeader(const QString &path, const QByteArray &name) const;
    // When `path` (without query) was last asked for, on QDateTime's millisecond clock; -1: never.
    qint64 requestedAt(const QString &path) const { return m_requestedAt.value(path, -1); }

    // Every file posted to any path, in the order received; a field left empty posts a part
    // with an empty file name.
    const QList<Upload> &uploads() const { return m_uploads; }
    void clearUploads() { m_uploads.clear(); }

    // A port on 127.0.0.1 where nothing listens.
    static quint16 closedPort();

private:
    void onNewConnection();
    static QByteArray headerValue(const QByteArray &headers, const QByteArray &name);
    void recordUploads(const QByteArray &contentType, const QByteArray &body);

    std::unique_ptr<QTcpServer> m_server;
    QHash<QString, Route> m_routes;
    QList<QString> m_requests;
    QHash<QString, qint64> m_requestedAt;
    QHash<QString, QByteArray> m_headers; // the header block of the last request for a path
    QList<Upload> m_uploads;
    QList<QPair<QPointer<QTcpSocket>, QByteArray>> m_held; // each with the rest of its answer
};
