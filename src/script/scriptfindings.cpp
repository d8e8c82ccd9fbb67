#include "scriptfindings.h"

#include "keywords.h"
#include "scriptrules.h"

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

QString attributeProblem(const QString &value)
{
    const std::optional<AttributeAssignment> attribute = splitAttribute(value);
    if (!attribute)
        return QStringLiteral("\"%1\" is not in the form name=value: the run fails here")
            .arg(value);
    if (attribute->name.isEmpty())
        return QStringLiteral("\"%1\" names no attribute: nothing is set").arg(value);
    if (!isValidAttributeName(attribute->name))
        return QStringLiteral("\"%1\" is not a valid attribute name: the page refuses it and "
                              "nothing is set")
            .arg(attribute->name);
    return QString();
}

// Judged by the rule the run itself applies.
QString waitProblem(const QString &value)
{
    bool isNumber = false;
    const int asWritten = value.toInt(&isNumber, 10);
    const int delay = waitDelayFor(value);
    if (!isNumber)
        return QStringLiteral("\"%1\" is not a number of milliseconds: WAIT does not wait")
            .arg(value);
    if (delay != asWritten)
        return QStringLiteral("%1 is outside 0 to %2 milliseconds: WAIT waits %3")
            .arg(value)
            .arg(WaitLimitMs)
            .arg(delay);
    return QString();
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
    const QString problem = command.type == FORM_FLD_SET_ATTR ? attributeProblem(value)
                            : command.type == WAIT            ? waitProblem(value)
                                                              : QString();
    if (!problem.isEmpty())
        problems.append(problem);
    return problems;
}

// Goes through a script's commands in order, knowing what a run would know at each: the element
// found last and where, the load that has replaced its page since, and the page a relative load
// starts from.
class CommandChecker
{
public:
    CommandChecker(const std::optional<QList<bool>> &selectorValid, QList<CheckFinding> &findings)
        : m_selectorValid(selectorValid), m_findings(findings)
    {}

    void check(const ScriptCommand &command)
    {
        m_line = command.line;
        for (const QString &problem : valueProblems(command))
            warn(problem);
        checkElement(command.type);
        if (waitsForLoad(command.type) && m_found && m_replacedOn == 0)
            m_replacedOn = command.line;
        follow(command);
    }

private:
    void warn(const QString &reason) { m_findings.append({m_line, false, reason}); }

    void checkElement(CommandType type)
    {
        if (!isElementCommand(type))
            return;
        if (!m_found)
            warn(QStringLiteral("%1 before any FORM_FLD_FIND: the run fails here")
                     .arg(commandName(type)));
        else if (m_replacedOn > 0)
            warn(QStringLiteral("%1 acts on the element found on line %2, but line %3 loads "
                                "another page: nothing is done (FORM_FLD_FIND again after the "
                                "load)")
                     .arg(commandName(type))
                     .arg(m_foundOn)
                     .arg(m_replacedOn));
    }

    // Where the command leaves the run: on which page, with which element.
    void follow(const ScriptCommand &command)
    {
        const QString &value = command.value;
        switch (command.type) {
        case LOAD_ABSOLUTE_URL:
            if (!isAbsoluteLoadUrl(QUrl(value)))
                warn(
                    QStringLiteral("\"%1\" is not an absolute URL: the run fails here").arg(value));
            m_page = value;
            break;
        case LOAD_RELATIVE_URL:
            if (m_page && !hasFolders(QUrl(*m_page)))
                warn(QStringLiteral("\"%1\" is relative to %2, which has no folder: the run fails "
                                    "here")
                         .arg(value, *m_page));
            m_page.reset();
            break;
        case FORM_FLD_EXE_JAVA_SCRIPT:
        case FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL:
        case FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR:
            m_page.reset(); // the page's script may have gone anywhere
            break;
        case FORM_FLD_FIND:
            m_found = true;
            m_foundOn = command.line;
            m_replacedOn = 0;
            if (m_selectorValid && m_findIndex < m_selectorValid->size() &&
                !m_selectorValid->at(m_findIndex))
                warn(QStringLiteral("\"%1\" is not a valid CSS selector: the run fails here")
                         .arg(value));
            ++m_findIndex;
            break;
        default:
            break;
        }
    }

    const std::optional<QList<bool>> &m_selectorValid;
    QList<CheckFinding> &m_findings;
    int m_line = 0;
    bool m_found = false;
    int m_foundOn = 0, m_replacedOn = 0; // the last search, and the first load after it
    qsizetype m_findIndex = 0;
    // The page a relative load starts from, while it is known: the view starts on about:blank,
    // and only an absolute load says for sure where it is afterwards.
    std::optional<QString> m_page = QStringLiteral("about:blank");
};
} // namespace

QList<CheckFinding> checkScript(const ScriptScan &scan,
                                const std::optional<QList<bool>> &selectorValid)
{
    QList<CheckFinding> findings;
    for (const SkippedLine &skipped : scan.skipped)
        findings.append({skipped.line, true, skipReason(skipped)});
    CommandChecker checker(selectorValid, findings);
    for (const ScriptCommand &command : scan.commands)
        checker.check(command);
    sortByLine(findings);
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

void sortByLine(QList<CheckFinding> &findings)
{
    std::stable_sort(findings.begin(), findings.end(),
                     [](const CheckFinding &a, const CheckFinding &b) { return a.line < b.line; });
}
