// A large download and a large upload, each made by the program (a headless run) and by curl
// against the same local server, which streams both ways and checks the bytes by SHA-256.
//
// Printed for each: the whole process's wall time, the time the transfer took as the server saw
// it (from the request to the last byte), and the peak memory of the process (VmHWM, sampled
// every 10 ms; for the program its main process, not the engine's page processes).
//
// usage: bench_files [MiB]   (default 100)
#include "procstatus.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
// The file is generated, hashed and sent in units of this size. main() writes block i to disk and
// send() builds the same block i again, so both sides have equal bytes only while they share this
// size and block().
constexpr qint64 Block = 64 * 1024;

// Block `index` of the file: bytes no compressor shrinks, the same on every call.
QByteArray block(qint64 index, qint64 size)
{
    // Left uninitialised because the loop below writes every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    // A shift-and-xor generator stays at zero once its state is zero, so the index is raised by
    // one: block 0 then starts from a nonzero state too. The state depends on the index alone,
    // which lets any block be made without the ones before it.
    quint64 x = 0x9e3779b97f4a7c15ULL * quint64(index + 1);
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Only the low byte of the 64-bit state is kept, one full step for each byte.
        bytes[i] = char(x);
    }
    return bytes;
}

// The last block may be shorter: with a total of 100000 bytes, block 0 has 65536 and block 1 has
// 34464. The index must lie within the file (index * Block < total), or the result is zero or
// negative.
qint64 blockSize(qint64 index, qint64 total)
{
    return qMin(Block, total - index * Block);
}

// The record of the one transfer under way. main() owns it and replaces it before each measured
// run, and the connection that serves the file or takes the upload fills it in. It has room for
// one transfer at a time, so runs must not overlap.
struct Transfer
{
    QElapsedTimer clock;
    // Stays at -1 when the transfer never reached its last byte.
    qint64 ms = -1;
    QByteArray sha; // of what the server received (uploads)
};

// One connection: serves the file, the form, or takes a multipart upload of one file part,
// hashing only that part's bytes as they arrive.
class Connection : public QObject
{
public:
    // The socket is the parent, so the connection lives exactly as long as it and needs no other
    // owner. The transfer is only borrowed and must outlive both.
    Connection(QTcpSocket *socket, qint64 size, Transfer *transfer)
        : QObject(socket), m_socket(socket), m_size(size), m_transfer(transfer)
    {
        connect(socket, &QTcpSocket::readyRead, this, [this] { read(); });
        // This keeps a download going: each time some bytes have left, send() tops the buffer up
        // again.
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { send(); });
        // Deleting the socket deletes this object with it; deleteLater puts that off until the
        // signal's handlers have returned.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void read()
    {
        // The headers may come in several pieces, so they are gathered until the blank line. Bytes
        // after it in the same read already belong to the body: they are cut from m_head and
        // handed to start(), as no later read will bring them again.
        if (!m_headersDone) {
            m_head += m_socket->readAll();
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            m_headersDone = true;
            const QByteArray rest = m_head.mid(end + 4);
            m_head.truncate(end);
            start(rest);
            return;
        }
        take(m_socket->readAll());
    }

    // `name` must be in lower case, since only the name in the request is lowered. The first match
    // wins, and trimming also removes the '\r' that splitting at '\n' leaves. A header that is
    // absent gives an empty value, which content-length turns into 0.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : m_head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name)
                return line.mid(colon + 1).trimmed();
        }
        return QByteArray();
    }

    void start(const QByteArray &rest)
    {
        // The second word of the request line: "GET /big.bin HTTP/1.1" gives "/big.bin".
        const QByteArray path = m_head.left(m_head.indexOf('\r')).split(' ').value(1);
        if (m_head.startsWith("GET ") && path == "/big.bin") {
            m_transfer->clock.start();
            m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                            "Content-Disposition: attachment; filename=\"big.bin\"\r\n"
                            "Content-Length: " +
                            QByteArray::number(m_size) + "\r\nConnection: close\r\n\r\n");
            // Must be set before the call, as send() returns at once without it. This first call
            // fills the buffer; bytesWritten brings the later ones.
            m_sending = true;
            send();
        } else if (m_head.startsWith("GET ") && path == "/upload.html") {
            reply("<html><body><form method='post' action='/upload' "
                  "enctype='multipart/form-data'><input type='file' name='doc' id='doc'>"
                  "<button id='send' type='submit'>send</button></form></body></html>");
        } else if (m_head.startsWith("POST ") && path == "/upload") {
            m_transfer->clock.start();
            m_length = header("content-length").toLongLong();
            const QByteArray type = header("content-type");
            // Skips the nine characters of "boundary="; the rest of the header's value is the
            // boundary, whose length take() needs to find the end of the part.
            m_boundary = type.mid(type.indexOf("boundary=") + 9);
            // The hash doubles as the mark of an upload in progress: take() ignores bytes while
            // there is none.
            m_sha = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
            // curl waits a second for this before it sends a large body.
            if (header("expect").toLower() == "100-continue")
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            // May be empty, a piece of the body or all of it; take() copes with each.
            take(rest);
        } else {
            m_socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                            "Connection: close\r\n\r\n");
            m_socket->disconnectFromHost();
        }
    }

    // The part's bytes lie between its headers and "\r\n--BOUNDARY--\r\n" at the very end.
    void take(const QByteArray &bytes)
    {
        if (!m_sha)
            return;
        const qint64 offset = m_received; // where `bytes` starts in the body
        m_received += bytes.size();
        // The part's own headers can be split over reads too. m_partHead starts at the body's
        // first byte, so an index in it is also an offset in the body. If the whole body has come
        // without a blank line, the part starts at m_length and nothing is hashed.
        if (m_partStart < 0) {
            m_partHead += bytes;
            const qsizetype end = m_partHead.indexOf("\r\n\r\n");
            if (end < 0 && m_received < m_length)
                return;
            m_partStart = end < 0 ? m_length : end + 4;
            // What follows the part is "\r\n", "--", the boundary, "--" and "\r\n". With a
            // boundary of 40 characters that makes 48 bytes, so in a body of 1000 bytes the part
            // ends at offset 952.
            m_partEnd = m_length - (2 + 2 + m_boundary.size() + 2 + 2);
            m_partHead.clear();
        }
        // Clips this piece to the part, in body offsets. A piece of 500 bytes at offset 0 with the
        // part starting at 150 adds bytes 150 to 499; one that lies wholly in the closing boundary
        // gives to <= from and adds nothing.
        const qint64 from = qMax(offset, m_partStart);
        const qint64 to = qMin(offset + bytes.size(), m_partEnd);
        if (to > from)
            m_sha->addData(QByteArrayView(bytes.constData() + (from - offset), to - from));
        if (m_received < m_length)
            return;
        // The result is stored before the reply goes out, so it is there by the time the client
        // can end and main() reads it.
        m_transfer->ms = m_transfer->clock.elapsed();
        m_transfer->sha = m_sha->result().toHex();
        m_sha.reset();
        reply("<html><body><p id='done'>" + m_transfer->sha + "</p></body></html>");
    }

    // The reply is only queued here; disconnectFromHost() closes the connection after the queued
    // bytes are written.
    void reply(const QByteArray &html)
    {
        m_socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                        QByteArray::number(html.size()) + "\r\nConnection: close\r\n\r\n" + html);
        m_socket->disconnectFromHost();
    }

    // Keeps the buffer filled without holding the file in memory: a block is added only while
    // fewer than 256 KiB wait, so less than 320 KiB is ever queued, whatever the file's size.
    void send()
    {
        if (!m_sending)
            return;
        while (m_socket->bytesToWrite() < 4 * Block && m_next * Block < m_size) {
            m_socket->write(block(m_next, blockSize(m_next, m_size)));
            ++m_next;
        }
        // Having queued the last block is not enough: the time is taken once the socket's buffer
        // has drained. Clearing m_sending makes later bytesWritten signals do nothing.
        if (m_next * Block >= m_size && m_socket->bytesToWrite() == 0) {
            m_sending = false;
            m_transfer->ms = m_transfer->clock.elapsed();
            m_socket->disconnectFromHost();
        }
    }

    QTcpSocket *m_socket;
    qint64 m_size;
    Transfer *m_transfer;
    QByteArray m_head;
    bool m_headersDone = false;
    bool m_sending = false;
    qint64 m_next = 0;
    qint64 m_length = 0;   // of the upload's body
    qint64 m_received = 0; // of it so far
    QByteArray m_boundary;
    QByteArray m_partHead;
    // In body offsets; negative until the part's headers are complete.
    qint64 m_partStart = -1;
    qint64 m_partEnd = 0;
    std::unique_ptr<QCryptographicHash> m_sha;
};

// The defaults stand for a program that did not start. A status of -1 also means that it crashed,
// so a check for 0 covers both.
struct Outcome
{
    qint64 wallMs = 0;
    long peakKb = 0;
    int status = -1;
    QByteArray out;
};

// Runs `program` while this process's event loop serves, sampling the child's peak memory.
Outcome runProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Errors and normal output land in one stream, which main() prints when a run fails.
    process.setProcessChannelMode(QProcess::MergedChannels);
    Outcome outcome;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return outcome;
    const qint64 pid = process.processId();
    QTimer sample;
    // The kernel keeps VmHWM as a peak, so a short spike between two samples still shows in the
    // next one. qMax keeps the last good figure, since the reading drops to 0 once the process has
    // gone.
    QObject::connect(&sample, &QTimer::timeout, [&] {
        outcome.peakKb = qMax(outcome.peakKb, procStatusKb(QString::number(pid), "VmHWM:"));
    });
    sample.start(10);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A process that has already ended sends no further finished signal, and the loop would then
    // never quit.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    outcome.wallMs = clock.elapsed();
    outcome.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAll();
    return outcome;
}

// Hashes from the file without loading it whole. A file that is absent or unreadable gives an
// empty value, which never equals a real digest and so counts as not exact.
QByteArray fileSha(const QString &path)
{
    QFile file(path);
    QCryptographicHash sha(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !sha.addData(&file))
        return QByteArray();
    return sha.result().toHex();
}

void print(const char *what, const Outcome &outcome, const Transfer &transfer, bool exact)
{
    std::printf("%-28s %7lld ms whole, %7lld ms transfer, peak %6ld MB, %s\n", what,
                static_cast<long long>(outcome.wallMs), static_cast<long long>(transfer.ms),
                outcome.peakKb / 1024, exact ? "byte-exact" : "NOT EXACT");
    std::fflush(stdout);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 size = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 100) * 1024 * 1024;
    const QString program = QStringLiteral(STRAVENOR_BINARY);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        std::fprintf(stderr, "bench_files: curl is needed\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString bigPath = dir.filePath(QStringLiteral("big.bin"));
    QCryptographicHash expected(QCryptographicHash::Sha256);
    {
        // The block closes the file, and so flushes it, before another process reads it.
        QFile big(bigPath);
        if (!big.open(QIODevice::WriteOnly))
            return 1;
        for (qint64 i = 0; i * Block < size; ++i) {
            const QByteArray bytes = block(i, blockSize(i, size));
            expected.addData(bytes);
            big.write(bytes);
        }
    }
    const QByteArray sha = expected.result().toHex();

    // Declared before the server, so it is destroyed after it and after the connections that point
    // to it.
    Transfer transfer;
    QTcpServer server;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // One signal can stand for several waiting connections, so all are taken. Each Connection
        // belongs to its socket.
        while (QTcpSocket *socket = server.nextPendingConnection())
            new Connection(socket, size, &transfer);
    });
    if (!server.listen(QHostAddress::LocalHost))
        return 1;
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    // Returns the full path for -execute. The file is closed as the lambda returns, before the
    // program opens it.
    auto script = [&](const QString &name, const QString &text) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            std::exit(1);
        file.write(text.toUtf8());
        return file.fileName();
    };
    std::printf("%lld MiB each way\n", static_cast<long long>(size / 1024 / 1024));

    // What a run costs with no transfer: start-up, one small page, shut-down.
    const QString idle =
        script(QStringLiteral("idle.txt"), "LOAD_ABSOLUTE_URL\t" + base + "/upload.html\n");
    // The peak memory of this run is the baseline that the last lines subtract.
    const Outcome idleRun = runProcess(program, {"-headless", "-execute", idle});
    std::printf("%-28s %7lld ms whole, peak %6ld MB\n", "program, a page alone",
                static_cast<long long>(idleRun.wallMs), idleRun.peakKb / 1024);

    const QString saved = dir.filePath(QStringLiteral("saved"));
    const QString download =
        script(QStringLiteral("download.txt"), "LOAD_ABSOLUTE_URL\t" + base + "/big.bin\n");
    // A fresh record before each run, so that a transfer that never happens cannot pass with the
    // time or hash of the one before.
    transfer = Transfer();
    Outcome run = runProcess(program, {"-headless", "-execute", download, "-downloads", saved});
    print("program, download", run, transfer,
          run.status == 0 && fileSha(saved + QStringLiteral("/big.bin")) == sha);
    if (run.status != 0)
        std::fputs(run.out.constData(), stderr);

    // `run` is used again for curl, so the program's figures are copied out first.
    const qint64 programDownloadMs = run.wallMs;
    const long programDownloadKb = run.peakKb;
    transfer = Transfer();
    const QString curlOut = dir.filePath(QStringLiteral("curl.bin"));
    run = runProcess(curl, {"-s", "-o", curlOut, base + "/big.bin"});
    print("curl, download", run, transfer, run.status == 0 && fileSha(curlOut) == sha);
    const qint64 curlDownloadMs = run.wallMs;

    const QString upload =
        script(QStringLiteral("upload.txt"),
               "LOAD_ABSOLUTE_URL\t" + base +
                   "/upload.html\nFORM_FLD_FIND\t#doc\nFORM_FLD_SET_VALUE\t" + bigPath +
                   "\nFORM_FLD_FIND\t#send\n"
                   "FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.click();\n");
    // Uploads are judged by the hash the server took of the received part, downloads by the file
    // saved on disk.
    transfer = Transfer();
    run = runProcess(program, {"-headless", "-execute", upload});
    print("program, upload", run, transfer, run.status == 0 && transfer.sha == sha);
    if (run.status != 0)
        std::fputs(run.out.constData(), stderr);
    const qint64 programUploadMs = run.wallMs;
    const long programUploadKb = run.peakKb;

    transfer = Transfer();
    run = runProcess(curl, {"-s", "-o", "/dev/null", "-F", "doc=@" + bigPath, base + "/upload"});
    print("curl, upload", run, transfer, run.status == 0 && transfer.sha == sha);
    // Targets: within 3x of curl's time; the main process grows by less than 50 MB.
    std::printf("download: %.2fx curl's time, main process +%ld MB over a page alone\n",
                double(programDownloadMs) / double(qMax<qint64>(1, curlDownloadMs)),
                (programDownloadKb - idleRun.peakKb) / 1024);
    // `run` still holds curl's upload here. The lower bound of 1 ms avoids a division by zero; 300
    // ms against curl's 150 ms prints 2.00x.
    std::printf("upload:   %.2fx curl's time, main process +%ld MB over a page alone\n",
                double(programUploadMs) / double(qMax<qint64>(1, run.wallMs)),
                (programUploadKb - idleRun.peakKb) / 1024);
    return 0;
}
