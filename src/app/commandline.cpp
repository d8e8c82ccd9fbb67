/*
 * Turns the program's arguments into LaunchOptions and words the help and the usage errors. One
 * table of options drives both the parser and the help's list, so an option added there is parsed
 * and listed at once. The parser finds -execute first, then walks the other arguments and hands
 * each value to its option's function, which stores it or returns a problem. Checks that involve
 * several options run after the walk, when all values are in. The first problem is kept in
 * usageError, while unknown arguments are gathered separately. answerWithoutApplication then reads
 * the finished options and tells whether the program can end there.
 */
#include "commandline.h"

#include "engineinfo.h"
#include "scriptrules.h"
#include "transcript.h"
#include "valueoptions.h"
#include "version.h"

#include <cstdio>

namespace {
const QString Execute = QStringLiteral("-execute");

// The first problem of the line is the one the user is told.
void refuse(LaunchOptions &options, const QString &problem)
{
    // An empty problem changes nothing, so callers pass on the result of a check without testing
    // it first.
    if (options.usageError.isEmpty())
        options.usageError = problem;
}

// Each option's handling: takes the option, and its value if it has one, into the options, and
// gives the usage error or an empty text.
using Take = QString (*)(LaunchOptions &options, const QString &value);

// The member to set is a template argument, so each switch gets a plain function of its own that
// fits Take. Setting true twice does no harm, which is why the switches in the table may repeat.
template <bool LaunchOptions::*Switch> QString turnOn(LaunchOptions &options, const QString &)
{
    options.*Switch = true;
    return QString();
}

// Stores the text unchecked and overwrites what was there; an entry that has to test its value
// does so before calling this.
template <QString LaunchOptions::*Field> QString store(LaunchOptions &options, const QString &value)
{
    options.*Field = value;
    return QString();
}

// One row of the table. A non-null value makes the parser consume the next argument, and its
// wording also decides whether that argument must be a file name in UTF-8. The lambdas used for
// take must capture nothing, or they would not convert to a function pointer.
struct Option
{
    const char *name;
    const char *value; // what the help calls its value; nullptr: it takes none
    bool repeats;      // may be given more than once
    const char *help;  // as the help shows it, broken into lines
    Take take;         // nullptr: -execute, whose first one is read before all others
    // Last and with a default, so that entries without a second spelling can leave it out. The
    // help's list shows the name alone.
    const char *alias = nullptr;
};
// Names for the bare true and false of the repeats column.
constexpr bool Once = false, Repeats = true;

// Every option, in the order the help lists them.
const Option Options[] = {
    {"-execute", "PATH", Once, "run the script PATH, then close; the window opens minimized",
     nullptr},
    {"-headless", nullptr, Repeats,
     "with -execute: show no window and no message box; print one\n"
     "line per command and the outcome; the page's own alerts and\n"
     "questions are closed as with Cancel, and noted",
     turnOn<&LaunchOptions::headless>},
    {"-timeout", "SECONDS", Once, "how long to wait for a page to load (default 60, 0: no limit)",
     [](LaunchOptions &o, const QString &v) { return takeSeconds(o.loadTimeout, "-timeout", v); }},
    {"-element-wait", "SECONDS", Once,
     "how long FORM_FLD_FIND waits for its element to appear, for\n"
     "pages that build their forms after they have loaded (default\n"
     "0: it fails at once when nothing matches)",
     [](LaunchOptions &o, const QString &v) {
         return takeSeconds(o.elementWait, "-element-wait", v);
     }},
    {"-accept-certificate", "HOST[:PORT]", Repeats,
     "accept the untrusted certificate (self-signed, of an unknown\n"
     "authority, ...) of HOST, on any port or on PORT alone\n"
     "(repeatable); each is noted once per run; an error the engine\n"
     "does not let anyone accept stays refused",
     [](LaunchOptions &o, const QString &v) { return takeServerName(o.acceptedCertificates, v); }},
    {"-screenshot", "FILE", Once, "when a run fails, save a PNG picture of the page to FILE",
     [](LaunchOptions &o, const QString &v) {
         return takeOutputName(o.screenshotPath, "-screenshot", v);
     }},
    {"-strict", nullptr, Repeats,
     "a command that did nothing (a note: the element was gone, the\n"
     "field did not take the value, ...) fails the run",
     turnOn<&LaunchOptions::strict>},
    {"-check", "PATH", Once,
     "read the script and report what would be skipped or fail;\n"
     "with -downloads, whether DIR can take the files",
     [](LaunchOptions &o, const QString &v) {
         // The request is kept apart from the path, so the combination checks can ask for it
         // without looking at the path.
         o.check = true;
         return store<&LaunchOptions::checkPath>(o, v);
     }},
    {"-var", "NAME=VALUE", Repeats,
     "the value of {{NAME}} in the script (repeatable); without\n"
     "any -var, {{NAME}} stays as written; with one, write\n"
     "{{\"{{\"}} for {{ itself",
     [](LaunchOptions &o, const QString &v) { return takeVarOption(o.runValues, v); }},
    {"-secret", "NAME", Repeats,
     "show the -var value NAME as ******** everywhere, as every\n"
     "environment variable of the script ({{env:NAME}}) is shown;\n"
     "NAME may be a column of the -data file",
     [](LaunchOptions &o, const QString &v) { return takeSecretOption(o.runValues, v); }},
    {"-profile", "DIR", Once,
     "keep cookies, local storage and cache in DIR from one run\n"
     "to the next (made when missing); one process at a time;\n"
     "without it every run starts with no cookies",
     [](LaunchOptions &o, const QString &v) { return takeFileName(o.profilePath, "-profile", v); }},
    {"-downloads", "DIR", Once,
     "save every file the page downloads in DIR (made when\n"
     "missing), under the name the server suggests, never\n"
     "overwriting (report (2).csv); with -data each row saves into\n"
     "DIR/row-LINE; without it, downloads are not saved",
     [](LaunchOptions &o, const QString &v) {
         return takeFileName(o.downloadsPath, "-downloads", v);
     }},
    {"-verbose", nullptr, Repeats,
     "show the toolkit's and the engine's own messages, and all\n"
     "that the page logs to its console",
     turnOn<&LaunchOptions::verbose>},
    {"-data", "FILE", Once,
     "run the script once per row of FILE (CSV or TSV, the first\n"
     "line names the columns, {{COLUMN}} stands for a row's value)",
     [](LaunchOptions &o, const QString &v) { return takeFileName(o.dataPath, "-data", v); }},
    {"-rows", "A-B", Once, "only the rows on data-file lines A to B (A-: to the end)",
     [](LaunchOptions &o, const QString &v) { return takeLineRange(o.rows, v); }},
    {"-shard", "K/N", Once,
     "only every N-th row from the K-th, to share a file among N\n"
     "processes",
     [](LaunchOptions &o, const QString &v) { return takeShard(o.shard, v); }},
    {"-parallel", "N", Once,
     "run up to N rows at once in this process (default 1), each on\n"
     "its own page with no cookies; the output is that of N = 1,\n"
     "each row's lines together and in row order; not with -profile",
     [](LaunchOptions &o, const QString &v) { return takeParallelRows(o.parallel, v); }},
    {"-junit", "FILE", Once, "write a JUnit XML report of the run or of every row to FILE",
     [](LaunchOptions &o, const QString &v) { return takeOutputName(o.junitPath, "-junit", v); }},
    {"-output", "FILE", Once,
     "write a CSV file of the run or of every row to FILE: its\n"
     "data-file line, ok or failed, the failure, and each value\n"
     "FORM_FLD_GET_VALUE read; FILE - (or /dev/stdout) is standard\n"
     "output, and the transcript then goes to standard error",
     [](LaunchOptions &o, const QString &v) { return takeFileName(o.outputPath, "-output", v); }},
    {"-report", "DIR", Once,
     "write an HTML report of the run or of every row to\n"
     "DIR/index.html (made when missing): each command, note and\n"
     "value read, the failure, and PNG pictures of the page at the\n"
     "failure and at the end of each row, beside it",
     [](LaunchOptions &o, const QString &v) { return takeOutputName(o.reportPath, "-report", v); }},
    {"-report-steps", nullptr, Repeats,
     "with -report: a picture after each command that waited for a\n"
     "page to load, too",
     turnOn<&LaunchOptions::reportSteps>},
    {"-record", "FILE", Once,
     "open a window in which what you do in a page is written as a\n"
     "script, saved to FILE; a password is written as {{NAME}},\n"
     "given to the run with -var NAME=... -secret NAME",
     [](LaunchOptions &o, const QString &v) { return takeOutputName(o.recordPath, "-record", v); }},
    {"-start", "URL", Once, "with -record: the first page to load",
     [](LaunchOptions &o, const QString &v) {
         // What the address field would load, as the user would type it there.
         if (!isAbsoluteLoadUrl(QUrl::fromUserInput(v)))
             return QStringLiteral("-start needs an address, not \"%1\"").arg(v);
         // The text is kept as typed; the URL built for the test above is dropped.
         return store<&LaunchOptions::startAddress>(o, v);
     }},
    {"-help", nullptr, Repeats, "show this text", turnOn<&LaunchOptions::help>, "--help"},
    {"-version", nullptr, Repeats, "show the version and the web engine it runs on",
     turnOn<&LaunchOptions::version>, "--version"},
};

// A value the help calls a file or a folder: only a name in UTF-8 names the file given.
bool takesFileName(const Option &option)
{
    // The help's wording decides here: naming a value anything but FILE, DIR or PATH takes its
    // option out of the UTF-8 check. Null is tested first, for options that take no value.
    return option.value &&
           (qstrcmp(option.value, "FILE") == 0 || qstrcmp(option.value, "DIR") == 0 ||
            qstrcmp(option.value, "PATH") == 0);
}

// The whole argument must match, case included: "-rows=2-5" and "-Rows" are both unknown. The
// pointer leads into the static table, so it stays valid, and an option and its alias give the
// same one.
const Option *findOption(const QString &argument)
{
    for (const Option &option : Options) {
        if (argument == QLatin1String(option.name) ||
            (option.alias && argument == QLatin1String(option.alias)))
            return &option;
    }
    return nullptr;
}

// What the options given ask for together, once each has been read.
QString combinationProblem(const LaunchOptions &options)
{
    // The first combination that fails is the one returned, so the order below is the order of
    // precedence.
    if (!options.startAddress.isEmpty() && !options.records())
        return QStringLiteral("-start needs -record FILE");
    // The -start check comes before this one, so from here on a start address implies a recording.
    if (options.records() && (options.commandLineMode || options.check || options.headless))
        return QStringLiteral("-record opens a window of its own: not with -execute, -check or "
                              "-headless");
    // With both options given and no data file, the message names -rows alone.
    if ((options.rows || options.shard) && options.dataPath.isEmpty())
        return QStringLiteral("%1 needs -data FILE").arg(options.rows ? "-rows" : "-shard");
    // Being given is what counts, not the number: even -parallel 1 needs a data file, while the
    // check below lets 1 go with a profile.
    if (options.parallel && options.dataPath.isEmpty())
        return QStringLiteral("-parallel needs -data FILE");
    // Rows at once on one kept profile would share one login, which none of them can trust.
    if (options.parallel.value_or(1) > 1 && !options.profilePath.isEmpty())
        return QStringLiteral("-parallel above 1 cannot be used with -profile DIR, which every "
                              "row shares");
    // commandLineMode is set by -execute with a path and by nothing else here, so -data together
    // with -check is refused too.
    if (!options.dataPath.isEmpty() && !options.commandLineMode)
        return QStringLiteral("-data needs -execute PATH");
    if (!options.junitPath.isEmpty() && !options.commandLineMode)
        return QStringLiteral("-junit needs -execute PATH");
    if (!options.outputPath.isEmpty() && !options.commandLineMode)
        return QStringLiteral("-output needs -execute PATH");
    if (!options.reportPath.isEmpty() && !options.commandLineMode)
        return QStringLiteral("-report needs -execute PATH");
    // By now a report path is known to come with -execute, so -report-steps in effect needs both.
    if (options.reportSteps && options.reportPath.isEmpty())
        return QStringLiteral("-report-steps needs -report DIR");
    // -check is let through, since it too can do its work without a window.
    if (options.headless && !options.commandLineMode && !options.check)
        return QStringLiteral("-headless needs -execute PATH");
    return QString();
}
} // namespace

// Index 0 of the arguments is the program's own name and is never read as an option. notUtf8 runs
// parallel to the arguments: a non-empty text at an index is how to show an argument that was not
// valid UTF-8, and an empty or absent one means there is nothing to report.
LaunchOptions parseLaunchOptions(const QStringList &arguments, const QStringList &notUtf8)
{
    LaunchOptions options;
    // The search comes before the walk so that the script's path is taken as it stands, even if it
    // looks like an option. Above 0 rules out both the program's name and the -1 of a search that
    // found nothing.
    const qsizetype executeAt = arguments.indexOf(Execute);
    if (executeAt > 0 && executeAt + 1 < arguments.size()) {
        options.commandLineMode = true;
        options.scriptPath = arguments.at(executeAt + 1);
        // The walk below steps over the path, so its encoding has to be checked here. Being the
        // first check made, its problem wins over any later one.
        if (const QString shown = notUtf8.value(executeAt + 1); !shown.isEmpty())
            refuse(options, notUtf8FileNameProblem(Execute, shown));
    }

    // Pointers into the table are enough to recognise an option given before.
    QList<const Option *> taken; // of those given once at most
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // Both were dealt with above; without this the first -execute would be reported as given
        // twice and its path as a stray argument.
        if (i == executeAt || (options.commandLineMode && i == executeAt + 1))
            continue;
        const QString &arg = arguments.at(i);
        // What follows this marker is meant for Qt WebEngine, so the walk ends here instead of
        // calling it unknown.
        if (arg == QLatin1String("--webEngineArgs"))
            break;
        const Option *option = findOption(arg);
        // Not a usage error here. Whether an unknown option wanted a value cannot be told, so the
        // next argument is read on its own: "-colour red" leaves two entries.
        if (!option) {
            options.unknownArguments.append(arg);
            continue;
        }
        // The null function marks -execute, and the first one was skipped above, so this is a
        // second one.
        if (!option->take) {
            refuse(options, QStringLiteral("-execute is given twice"));
            continue;
        }
        // -execute is never taken as a value, since its place is already settled: "-data -execute
        // s.txt" says that -data needs a value. Any other option's name is consumed as the value:
        // in "-data -strict" the function for -data receives "-strict".
        if (option->value && (i + 1 >= arguments.size() || i + 1 == executeAt)) {
            refuse(options, QStringLiteral("%1 needs a value").arg(arg));
            continue;
        }
        // For an option with a value, i moves on to that value, which the encoding check below
        // relies on when it looks up notUtf8 at i.
        const QString value = option->value ? arguments.at(++i) : QString();
        // The value has been consumed by now, so that of a repeated option does not come back as a
        // stray argument. The first value stays in force.
        if (!option->repeats) {
            if (taken.contains(option)) {
                refuse(options, QStringLiteral("%1 is given twice").arg(arg));
                continue;
            }
            // Noted before the value is checked, so an option whose value is refused still counts
            // as given.
            taken.append(option);
        }
        // Checked before the value is stored, so a name that cannot be matched to the real file
        // never reaches the options.
        if (const QString shown = notUtf8.value(i); takesFileName(*option) && !shown.isEmpty()) {
            refuse(options, notUtf8FileNameProblem(arg, shown));
            continue;
        }
        // The walk goes on after a problem, but refuse keeps the earliest one.
        refuse(options, option->take(options, value));
    }
    // A -secret may name a column, known once the data file has been read.
    if (options.dataPath.isEmpty())
        refuse(options, valueOptionsProblem(options.runValues));
    // Done after the walk, so the order of the options on the line does not matter. A refused
    // value may have left its field unset and so cause a problem here as well, but the earlier and
    // truer message is already kept.
    refuse(options, combinationProblem(options));
    return options;
}

// Gives a null text when there are none, so the caller can test the result for emptiness. The
// quotes make an empty argument, or one with spaces, visible in the message.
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

namespace {
// Which options go together, which the table cannot tell.
const char Synopsis[] =
    "Usage: stravenor [-execute PATH [-headless]] [-timeout SECONDS] [-screenshot FILE]\n"
    "                 [-element-wait SECONDS] [-strict] [-var NAME=VALUE]...\n"
    "                 [-secret NAME]... [-profile DIR] [-downloads DIR] [-verbose]\n"
    "                 [-data FILE [-rows A-B] [-shard K/N] [-parallel N]]\n"
    "                 [-junit FILE] [-output FILE] [-report DIR [-report-steps]]\n"
    "                 [-accept-certificate HOST[:PORT]]...\n"
    "       stravenor -check PATH [-var NAME=VALUE]... [-secret NAME]...\n"
    "                 [-downloads DIR]\n"
    "       stravenor -record FILE [-start URL]\n";

// The exit statuses told here are a promise to scripts: the 2 for a wrong command line is what
// answerWithoutApplication returns, so the two must change together.
const char Epilogue[] =
    "Two commands read the page: FORM_FLD_GET_VALUE NAME reads the current element's\n"
    "value (a field's text, a select's value, true or false for a checkbox, any other\n"
    "element's text) into {{NAME}} for the lines after it and for -output;\n"
    "FORM_FLD_EXPECT_VALUE TEXT fails the run unless that value contains TEXT, and\n"
    "with -element-wait waits for it.\n"
    "\n"
    "Every file the program writes (-output, -junit, -screenshot, the -report\n"
    "folder's page and pictures, -record's script) is written whole under a\n"
    "temporary name, then renamed: a symbolic link in its place is replaced, never\n"
    "written through. A device, FIFO or socket (/dev/null, a pipe) is written into,\n"
    "and so is one that a link named on the command line leads to. An output that is\n"
    "the script, the -data file or another output, or that cannot be written (a\n"
    "folder, a read-only file, a missing folder), stops the run before it starts.\n"
    "\n"
    "What a page asks of the browser is answered at once and noted: a login (HTTP\n"
    "401 or 407) is refused once the URL's USER:PASSWORD was tried, and the run fails;\n"
    "a new window opens in place of the page; a permission (geolocation,\n"
    "notifications, camera, ...) is denied; a link for another program (mailto:, ...)\n"
    "is not followed. A failed load says why in a note just before its failure line:\n"
    "\"PATH:LINE: note: the load failed: HTTP 404\".\n"
    "\n"
    "Exit status with -execute or -check: 0 success (of every row), 1 failure (of any\n"
    "row) or findings, 2 the script cannot be used (missing, not a regular file, over\n"
    "64 MiB, saved as UTF-16, or text without a single command), a placeholder names\n"
    "no value or an unset environment variable, an output cannot be written, or the\n"
    "command line is wrong. A run stopped by SIGTERM, SIGINT or SIGHUP ends with\n"
    "128 + the signal's number (143, 130, 129), after the summary and report of what\n"
    "ran; a SIGHUP is ignored under nohup.";

// Each option with its value's name, and its help from this column on.
constexpr qsizetype HelpColumn = 21;

// Lays out the table as two columns. "  -timeout SECONDS" has 18 characters, and with two spaces
// that makes 20, which fits, so three spaces pad it to 21. "  -element-wait SECONDS" has 23, so
// its help starts on the next line, under the same column.
QString optionList()
{
    const QString indent(HelpColumn, QLatin1Char(' '));
    QString list;
    for (const Option &option : Options) {
        QString label = QStringLiteral("  ") + QLatin1String(option.name);
        if (option.value)
            label += QLatin1Char(' ') + QLatin1String(option.value);
        // Two spaces at least between an option and its help, else the help starts below.
        label += label.size() + 2 <= HelpColumn
                     ? QString(HelpColumn - label.size(), QLatin1Char(' '))
                     : QLatin1Char('\n') + indent;
        // Each line break inside a help text gets the indent as well, so the texts in the table
        // hold no padding of their own. They are not wrapped here: their lines must be kept short
        // by hand.
        list += label +
                QString::fromLatin1(option.help)
                    .replace(QLatin1Char('\n'), QLatin1Char('\n') + indent) +
                QLatin1Char('\n');
    }
    return list;
}
} // namespace

// The synopsis and the option list each end with a line feed already, so the one added after each
// makes a blank line.
QString usageText()
{
    return QLatin1String(Synopsis) + QLatin1Char('\n') + optionList() + QLatin1Char('\n') +
           QLatin1String(Epilogue);
}

// Gives the exit status when the program has nothing more to do, and nothing when it should go on.
// Help comes first, then the version, then errors: "-help -rows 2-5" prints the help and gives 0,
// although -rows lacks its data file. Unknown arguments are not looked at here;
// unknownArgumentsError words those.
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
    // Goes to standard error, so that output piped from the program holds no error text.
    if (!options.usageError.isEmpty()) {
        printLine(stderr, QStringLiteral("stravenor: %1\nTry \"stravenor -help\" for the options.")
                              .arg(options.usageError));
        return 2;
    }
    return std::nullopt;
}
