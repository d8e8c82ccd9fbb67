/*
 * Runs the built program as a child process while this process serves its pages. setUpFixture()
 * comes first: it starts the server whose port script() writes in place of "$BASE". run() then
 * starts the program in a cleaned environment, keeps the event loop turning until the child ends,
 * and collects its exit code and output.
 */
#include "headlessfixture.h"

#include "testfiles.h"

#include <QFileInfo>
#include <QProcess>
#include <QtTest>

void HeadlessFixture::setUpFixture()
{
    // A failed QVERIFY leaves this function alone; the caller still goes on.
    QVERIFY(QFileInfo::exists(QStringLiteral(STRAVENOR_BINARY)));
    QVERIFY(dir.isValid());
    QVERIFY(server.start());
    server.setPage("/form.html", "<html><body><form action='/done'>"
                                 "<input id='user' name='user'>"
                                 "<input id='pw' name='pw' type='password'></form>"
                                 "<p style='color:red'>form</p></body></html>");
    server.setPage("/done", "<html><body><p id='ok'>ok</p></body></html>");
    server.serveTroublePages();
    server.setPage("/upload.html",
                   "<html><body><form method='post' action='/upload' "
                   "enctype='multipart/form-data'><input type='file' name='doc' id='doc'>"
                   "<button id='send' type='submit'>send</button></form></body></html>");
    server.setPage("/upload", "<html><body><p id='done'>received</p></body></html>");
    // Folders whose names hold escapes; the server looks pages up by the decoded path.
    for (const char *folder : {"/q?x/", "/h#y/", "/a%41/"}) {
        server.setPage(QLatin1String(folder) + "p.html", "<html><body>p</body></html>");
        server.setPage(QLatin1String(folder) + "t.html",
                       "<html><body><p id='t'>t</p></body></html>");
    }
}

QString HeadlessFixture::script(const QByteArray &text)
{
    // The counter gives each script a file of its own: script1.txt, then script2.txt.
    const QString path = dir.filePath(QStringLiteral("script%1.txt").arg(++scripts));
    // A null path tells the caller that the script could not be written.
    return writeFile(path, QByteArray(text).replace("$BASE", base())) ? path : QString();
}

QProcessEnvironment HeadlessFixture::environment(const QMap<QString, QString> &changes) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    // Applied after the removals, so a test can put back a name that was just taken out.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        // Null and empty differ: QString() removes the name, while "" sets it to an empty value.
        if (it.value().isNull()) // not set at all
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    return env;
}

HeadlessFixture::Result HeadlessFixture::run(const QStringList &arguments,
                                             const QMap<QString, QString> &environment,
                                             const QString &workingDirectory)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.setProcessEnvironment(this->environment(environment));
    process.start(QStringLiteral(STRAVENOR_BINARY), arguments);
    Result result;
    if (!process.waitForStarted(10000))
        return result;
    // waitForFinished() would block here, and the server in this same process could then never
    // answer the child's requests. qWaitFor() handles events between its checks.
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 90000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // After a crash the status stays -1, though the output is still read.
    if (process.exitStatus() == QProcess::NormalExit)
        result.status = process.exitCode();
    // Blank lines are dropped, so indexes into `out` count the lines with text.
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput())
                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}
