#include "program.h"

#include "batchsetup.h"
#include "engineinfo.h"
#include "outputcheck.h"
#include "profiledir.h"
#include "recordingwindow.h"
#include "scriptcheck.h"
#include "stopsignals.h"
#include "stravenor.h"
#include "transcript.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>

RunSettings runSettingsFor(const LaunchOptions &options)
{
    RunSettings settings;
    if (options.loadTimeout >= 0)
        settings.loadTimeoutSeconds = options.loadTimeout;
    settings.elementWaitSeconds = options.elementWait;
    settings.strict = options.strict;
    // Where the user stands, not the program's folder, which reading a script makes current.
    if (!options.screenshotPath.isEmpty())
        settings.screenshotPath = QDir::current().absoluteFilePath(options.screenshotPath);
    settings.values = options.runValues;
    settings.profilePath = options.profilePath;
    if (!options.downloadsPath.isEmpty())
        settings.downloadPath =
            QDir::cleanPath(QDir::current().absoluteFilePath(options.downloadsPath));
    settings.headless = options.runsHeadless();
    settings.acceptedCertificates = options.acceptedCertificates;
    return settings;
}

void launch(Stravenor &window, const LaunchOptions &options)
{
    launch(window, options, runSettingsFor(options));
}

void launch(Stravenor &window, const LaunchOptions &options, const RunSettings &settings)
{
    window.setRunSettings(settings);
    window.setHintWords(withHint);
    if (!options.commandLineMode) {
        echoPageConsole(window);
        window.show();
        return;
    }
    const bool batch = wantsBatch(options);
    if (!batch) { // a batch starts its runs itself
        window.setCommandLineScript(options.scriptPath);
        QTimer::singleShot(0, &window, SLOT(ExecuteFromCmdLine()));
    }
    if (options.runsHeadless()) {
        if (!batch) // and keeps its own transcript
            reportRun(window, options.scriptPath, options.verbose);
        // Shown as far as the toolkit knows, so the page renders, but never on screen.
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
    } else {
        echoPageConsole(window);
        window.showMinimized();
    }
}

namespace {
// A run stopped before it started, or as it ended, has no failure of its own to say so.
void tellStoppedOutsideRun(const LaunchOptions &options, const QString &reason)
{
    printLine(stderr, options.scriptPath + QStringLiteral(": ") + reason);
}

// An unattended run stopped from outside still ends as a run: its failure told, and the summary
// and report of what ran written.
std::unique_ptr<StopSignals> stopFromOutside(Stravenor &window, const LaunchOptions &options,
                                             std::unique_ptr<DataRun> &dataRun)
{
    auto stopSignals = std::make_unique<StopSignals>();
    StopSignals *const stop = stopSignals.get();
    QObject::connect(stop, &StopSignals::stopAsked, &window,
                     [&window, &dataRun, stop, &options](int, const QString &reason) {
                         if (dataRun) {
                             dataRun->stop(reason, stop->exitStatus());
                             return;
                         }
                         window.setOutcomeBoxesEnabled(false);
                         if (!window.stopRun(reason)) { // not started yet, or ending
                             tellStoppedOutsideRun(options, reason);
                             window.close();
                         }
                     });
    return stopSignals;
}

// Runs what the command line asks for in a window, until the window closes.
int runWindow(const LaunchOptions &options, const RunSettings &settings, DataRun::Setup batch)
{
    // Declared before the window: its pages must be gone before the profile is.
    ProfileDir profileDir;
    if (!settings.profilePath.isEmpty()) {
        QString problem;
        if (!profileDir.open(settings.profilePath, &problem)) {
            printLine(stderr, QStringLiteral("stravenor: -profile: ") + problem);
            return 2;
        }
    }
    Stravenor window(nullptr, {}, profileDir.profile());
    std::unique_ptr<DataRun> dataRun;
    std::unique_ptr<StopSignals> stopSignals;
    if (options.commandLineMode)
        stopSignals = stopFromOutside(window, options, dataRun);
    // Stopped before anything started: nothing starts, and a batch still ends as one, with the
    // summary and report of no rows.
    const bool stoppedEarly = stopSignals && stopSignals->caught() != 0;
    if (stoppedEarly && !wantsBatch(options)) {
        tellStoppedOutsideRun(options, stopSignals->reason());
        return stopSignals->exitStatus();
    }
    launch(window, options, settings);
    if (wantsBatch(options)) {
        dataRun = std::make_unique<DataRun>(window, std::move(batch));
        if (stoppedEarly)
            dataRun->stop(stopSignals->reason(), stopSignals->exitStatus());
        else
            dataRun->start();
    }
    const int result = QCoreApplication::exec();
    window.waitForEngineStart();
    if (stopSignals && stopSignals->caught() != 0)
        return stopSignals->exitStatus();
    if (dataRun)
        return dataRun->exitStatus();
    // A scheduler must be able to tell a failed run from a good one; a run cut short by closing
    // the window did not run to its end.
    if (options.commandLineMode)
        return window.outcome() == Stravenor::NoOutcome ? Stravenor::Failed : window.outcome();
    return result;
}

// The recording window, until it closes: it runs nothing, so it ends as the window did.
int runRecording(const LaunchOptions &options)
{
    RecordingWindow window(QDir::current().absoluteFilePath(options.recordPath));
    window.show();
    if (!options.startAddress.isEmpty())
        window.start(QUrl::fromUserInput(options.startAddress));
    return QCoreApplication::exec();
}

bool outputsWritable(const LaunchOptions &options, const QList<int> &rowLines = {})
{
    const QString problem = unwritableOutputProblem(options, rowLines);
    if (!problem.isEmpty())
        printLine(stderr, QStringLiteral("stravenor: ") + problem);
    return problem.isEmpty();
}
} // namespace

void catchStopSignalsEarly(const LaunchOptions &options)
{
    if (options.commandLineMode && !options.check)
        StopSignals::catchEarly();
}

int runProgram(const QStringList &arguments, const QStringList &notUtf8)
{
    LaunchOptions options = parseLaunchOptions(arguments, notUtf8);
    if (options.usageError.isEmpty())
        options.usageError = unknownArgumentsError(options);
    if (options.usageError.isEmpty())
        options.usageError = sameFileProblem(options, QCoreApplication::applicationDirPath());
    if (const std::optional<int> status = answerWithoutApplication(options))
        return *status;
    if (const QString problem = engineStartProblem(arguments); !problem.isEmpty()) {
        printLine(stderr, QStringLiteral("stravenor: ") + problem);
        return 1;
    }
    if (options.records())
        return outputsWritable(options) ? runRecording(options) : 2;
    const RunSettings settings = runSettingsFor(options);
    if (options.check)
        return checkScriptFile(options.checkPath, options.runValues, stdout, stderr,
                               settings.downloadPath);
    DataRun::Setup batch;
    if (wantsBatch(options)) {
        if (const std::optional<int> refused = prepareBatch(options, settings, &batch))
            return *refused;
    }
    QList<int> rowLines;
    for (const int row : std::as_const(batch.rows))
        rowLines.append(batch.table.rows.at(row).line);
    // Known before the first command, not after the last.
    if (!outputsWritable(options, rowLines))
        return 2;
    return runWindow(options, settings, std::move(batch));
}
