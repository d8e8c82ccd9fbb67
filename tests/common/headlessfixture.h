#pragma once

#include "testserver.h"

#include <QByteArray>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The built program run as a child process, headless, against pages served on 127.0.0.1: what
// a scheduler or CI job sees on standard output, standard error and in the exit status. A test
// class takes it as a second base, after QObject, and calls setUpFixture() from initTestCase().
// Scripts are written to a temporary folder; in them "$BASE" stands for the server's address.
class HeadlessFixture
{
public:
    struct Result
    {
        int status = -1; // -1: it did not start, did not end normally, or ran past 90 seconds
        QStringList out; // lines of standard output
        QString err;
    };

protected:
    // Starts the server with the pages every part uses.
    void setUpFixture();
    QString script(const QByteArray &text);
    // Runs the program in environment() while this process's event loop keeps serving pages.
    Result run(const QStringList &arguments, const QMap<QString, QString> &environment = {},
               const QString &workingDirectory = QString());
    // As on a fresh server: no display, no platform chosen, no session, no logging chosen, and
    // settings of its own. A null value in `changes` unsets that name.
    QProcessEnvironment environment(const QMap<QString, QString> &changes = {}) const;
    QByteArray base() const { return "http://127.0.0.1:" + QByteArray::number(server.port()); }

    TestServer server;
    QTemporaryDir dir;
    int scripts = 0;
};
