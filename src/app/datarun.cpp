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
    : m_window(window), m_setup(std::move(setup)), m_settings(window.runSettings())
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
    if (m_settings.headless)
        reportRun(m_window, m_setup.script.path, false, &m_transcript);
    else
        m_window.setOutcomeBoxesEnabled(false);
    connect(&m_window, &Stravenor::runEnded, this,
            [this](Stravenor::Outcome outcome, const QString &message, int line) {
                onRunEnded(outcome, message, line);
            });
    connect(&m_window, &Stravenor::screenshotSaved, this,
            [this](const QString &path) { m_current.screenshot = path; });
    connect(&m_window, &Stravenor::runSettled, this, &DataRun::onRunSettled);
}

void DataRun::start()
{
    // Told once for the batch: every row runs the same script.
    if (m_settings.headless && m_setup.script.usable() && m_setup.script.skippedLines > 0)
        noteSkippedLines(m_setup.script.path, m_setup.script.skippedLines);
    QTimer::singleShot(0, this, &DataRun::startNext);
}

void DataRun::startNext()
{
    const bool data = withData();
    if (m_next >= (data ? m_setup.rows.size() : 1)) {
        finish();
        return;
    }
    RunSettings settings = m_settings;
    m_current = RunReport();
    if (data) {
        const DataRow &row = m_setup.table.rows.at(m_setup.rows.at(m_next));
        for (qsizetype column = 0; column < m_setup.table.columns.size(); ++column)
            settings.values.set(m_setup.table.columns.at(column), row.values.at(column));
        m_current.row = row.line;
        m_current.name = m_mask.apply(row.values.value(0));
        // Nothing of the row before reaches this one.
        if (m_next > 0)
            m_window.startFreshBrowsing();
    }
    ++m_next;
    m_transcript.line = m_current.row;
    m_transcript.lines.clear();
    if (data && !settings.screenshotPath.isEmpty())
        settings.screenshotPath = rowScreenshotPath(settings.screenshotPath, m_current.row);
    if (data && !settings.downloadPath.isEmpty())
        settings.downloadPath += QStringLiteral("/row-%1").arg(m_current.row);
    m_window.setRunSettings(settings);
    if (data)
        m_window.setRunLabel(QStringLiteral("Row %1 (%2 of %3)")
                                 .arg(m_current.row)
                                 .arg(m_next)
                                 .arg(m_setup.rows.size()));
    showProgress();
    m_clock.start();
    m_window.runScript(m_setup.script);
}

void DataRun::onRunEnded(int outcome, const QString &message, int line)
{
    m_current.ms = m_clock.elapsed();
    m_current.ok = outcome == Stravenor::Succeeded;
    if (outcome == Stravenor::ScriptUnreadable) {
        m_unusable = true;
        m_unusableMessage = message;
    }
    if (!m_current.ok)
        m_current.failure = (line > 0 ? scriptLineTag(m_setup.script.path, line)
                                      : m_setup.script.path + QStringLiteral(": ")) +
                            message;
}

void DataRun::onRunSettled()
{
    // A script that cannot be used, or a placeholder that names nothing, is so for every row:
    // the batch stops before any row has run.
    if (m_unusable) {
        m_status = Stravenor::ScriptUnreadable;
        if (!m_settings.headless)
            QMessageBox::critical(&m_window, Stravenor::tr("Error"), m_unusableMessage,
                                  QMessageBox::Ok, QMessageBox::NoButton);
        // Not from inside the window's own call that told us.
        QTimer::singleShot(0, &m_window, &QWidget::close);
        return;
    }
    m_current.transcript = m_transcript.lines;
    if (!m_current.ok)
        ++m_failed;
    m_reports.append(m_current);
    QTimer::singleShot(0, this, &DataRun::startNext);
}

void DataRun::showProgress()
{
    if (!m_progress || !withData())
        return;
    const QString text = QStringLiteral("\r\033[Krow %1 of %2, %3 failed")
                             .arg(m_next)
                             .arg(m_setup.rows.size())
                             .arg(m_failed);
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    m_transcript.progressShown = true;
}

void DataRun::finish()
{
    if (m_transcript.progressShown) {
        std::fputs("\r\033[K", stderr);
        m_transcript.progressShown = false;
    }
    m_status = m_failed > 0 ? 1 : 0;
    const QString summary =
        withData() ? batchSummary(m_reports)
        : m_reports.isEmpty() || m_reports.first().ok
            ? Stravenor::tr("Script %1 successfully executed!").arg(m_setup.script.path)
            : m_reports.first().failure;
    if (m_settings.headless && withData())
        printLine(stdout, summary);
    if (!m_setup.junitPath.isEmpty()) {
        QString error;
        if (!writeJUnitReport(m_setup.junitPath, m_setup.script.path, m_reports, m_mask, &error)) {
            printLine(stderr, error);
            m_status = qMax(m_status, 1);
        }
    }
    if (!m_settings.headless) {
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
                     .arg(unknown.join(QLatin1String(", ")), dataPath);
        return false;
    }
    QList<int> lines;
    for (const DataRow &row : table->rows)
        lines.append(row.line);
    *rows = selectRows(lines, range, shard);
    return true;
}

bool scriptFitsColumns(const PreparedScript &script, const DataTable &table,
                       const RunValues &values, QString *error)
{
    if (!script.usable())
        return true;
    // Every row has the same columns, so one row's names stand for all.
    RunValues given = values;
    for (const QString &column : table.columns)
        given.set(column, QString());
    const FilledScript::Refusal refusal =
        fillPlaceholders(script.commands, given, processEnvironment()).refusal();
    if (refusal.message.isEmpty())
        return true;
    *error = scriptLineTag(script.path, refusal.line) + refusal.message;
    return false;
}
