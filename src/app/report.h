#pragma once

#include "secretmask.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// A picture of the page taken for the HTML report.
struct ReportPicture
{
    int line = 0;     // the script line it was taken after or failed at; 0: at the end
    int moment = 0;   // Stravenor::PictureMoment
    QString fileName; // beside the report's page
};

// The outcome of one run of a script: one row of a data file, or a run without data.
struct RunReport
{
    int row = 0;  // the row's data-file line; 0: a run without data
    QString name; // the row's first value, masked when secret
    bool ok = false;
    QString failure;     // "PATH:LINE: MESSAGE" when the run failed
    QString message;     // and its MESSAGE alone
    QString failureNote; // "PATH:LINE: note: …" told just before it: why a load failed
    qint64 ms = 0;
    QStringList transcript;
    QList<int> commandLines; // which lines of `transcript` are a command's own
    QList<int> outLines;     // which were standard output's, the row's number and a tab first
    // The row's data values, by column, a secret column's as "********".
    QList<std::pair<QString, QString>> data;
    QList<ReportPicture> pictures; // in the order they were taken
    QString screenshot;            // the picture saved of the failed run, if any
    // What FORM_FLD_GET_VALUE read, NAME and shown value, in the order first read; a name read
    // again keeps its place and takes the later value.
    QList<std::pair<QString, QString>> read;

    void setRead(const QString &name, const QString &value);
    QString readValue(const QString &name) const;
};

// "497 of 500 rows succeeded; failed rows: 4, 17, 301".
QString batchSummary(const QList<RunReport> &runs);

// `text` with every character XML does not allow (C0 controls but tab and line breaks, lone
// surrogates, U+FFFE, U+FFFF) shown as \xNN or \uNNNN, so that any text can go into a report.
QString xmlSafeText(const QString &text);

// Writes a JUnit XML report of `runs` of the script at `scriptPath` to `path` (writeOutput),
// every text passed through `mask`. False, with `error` set, when it cannot be written.
bool writeJUnitReport(const QString &path, const QString &scriptPath, const QList<RunReport> &runs,
                      const SecretMask &mask, QString *error);
