#pragma once

#include "report.h"
#include "secretmask.h"

#include <QDateTime>
#include <QList>
#include <QString>

// What the top of an HTML report tells of the batch or the run.
struct HtmlReportHeader
{
    QString scriptPath;
    QDateTime started;
    qint64 ms = 0;
    QString engine;  // engineVersion()
    QString summary; // "497 of 500 rows succeeded; …", or the one run's outcome
    bool withData = false;
    bool ok = false; // every run succeeded, and none was stopped
};

// The report's page in its folder `dir`: DIR/index.html.
QString htmlReportPage(const QString &dir);
// Whether a report writes a file of this name in its folder: its page, or a picture of a run
// (run-end.png, row-3-failure.png, row-3-line-4.png).
bool isReportFileName(const QString &name);

// `text` as HTML text: markup characters escaped, and what HTML cannot hold shown as XML
// reports show it (xmlSafeText), so that nothing from a page or a data file is ever markup.
QString htmlText(const QString &text);

// Writes the report of `runs` to DIR/index.html, whole or not at all, replacing whatever is there
// but a folder (writeOutput, named by the program): one page with no script
// and nothing from elsewhere (a policy in the page forbids both), failed runs first, each run
// folded but the only one, its pictures (ReportPicture::fileName, beside the page) linked full
// size. Every text from a run passes through `mask`. False, with `error` set, when it cannot be
// written.
bool writeHtmlReport(const QString &dir, const HtmlReportHeader &header,
                     const QList<RunReport> &runs, const SecretMask &mask, QString *error);

// Why no report can be written in `dir`, made when missing, or at its page; empty when it can.
QString reportFolderProblem(const QString &dir);
