#include "batchsetup.h"

#include "datavalues.h"
#include "outputcheck.h"
#include "outputfile.h"
#include "resultsfile.h"
#include "stravenor.h"
#include "transcript.h"
#include "valueoptions.h"

#include <QCoreApplication>
#include <QDir>

namespace {
// Whether every placeholder of `script` names a column, a -var value or something of the
// environment, and the script filled in with any of the rows taken stays within the bounds of a
// value and of a script. A script that cannot be used passes here: the run says why.
bool scriptFitsRows(const DataRun::Setup &setup, const RunValues &values, QString *error)
{
    if (!setup.script.usable())
        return true;
    const FilledScript::Refusal refusal = refusalForRows(setup.script.commands, setup.table,
                                                         setup.rows, values, processEnvironment());
    if (refusal.message.isEmpty())
        return true;
    *error = scriptLineTag(setup.script.path, refusal.line) +
             withHint(refusal.message, refusal.lines.size() > 1 ? Stravenor::OthersListedByCheck
                                                                : Stravenor::NoHint);
    return false;
}

// A name read that is one of the results file's own columns would make two columns of one name.
QString readNameTakenByResults(const DataRun::Setup &setup)
{
    if (setup.outputPath.isEmpty() || !setup.script.usable())
        return QString();
    const QStringList columns = resultsFileColumns();
    for (const ScriptCommand &command : setup.script.commands) {
        if (command.type == FORM_FLD_GET_VALUE && columns.contains(command.value))
            return scriptLineTag(setup.script.path, command.line) +
                   QStringLiteral("\"%1\" is read from the page here, but the -output file has a "
                                  "column of that name already")
                       .arg(command.value);
    }
    return QString();
}

// A data file of which no row is taken: a range past the file is a mistake; a shard beyond the
// rows is a job with nothing left to do.
int noRowsTaken(const LaunchOptions &options, const QString &dataPath, const DataTable &table)
{
    const QList<int> lines = rowLines(table);
    if (selectRows(lines, options.rows, std::nullopt).isEmpty()) {
        printLine(stderr, QStringLiteral("stravenor: -rows takes no row of %1: its rows are on "
                                         "lines %2 to %3\nTry \"stravenor -help\" for the "
                                         "options.")
                              .arg(dataPath)
                              .arg(lines.first())
                              .arg(lines.last()));
        return 2;
    }
    printLine(stderr, dataPath + QStringLiteral(": note: shard %1/%2 takes no row: nothing to run")
                                     .arg(options.shard->index)
                                     .arg(options.shard->count));
    return 0;
}
} // namespace

bool wantsBatch(const LaunchOptions &options)
{
    return options.commandLineMode &&
           (!options.dataPath.isEmpty() || !options.junitPath.isEmpty() ||
            !options.outputPath.isEmpty() || !options.reportPath.isEmpty());
}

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
            !scriptFitsRows(*setup, settings.values, &error)) {
            printLine(stderr, error);
            return Stravenor::ScriptUnreadable;
        }
        if (setup->rows.isEmpty())
            return noRowsTaken(options, dataPath, setup->table);
    }
    setup->parallel = options.parallel.value_or(1);
    setup->junitPath = outputPathFrom(options.junitPath);
    setup->outputPath = outputPathFrom(options.outputPath);
    setup->resultsOnStandardOutput =
        !setup->outputPath.isEmpty() && isStandardOutput(setup->outputPath);
    if (const QString error = readNameTakenByResults(*setup); !error.isEmpty()) {
        printLine(stderr, error);
        return Stravenor::ScriptUnreadable;
    }
    if (!options.reportPath.isEmpty()) {
        setup->reportPath = QDir::cleanPath(outputPathFrom(options.reportPath));
        setup->reportSteps = options.reportSteps;
    }
    return std::nullopt;
}

bool readRunData(const QString &dataPath, const std::optional<LineRange> &range,
                 const std::optional<Shard> &shard, const RunValues &values, DataTable *table,
                 QList<int> *rows, QString *error)
{
    if (!readDataFile(dataPath, table, error))
        return false;
    if (const QString problem = dataValuesProblem(values, table->columns, dataPath);
        !problem.isEmpty()) {
        *error = problem;
        return false;
    }
    *rows = selectRows(rowLines(*table), range, shard);
    return true;
}
