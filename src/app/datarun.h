#pragma once

#include "datafile.h"
#include "placeholders.h"
#include "report.h"
#include "rowselection.h"
#include "runsettings.h"
#include "scriptparser.h"
#include "transcript.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class Stravenor;

// Runs one script in the window once for each row of a data file, or once without data when
// only a report is asked for: each row a complete run of its own on a fresh page, the batch
// going on past a failed row. At the end it prints the summary, writes the report and closes
// the window.
class DataRun : public QObject
{
    Q_OBJECT
public:
    struct Setup
    {
        PreparedScript script; // read once, for every row
        DataTable table;       // no columns: a single run without data
        QList<int> rows;       // positions in table.rows, in order
        QString junitPath;     // absolute; empty writes none
    };

    // Every row runs with the window's run settings, its own values and picture's file besides.
    DataRun(Stravenor &window, Setup setup);

    // Starts the first run at the next pass of the event loop.
    void start();
    // Stops the batch at once: the row in progress ends as failed with `reason`, no further row
    // starts, and the summary and report of what ran are written; the batch then ends with
    // `status`.
    void stop(const QString &reason, int status);
    // 0 when every run succeeded, 1 when any failed, 2 when the script cannot be used; a
    // stopped batch's own status.
    int exitStatus() const { return m_status; }

private:
    bool withData() const { return !m_setup.table.columns.isEmpty(); }
    void startNext();
    void onRunEnded(int outcome, const QString &message, int line);
    void onRunSettled();
    void finish();
    void showProgress();

    Stravenor &m_window;
    Setup m_setup;
    const RunSettings m_settings; // the window's, as the batch found them
    SecretMask m_mask;            // every secret of every row, for the report
    TranscriptRow m_transcript;
    QList<RunReport> m_reports;
    RunReport m_current;
    QElapsedTimer m_clock;
    int m_next = 0;
    int m_failed = 0;
    bool m_unusable = false;
    QString m_unusableMessage;
    int m_status = 1;     // a batch cut short by closing the window did not run to its end
    int m_stopStatus = 0; // stopped from outside: the status to end with; 0: not stopped
    QString m_stopReason;
    bool m_progress = false; // a progress line on standard error, a terminal
};

// Reads the data file at `dataPath` and chooses the rows a run takes. False, with `error` set,
// when the file cannot be used, a -var takes a column's name, or a -secret names neither a -var
// nor a column.
bool readRunData(const QString &dataPath, const std::optional<LineRange> &range,
                 const std::optional<Shard> &shard, const RunValues &values, DataTable *table,
                 QList<int> *rows, QString *error);

// Whether every placeholder of `script` names a column of `table`, a -var value or something of
// the environment, and the script filled in with any of the `rows` (positions in table.rows)
// stays within the bounds of a value and of a script; false, with `error` naming the script's
// line, when not. A script that cannot be used passes here: the run says why.
bool scriptFitsColumns(const PreparedScript &script, const DataTable &table, const QList<int> &rows,
                       const RunValues &values, QString *error);
