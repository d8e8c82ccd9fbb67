#include "scriptcheck.h"

#include "keywords.h"
#include "scriptrules.h"
#include "secretmask.h"
#include "selectorprobe.h"
#include "transcript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace {
// The keyword a mistyped one was probably meant to be: same letters in another case, or
// surrounded by spaces.
QString nearKeyword(const QString &text)
{
    const QString wanted = text.trimmed();
    for (int type = 0; type < CommandTypeCount; ++type) {
        const QString keyword = commandName(type);
        if (wanted.compare(keyword, Qt::CaseInsensitive) == 0)
            return keyword;
    }
    return QString();
}

// Whether `text`, read byte for byte as Latin-1, is really UTF-8 with characters beyond ASCII:
// a script saved in the wrong encoding.
bool readsAsUtf8(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    if (std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; }))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(bytes);
    return !decoded.isEmpty() && !utf8.hasError();
}

QString skipReason(const SkippedLine &skipped)
{
    if (skipped.reason == SkippedLine::NotTwoFields)
        return QStringLiteral("not a keyword and a value separated by a tab");
    if (skipped.firstField.startsWith(QLatin1String("\xEF\xBB\xBF")))
        return QStringLiteral("the line starts with a UTF-8 byte-order mark, which is read as part "
                              "of the keyword; save the script as Latin-1 (ISO 8859-1)");
    const QString near = nearKeyword(skipped.firstField);
    if (near.isEmpty())
        return QStringLiteral("unknown keyword \"%1\"").arg(skipped.firstField);
    return QStringLiteral("unknown keyword \"%1\" (did you mean %2?)")
        .arg(skipped.firstField, near);
}

QString counted(qsizetype n, const char *noun)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(noun),
                                                n == 1 ? QString() : QStringLiteral("s"));
}

// What can be told of a command from its value alone.
QStringList valueProblems(const ScriptCommand &command)
{
    QStringList problems;
    const QString &value = command.value;
    // Not quoted: the value may be a password.
    if (value.contains(QChar(0)))
        problems.append(QStringLiteral("the value holds a zero byte (NUL)"));
    if (readsAsUtf8(value))
        problems.append(QStringLiteral("the value looks like UTF-8 text, but scripts are read as "
                                       "Latin-1 (ISO 8859-1): each character beyond ASCII arrives "
                                       "as two or more others"));
    if (command.type == FORM_FLD_SET_ATTR) {
        const std::optional<AttributeAssignment> attribute = splitAttribute(value);
        if (!attribute)
            problems.append(
                QStringLiteral("\"%1\" is not in the form name=value: the run fails here")
                    .arg(value));
        else if (attribute->name.isEmpty())
            problems.append(QStringLiteral("\"%1\" names no attribute: nothing is set").arg(value));
        else if (!isValidAttributeName(attribute->name))
            problems.append(QStringLiteral("\"%1\" is not a valid attribute name: the page "
                                           "refuses it and nothing is set")
                                .arg(attribute->name));
    } else if (command.type == WAIT) {
        // Judged by the rule the run itself applies.
        bool isNumber = false;
        const int asWritten = value.toInt(&isNumber, 10);
        const int delay = waitDelayFor(value);
        if (!isNumber)
            problems.append(
                QStringLiteral("\"%1\" is not a number of milliseconds: WAIT does not wait")
                    .arg(value));
        else if (delay != asWritten)
            problems.append(QStringLiteral("%1 is outside 0 to %2 milliseconds: WAIT waits %3")
                                .arg(value)
                                .arg(WaitLimitMs)
                                .arg(delay));
    }
    return problems;
}

} // namespace

QList<CheckFinding> checkScript(const ScriptScan &scan,
                                const std::optional<QList<bool>> &selectorValid)
{
    QList<CheckFinding> findings;
    for (const SkippedLine &skipped : scan.skipped)
        findings.append({skipped.line, true, skipReason(skipped)});

    bool found = false;
    int foundOn = 0, replacedOn = 0; // the last search, and the first load after it
    qsizetype findIndex = 0;
    // The page a relative load starts from, while it is known: the view starts on about:blank,
    // and only an absolute load says for sure where it is afterwards.
    std::optional<QString> page = QStringLiteral("about:blank");
    for (const ScriptCommand &command : scan.commands) {
        const QString &value = command.value;
        const QString keyword = commandName(command.type);
        auto warn = [&](const QString &reason) { findings.append({command.line, false, reason}); };

        for (const QString &problem : valueProblems(command))
            warn(problem);
        if (isElementCommand(command.type) && !found)
            warn(QStringLiteral("%1 before any FORM_FLD_FIND: the run fails here").arg(keyword));
        else if (isElementCommand(command.type) && replacedOn > 0)
            warn(QStringLiteral("%1 acts on the element found on line %2, but line %3 loads "
                                "another page: nothing is done (FORM_FLD_FIND again after the "
                                "load)")
                     .arg(keyword)
                     .arg(foundOn)
                     .arg(replacedOn));
        // These wait for a page to load, which replaces the page the element was found on.
        const bool loads = command.type == LOAD_ABSOLUTE_URL || command.type == LOAD_RELATIVE_URL ||
                           command.type == FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL ||
                           command.type == FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR;
        if (loads && found && replacedOn == 0)
            replacedOn = command.line;

        switch (command.type) {
        case LOAD_ABSOLUTE_URL: {
            if (!isAbsoluteLoadUrl(QUrl(value)))
                warn(
                    QStringLiteral("\"%1\" is not an absolute URL: the run fails here").arg(value));
            page = value;
            break;
        }
        case LOAD_RELATIVE_URL:
            if (page && !hasFolders(QUrl(*page)))
                warn(QStringLiteral("\"%1\" is relative to %2, which has no folder: the run fails "
                                    "here")
                         .arg(value, *page));
            page.reset();
            break;
        case FORM_FLD_EXE_JAVA_SCRIPT:
        case FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL:
        case FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR:
            page.reset(); // the page's script may have gone anywhere
            break;
        case FORM_FLD_FIND:
            found = true;
            foundOn = command.line;
            replacedOn = 0;
            if (selectorValid && findIndex < selectorValid->size() && !selectorValid->at(findIndex))
                warn(QStringLiteral("\"%1\" is not a valid CSS selector: the run fails here")
                         .arg(value));
            ++findIndex;
            break;
        default:
            break;
        }
    }
    std::stable_sort(findings.begin(), findings.end(),
                     [](const CheckFinding &a, const CheckFinding &b) { return a.line < b.line; });
    return findings;
}

QList<CheckFinding> placeholderFindings(const FilledScript &filled)
{
    QList<CheckFinding> findings;
    for (const PlaceholderFinding &found : filled.findings) {
        const bool note = found.kind == PlaceholderFinding::KeptAsWritten;
        const QString reason = found.kind == PlaceholderFinding::Unfillable
                                   ? found.message + QStringLiteral(": the run does not start")
                                   : found.message;
        findings.append({found.line, false, reason, note});
    }
    return findings;
}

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
    scan.commands = filled.commands;
    SecretMask mask;
    for (const QString &secret : filled.secrets)
        mask.add(secret);

    QStringList selectors;
    for (const ScriptCommand &command : std::as_const(scan.commands)) {
        if (command.type == FORM_FLD_FIND)
            selectors.append(command.value);
    }
    const std::optional<QList<bool>> valid = selectorsAccepted(selectors);
    if (!valid)
        printLine(
            err,
            QStringLiteral("%1: the web engine did not answer; selectors not checked").arg(path));

    QList<CheckFinding> findings = placeholderFindings(filled) + checkScript(scan, valid);
    std::stable_sort(findings.begin(), findings.end(),
                     [](const CheckFinding &a, const CheckFinding &b) { return a.line < b.line; });
    qsizetype warnings = 0, notes = 0;
    for (const CheckFinding &finding : findings) {
        const QString kind = finding.skipped ? QStringLiteral("skipped: ")
                             : finding.note  ? QStringLiteral("note: ")
                                             : QStringLiteral("warning: ");
        // A zero byte quoted from the script would not show.
        printLine(out,
                  scriptLineTag(path, finding.line) + kind +
                      mask.apply(QString(finding.reason).replace(QChar(0), QLatin1String("\\0"))));
        warnings += finding.skipped || finding.note ? 0 : 1;
        notes += finding.note ? 1 : 0;
    }
    bool folderUnusable = false;
    if (!downloadFolder.isEmpty()) {
        if (const QString problem = downloadFolderProblem(downloadFolder); !problem.isEmpty()) {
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
    return findings.size() == notes && !folderUnusable ? 0 : 1;
}
