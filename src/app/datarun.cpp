#include "datarun.h"

#include "stravenor.h"

#include <QMessageBox>
#include <QSet>
#include <QTimer>

#include <algorithm>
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
    m_reports.resize(rowCount());
    // A script that cannot be used is told once, by the first row, and ends the batch.
    const int lanes = withData() && m_setup.script.usable() ? m_setup.parallel : 1;
    m_lanes = std::make_unique<RowLanes>(m_window, lanes, rowCount());
    connect(m_lanes.get(), &RowLanes::rowDue, this, &DataRun::startRow);
    for (int lane = 0; lane < m_lanes->count(); ++lane)
        connectLane(lane);
}

DataRun::~DataRun() = default;

int DataRun::laneCount() const
{
    return m_lanes ? m_lanes->count() : 0;
}

void DataRun::connectLane(int lane)
{
    m_laneRows.push_back(std::make_unique<LaneRow>());
    LaneRow &state = *m_laneRows.back();
    Stravenor &window = m_lanes->window(lane);
    if (m_settings.headless) {
        state.transcript.write = [this, &state](FILE *stream, const QString &text) {
            m_output.write(state.row, stream, text);
        };
        reportRun(window, m_setup.script.path, false, &state.transcript);
    } else {
        window.setOutcomeBoxesEnabled(false);
    }
    connect(&window, &Stravenor::runEnded, this,
            [this, lane](Stravenor::Outcome outcome, const QString &message, int line) {
                onRunEnded(lane, outcome, message, line);
            });
    connect(&window, &Stravenor::screenshotSaved, this,
            [&state](const QString &path) { state.report.screenshot = path; });
    connect(&window, &Stravenor::runSettled, this, [this, lane] { onRunSettled(lane); });
}

void DataRun::start()
{
    // Told once for the batch: every row runs the same script.
    if (m_settings.headless && m_setup.script.usable() && m_setup.script.skippedLines > 0)
        noteSkippedLines(m_setup.script.path, m_setup.script.skippedLines);
    QTimer::singleShot(0, this, &DataRun::startNext);
}

void DataRun::stop(const QString &reason, int status)
{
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
    LaneRow &state = *m_laneRows.at(size_t(lane));
    Stravenor &window = m_lanes->window(lane);
    const bool data = withData();
    RunSettings settings = m_settings;
    state.row = row;
    state.report = RunReport();
    if (data) {
        const DataRow &dataRow = m_setup.table.rows.at(m_setup.rows.at(row));
        for (qsizetype column = 0; column < m_setup.table.columns.size(); ++column)
            settings.values.set(m_setup.table.columns.at(column), dataRow.values.at(column));
        state.report.row = dataRow.line;
        state.report.name = m_mask.apply(dataRow.values.value(0));
        // Nothing of another row reaches this one.
        if (row > 0)
            window.startFreshBrowsing();
    }
    ++m_started;
    state.transcript.line = state.report.row;
    state.transcript.lines.clear();
    if (data && !settings.screenshotPath.isEmpty())
        settings.screenshotPath = rowScreenshotPath(settings.screenshotPath, state.report.row);
    if (data && !settings.downloadPath.isEmpty())
        settings.downloadPath += QStringLiteral("/row-%1").arg(state.report.row);
    window.setRunSettings(settings);
    if (data)
        window.setRunLabel(QStringLiteral("Row %1 (%2 of %3)")
                               .arg(state.report.row)
                               .arg(row + 1)
                               .arg(m_setup.rows.size()));
    showProgress();
    state.clock.start();
    window.runScript(m_setup.script);
}

void DataRun::onRunEnded(int lane, int outcome, const QString &message, int line)
{
    LaneRow &state = *m_laneRows.at(size_t(lane));
    state.report.ms = state.clock.elapsed();
    state.report.ok = outcome == Stravenor::Succeeded;
    if (outcome == Stravenor::ScriptUnreadable) {
        m_unusable = true;
        m_unusableMessage = message;
    }
    if (!state.report.ok)
        state.report.failure = (line > 0 ? scriptLineTag(m_setup.script.path, line)
                                         : m_setup.script.path + QStringLiteral(": ")) +
                               message;
}

void DataRun::onRunSettled(int lane)
{
    LaneRow &state = *m_laneRows.at(size_t(lane));
    if (m_ended || state.row < 0)
        return;
    // A script that cannot be used, or a placeholder that names nothing, is so for every row:
    // the batch stops before any row has run.
    if (m_unusable) {
        stopUnusable();
        return;
    }
    state.report.transcript = state.transcript.lines;
    if (!state.report.ok)
        ++m_failed;
    m_reports[state.row] = state.report;
    ++m_done;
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
    const QString text = m_lanes->count() == 1
                             ? QStringLiteral("\r\033[Krow %1 of %2, %3 failed")
                                   .arg(m_started)
                                   .arg(m_setup.rows.size())
                                   .arg(m_failed)
                             : QStringLiteral("\r\033[K%1 of %2 rows done, %3 failed")
                                   .arg(m_done)
                                   .arg(m_setup.rows.size())
                                   .arg(m_failed);
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    m_progressShown = true;
}

void DataRun::writeLine(FILE *stream, const QString &text)
{
    if (m_progressShown && stream == stderr) {
        std::fputs("\r\033[K", stderr);
        m_progressShown = false;
    }
    printLine(stream, text);
}

void DataRun::finish()
{
    m_ended = true;
    m_output.flushAll();
    if (m_progressShown) {
        std::fputs("\r\033[K", stderr);
        m_progressShown = false;
    }
    m_status = m_stopStatus != 0 ? m_stopStatus : m_failed > 0 ? 1 : 0;
    // Rows are handed out in order, so the rows a stopped batch ran are the first ones.
    if (m_stopStatus != 0 && withData())
        m_reports.resize(m_started);
    QString summary =
        withData() ? batchSummary(m_reports)
        : m_reports.isEmpty() || m_reports.first().ok
            ? Stravenor::tr("Script %1 successfully executed!").arg(m_setup.script.path)
            : m_reports.first().failure;
    if (m_stopStatus != 0 && withData()) {
        const qsizetype left = m_setup.rows.size() - m_reports.size();
        summary += QStringLiteral("; %1, %2 not run")
                       .arg(m_stopReason, left == 1 ? QStringLiteral("1 row")
                                                    : QStringLiteral("%1 rows").arg(left));
    }
    if (m_settings.headless && withData())
        printLine(stdout, summary);
    if (!m_setup.junitPath.isEmpty()) {
        QString error;
        if (!writeJUnitReport(m_setup.junitPath, m_setup.script.path, m_reports, m_mask, &error)) {
            printLine(stderr, error);
            m_status = qMax(m_status, 1);
        }
    }
    m_lanes->closeOthers();
    if (!m_settings.headless && m_stopStatus == 0) {
        if (m_status == 0)
            QMessageBox::information(&m_window, Stravenor::tr("Stravenor"), summary,
                                     QMessageBox::Ok, QMessageBox::NoButton);
        else
            QMessageBox::critical(&m_window, Stravenor::tr("Stravenor"), summary, QMessageBox::Ok,
                                  QMessageBox::NoButton);
    }
    m_window.close();
}

bool readRunData(const QString &dataPath, const std::optional<LineRange> &range,
                 const std::optional<Shard> &shard, const RunValues &values, DataTable *table,
                 QList<int> *rows, QString *error)
{
    if (!readDataFile(dataPath, table, error))
        return false;
    const QSet<QString> columns(table->columns.cbegin(), table->columns.cend());
    for (auto it = values.named.cbegin(); it != values.named.cend(); ++it) {
        if (columns.contains(it.key())) {
            *error = QStringLiteral("-var %1 is also a column of %2").arg(it.key(), dataPath);
            return false;
        }
    }
    QStringList unknown;
    for (const QString &name : values.secretNames) {
        if (!values.named.contains(name) && !columns.contains(name))
            unknown.append(name);
    }
    if (!unknown.isEmpty()) {
        std::sort(unknown.begin(), unknown.end());
        *error = QStringLiteral("-secret %1 names no -var value and no column of %2")
                     .arg(shortList(unknown), dataPath);
        return false;
    }
    QList<int> lines;
    for (const DataRow &row : table->rows)
        lines.append(row.line);
    *rows = selectRows(lines, range, shard);
    return true;
}

bool scriptFitsColumns(const PreparedScript &script, const DataTable &table, const QList<int> &rows,
                       const RunValues &values, QString *error)
{
    if (!script.usable())
        return true;
    // Every row has the same columns, so one row's names stand for all; filled in with each
    // column's longest value of the rows taken, the script is as large as any row can make it,
    // so a row too large for the bounds stops the batch before any row has run.
    QStringList longest(table.columns.size());
    for (const int index : rows) {
        const QStringList &rowValues = table.rows.at(index).values;
        for (qsizetype column = 0; column < longest.size() && column < rowValues.size(); ++column) {
            if (rowValues.at(column).size() > longest.at(column).size())
                longest[column] = rowValues.at(column); // shared, not copied
        }
    }
    RunValues given = values;
    for (qsizetype column = 0; column < table.columns.size(); ++column)
        given.set(table.columns.at(column), longest.at(column));
    const FilledScript::Refusal refusal =
        fillPlaceholders(script.commands, given, processEnvironment()).refusal();
    if (refusal.message.isEmpty())
        return true;
    *error = scriptLineTag(script.path, refusal.line) + refusal.message;
    return false;
}
