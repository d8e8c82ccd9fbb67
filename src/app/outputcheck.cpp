/*
 * Finds, before a run starts, outputs that clash with an input or with each other, and outputs
 * that cannot be written. sameFileProblem turns the path options into NamedFile entries and
 * compares them in pairs, by file identity and, for row pictures and the report folder, by the
 * names those will write. unwritableOutputProblem asks about the outputs one after another. Both
 * return the first problem as text, or an empty string. Relative outputs are taken from the
 * current folder at the time of the call, so both must run before anything changes that folder.
 */
#include "outputcheck.h"

#include "filenames.h"
#include "htmlreport.h"
#include "outputfile.h"

#include <QDir>
#include <QRegularExpression>

#include <functional>

namespace {
// A file that the command line names, as the run uses it.
struct NamedFile
{
    enum Kind {
        File,
        RowPictures,  // -screenshot with -data: a picture of each row beside it, fail-17.png
        ReportFolder, // its page and its pictures
    };
    QString option;
    QString path; // absolute, or "-"
    Kind kind = File;
    FileIdentity file;
};

NamedFile named(const QString &option, const QString &path, NamedFile::Kind kind = NamedFile::File)
{
    return {option, path, kind, fileIdentity(path)};
}

QString folderOf(const QString &path)
{
    // At least one character is kept, so that a file in the root still has a folder: in "/a.png"
    // the slash is at 0 and the result is "/", not an empty string.
    return path.left(qMax<qsizetype>(1, path.lastIndexOf(QLatin1Char('/'))));
}

QString nameOf(const QString &path)
{
    // Without a slash lastIndexOf gives -1, and the whole path is the name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Whether `file`, by its own name or by what a link there leads to, lies in `folder` under a name
// that `taken` takes.
bool liesIn(const FileIdentity &file, const QString &folder,
            const std::function<bool(const QString &)> &taken)
{
    for (const QString &path : {file.placed, file.resolved}) {
        if (folderOf(path) == folder && taken(nameOf(path)))
            return true;
    }
    return false;
}

// The row pictures' names: the given name with a row's line before its extension.
QRegularExpression rowPictureNames(const QString &base)
{
    // rowScreenshotPath decides where the line goes: found again by a number no name holds.
    const QString marker = QStringLiteral("918273645");
    const QString name = nameOf(rowScreenshotPath(base, marker.toInt()));
    // The last match is the inserted line, even if the base name holds the same digits earlier. A
    // base of fail.png comes back as fail-918273645.png, so the pattern takes fail-17.png but not
    // fail-x.png.
    const qsizetype at = name.lastIndexOf(marker);
    return QRegularExpression(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(name.left(at)) + QStringLiteral("[0-9]+") +
        QRegularExpression::escape(name.mid(at + marker.size()))));
}

// The path that both name, to tell the user; empty when they name no file in common.
QString sharedPath(const NamedFile &a, const NamedFile &b)
{
    if (a.kind == NamedFile::File && b.kind == NamedFile::File) {
        // Two streams may be the same one, as nothing is overwritten there; a clash needs at least
        // one side that is not a stream.
        if (!a.file.isSameFile(b.file) || (a.file.stream && b.file.stream))
            return QString();
        // "-" would tell the user little, so the other side's path is given when a is standard
        // output.
        return a.path == QLatin1String(StandardOutputName) ? b.path : a.path;
    }
    // Swapping puts the plain file second, so that below a is the folder or the row pictures and b
    // the file. The swapped call has a File as b and cannot swap again. Row pictures against the
    // report folder give nothing here; rowPicturesInReport handles that pair.
    if (b.kind != NamedFile::File)
        return a.kind == NamedFile::File ? sharedPath(b, a) : QString(); // one of each kind at most
    // The page is compared by identity, which also finds it under another name; pictures, which
    // may not exist yet, can only be recognised by folder and name.
    if (a.kind == NamedFile::ReportFolder) {
        const QString page = htmlReportPage(a.path);
        if (b.file.isSameFile(fileIdentity(page)))
            return page;
        return liesIn(b.file, a.file.resolved, isReportFileName) ? b.path : QString();
    }
    // Row pictures are looked for in the folder of the given name itself, not in the one a link of
    // that name leads to.
    const QRegularExpression rows = rowPictureNames(a.path);
    return liesIn(b.file, folderOf(a.file.placed),
                  [&rows](const QString &name) { return rows.match(name).hasMatch(); })
               ? b.path
               : QString();
}

// A row's picture in the report's folder under a name the report gives its own.
bool rowPicturesInReport(const NamedFile &pictures, const NamedFile &report)
{
    return folderOf(pictures.file.placed) == report.file.resolved &&
           isReportFileName(nameOf(rowScreenshotPath(pictures.path, 2)));
}

QString shown(const QString &path)
{
    return path == QLatin1String(StandardOutputName) ? QStringLiteral("standard output") : path;
}
} // namespace

QString outputPathFrom(const QString &given)
{
    if (given.isEmpty() || given == QLatin1String(StandardOutputName))
        return given;
    return QDir::current().absoluteFilePath(given);
}

QString sameFileProblem(const LaunchOptions &options, const QString &scriptFolder)
{
    if (!options.commandLineMode)
        return QString();
    QList<NamedFile> inputs;
    if (!options.scriptPath.isEmpty())
        inputs.append(named(QStringLiteral("-execute"),
                            QDir(scriptFolder).absoluteFilePath(options.scriptPath)));
    if (!options.dataPath.isEmpty())
        inputs.append(
            named(QStringLiteral("-data"), QDir::current().absoluteFilePath(options.dataPath)));
    QList<NamedFile> outputs;
    if (!options.outputPath.isEmpty())
        outputs.append(named(QStringLiteral("-output"), outputPathFrom(options.outputPath)));
    if (!options.junitPath.isEmpty())
        outputs.append(named(QStringLiteral("-junit"), outputPathFrom(options.junitPath)));
    if (!options.screenshotPath.isEmpty())
        outputs.append(
            named(QStringLiteral("-screenshot"), outputPathFrom(options.screenshotPath),
                  options.dataPath.isEmpty() ? NamedFile::File : NamedFile::RowPictures));
    // cleanPath drops a trailing slash and folds "..", so "/j/x/../r/" is handled and told as
    // "/j/r".
    if (!options.reportPath.isEmpty())
        outputs.append(named(QStringLiteral("-report"),
                             QDir::cleanPath(outputPathFrom(options.reportPath)),
                             NamedFile::ReportFolder));

    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const NamedFile &output = outputs.at(i);
        // Each output meets the inputs and the outputs before it, so each pair is tested once and
        // the later option is named first: "-junit and -output". Inputs are not compared with each
        // other.
        for (const NamedFile &other : inputs + outputs.mid(0, i)) {
            QString path = sharedPath(output, other);
            // The report is appended last, so in this pair it is always `output` and the row
            // pictures `other`; the reverse order needs no test.
            if (path.isEmpty() && output.kind == NamedFile::ReportFolder &&
                other.kind == NamedFile::RowPictures && rowPicturesInReport(other, output))
                path = other.path;
            if (!path.isEmpty())
                return QStringLiteral("%1 and %2 name the same file: %3")
                    .arg(output.option, other.option, shown(path));
        }
    }
    return QString();
}

QString unwritableOutputProblem(const LaunchOptions &options, const QList<int> &rowLines)
{
    // An empty reason gives an empty text, which the callers below take as permission to go on to
    // the next output.
    const auto problem = [](const char *option, const QString &path, const QString &why) {
        return why.isEmpty() ? QString()
                             : QStringLiteral("%1: %2 cannot be written: %3")
                                   .arg(QLatin1String(option), shown(path), why);
    };
    if (!options.outputPath.isEmpty()) {
        const QString path = outputPathFrom(options.outputPath);
        if (QString told = problem("-output", path, outputProblem({path})); !told.isEmpty())
            return told;
    }
    if (!options.junitPath.isEmpty()) {
        const QString path = outputPathFrom(options.junitPath);
        if (QString told = problem("-junit", path, outputProblem({path})); !told.isEmpty())
            return told;
    }
    if (!options.screenshotPath.isEmpty()) {
        const QString base = outputPathFrom(options.screenshotPath);
        QStringList paths;
        for (const int line : rowLines)
            paths.append(rowScreenshotPath(base, line));
        // With -data the base name itself is never written, only its row variants, so it is
        // checked only for a single run. With -data and no rows, no picture is checked.
        if (options.dataPath.isEmpty())
            paths.append(base);
        for (const QString &path : paths) {
            if (QString told = problem("-screenshot", path, outputProblem({path})); !told.isEmpty())
                return told;
        }
    }
    if (!options.reportPath.isEmpty()) {
        const QString dir = QDir::cleanPath(outputPathFrom(options.reportPath));
        if (QString told = problem("-report", dir, reportFolderProblem(dir)); !told.isEmpty())
            return told;
    }
    if (options.records()) {
        const QString path = outputPathFrom(options.recordPath);
        return problem("-record", path, outputProblem({path}));
    }
    return QString();
}
