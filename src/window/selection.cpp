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

bool Stravenor::parseScript(const QString &path)
{
    commands.clear();
    scriptProblem.clear();
    skippedLines = 0;
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    ScriptScan scan;
    if (!readScriptFile(path, &scan, &scriptProblem, SkippedLines::Counted))
        return false;
    // Random bytes or another kind of file would otherwise "succeed" without running anything.
    scriptProblem = commandlessProblem(scan, path);
    if (!scriptProblem.isEmpty())
        return false;
    commands = std::move(scan.commands);
    skippedLines = int(scan.skippedCount);
    return true;
}

QString Stravenor::commandName(int type)
{
    return ::commandName(type);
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
    if (parseScript(path)) {
        runScriptPath = path;
        if (skippedLines > 0)
            emit scriptLinesSkipped(skippedLines);
        prepareRun();
        queueStep(0);
        return;
    }
    lastOutcome = ScriptUnreadable;
    const QString text = unusableScriptMessage(scriptProblem);
    emit runEnded(ScriptUnreadable, text, 0);
    if (messageBoxes)
        QMessageBox::critical(this, tr("Error"), text, QMessageBox::Ok, QMessageBox::NoButton);
    if (from == StartedFrom::CommandLine)
        close();
}
