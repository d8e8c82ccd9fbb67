/*
 * Drives the runs of one script over the chosen data rows, or a single run without data, and turns
 * what each window signals into reports, output lines and an exit status. The lanes hand a row to
 * startRow, which sets up that lane's window and runs the script; runEnded then fills in the
 * outcome, and runSettled stores the report, frees the lane and queues startNext. Once the lanes
 * are done, startNext calls finish, which writes the files and closes the window. The lanes share
 * the secret mask, the counters and the ordered output, while the row in progress is kept per
 * lane.
 */
#include "datarun.h"

#include "datavalues.h"
#include "engineinfo.h"
#include "filenames.h"
#include "htmlreport.h"
#include "resultsfile.h"
#include "stravenor.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {
bool stderrIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr));
#else
    return isatty(fileno(stderr));
#endif
}
} // namespace

DataRun::DataRun(Stravenor &window, Setup setup)
    : m_window(window), m_setup(std::move(setup)), m_settings(window.runSettings()),
      m_output([this](FILE *stream, const QString &text) { writeLine(stream, text); })
{
    // Goes over the whole table, not only the chosen rows, so a secret in a row that is not run is
    // masked as well. Each row must hold a value for every column, as at() does not allow a
    // missing one.
    for (const DataRow &row : m_setup.table.rows) {
        for (qsizetype column = 0; column < m_setup.table.columns.size(); ++column) {
            if (m_settings.values.secretNames.contains(m_setup.table.columns.at(column)))
                m_mask.add(row.values.at(column));
        }
    }
    for (auto it = m_settings.values.named.cbegin(); it != m_settings.values.named.cend(); ++it) {
        if (m_settings.values.secretNames.contains(it.key()))
            m_mask.add(it.value());
    }
    m_progress = m_settings.headless && stderrIsTerminal();
    // One slot for each run from the start, so that a lane can store its report by position
    // whatever order the runs end in.
    m_reports.resize(rowCount());
    // A script that cannot be used is told once, by the first row, and ends the batch.
    const int lanes = withData() && m_setup.script.usable() ? m_setup.parallel : 1;
    m_lanes = std::make_unique<RowLanes>(m_window, lanes, rowCount());
    // Connected before any row is handed out; startRow is reached through this signal alone.
    connect(m_lanes.get(), &RowLanes::rowDue, this, &DataRun::startRow);
    for (int lane = 0; lane < m_lanes->count(); ++lane)
        connectLane(lane);
}

DataRun::~DataRun() = default;

void DataRun::connectLane(int lane)
{
    // Held by pointer because the lambdas below keep a reference to the LaneRow: the vector may
    // move its elements as further lanes are added, but the object pointed to stays where it is.
    m_laneRows.push_back(std::make_unique<LaneRow>());
    LaneRow &state = *m_laneRows.back();
    Stravenor &window = m_lanes->window(lane);
    if (m_settings.headless) {
        // The row is read from the state at each write, not when connecting, since a lane runs
        // many rows in turn and its lines must go to the one it holds at that moment.
        state.transcript.write = [this, &state](FILE *stream, const QString &text) {
            m_output.write(state.row, stream, text);
        };
        reportRun(window, m_setup.script.path, false, &state.transcript);
    } else {
        window.setOutcomeBoxesEnabled(false);
        // The report tells what the transcript would; nothing is printed.
        if (!m_setup.reportPath.isEmpty()) {
            state.transcript.write = [](FILE *, const QString &) {};
            reportRun(window, m_setup.script.path, false, &state.transcript);
        }
    }
    connect(&window, &Stravenor::runEnded, this,
            [this, lane](Stravenor::Outcome outcome, const QString &message, int line,
                         Stravenor::Hint hint) {
                onRunEnded(lane, outcome, withHint(message, hint), line);
            });
    connect(&window, &Stravenor::loadFailed, this,
            [this, &state](int line, const QString &reason, Stravenor::Hint hint) {
                state.report.failureNote = scriptTag(m_setup.script.path, line) +
                                           QStringLiteral("note: ") + loadFailureNote(reason, hint);
            });
    connect(&window, &Stravenor::valueRead, this,
            [&state](int, const QString &name, const QString &shown) {
                state.report.setRead(name, shown);
            });
    connect(&window, &Stravenor::screenshotSaved, this,
            [&state](const QString &path) { state.report.screenshot = path; });
    connect(&window, &Stravenor::reportPictureSaved, this,
            [&state](int line, const QString &path, Stravenor::PictureMoment moment) {
                // Only the file name is kept: the HTML page lies in the same folder as the
                // pictures and links to them by name.
                state.report.pictures.append({line, moment, QFileInfo(path).fileName()});
            });
    connect(&window, &Stravenor::runSettled, this, [this, lane] { onRunSettled(lane); });
}

void DataRun::start()
{
    // Told once for the batch: every row runs the same script.
    if (m_settings.headless && m_setup.script.usable() && m_setup.script.skippedLines > 0)
        noteSkippedLines(m_setup.script.path, m_setup.script.skippedLines);
    m_startedAt = QDateTime::currentDateTime();
    m_clock.start();
    // Queued, so that start() returns before a row runs and its caller can still connect or call
    // stop().
    QTimer::singleShot(0, this, &DataRun::startNext);
}

void DataRun::stop(const QString &reason, int status)
{
    // The first stop wins, and a later one changes neither status nor reason. The status passed in
    // must not be 0, which here means not stopped.
    if (m_stopStatus != 0)
        return;
    m_stopStatus = status;
    m_stopReason = reason;
    m_lanes->stop();
    // No box waits for a click: whoever stopped the batch wants the process to end. Rows in
    // progress end as any failed row and the batch finishes once they have settled; between
    // rows the next start finishes it.
    for (int lane = 0; lane < m_lanes->count(); ++lane) {
        m_lanes->window(lane).setOutcomeBoxesEnabled(false);
        m_lanes->window(lane).stopRun(reason);
    }
    QTimer::singleShot(0, this, &DataRun::startNext);
}

void DataRun::startNext()
{
    // More than one call can be queued, as stop() and every settled row each add one; those that
    // come after the end must not finish the batch a second time.
    if (m_ended)
        return;
    if (m_lanes->done()) {
        finish();
        return;
    }
    m_lanes->handOut();
}

void DataRun::startRow(int lane, int row)
{
    // Everything the window reads from its settings has to be in place before runScript at the
    // end. The lane's report and transcript are emptied first, so that nothing of its previous row
    // is reported again.
    LaneRow &state = *m_laneRows.at(size_t(lane));
    Stravenor &window = m_lanes->window(lane);
    const bool data = withData();
    // A copy for this row: its column values, picture names and download folder must not carry
    // over to the next row or to another lane.
    RunSettings settings = m_settings;
    state.row = row;
    state.report = RunReport();
    if (data) {
        // Two steps of lookup: `row` is a position in the batch, m_setup.rows turns it into a
        // position in the table, and the row's own line is what the user is shown. With rows {4,
        // 7}, batch row 1 is table row 7 and its label ends in "(2 of 2)".
        const DataRow &dataRow = m_setup.table.rows.at(m_setup.rows.at(row));
        setColumnValues(settings.values, m_setup.table.columns, dataRow.values);
        state.report.row = dataRow.line;
        state.report.name = m_mask.apply(dataRow.values.value(0));
        for (qsizetype column = 0; column < m_setup.table.columns.size(); ++column) {
            const QString &name = m_setup.table.columns.at(column);
            // A secret column is replaced whole; other values still go through the mask, as they
            // may contain a secret from elsewhere.
            state.report.data.append({name, settings.values.secretNames.contains(name)
                                                ? MaskText
                                                : m_mask.apply(dataRow.values.value(column))});
        }
        // Nothing of another row reaches this one.
        if (row > 0)
            window.startFreshBrowsing();
    }
    ++m_started;
    state.transcript.line = state.report.row;
    state.transcript.lines.clear();
    state.transcript.commandLines.clear();
    state.transcript.outLines.clear();
    if (data && !settings.screenshotPath.isEmpty())
        settings.screenshotPath = rowScreenshotPath(settings.screenshotPath, state.report.row);
    if (!m_setup.reportPath.isEmpty()) {
        settings.reportPictureStem =
            QDir(m_setup.reportPath)
                .filePath(data ? QStringLiteral("row-%1").arg(state.report.row)
                               : QStringLiteral("run"));
        settings.reportSteps = m_setup.reportSteps;
    }
    if (data && !settings.downloadPath.isEmpty())
        settings.downloadPath = rowDownloadFolder(settings.downloadPath, state.report.row);
    window.setRunSettings(settings);
    if (data)
        window.setRunLabel(QStringLiteral("Row %1 (%2 of %3)")
                               .arg(state.report.row)
                               .arg(row + 1)
                               .arg(m_setup.rows.size()));
    // Comes after m_started was raised, so the first row shows as row 1.
    showProgress();
    state.clock.start();
    window.runScript(m_setup.script);
}

void DataRun::onRunEnded(int lane, int outcome, const QString &message, int line)
{
    // Only notes the outcome. The row is counted and its lane freed in onRunSettled, since the
    // window may not be used for another row before then.
    LaneRow &state = *m_laneRows.at(size_t(lane));
    state.report.ms = state.clock.elapsed();
    state.report.ok = outcome == Stravenor::Succeeded;
    if (outcome == Stravenor::ScriptUnreadable) {
        m_unusable = true;
        m_unusableMessage = message;
    }
    if (!state.report.ok) {
        state.report.failure = scriptTag(m_setup.script.path, line) + message;
        state.report.message = message;
    }
}

void DataRun::onRunSettled(int lane)
{
    LaneRow &state = *m_laneRows.at(size_t(lane));
    // Without a row there is no slot to store into: -1 would index m_reports out of range.
    if (m_ended || state.row < 0)
        return;
    // What the row typed into a password field is as secret in every file as in the transcript.
    m_mask.add(m_lanes->window(lane).runSecrets());
    // A script that cannot be used, or a placeholder that names nothing, is so for every row:
    // the batch stops before any row has run.
    if (m_unusable) {
        stopUnusable();
        return;
    }
    // Copied now and not in onRunEnded, so that lines told between the end of the run and its
    // settling are included.
    state.report.transcript = state.transcript.lines;
    state.report.commandLines = state.transcript.commandLines;
    state.report.outLines = state.transcript.outLines;
    if (!state.report.ok)
        ++m_failed;
    // Stored by batch position: if rows 0 and 1 run at once and row 1 settles first, it still goes
    // to slot 1.
    m_reports[state.row] = state.report;
    ++m_done;
    // Needs the row's number, so it comes before the reset to -1; the lane is released only after
    // both, as it may then be given a new row.
    m_output.finishRow(state.row);
    state.row = -1;
    m_lanes->release(lane);
    if (m_lanes->count() > 1)
        showProgress();
    emit rowDone(m_done);
    QTimer::singleShot(0, this, &DataRun::startNext);
}

void DataRun::stopUnusable()
{
    // Set before the message box, whose own event loop may deliver a queued startNext or another
    // lane's runSettled; both return at once when the batch has ended.
    m_ended = true;
    m_lanes->stop();
    m_output.flushAll();
    m_status = Stravenor::ScriptUnreadable;
    if (!m_settings.headless)
        QMessageBox::critical(&m_window, Stravenor::tr("Error"), m_unusableMessage, QMessageBox::Ok,
                              QMessageBox::NoButton);
    // Not from inside the window's own call that told us.
    QTimer::singleShot(0, &m_window, &QWidget::close);
}

void DataRun::showProgress()
{
    if (!m_progress || !withData())
        return;
    // One lane tells the row it runs; rows at once tell how many are done.
    const QString text = m_lanes->count() == 1 ? QStringLiteral("row %1 of %2, %3 failed")
                                                     .arg(m_started)
                                                     .arg(m_setup.rows.size())
                                                     .arg(m_failed)
                                               : QStringLiteral("%1 of %2 rows done, %3 failed")
                                                     .arg(m_done)
                                                     .arg(m_setup.rows.size())
                                                     .arg(m_failed);
    // The line has no line break and is redrawn in place, so it is flushed by hand, and writeLine
    // clears it before other text goes to standard error.
    std::fputs((ClearLine + text).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    m_progressShown = true;
}

void DataRun::writeLine(FILE *stream, const QString &text)
{
    // Standard output holds the results file alone.
    if (stream == stdout && m_setup.resultsOnStandardOutput)
        stream = stderr;
    if (stream == stderr)
        clearProgress();
    printLine(stream, text);
}

void DataRun::clearProgress()
{
    if (!m_progressShown)
        return;
    std::fputs(ClearLine, stderr);
    m_progressShown = false;
}

void DataRun::finish()
{
    m_ended = true;
    m_output.flushAll();
    clearProgress();
    // A stop's status outranks failures: stopped with 5 ends as 5 even if rows failed, otherwise
    // one failed row of three gives 1. It is set before writeReports, which reads it and may raise
    // it.
    m_status = m_stopStatus != 0 ? m_stopStatus : m_failed > 0 ? 1 : 0;
    // Rows are handed out in order, so the rows a stopped batch ran are the first ones.
    if (m_stopStatus != 0)
        m_reports.resize(m_started);
    // Stopped before its run started: no failure of the run says why it ended.
    if (m_stopStatus != 0 && m_started == 0 && !withData())
        writeLine(stderr, scriptTag(m_setup.script.path, 0) + m_stopReason);
    // A run without data has no report of its own only when it was stopped before it started.
    QString summary =
        withData()            ? batchSummary(m_reports)
        : m_reports.isEmpty() ? scriptTag(m_setup.script.path, 0) + m_stopReason
        : m_reports.first().ok
            ? Stravenor::tr("Script %1 successfully executed!").arg(m_setup.script.path)
            : m_reports.first().failure;
    if (m_stopStatus != 0 && withData()) {
        // The reports were cut to the started rows above, so 10 chosen rows with 3 started leave
        // "7 rows not run". Passing both texts to one arg() call keeps a "%2" inside the reason
        // from being replaced.
        const qsizetype left = m_setup.rows.size() - m_reports.size();
        summary += QStringLiteral("; %1, %2 not run")
                       .arg(m_stopReason, left == 1 ? QStringLiteral("1 row")
                                                    : QStringLiteral("%1 rows").arg(left));
    }
    if (m_settings.headless && withData())
        writeLine(stdout, summary);
    // Written after every row has settled, when the mask holds the secrets of all runs, so one
    // typed in the last row is also hidden in the reports of earlier ones.
    writeReports(summary);
    m_lanes->closeOthers();
    // The status may have been raised by a file that could not be written, in which case the
    // critical box is shown although every row succeeded.
    if (!m_settings.headless && m_stopStatus == 0) {
        if (!m_setup.reportPath.isEmpty())
            summary += QStringLiteral("\n\nThe report: ") +
                       QDir::toNativeSeparators(htmlReportPage(m_setup.reportPath));
        if (m_status == 0)
            QMessageBox::information(&m_window, Stravenor::tr("Stravenor"), summary,
                                     QMessageBox::Ok, QMessageBox::NoButton);
        else
            QMessageBox::critical(&m_window, Stravenor::tr("Stravenor"), summary, QMessageBox::Ok,
                                  QMessageBox::NoButton);
    }
    m_window.close();
}

void DataRun::writeReports(const QString &summary)
{
    // The error is taken by reference on purpose: the calls below pass it next to the write that
    // fills it, and it is read only in here, after that write has returned. A failed write turns
    // status 0 into 1 but leaves a higher one as it is.
    const auto tell = [this](bool written, const QString &error) {
        if (!written) {
            printLine(stderr, error);
            m_status = qMax(m_status, 1);
        }
    };
    QString error;
    if (!m_setup.junitPath.isEmpty())
        tell(writeJUnitReport(m_setup.junitPath, m_setup.script.path, m_reports, m_mask, &error),
             error);
    if (!m_setup.outputPath.isEmpty()) {
        const QStringList names =
            m_setup.script.usable() ? readNames(m_setup.script.commands) : QStringList();
        tell(writeResultsFile(m_setup.outputPath, names, m_reports, m_mask, &error), error);
    }
    // Last of the three, so that header.ok also counts a failure to write the other two files.
    if (!m_setup.reportPath.isEmpty()) {
        HtmlReportHeader header;
        header.scriptPath = m_setup.script.path;
        // A batch stopped before start() has neither a start time nor a running clock, so the page
        // gets the present time and 0 ms.
        header.started = m_startedAt.isValid() ? m_startedAt : QDateTime::currentDateTime();
        header.ms = m_clock.isValid() ? m_clock.elapsed() : 0;
        header.engine = engineVersion();
        header.summary = summary;
        header.withData = withData();
        header.ok = m_status == 0;
        tell(writeHtmlReport(m_setup.reportPath, header, m_reports, m_mask, &error), error);
    }
}
