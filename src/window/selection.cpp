// Choosing a script, reading it, and starting a run from START or the command line.
#include "stravenor.h"

#include "keywords.h"
#include "scriptparser.h"
#include "settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

// Returns whether the script can be run; `lastRead` keeps the full result either way, and
// startRun() goes on from there.
bool Stravenor::parseScript(const QString &path)
{
    const QString folder = QCoreApplication::applicationDirPath();
    // From here on the whole process resolves relative paths against the program's folder, not the
    // folder it was started in.
    QDir::setCurrent(folder);
    lastRead = prepareScript(path, folder);
    commands = lastRead.usable() ? lastRead.commands : ScriptCommandList();
    return lastRead.usable();
}

// The language's own ten; the commands that read the page are named by ::commandName.
QString Stravenor::commandName(int type)
{
    return type < BaseCommandCount ? ::commandName(type) : QString();
}

void Stravenor::on_btnChoose_clicked()
{
    QString startFolder = QCoreApplication::applicationDirPath();
    const QString stored = openSettingsStore()->value(LastScriptPathKey, QString()).toString();
    if (!stored.isEmpty())
        startFolder = QFileInfo(stored).absolutePath();

    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Select script for execution"),
                                     startFolder, QStringLiteral("Script File (*.txt)"));
    // A cancelled dialog gives an empty path and leaves the field, `scriptPath` and the stored key
    // as they were.
    if (path.isEmpty())
        return;
    ui.lineEdit->setText(path);
    scriptPath = path;
    openSettingsStore()->setValue(LastScriptPathKey, path);
}

void Stravenor::on_btnStart_clicked()
{
    startRun(ui.lineEdit->text(), StartedFrom::StartButton);
}

void Stravenor::ExecuteFromCmdLine()
{
    startRun(scriptPath, StartedFrom::CommandLine);
}

void Stravenor::startRun(const QString &path, StartedFrom from)
{
    // The result can be ignored: startPrepared() checks `lastRead` itself and reports why it
    // cannot run.
    parseScript(path);
    startPrepared(lastRead, from);
}

void Stravenor::runScript(const PreparedScript &script)
{
    startPrepared(script, StartedFrom::Caller);
}

void Stravenor::startPrepared(const PreparedScript &script, StartedFrom from)
{
    if (!script.usable()) {
        // Commands of an earlier script must not stay behind when this one is refused.
        commands.clear();
        const QString text = unusableScriptMessage(script.problem);
        refuseStart(text, 0, text, from);
        return;
    }
    // Filled in before anything runs, so that a value that is missing stops nothing half-way.
    const FilledScript filled =
        fillPlaceholders(script.commands, settings.values, processEnvironment());
    if (!filled.canRun()) {
        refuseUnfillable(filled, from);
        return;
    }
    commands = filled.commands;
    // Indices of commands whose placeholders wait for values read from the page. runNextStep()
    // looks them up by binary search, so they must be in ascending order.
    readLater = filled.readLater;
    runScriptPath = script.path;
    if (from != StartedFrom::Caller && script.skippedLines > 0)
        emit scriptLinesSkipped(script.skippedLines);
    prepareRun();
    // The mask must know the secrets before the first step is queued, because steps pass command
    // values through it before showing them.
    for (const QString &secret : filled.secrets)
        secretMask.add(secret);
    queueStep(0);
}

void Stravenor::refuseStart(const QString &message, int line, const QString &boxText,
                            StartedFrom from, Hint hint)
{
    lastOutcome = ScriptUnreadable;
    // Told before the box opens, since the box blocks until it is dismissed; runSettled() follows
    // once the box and any closing are done.
    emit runEnded(ScriptUnreadable, message, line, hint);
    if (!settings.headless && outcomeBoxes)
        QMessageBox::critical(this, tr("Error"), boxText, QMessageBox::Ok, QMessageBox::NoButton);
    if (from == StartedFrom::CommandLine && closeWhenFinished)
        close();
    emit runSettled();
}

// The first placeholder that names nothing ends the run; the box lists every one.
void Stravenor::refuseUnfillable(const FilledScript &filled, StartedFrom from)
{
    commands.clear();
    const FilledScript::Refusal refusal = filled.refusal();
    // With two lines in the refusal, the box shows both, while runEnded() carries only the first
    // message and the hint OthersListedByCheck; with one line the hint is NoHint.
    refuseStart(refusal.message, refusal.line, refusal.lines.join(QLatin1Char('\n')), from,
                refusal.lines.size() > 1 ? OthersListedByCheck : NoHint);
}
