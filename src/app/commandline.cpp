#include "commandline.h"

#include "datarun.h"
#include "engineinfo.h"
#include "profiledir.h"
#include "scriptcheck.h"
#include "stopsignals.h"
#include "stravenor.h"
#include "transcript.h"
#include "valueoptions.h"
#include "version.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <memory>

namespace {
const QString Execute = QStringLiteral("-execute");

// A whole number of seconds from 0 up, small enough to become milliseconds.
bool parseSeconds(const QString &text, int *seconds)
{
    if (text.isEmpty() || text.size() > 7)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    *seconds = text.toInt();
    return *seconds <= INT_MAX / 1000;
}

// The most rows one process runs at once: each is a page of its own, with its own process.
constexpr int MostParallelRows = 64;

// Takes -data, -rows, -shard, -parallel or -junit; false for another option.
bool takeDataOption(LaunchOptions &options, const QString &option, const QString &value)
{
    QString problem;
    if (option == QLatin1String("-data") || option == QLatin1String("-junit")) {
        QString &path = option == QLatin1String("-data") ? options.dataPath : options.junitPath;
        if (value.isEmpty())
            problem = QStringLiteral("%1 needs a file name").arg(option);
        else
            path = value;
    } else if (option == QLatin1String("-rows")) {
        if (!(options.rows = parseLineRange(value, &problem)))
            options.rows = LineRange{0, 0}; // given, if wrong
    } else if (option == QLatin1String("-shard")) {
        if (!(options.shard = parseShard(value, &problem)))
            options.shard = Shard{0, 0};
    } else if (option == QLatin1String("-parallel")) {
        int rows = 0;
        if (!parseSeconds(value, &rows) || rows < 1 || rows > MostParallelRows)
            problem = QStringLiteral("-parallel needs a whole number of rows from 1 to %1, "
                                     "not \"%2\"")
                          .arg(MostParallelRows)
                          .arg(value);
        options.parallel = rows;
    } else {
        return false;
    }
    if (!problem.isEmpty() && options.usageError.isEmpty())
        options.usageError = problem;
    return true;
}

// A host name or address, with a port or without; nothing that would name every host.
bool isCertificateHost(const QString &value)
{
    if (value.isEmpty() || value.contains(QLatin1Char('*')) || value.contains(QLatin1Char('/')) ||
        value.contains(QLatin1Char('@')))
        return false;
    const QUrl url(QStringLiteral("https://") + value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery() ||
        url.hasFragment())
        return false;
    const qsizetype colon = value.lastIndexOf(QLatin1Char(':'));
    const bool portWritten = colon > value.lastIndexOf(QLatin1Char(']'));
    return !portWritten || (url.port() > 0 && url.port() <= 65535);
}

QString dataOptionsProblem(const LaunchOptions &options)
{
    if ((options.rows || options.shard) && options.dataPath.isEmpty())
        return QStringLiteral("%1 needs -data FILE").arg(options.rows ? "-rows" : "-shard");
    if (options.parallel && options.dataPath.isEmpty())
        return QStringLiteral("-parallel needs -data FILE");
    // Rows at once on one kept profile would share one login, which none of them can trust.
    if (options.parallel.value_or(1) > 1 && !options.profilePath.isEmpty())
        return QStringLiteral("-parallel above 1 cannot be used with -profile DIR, which every "
                              "row shares");
    if (!options.dataPath.isEmpty() && !options.commandLineMode)
        return QStringLiteral("-data needs -execute PATH");
    if (!options.junitPath.isEmpty() && !options.commandLineMode)
        return QStringLiteral("-junit needs -execute PATH");
    return QString();
}

// The options that take a value, and of those the ones that may be given more than once.
const QStringList ValueOptions = {
    QStringLiteral("-timeout"),    QStringLiteral("-element-wait"),
    QStringLiteral("-screenshot"), QStringLiteral("-check"),
    QStringLiteral("-var"),        QStringLiteral("-secret"),
    QStringLiteral("-profile"),    QStringLiteral("-downloads"),
    QStringLiteral("-data"),       QStringLiteral("-rows"),
    QStringLiteral("-shard"),      QStringLiteral("-parallel"),
    QStringLiteral("-junit"),      QStringLiteral("-accept-certificate"),
};
const QStringList RepeatableOptions = {QStringLiteral("-var"), QStringLiteral("-secret"),
                                       QStringLiteral("-accept-certificate")};
} // namespace

LaunchOptions parseLaunchOptions(const QStringList &arguments)
{
    LaunchOptions options;
    const qsizetype executeAt = arguments.indexOf(Execute);
    if (executeAt > 0 && executeAt + 1 < arguments.size()) {
        options.commandLineMode = true;
        options.scriptPath = arguments.at(executeAt + 1);
    }

    QStringList taken; // options that take one value, given so far
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (i == executeAt || (options.commandLineMode && i == executeAt + 1))
            continue;
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--webEngineArgs"))
            break;
        if (arg == QLatin1String("-headless")) {
            options.headless = true;
        } else if (arg == QLatin1String("-strict")) {
            options.strict = true;
        } else if (arg == QLatin1String("-verbose")) {
            options.verbose = true;
        } else if (arg == QLatin1String("-help") || arg == QLatin1String("--help")) {
            options.help = true;
        } else if (arg == QLatin1String("-version") || arg == QLatin1String("--version")) {
            options.version = true;
        } else if (ValueOptions.contains(arg)) {
            if (i + 1 >= arguments.size() || i + 1 == executeAt) {
                if (options.usageError.isEmpty())
                    options.usageError = QStringLiteral("%1 needs a value").arg(arg);
                continue;
            }
            const QString value = arguments.at(++i);
            if (!RepeatableOptions.contains(arg)) {
                if (taken.contains(arg)) {
                    if (options.usageError.isEmpty())
                        options.usageError = QStringLiteral("%1 is given twice").arg(arg);
                    continue;
                }
                taken.append(arg);
            }
            if (arg == QLatin1String("-timeout")) {
                if (!parseSeconds(value, &options.loadTimeout) && options.usageError.isEmpty())
                    options.usageError = QStringLiteral("-timeout needs a whole number of "
                                                        "seconds, 0 or more, not \"%1\"")
                                             .arg(value);
            } else if (arg == QLatin1String("-element-wait")) {
                if (!parseSeconds(value, &options.elementWait) && options.usageError.isEmpty())
                    options.usageError = QStringLiteral("-element-wait needs a whole number of "
                                                        "seconds, 0 or more, not \"%1\"")
                                             .arg(value);
            } else if (arg == QLatin1String("-screenshot")) {
                options.screenshotPath = value;
            } else if (arg == QLatin1String("-profile")) {
                options.profilePath = value;
            } else if (arg == QLatin1String("-downloads")) {
                options.downloadsPath = value;
            } else if (arg == QLatin1String("-check")) {
                options.check = true;
                options.checkPath = value;
            } else if (arg == QLatin1String("-accept-certificate")) {
                if (isCertificateHost(value))
                    options.acceptedCertificates.append(value);
                else if (options.usageError.isEmpty())
                    options.usageError = QStringLiteral("-accept-certificate needs a host name, "
                                                        "HOST or HOST:PORT, not \"%1\"")
                                             .arg(value);
            } else if (takeDataOption(options, arg, value)) {
            } else if (arg == QLatin1String("-var") || arg == QLatin1String("-secret")) {
                const QString problem = takeValueOption(options.runValues, arg, value);
                if (!problem.isEmpty() && options.usageError.isEmpty())
                    options.usageError = problem;
            }
        } else if (arg == Execute && options.usageError.isEmpty()) {
            options.usageError = QStringLiteral("-execute is given twice");
        } else {
            options.unknownArguments.append(arg);
        }
    }
    // A -secret may name a column, known once the data file has been read.
    if (options.usageError.isEmpty() && options.dataPath.isEmpty())
        options.usageError = valueOptionsProblem(options.runValues);
    if (options.usageError.isEmpty())
        options.usageError = dataOptionsProblem(options);
    if (options.headless && !options.commandLineMode && !options.check &&
        options.usageError.isEmpty())
        options.usageError = QStringLiteral("-headless needs -execute PATH");
    return options;
}

QString unknownArgumentsError(const LaunchOptions &options)
{
    QStringList shown;
    for (const QString &arg : options.unknownArguments)
        shown.append(QLatin1Char('"') + arg + QLatin1Char('"'));
    if (shown.isEmpty())
        return QString();
    return (shown.size() == 1 ? QStringLiteral("unknown option or stray argument: ")
                              : QStringLiteral("unknown options or stray arguments: ")) +
           shortList(shown);
}

bool wantsOffscreenPlatform(const QStringList &arguments, bool platformChosen, bool hasDisplay)
{
    if (platformChosen || hasDisplay)
        return false;
    static const QStringList windowless = {"-headless", "-check",   "-help",
                                           "--help",    "-version", "--version"};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (windowless.contains(arguments.at(i)))
            return true;
    }
    return false;
}

QStringList argumentList(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void chooseDefaultPlatform(const QStringList &arguments)
{
    bool platformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("-platform") ||
            arguments.at(i) == QLatin1String("--platform"))
            platformChosen = true;
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const bool hasDisplay =
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    const bool hasDisplay = true;
#endif
    if (wantsOffscreenPlatform(arguments, platformChosen, hasDisplay)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The engine's report on its graphics set-up would bury what the run prints.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext=false"));
    }
}

QString usageText()
{
    return QStringLiteral(
        "Usage: stravenor [-execute PATH [-headless]] [-timeout SECONDS] [-screenshot FILE]\n"
        "                 [-element-wait SECONDS] [-strict] [-var NAME=VALUE]...\n"
        "                 [-secret NAME]... [-profile DIR] [-downloads DIR] [-verbose]\n"
        "                 [-data FILE [-rows A-B] [-shard K/N] [-parallel N]]\n"
        "                 [-junit FILE] [-accept-certificate HOST[:PORT]]...\n"
        "       stravenor -check PATH [-var NAME=VALUE]... [-secret NAME]...\n"
        "                 [-downloads DIR]\n"
        "\n"
        "  -execute PATH      run the script PATH, then close; the window opens minimized\n"
        "  -headless          with -execute: show no window and no message box; print one\n"
        "                     line per command and the outcome; the page's own alerts and\n"
        "                     questions are closed as with Cancel, and noted\n"
        "  -timeout SECONDS   how long to wait for a page to load (default 60, 0: no limit)\n"
        "  -element-wait SECONDS\n"
        "                     how long FORM_FLD_FIND waits for its element to appear, for\n"
        "                     pages that build their forms after they have loaded (default\n"
        "                     0: it fails at once when nothing matches)\n"
        "  -accept-certificate HOST[:PORT]\n"
        "                     accept the untrusted certificate (self-signed, of an unknown\n"
        "                     authority, ...) of HOST, on any port or on PORT alone\n"
        "                     (repeatable); each is noted once per run; an error the engine\n"
        "                     does not let anyone accept stays refused\n"
        "  -screenshot FILE   when a run fails, save a PNG picture of the page to FILE\n"
        "  -strict            a command that did nothing (a note: the element was gone, the\n"
        "                     field did not take the value, ...) fails the run\n"
        "  -check PATH        read the script and report what would be skipped or fail;\n"
        "                     with -downloads, whether DIR can take the files\n"
        "  -var NAME=VALUE    the value of {{NAME}} in the script (repeatable); without\n"
        "                     any -var, {{NAME}} stays as written; with one, write\n"
        "                     {{\"{{\"}} for {{ itself\n"
        "  -secret NAME       show the -var value NAME as ******** everywhere, as every\n"
        "                     environment variable of the script ({{env:NAME}}) is shown;\n"
        "                     NAME may be a column of the -data file\n"
        "  -profile DIR       keep cookies, local storage and cache in DIR from one run\n"
        "                     to the next (made when missing); one process at a time;\n"
        "                     without it every run starts with no cookies\n"
        "  -downloads DIR     save every file the page downloads in DIR (made when\n"
        "                     missing), under the name the server suggests, never\n"
        "                     overwriting (report (2).csv); with -data each row saves into\n"
        "                     DIR/row-LINE; without it, downloads are not saved\n"
        "  -verbose           show the toolkit's and the engine's own messages, and all\n"
        "                     that the page logs to its console\n"
        "  -data FILE         run the script once per row of FILE (CSV or TSV, the first\n"
        "                     line names the columns, {{COLUMN}} stands for a row's value)\n"
        "  -rows A-B          only the rows on data-file lines A to B (A-: to the end)\n"
        "  -shard K/N         only every N-th row from the K-th, to share a file among N\n"
        "                     processes\n"
        "  -parallel N        run up to N rows at once in this process (default 1), each on\n"
        "                     its own page with no cookies; the output is that of N = 1,\n"
        "                     each row's lines together and in row order; not with -profile\n"
        "  -junit FILE        write a JUnit XML report of the run or of every row to FILE\n"
        "  -help              show this text\n"
        "  -version           show the version and the web engine it runs on\n"
        "\n"
        "What a page asks of the browser is answered at once and noted: a login (HTTP\n"
        "401 or 407) is refused once the URL's USER:PASSWORD was tried, and the run fails;\n"
        "a new window opens in place of the page; a permission (geolocation,\n"
        "notifications, camera, ...) is denied; a link for another program (mailto:, ...)\n"
        "is not followed. A failed load says why: \"Error while loading url: URL (HTTP\n"
        "404)\".\n"
        "\n"
        "Exit status with -execute or -check: 0 success (of every row), 1 failure (of any\n"
        "row) or findings, 2 the\n"
        "script cannot be used (missing, not a regular file, over 64 MiB, saved as UTF-16,\n"
        "or text without a single command), a placeholder names no value or an unset\n"
        "environment variable, or the command line is wrong. A run stopped by SIGTERM or\n"
        "SIGINT ends with 128 + the signal's number (143, 130), after the summary and report\n"
        "of what ran.");
}

namespace {
bool wantsBatch(const LaunchOptions &options)
{
    return options.commandLineMode && (!options.dataPath.isEmpty() || !options.junitPath.isEmpty());
}

// Reads the script and the data file, and checks the script against the data's columns, before
// any page exists: data that cannot be used stops the batch before any row has run. Gives the
// exit status then.
std::optional<int> prepareBatch(const LaunchOptions &options, const RunSettings &settings,
                                DataRun::Setup *setup)
{
    // A relative path means what it means for a run: the program's folder.
    setup->script = prepareScript(options.scriptPath, QCoreApplication::applicationDirPath());
    if (!options.dataPath.isEmpty()) {
        const QString dataPath = QDir::current().absoluteFilePath(options.dataPath);
        QString error;
        if (!readRunData(dataPath, options.rows, options.shard, settings.values, &setup->table,
                         &setup->rows, &error) ||
            !scriptFitsColumns(setup->script, setup->table, setup->rows, settings.values, &error)) {
            printLine(stderr, error);
            return Stravenor::ScriptUnreadable;
        }
        if (setup->rows.isEmpty()) {
            QList<int> lines;
            for (const DataRow &row : setup->table.rows)
                lines.append(row.line);
            // A range past the file is a mistake; a shard beyond the rows is a job with nothing
            // left to do.
            if (selectRows(lines, options.rows, std::nullopt).isEmpty()) {
                printLine(stderr, QStringLiteral("stravenor: -rows takes no row of %1: its rows "
                                                 "are on lines %2 to %3\nTry \"stravenor "
                                                 "-help\" for the options.")
                                      .arg(dataPath)
                                      .arg(lines.first())
                                      .arg(lines.last()));
                return 2;
            }
            printLine(stderr,
                      dataPath + QStringLiteral(": note: shard %1/%2 takes no row: nothing to run")
                                     .arg(options.shard->index)
                                     .arg(options.shard->count));
            return 0;
        }
    }
    setup->parallel = options.parallel.value_or(1);
    if (!options.junitPath.isEmpty())
        setup->junitPath = QDir::current().absoluteFilePath(options.junitPath);
    return std::nullopt;
}
} // namespace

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
    settings.headless = options.commandLineMode && options.headless;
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
    if (options.commandLineMode) {
        const bool batch = wantsBatch(options);
        if (!batch) { // a batch starts its runs itself
            window.setCommandLineScript(options.scriptPath);
            QTimer::singleShot(0, &window, SLOT(ExecuteFromCmdLine()));
        }
        if (options.headless) {
            if (!batch) // and keeps its own transcript
                reportRun(window, options.scriptPath, options.verbose);
            // Shown as far as the toolkit knows, so the page renders, but never on screen.
            window.setAttribute(Qt::WA_DontShowOnScreen);
            window.show();
        } else {
            echoPageConsole(window);
            window.showMinimized();
        }
    } else {
        echoPageConsole(window);
        window.show();
    }
}

std::optional<int> answerWithoutApplication(const LaunchOptions &options)
{
    if (options.help) {
        printLine(stdout, usageText());
        return 0;
    }
    if (options.version) {
        printLine(stdout, QStringLiteral("Stravenor %1").arg(QLatin1String(StravenorVersion)));
        // Which engine a page meets depends on the Qt the program was built and runs with.
        printLine(stdout, engineVersion());
        return 0;
    }
    if (!options.usageError.isEmpty()) {
        printLine(stderr, QStringLiteral("stravenor: %1\nTry \"stravenor -help\" for the options.")
                              .arg(options.usageError));
        return 2;
    }
    return std::nullopt;
}

int runProgram(const QStringList &arguments)
{
    LaunchOptions options = parseLaunchOptions(arguments);
    if (options.usageError.isEmpty())
        options.usageError = unknownArgumentsError(options);
    if (const std::optional<int> status = answerWithoutApplication(options))
        return *status;
    if (const QString problem = engineStartProblem(arguments); !problem.isEmpty()) {
        printLine(stderr, QStringLiteral("stravenor: ") + problem);
        return 1;
    }
    if (options.check)
        return checkScriptFile(options.checkPath, options.runValues, stdout, stderr,
                               runSettingsFor(options).downloadPath);

    const RunSettings settings = runSettingsFor(options);
    DataRun::Setup batch;
    if (wantsBatch(options)) {
        if (const std::optional<int> refused = prepareBatch(options, settings, &batch))
            return *refused;
    }

    // Declared before the window: its pages must be gone before the profile is.
    ProfileDir profileDir;
    if (!settings.profilePath.isEmpty()) {
        QString problem;
        if (!profileDir.open(settings.profilePath, &problem)) {
            printLine(stderr, QStringLiteral("stravenor: ") + problem);
            return 2;
        }
    }
    Stravenor window(nullptr, {}, profileDir.profile());
    launch(window, options, settings);
    std::unique_ptr<DataRun> dataRun;
    if (wantsBatch(options)) {
        dataRun = std::make_unique<DataRun>(window, std::move(batch));
        dataRun->start();
    }
    // An unattended run stopped from outside still ends as a run: its failure told, and the
    // summary and report of what ran written.
    std::unique_ptr<StopSignals> stopSignals;
    if (options.commandLineMode) {
        stopSignals = std::make_unique<StopSignals>();
        QObject::connect(stopSignals.get(), &StopSignals::stopAsked, &window,
                         [&window, &dataRun, &stopSignals, &options](int, const QString &reason) {
                             if (dataRun) {
                                 dataRun->stop(reason, stopSignals->exitStatus());
                                 return;
                             }
                             window.setOutcomeBoxesEnabled(false);
                             if (!window.stopRun(reason)) { // not started yet, or ending
                                 printLine(stderr,
                                           options.scriptPath + QStringLiteral(": ") + reason);
                                 window.close();
                             }
                         });
    }
    const int result = QCoreApplication::exec();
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
