#include "placeholders.h"

#include "jsliteral.h"

#include <QtGlobal>

#include <algorithm>

namespace {
const QLatin1StringView Open("{{");
const QLatin1StringView Close("}}");
const QLatin1StringView EnvPrefix("env:");
// The one placeholder that stands for text of its own rather than a value: "{{" itself.
const QLatin1StringView LiteralOpen("\"{{\"");

QString givenNames(const RunValues &values)
{
    if (values.named.isEmpty())
        return QStringLiteral("none");
    return values.named.keys().join(QLatin1String(", "));
}

// Fills in one command's value, noting what it finds on the command's line.
class ValueFiller
{
public:
    ValueFiller(const RunValues &values, const EnvironmentLookup &environment, FilledScript &out)
        : m_values(values), m_environment(environment), m_out(out)
    {}

    QString fill(const ScriptCommand &command)
    {
        const QString &value = command.value;
        if (!value.contains(Open))
            return value;
        m_line = command.line;
        m_javaScript = isJavaScriptCommand(command.type);
        QString filled;
        QStringList kept;
        qsizetype from = 0;
        for (;;) {
            const qsizetype open = value.indexOf(Open, from);
            if (open < 0)
                break;
            const qsizetype close = value.indexOf(Close, open + Open.size());
            if (close < 0) {
                // Only where placeholders are sure to be meant: elsewhere it is the script's text.
                if (m_values.given)
                    note(PlaceholderFinding::Unfillable,
                         QStringLiteral("a \"{{\" that no \"}}\" closes: write {{\"{{\"}} for "
                                        "\"{{\" itself"));
                break;
            }
            filled += QStringView(value).mid(from, open - from);
            from = close + Close.size();
            const QString written = value.mid(open, from - open);
            const QString name =
                value.mid(open + Open.size(), close - open - Open.size()).trimmed();
            const bool quoted = open > 0 && from < value.size() && isQuote(value.at(open - 1)) &&
                                value.at(from) == value.at(open - 1);

            if (name.startsWith(EnvPrefix)) {
                const QString variable = name.mid(EnvPrefix.size()).trimmed();
                const std::optional<QString> found =
                    variable.isEmpty() ? std::nullopt : m_environment(variable);
                if (!found) {
                    note(PlaceholderFinding::Unfillable,
                         written +
                             QStringLiteral(" names an environment variable that is not set"));
                    filled += written;
                    continue;
                }
                // Whatever the environment holds may be a password, a token, a key.
                m_out.secrets.append(*found);
                filled += asValue(*found, written, quoted);
            } else if (!m_values.given) {
                if (!kept.contains(written))
                    kept.append(written);
                filled += written;
            } else if (name == LiteralOpen) {
                filled += Open;
            } else if (const auto it = m_values.named.constFind(name);
                       it != m_values.named.cend()) {
                filled += asValue(*it, written, quoted);
            } else {
                note(PlaceholderFinding::Unfillable,
                     written + QStringLiteral(" names no value given to this run (given: %1)")
                                   .arg(givenNames(m_values)));
                filled += written;
            }
        }
        filled += QStringView(value).mid(from);
        if (!kept.isEmpty())
            note(PlaceholderFinding::KeptAsWritten,
                 kept.join(QLatin1String(", ")) +
                     QStringLiteral(" used as written: no -var or data given"));
        return filled;
    }

private:
    static bool isQuote(QChar c)
    {
        return c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`');
    }

    QString asValue(const QString &value, const QString &written, bool quoted)
    {
        if (!m_javaScript)
            return value;
        if (quoted)
            note(PlaceholderFinding::QuotedInJavaScript,
                 written + QStringLiteral(" stands for a JavaScript string with quotes of its own: "
                                          "the quotes around it become part of the text"));
        return jsStringLiteral(value);
    }

    // A placeholder written twice on a line is told once.
    void note(PlaceholderFinding::Kind kind, const QString &message)
    {
        const PlaceholderFinding found{m_line, kind, message};
        for (auto it = m_out.findings.crbegin(); it != m_out.findings.crend() && it->line == m_line;
             ++it) {
            if (*it == found)
                return;
        }
        m_out.findings.append(found);
    }

    const RunValues &m_values;
    const EnvironmentLookup &m_environment;
    FilledScript &m_out;
    int m_line = 0;
    bool m_javaScript = false;
};
} // namespace

EnvironmentLookup processEnvironment()
{
    return [](const QString &name) -> std::optional<QString> {
        const QByteArray key = name.toLocal8Bit();
        // A name with '=' or a zero byte would read another variable, or none at all.
        if (key.contains('=') || key.contains('\0') || !qEnvironmentVariableIsSet(key.constData()))
            return std::nullopt;
        return qEnvironmentVariable(key.constData());
    };
}

QString valueNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("a value needs a name");
    if (name != name.trimmed())
        return QStringLiteral("\"%1\" has spaces around it, which a placeholder's name never has")
            .arg(name);
    if (name.startsWith(EnvPrefix))
        return QStringLiteral("\"%1\" cannot name a value: {{env:...}} always stands for the "
                              "environment")
            .arg(name);
    if (name.contains(Open) || name.contains(Close))
        return QStringLiteral("\"%1\" cannot name a value: a placeholder's name holds no \"{{\" "
                              "or \"}}\"")
            .arg(name);
    return QString();
}

bool FilledScript::canRun() const
{
    return std::none_of(findings.cbegin(), findings.cend(), [](const PlaceholderFinding &f) {
        return f.kind == PlaceholderFinding::Unfillable;
    });
}

FilledScript::Refusal FilledScript::refusal() const
{
    Refusal refusal;
    const PlaceholderFinding *first = nullptr;
    for (const PlaceholderFinding &found : findings) {
        if (found.kind != PlaceholderFinding::Unfillable)
            continue;
        if (!first)
            first = &found;
        refusal.lines.append(QStringLiteral("Line ") + QString::number(found.line) +
                             QStringLiteral(": ") + found.message);
    }
    if (!first)
        return refusal;
    refusal.line = first->line;
    refusal.message = first->message;
    if (refusal.lines.size() > 1)
        refusal.message +=
            QStringLiteral(" (and %1 more that cannot be filled in; -check lists them)")
                .arg(refusal.lines.size() - 1);
    return refusal;
}

FilledScript fillPlaceholders(const ScriptCommandList &commands, const RunValues &values,
                              const EnvironmentLookup &environment)
{
    FilledScript out;
    out.commands.reserve(commands.size());
    ValueFiller filler(values, environment, out);
    for (const ScriptCommand &command : commands)
        out.commands.append(ScriptCommand(command.type, filler.fill(command), command.line));
    // A secret given to the run stays secret wherever it turns up, used in the script or not.
    for (const QString &name : values.secretNames) {
        if (const auto it = values.named.constFind(name); it != values.named.cend())
            out.secrets.append(*it);
    }
    return out;
}
