/*
 * Answers HTTP requests on the loopback address from a table of routes and records what was asked.
 * Each connection collects bytes until a request is complete; then uploads, target and headers are
 * stored, the route is looked up by decoded path, and the answer is sent at once, after a delay,
 * or in part. Parts held back wait in m_held until releaseHeld(). start() or startTls() has to
 * succeed before url() gives a usable address.
 */
#include "testserver.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTimer>

#include <algorithm>
#include <utility>

TestServer::TestServer(QObject *parent) : QObject(parent), m_server(new QTcpServer)
{
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &TestServer::onNewConnection);
}

bool TestServer::start()
{
    // Port 0 lets the system choose a free port, so servers running side by side do not collide.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

bool TestServer::startTls(const QString &certificatePath, const QString &keyPath)
{
    QFile certificateFile(certificatePath), keyFile(keyPath);
    // Checked before m_server is touched: a missing file leaves the plain server in place.
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(&certificateFile, QSsl::Pem));
    configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
    auto tls = std::make_unique<QSslServer>();
    tls->setSslConfiguration(configuration);
    // The assignment deletes the plain server and its connection with it, so the signal is
    // connected again below.
    m_server = std::move(tls);
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &TestServer::onNewConnection);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl TestServer::url(const QString &path) const
{
    // The type of the server decides the scheme, so no separate flag can disagree with it.
    const bool tls = qobject_cast<QSslServer *>(m_server.get()) != nullptr;
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port())
                    .arg(path));
}

void TestServer::serveTroublePages()
{
    Route error;
    error.status = 500;
    error.body = "<html><body>boom</body></html>";
    setRoute(QStringLiteral("/error.html"), error);
    Route slow;
    // Delays this one answer on a timer; other requests are served meanwhile.
    slow.delayMs = SlowMs;
    slow.body = "<html><body>slow</body></html>";
    setRoute(QStringLiteral("/slow.html"), slow);
    Route noContent;
    noContent.status = 204;
    setRoute(QStringLiteral("/nocontent"), noContent);
}

TestServer::Route TestServer::attachment(const QByteArray &body, const QByteArray &disposition,
                                         const QByteArray &contentType)
{
    Route route;
    route.contentType = contentType;
    route.body = body;
    // An empty disposition sends no such header at all, rather than one without a value.
    if (!disposition.isEmpty())
        route.headers.append({"Content-Disposition", disposition});
    return route;
}

int TestServer::heldAnswers() const
{
    // A client that hung up may still have its entry in the list, but is not counted.
    return int(std::count_if(m_held.cbegin(), m_held.cend(), [](const auto &held) {
        return held.first && held.first->state() == QAbstractSocket::ConnectedState;
    }));
}

void TestServer::releaseHeld()
{
    // The list is emptied before the loop, so nothing is sent twice and an answer held from now on
    // is kept for the next call.
    for (const auto &[socket, rest] : std::exchange(m_held, {})) {
        if (!socket)
            continue;
        socket->write(rest);
        // Closes once the bytes just written have gone out.
        socket->disconnectFromHost();
    }
}

quint16 TestServer::closedPort()
{
    // Listening finds a free port; after close() this probe no longer accepts connections there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QByteArray TestServer::headerValue(const QByteArray &headers, const QByteArray &name)
{
    for (const QByteArray &line : headers.split('\n')) {
        // Lines without a colon, or with nothing before it, are passed over. trimmed() also takes
        // off the CR that splitting at LF leaves: "Content-Length: 12\r" gives "12". The first
        // match wins.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

QByteArray TestServer::requestHeader(const QString &path, const QByteArray &name) const
{
    // A later request for the same path replaces the headers of an earlier one.
    return headerValue(m_headers.value(path), name);
}

// Only what the engine sends: a boundary parameter, parts with a name and a file name.
void TestServer::recordUploads(const QByteArray &contentType, const QByteArray &body)
{
    const qsizetype at = contentType.indexOf("boundary=");
    if (!contentType.startsWith("multipart/form-data") || at < 0)
        return;
    // The 9 is the length of "boundary=". In the body each boundary has two more dashes in front:
    // "boundary=XY" is searched for as "--XY".
    const QByteArray delimiter = "--" + contentType.mid(at + 9).replace('"', "");
    qsizetype from = body.indexOf(delimiter);
    while (from >= 0) {
        // The 2 skips the line break after the delimiter.
        const qsizetype partStart = from + delimiter.size() + 2;
        // The search includes the line break before the next delimiter, so that break is not
        // counted as content. After the last delimiter nothing is found and the loop ends.
        const qsizetype next = body.indexOf("\r\n" + delimiter, partStart);
        if (next < 0)
            break;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", partStart);
        if (headEnd > 0 && headEnd < next) {
            const QByteArray head = body.mid(partStart, headEnd - partStart);
            const QByteArray disposition = headerValue(head, "Content-Disposition");
            const qsizetype fileAt = disposition.indexOf("filename=\"");
            // Parts without a file name, the ordinary form fields, are not recorded.
            if (fileAt >= 0) {
                Upload upload;
                // The first match is the field's name as long as it precedes "filename=". In
                // 'form-data; name="doc"; filename="a.txt"' it is at 11, the value starts at 17
                // and its closing quote is at 20, so 20 - 11 - 6 = 3 characters are taken.
                const qsizetype nameAt = disposition.indexOf("name=\"");
                upload.field =
                    disposition.mid(nameAt + 6, disposition.indexOf('"', nameAt + 6) - nameAt - 6);
                upload.fileName = disposition.mid(
                    fileAt + 10, disposition.indexOf('"', fileAt + 10) - fileAt - 10);
                upload.contentType = headerValue(head, "Content-Type");
                // A view into `body`, not a copy: from after the blank line up to the break before
                // the next delimiter.
                const QByteArrayView content(body.constData() + headEnd + 4, next - headEnd - 4);
                upload.size = content.size();
                upload.sha256 =
                    QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
                m_uploads.append(upload);
            }
        }
        // Steps over the line break, so `from` is again at a delimiter.
        from = next + 2;
    }
}

void TestServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Shared by the successive readyRead calls of one connection, as a request may arrive in
        // pieces.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            const qsizetype lineEnd = buffer->indexOf("\r\n");
            const QList<QByteArray> requestLine = buffer->left(lineEnd).split(' ');
            const QByteArray headers = buffer->mid(lineEnd + 2, headerEnd - lineEnd - 2);
            // A request with a body is answered once the whole body is here.
            const qint64 bodyLength = headerValue(headers, "Content-Length").toLongLong();
            // The 4 is the blank line after the headers: with headerEnd 100 and a body of 20
            // bytes, 124 are needed. Without a Content-Length the body counts as 0.
            if (buffer->size() < headerEnd + 4 + bodyLength)
                return;
            if (bodyLength > 0)
                recordUploads(headerValue(headers, "Content-Type"),
                              buffer->mid(headerEnd + 4, bodyLength));
            buffer->clear();
            const QString target =
                requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
            m_requests.append(target);
            // The query is dropped and escapes are decoded: "/q%3Fx/p.html?a=1" is looked up as
            // "/q?x/p.html". m_requests keeps the target as it was sent.
            const QString path = QUrl(target).path();
            m_requestedAt[path] = QDateTime::currentMSecsSinceEpoch();
            m_headers[path] = headers;

            Route route;
            if (m_routes.contains(path)) {
                route = m_routes.value(path);
            } else {
                route.status = 404;
                route.body = "<html><body>not found</body></html>";
            }
            // `admits` is written "Name: value". A request with exactly that value gets the
            // admitted body with status 200, and the route's extra headers are left out.
            if (const qsizetype colon = route.admits.indexOf(": ");
                colon > 0 &&
                headerValue(headers, route.admits.left(colon)) == route.admits.mid(colon + 2)) {
                route.status = 200;
                route.body = route.admittedBody;
                route.headers.clear();
            }
            QByteArray answer = "HTTP/1.1 " + QByteArray::number(route.status) + " Status\r\n";
            answer += "Content-Type: " + route.contentType + "\r\n";
            if (!route.location.isEmpty())
                answer += "Location: " + route.location + "\r\n";
            for (const auto &header : std::as_const(route.headers))
                answer += header.first + ": " + header.second + "\r\n";
            // Tells the size of the whole body even when cutAfter sends less. With 1000 bytes cut
            // after 100, the client is promised 1000 and sees the connection close early.
            answer += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
            answer += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
            // Worked out before the body is added, while `answer` is just the headers: 150 bytes
            // of them and a holdAfter of 10 give 160. -1 means nothing is held.
            const qsizetype sentAtOnce =
                route.holdAfter >= 0 ? answer.size() + route.holdAfter : -1;
            answer += route.cutAfter >= 0 ? route.body.left(route.cutAfter) : route.body;

            // The client may leave during the delay and the socket be deleted; the guard is then
            // null.
            QPointer<QTcpSocket> guard(socket);
            auto send = [this, guard, answer, sentAtOnce] {
                if (!guard)
                    return;
                // If holdAfter reaches the end of the body there is nothing to hold, and the
                // answer goes out whole.
                if (sentAtOnce >= 0 && sentAtOnce < answer.size()) {
                    guard->write(answer.left(sentAtOnce));
                    // The connection stays open with the rest unsent, so the client sees a
                    // transfer in progress.
                    m_held.append({guard, answer.mid(sentAtOnce)});
                    return;
                }
                guard->write(answer);
                guard->disconnectFromHost();
            };
            if (route.delayMs > 0)
                QTimer::singleShot(route.delayMs, this, send);
            else
                send();
        });
    }
}
