/*
 * Checks a script file and prints what it finds, line by line, with a summary at the end. Findings
 * come from two sources, the placeholders and the commands, and are merged into one list before
 * printing. The exit status is worked out from that list and from the test of the download folder,
 * not from the printed warning count.
 */
#include "scriptcheck.h"

#include "scriptfindings.h"
#include "secretmask.h"
#include "selectorprobe.h"
#include "transcript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
// Gives "1 warning" but "0 warnings" and "2 warnings"; the noun must be one that takes a plain
// "s".
QString counted(qsizetype n, const char *noun)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(noun),
                                                n == 1 ? QString() : QStringLiteral("s"));
}
} // namespace

QString downloadFolderProblem(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.exists()) {
        if (!info.isDir())
            return QStringLiteral("it is not a folder");
        if (!info.isWritable())
            return QStringLiteral("it cannot be written to");
        return QString();
    }
    // Made when the first download comes, so the nearest folder that is there must take it.
    QFileInfo existing(QDir::cleanPath(folder));
    // Climbs one folder at a time: for /a/b/c with only /a there, it stops at /a. The test for the
    // root ends the loop even where the root itself does not exist, and the isDir test below then
    // reports it.
    while (!existing.exists() && !existing.isRoot())
        existing = QFileInfo(existing.absolutePath());
    if (!existing.isDir())
        return QStringLiteral("%1 is not a folder").arg(existing.absoluteFilePath());
    if (!existing.isWritable())
        return QStringLiteral("it cannot be made in %1").arg(existing.absoluteFilePath());
    return QString();
}

int checkScriptFile(const QString &path, const RunValues &values, FILE *out, FILE *err,
                    const QString &downloadFolder)
{
    // A relative path means what it means for -execute: the program's folder.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    ScriptScan scan;
    QString problem;
    if (!readScriptFile(path, &scan, &problem)) {
        printLine(err, path + QStringLiteral(": ") + unusableScriptMessage(problem));
        return 2;
    }
    // Judged as the run would run it.
    const FilledScript filled = fillPlaceholders(scan.commands, values, processEnvironment());
    // The filled commands replace the ones read, so that the selector test and checkScript both
    // see the values a run would use. The mask must know the filled-in secrets before any finding
    // is printed, as a finding may quote them.
    scan.commands = filled.commands;
    SecretMask mask;
    for (const QString &secret : filled.secrets)
        mask.add(secret);

    QStringList selectors;
    for (const ScriptCommand &command : std::as_const(scan.commands)) {
        if (command.type == FORM_FLD_FIND)
            selectors.append(command.value);
    }
    // No value means that the engine gave no answer. That is told on `err`, and the other checks
    // still go on.
    const std::optional<QList<bool>> valid = selectorsAccepted(selectors);
    if (!valid)
        printLine(
            err,
            QStringLiteral("%1: the web engine did not answer; selectors not checked").arg(path));

    QList<CheckFinding> findings = placeholderFindings(filled);
    // Its only notes are placeholders used as written, which values would fill in.
    for (CheckFinding &finding : findings) {
        if (finding.note)
            finding.reason += QStringLiteral(": no -var or data given");
    }
    // Added only after the loop above, so that the script's own notes do not get the remark about
    // missing values.
    findings += checkScript(scan, valid);
    sortByLine(findings);
    qsizetype warnings = 0, notes = 0;
    for (const CheckFinding &finding : findings) {
        const QString kind = finding.skipped ? QStringLiteral("skipped: ")
                             : finding.note  ? QStringLiteral("note: ")
                                             : QStringLiteral("warning: ");
        // A zero byte quoted from the script would not show.
        printLine(out,
                  scriptLineTag(path, finding.line) + kind +
                      mask.apply(QString(finding.reason).replace(QChar(0), QLatin1String("\\0"))));
        // A skipped line is not counted as a warning; the summary takes the number of skipped
        // lines from the scan.
        warnings += finding.skipped || finding.note ? 0 : 1;
        notes += finding.note ? 1 : 0;
    }
    bool folderUnusable = false;
    if (!downloadFolder.isEmpty()) {
        if (const QString problem = downloadFolderProblem(downloadFolder); !problem.isEmpty()) {
            // This warning is not in `findings`, so the flag carries it to the exit status.
            folderUnusable = true;
            printLine(out, QStringLiteral("%1: warning: downloads cannot be saved in %2: %3")
                               .arg(path, downloadFolder, problem));
            ++warnings;
        }
    }
    const QString commandless = commandlessProblem(scan, path);
    if (!commandless.isEmpty())
        printLine(out, path + QStringLiteral(": a run refuses the script: ") + commandless);
    printLine(out,
              QStringLiteral("%1, %2, %3")
                  .arg(counted(scan.commands.size(), "command"),
                       counted(scan.skipped.size(), "skipped line"), counted(warnings, "warning")));
    // Two notes and nothing else give 0. Two notes and one skipped line give 1, even though the
    // summary says "0 warnings".
    return findings.size() == notes && !folderUnusable ? 0 : 1;
}
