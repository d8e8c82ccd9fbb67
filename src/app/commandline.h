#pragma once

#include "placeholders.h"
#include "rowselection.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks for. Only the first "-execute" counts, compared exactly; the
// element after it is the script path, whatever it holds. The other options (the table in
// commandline.cpp, which -help lists) are looked for elsewhere on the line; an option that takes
// one value given twice is a usage error.
struct LaunchOptions
{
    bool commandLineMode = false;
    QString scriptPath;

    bool headless = false;
    int loadTimeout = -1; // seconds; -1 when not given
    int elementWait = 0;  // seconds FORM_FLD_FIND waits for its element
    QString screenshotPath;
    bool strict = false;
    bool check = false;
    QString checkPath;
    bool help = false;
    bool version = false;
    bool verbose = false;  // the toolkit's messages and the page's whole console are shown
    QString profilePath;   // where cookies and storage are kept; empty: nowhere
    QString downloadsPath; // where downloads are saved, as given; empty: not saved
    RunValues runValues;   // -var and -secret, for every run and the check
    QString dataPath;      // -data: one run per row
    std::optional<LineRange> rows;
    std::optional<Shard> shard;
    std::optional<int> parallel; // -parallel: rows run at once
    QString junitPath;
    QString outputPath;       // -output: a CSV file of each run's outcome and the values it read
    QString reportPath;       // -report DIR: an HTML page of the run or of every row, and pictures
    bool reportSteps = false; // -report-steps: a picture after each command that waited for a load
    QStringList acceptedCertificates; // -accept-certificate HOST[:PORT], each as given
    QString recordPath;   // -record FILE: the recording window, which runs nothing; empty: none
    QString startAddress; // -start URL, the recording's first page, as given
    QString usageError;   // not empty when the line cannot be used as given
    // Neither ours nor a value of ours: the toolkit's own until it has taken them (see
    // unknownArgumentsError), and everything after --webEngineArgs, which is the engine's.
    QStringList unknownArguments;

    // The run shows no window and no message box: -headless with a script to run.
    bool runsHeadless() const { return commandLineMode && headless; }
    // The program opens no window at all: a headless run, a check, the help or the version.
    bool windowless() const { return runsHeadless() || check || help || version; }
    bool records() const { return !recordPath.isEmpty(); }
};

// `notUtf8` tells the arguments that were bytes but not UTF-8, as argumentsNotUtf8 does; a file
// name among them is a usage error.
LaunchOptions parseLaunchOptions(const QStringList &arguments, const QStringList &notUtf8 = {});

// The usage error for arguments that are still unknown once the toolkit has taken its own
// options from the line, or an empty text: a mistyped -junit or -secret must not run as if
// it was not there.
QString unknownArgumentsError(const LaunchOptions &options);

QString usageText();
// Help, version and a wrong command line are answered at once, with no application object
// and so no display; anything else gives nothing.
std::optional<int> answerWithoutApplication(const LaunchOptions &options);
