#pragma once

#include "datafile.h"
#include "placeholders.h"
#include "report.h"
#include "rowlanes.h"
#include "rowoutput.h"
#include "runsettings.h"
#include "scriptparser.h"
#include "transcript.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class Stravenor;

// Runs one script once for each row of a data file, or once without data when only a report is
// asked for: each row a complete run of its own on a fresh page, the batch going on past a failed
// row. Up to `parallel` rows run at once, each in a lane of its own (RowLanes); what is told of
// them is told as if they had run one after another. At the end it prints the summary, writes the
// report and closes the window.
class DataRun : public QObject
{
    Q_OBJECT
public:
    struct Setup
    {
        PreparedScript script;    // read once, for every row
        DataTable table;          // no columns: a single run without data
        QList<int> rows;          // positions in table.rows, in order
        QString junitPath;        // absolute; empty writes none
        QString outputPath;       // the results file, absolute or "-"; empty writes none
        QString reportPath;       // the HTML report's folder, absolute; empty writes none
        bool reportSteps = false; // and its pictures after each load, too
        int parallel = 1;         // rows at once
        // The results file goes to standard output, and so the transcript to standard error.
        bool resultsOnStandardOutput = false;
    };

    // Every row runs with the window's run settings, its own values and picture's file besides.
    DataRun(Stravenor &window, Setup setup);
    ~DataRun() override;

    // Starts the first runs at the next pass of the event loop.
    void start();
    // Stops the batch at once: the row in progress ends as failed with `reason`, no further row
    // starts, and the summary and report of what ran are written; the batch then ends with
    // `status`. Before start(), no row runs at all.
    void stop(const QString &reason, int status);
    // 0 when every run succeeded, 1 when any failed, 2 when the script cannot be used; a
    // stopped batch's own status.
    int exitStatus() const { return m_status; }
    // The runs done so far, in the batch's order; a run not yet done is a default report.
    const QList<RunReport> &reports() const { return m_reports; }

signals:
    // A run is done, and `done` runs in all.
    void rowDone(int done);

private:
    // What a lane holds of the row it runs.
    struct LaneRow
    {
        int row = -1; // from 0 in the batch's order; -1: none
        TranscriptRow transcript;
        RunReport report;
        QElapsedTimer clock;
    };

    bool withData() const { return !m_setup.table.columns.isEmpty(); }
    int rowCount() const { return withData() ? int(m_setup.rows.size()) : 1; }
    void connectLane(int lane);
    void startNext();
    void startRow(int lane, int row);
    void onRunEnded(int lane, int outcome, const QString &message, int line);
    void onRunSettled(int lane);
    void stopUnusable();
    void finish();
    void showProgress();
    void clearProgress();
    void writeLine(FILE *stream, const QString &text);
    void writeReports(const QString &summary);

    Stravenor &m_window;
    Setup m_setup;
    const RunSettings m_settings; // the window's, as the batch found them
    SecretMask m_mask; // every secret of every row, and all each run kept secret, for the files
    std::unique_ptr<RowLanes> m_lanes;
    std::vector<std::unique_ptr<LaneRow>> m_laneRows;
    RowOutput m_output;
    QList<RunReport> m_reports;
    int m_started = 0;
    int m_done = 0;
    int m_failed = 0;
    bool m_unusable = false;
    QString m_unusableMessage;
    bool m_ended = false;
    int m_status = 1;     // a batch cut short by closing the window did not run to its end
    int m_stopStatus = 0; // stopped from outside: the status to end with; 0: not stopped
    QString m_stopReason;
    QDateTime m_startedAt; // for the HTML report
    QElapsedTimer m_clock;
    bool m_progress = false; // a progress line on standard error, a terminal
    bool m_progressShown = false;
};
