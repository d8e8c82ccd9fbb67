#pragma once

#include "placeholders.h"
#include "rowselection.h"
#include "runsettings.h"

#include <QString>
#include <QStringList>

#include <optional>

class Stravenor;

// What the command line asks for. Only the first "-execute" counts, compared exactly; the
// element after it is the script path, whatever it holds. The unattended options (-headless,
// -timeout, -element-wait, -accept-certificate, -screenshot, -strict, -check, -var, -secret,
// -profile, -downloads, -verbose, -data, -rows, -shard, -parallel, -junit, -help, -version) are
// looked for elsewhere on the line; an option that takes one value given twice is a usage error.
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
    QStringList acceptedCertificates; // -accept-certificate HOST[:PORT], each as given
    QString usageError;               // not empty when the line cannot be used as given
    // Neither ours nor a value of ours: the toolkit's own until it has taken them (see
    // unknownArgumentsError), and everything after --webEngineArgs, which is the engine's.
    QStringList unknownArguments;
};

// The usage error for arguments that are still unknown once the toolkit has taken its own
// options from the line, or an empty text: a mistyped -junit or -secret must not run as if
// it was not there.
QString unknownArgumentsError(const LaunchOptions &options);

LaunchOptions parseLaunchOptions(const QStringList &arguments);

// True when the program must run on the offscreen platform: it shows no window (headless, a
// check, help or version), nothing chose a platform, and there is no display to connect to.
bool wantsOffscreenPlatform(const QStringList &arguments, bool platformChosen, bool hasDisplay);
// The process's arguments, read before an application object exists to report them.
QStringList argumentList(int argc, char *argv[]);
// Applies wantsOffscreenPlatform to this process; call before the application object exists.
void chooseDefaultPlatform(const QStringList &arguments);

QString usageText();
// Help, version and a wrong command line are answered at once, with no application object
// and so no display; anything else gives nothing.
std::optional<int> answerWithoutApplication(const LaunchOptions &options);

// The settings of every run the command line asks for, made once; a relative screenshot path is
// taken from the current folder.
RunSettings runSettingsFor(const LaunchOptions &options);

// Hands the run settings and a command-line script to the window, queues its start and shows the
// window (minimized in command-line mode; never on screen when headless). A batch (-data,
// -junit) starts its runs itself.
void launch(Stravenor &window, const LaunchOptions &options, const RunSettings &settings);
// The same, with the settings made from `options`.
void launch(Stravenor &window, const LaunchOptions &options);

// The whole program for `arguments` inside the running application: builds the window, starts
// what the arguments ask for and runs the event loop. Returns the process's exit status; in
// command-line mode it tells the run's outcome (0 success, 1 failure, 2 script unreadable).
int runProgram(const QStringList &arguments);
