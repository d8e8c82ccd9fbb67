// The one writer of every output: what each kind of thing at an output's path becomes, what is
// refused before anything is written, and when two names name one file.
#include "outputfile.h"

#include "nulldevice.h"
#include "testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

class OutputFileTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void whatThePathBecomes_data();
    void whatThePathBecomes();
    void aFifoIsWrittenForItsReader();
    void aSocketIsWrittenForItsListener();
    void theFileStandardErrorIsWrittenAtItsPlace();
    void aFailedWriteLeavesNothing();
    void sameFile_data();
    void sameFile();

private:
    std::unique_ptr<QTemporaryDir> dir;
};

namespace {
const QByteArray Written = "line,status,message\r\n2,ok,\r\n";

bool writeBytes(const OutputFile &file, QString *problem)
{
    return writeOutput(
        file, [](QIODevice &out) { return out.write(Written) == Written.size(); }, problem);
}

#ifdef Q_OS_UNIX
// What lies at `path`, without following a link: "file", "link", "folder", "fifo", "device",
// "socket" or "nothing".
QString kindAt(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("nothing");
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("folder");
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("fifo");
    if (S_ISCHR(info.st_mode))
        return QStringLiteral("device");
    if (S_ISSOCK(info.st_mode))
        return QStringLiteral("socket");
    return QStringLiteral("file");
}
#endif

// The files a write may leave behind by mistake: its temporary file.
QStringList hiddenFiles(const QString &folder)
{
    return QDir(folder)
        .entryList(QDir::Hidden | QDir::Files | QDir::System | QDir::NoDotAndDotDot)
        .filter(QStringLiteral(".stravenor-"));
}
} // namespace

void OutputFileTest::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

// Each row puts something at DIR/out (and maybe a file it leads to, DIR/target, holding "old"),
// then writes to DIR/out.
void OutputFileTest::whatThePathBecomes_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("byProgram");
    QTest::addColumn<QString>("problem"); // DIR stands for the folder; empty: written
    QTest::addColumn<QString>("after");   // what lies at DIR/out afterwards

    const bool user = false;
    const bool program = true;
    QTest::newRow("nothing") << "nothing" << user << ""
                             << "file";
    QTest::newRow("a regular file") << "file" << user << ""
                                    << "file";
    QTest::newRow("a link to a file: replaced, the file kept") << "link to file" << user << ""
                                                               << "file";
    QTest::newRow("a link leading nowhere") << "link to nothing" << user << ""
                                            << "file";
    QTest::newRow("a link into a missing folder")
        << "link into missing folder" << user
        << "it is a link into DIR/gone, a folder that does not exist"
        << "link";
    QTest::newRow("a link into a folder nobody may write")
        << "link into read-only folder" << user
        << "it is a link into DIR/locked, a folder that cannot be written to"
        << "link";
    QTest::newRow("a link to a folder") << "link to folder" << user << "it is a link to a folder"
                                        << "link";
    QTest::newRow("a folder") << "folder" << user << "it is a folder"
                              << "folder";
    QTest::newRow("a read-only file") << "read-only file" << user << "it is read-only"
                                      << "file";
    QTest::newRow("a missing folder") << "missing folder" << user << "DIR/gone is not a folder"
                                      << "nothing";
    QTest::newRow("a folder nobody may write")
        << "read-only folder" << user << "DIR/locked cannot be written to"
        << "nothing";
    QTest::newRow("a null device") << "null device" << user << ""
                                   << "device";
    QTest::newRow("a link to a null device") << "link to null device" << user << ""
                                             << "link";
    // Planted in a folder the program writes its own names in: never followed.
    QTest::newRow("a link to a file, in the program's folder") << "link to file" << program << ""
                                                               << "file";
    QTest::newRow("a link to a null device, in the program's folder")
        << "link to null device" << program << ""
        << "file";
    QTest::newRow("a link into a missing folder, in the program's folder")
        << "link into missing folder" << program << ""
        << "file";
    QTest::newRow("a FIFO, in the program's folder") << "fifo" << program << ""
                                                     << "file";
    QTest::newRow("a folder, in the program's folder") << "folder" << program << "it is a folder"
                                                       << "folder";
}

void OutputFileTest::whatThePathBecomes()
{
#ifndef Q_OS_UNIX
    QSKIP("links, devices and FIFOs as Unix has them");
#else
    QFETCH(QString, setup);
    QFETCH(bool, byProgram);
    QFETCH(QString, problem);
    QFETCH(QString, after);

    QString out = dir->filePath(QStringLiteral("out"));
    const QString target = dir->filePath(QStringLiteral("target"));
    const QString null = nullDevice(dir->path());
    QVERIFY(writeFile(target, "old"));
    const auto link = [&](const QString &to) { QVERIFY(QFile::link(to, out)); };
    if (setup == QLatin1String("file") || setup == QLatin1String("read-only file")) {
        QVERIFY(writeFile(out, "old"));
        QVERIFY(QFile::setPermissions(out, setup == QLatin1String("file")
                                               ? QFile::ReadOwner | QFile::WriteOwner
                                               : QFile::ReadOwner | QFile::ReadGroup));
    } else if (setup == QLatin1String("link to file")) {
        link(target);
    } else if (setup == QLatin1String("link to nothing")) {
        link(dir->filePath(QStringLiteral("nothing-yet")));
    } else if (setup == QLatin1String("link into missing folder")) {
        link(dir->filePath(QStringLiteral("gone/out")));
    } else if (setup == QLatin1String("link into read-only folder")) {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("locked")));
        QVERIFY(QFile::setPermissions(dir->filePath(QStringLiteral("locked")),
                                      QFile::ReadOwner | QFile::ExeOwner));
        link(dir->filePath(QStringLiteral("locked/out")));
    } else if (setup == QLatin1String("link to folder")) {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("folder")));
        link(dir->filePath(QStringLiteral("folder")));
    } else if (setup == QLatin1String("folder")) {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("out")));
    } else if (setup == QLatin1String("missing folder")) {
        out = dir->filePath(QStringLiteral("gone/out"));
    } else if (setup == QLatin1String("read-only folder")) {
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("locked")));
        QVERIFY(QFile::setPermissions(dir->filePath(QStringLiteral("locked")),
                                      QFile::ReadOwner | QFile::ExeOwner));
        out = dir->filePath(QStringLiteral("locked/out"));
    } else if (setup == QLatin1String("null device")) {
        out = null;
    } else if (setup == QLatin1String("link to null device")) {
        link(null);
    } else if (setup == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(out).constData(), 0600), 0);
    }
    const QString kindBefore = kindAt(out);
    const OutputFile file{out, byProgram ? OutputNaming::ByProgram : OutputNaming::ByUser};
    const QString expected = QString(problem).replace(QStringLiteral("DIR"), dir->path());

    QCOMPARE(outputProblem(file), expected);
    QString told;
    QCOMPARE(writeBytes(file, &told), expected.isEmpty());
    QCOMPARE(told, expected);
    QCOMPARE(kindAt(out), after);
    if (after == QLatin1String("file"))
        QCOMPARE(readFile(out), expected.isEmpty() ? Written : QByteArray("old"));
    else if (expected.isEmpty())
        QCOMPARE(kindAt(out), kindBefore);
    // Nothing that a link led to is ever touched.
    QCOMPARE(readFile(target), QByteArray("old"));
    QCOMPARE(kindAt(null), QStringLiteral("device"));
    QCOMPARE(hiddenFiles(dir->path()), QStringList());
    if (setup == QLatin1String("file"))
        QCOMPARE(QFile::permissions(out),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    if (setup == QLatin1String("link to nothing"))
        QVERIFY(!QFileInfo::exists(dir->filePath(QStringLiteral("nothing-yet"))));
#endif
}

// Written into, as a shell's redirection writes: the reader gets the bytes, the FIFO stays.
void OutputFileTest::aFifoIsWrittenForItsReader()
{
#ifndef Q_OS_UNIX
    QSKIP("FIFOs as Unix has them");
#else
    const QString fifo = dir->filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opened for reading while the writer may already wait for it.
    auto reader = std::async(std::launch::async, [fifo] {
        QFile file(fifo);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(not opened)");
    });
    QString problem;
    const bool written = writeBytes({fifo}, &problem);
    if (reader.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // The writer never opened the FIFO: let the reader go.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    QVERIFY2(written, qPrintable(problem));
    QCOMPARE(reader.get(), Written);
    QCOMPARE(kindAt(fifo), QStringLiteral("fifo"));
#endif
}

// A socket is connected to, and its listener gets the bytes.
void OutputFileTest::aSocketIsWrittenForItsListener()
{
#ifndef Q_OS_UNIX
    QSKIP("sockets in the file system as Unix has them");
#else
    const QString path = dir->filePath(QStringLiteral("socket"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(listener >= 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(size_t(name.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    QCOMPARE(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    QCOMPARE(::listen(listener, 1), 0);
    // The bytes wait in the connection until they are taken.
    QString problem;
    const bool written = writeBytes({path}, &problem);
    QByteArray got;
    const int connection = ::accept(listener, nullptr, nullptr);
    char buffer[256];
    for (ssize_t n; connection >= 0 && (n = ::read(connection, buffer, sizeof buffer)) > 0;)
        got.append(buffer, n);
    ::close(connection);
    ::close(listener);
    QVERIFY2(written, qPrintable(problem));
    QCOMPARE(got, Written);
    QCOMPARE(kindAt(path), QStringLiteral("socket"));
#endif
}

// The file that standard error was sent to, named through a link as /dev/stderr names it, is
// written after what the stream holds, as the stream itself writes: neither the link nor the
// file is replaced, and nothing written before is lost.
void OutputFileTest::theFileStandardErrorIsWrittenAtItsPlace()
{
#ifndef Q_OS_UNIX
    QSKIP("standard streams as files of Unix");
#else
    const QString log = dir->filePath(QStringLiteral("run.log"));
    const QString link = dir->filePath(QStringLiteral("stderr"));
    QVERIFY(QFile::link(log, link));
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int logFd =
        ::open(QFile::encodeName(log).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(saved >= 0 && logFd >= 0);
    ::dup2(logFd, STDERR_FILENO);
    ::close(logFd);
    std::fputs("before\n", stderr);
    std::fflush(stderr);
    QString problem;
    const bool written = writeBytes({link}, &problem);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QVERIFY2(written, qPrintable(problem));
    QCOMPARE(readFile(log), QByteArray("before\n") + Written);
    QCOMPARE(kindAt(link), QStringLiteral("link"));
    QCOMPARE(hiddenFiles(dir->path()), QStringList());
#endif
}

// A write that fails part way leaves the file as it was, and no temporary file.
void OutputFileTest::aFailedWriteLeavesNothing()
{
    const QString path = dir->filePath(QStringLiteral("results.csv"));
    QVERIFY(writeFile(path, "old"));
    QString problem;
    QVERIFY(!writeOutput(
        {path},
        [](QIODevice &out) {
            out.write("half");
            return false;
        },
        &problem));
    QVERIFY(!problem.isEmpty());
    QCOMPARE(readFile(path), QByteArray("old"));
    QCOMPARE(hiddenFiles(dir->path()), QStringList());
}

// Two names, relative to DIR, and whether they name one file; "a" holds something, "b" too,
// "sub" is a folder, "sub-link" a link to it, "a-link" a link to "a", "a-hard" a hard link to it,
// "nowhere" a link to "missing".
void OutputFileTest::sameFile_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");

    QTest::newRow("itself") << "a"
                            << "a" << true;
    QTest::newRow("another file") << "a"
                                  << "b" << false;
    QTest::newRow("through ..") << "a"
                                << "sub/../a" << true;
    QTest::newRow("through ./") << "a"
                                << "./a" << true;
    QTest::newRow("a link to it") << "a"
                                  << "a-link" << true;
    QTest::newRow("a hard link to it") << "a"
                                       << "a-hard" << true;
    QTest::newRow("not made yet, spelled two ways") << "new.csv"
                                                    << "sub/../new.csv" << true;
    QTest::newRow("not made yet, through a linked folder") << "sub/new.csv"
                                                           << "sub-link/new.csv" << true;
    QTest::newRow("not made yet, two names") << "new.csv"
                                             << "other.csv" << false;
    QTest::newRow("a link leading where a file is not made yet") << "nowhere"
                                                                 << "missing" << true;
    QTest::newRow("the file and a missing one") << "a"
                                                << "new.csv" << false;
}

void OutputFileTest::sameFile()
{
#ifndef Q_OS_UNIX
    QSKIP("files told by device and inode");
#else
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    const QDir folder(dir->path());
    QVERIFY(writeFile(folder.filePath(QStringLiteral("a")), "a"));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("b")), "b"));
    QVERIFY(folder.mkdir(QStringLiteral("sub")));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("sub")),
                        folder.filePath(QStringLiteral("sub-link"))));
    QVERIFY(QFile::link(QStringLiteral("a"), folder.filePath(QStringLiteral("a-link"))));
    QCOMPARE(::link(QFile::encodeName(folder.filePath(QStringLiteral("a"))).constData(),
                    QFile::encodeName(folder.filePath(QStringLiteral("a-hard"))).constData()),
             0);
    QVERIFY(QFile::link(QStringLiteral("missing"), folder.filePath(QStringLiteral("nowhere"))));
    // Spelled relative to the current folder, as a command line spells them.
    const QString current = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
    const FileIdentity a = fileIdentity(first);
    const FileIdentity b = fileIdentity(second);
    QVERIFY(QDir::setCurrent(current));
    QCOMPARE(a.isSameFile(b), same);
    QCOMPARE(b.isSameFile(a), same);
#endif
}

QTEST_GUILESS_MAIN(OutputFileTest)
#include "tst_outputfile.moc"
