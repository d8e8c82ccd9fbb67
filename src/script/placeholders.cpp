#include "placeholders.h"

#include "jsliteral.h"
#include "secretmask.h"

#include <QLocale>
#include <QUrl>
#include <QtGlobal>

#include <algorithm>
#include <utility>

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
    return shortList(values.named.keys());
}

// Where a placeholder stands in the login of a URL (`scheme://user:password@host`).
enum class InLogin {
    No,
    User,
    Password,
    Whole, // the login has no ':' of its own: the value may hold both, and their ':'
};

// A placeholder as written in a value: {{NAME}} from `open` to `end`.
struct Placeholder
{
    qsizetype open = 0;
    qsizetype end = 0;
    QString written;     // "{{NAME}}", as the script has it
    QString name;        // trimmed
    bool quoted = false; // written between two equal quotes: '{{NAME}}'
    InLogin inLogin = InLogin::No;
};

// The login of the URL that `value` is, as written: from after "scheme://" to the last '@'
// before the host's end, placeholders taken whole, and the first ':' of its own.
struct UrlLogin
{
    qsizetype from = 0;
    qsizetype to = 0;
    qsizetype colon = -1;

    InLogin of(const Placeholder &placeholder) const
    {
        if (placeholder.open < from || placeholder.end > to)
            return InLogin::No;
        if (colon < 0)
            return InLogin::Whole;
        return placeholder.open > colon ? InLogin::Password : InLogin::User;
    }
};

std::optional<UrlLogin> urlLogin(const QString &value)
{
    const auto isLetter = [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    };
    qsizetype i = 0;
    if (value.isEmpty() || !isLetter(value.at(0)))
        return std::nullopt;
    while (i < value.size() && (isLetter(value.at(i)) || value.at(i).isDigit() ||
                                QStringView(u"+.-").contains(value.at(i))))
        ++i;
    if (!QStringView(value).mid(i).startsWith(QLatin1String("://")))
        return std::nullopt;
    UrlLogin login;
    login.from = i + 3;
    qsizetype colon = -1;
    for (i = login.from; i < value.size();) {
        if (QStringView(value).mid(i).startsWith(Open)) {
            const qsizetype close = value.indexOf(Close, i + Open.size());
            if (close < 0)
                break;
            i = close + Close.size();
            continue;
        }
        const QChar c = value.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            break;
        if (c == QLatin1Char('@'))
            login.to = i;
        else if (c == QLatin1Char(':') && colon < 0)
            colon = i;
        ++i;
    }
    if (login.to == 0)
        return std::nullopt;
    // A ':' after the login is the port's.
    login.colon = colon < login.to ? colon : -1;
    return login;
}

// Fills in one command's value, noting what it finds on the command's line.
class ValueFiller
{
public:
    ValueFiller(const RunValues &values, const EnvironmentLookup &environment, FilledScript &out,
                const ReadValues *read = nullptr)
        : m_values(values), m_environment(environment), m_out(out), m_read(read)
    {}

    // Where each name is first read from the page, and which of them are read by now.
    QMap<QString, int> firstReads;
    QSet<QString> readSoFar;
    // The command just filled uses a value read from the page: it is filled in at run time.
    bool late = false;

    // The value filled in; empty when it would grow past its bound.
    QString fill(const ScriptCommand &command)
    {
        const QString &value = command.value;
        late = false;
        if (!value.contains(Open))
            return value;
        m_line = command.line;
        m_javaScript = isJavaScriptCommand(command.type);
        // Only this command's value can hold the login of a URL.
        m_login = command.type == LOAD_ABSOLUTE_URL ? urlLogin(value) : std::nullopt;
        QString filled;
        QStringList kept;
        qsizetype from = 0;
        while (const std::optional<Placeholder> placeholder = nextPlaceholder(value, from)) {
            if (!append(filled, QStringView(value).mid(from, placeholder->open - from)))
                return QString();
            from = placeholder->end;
            if (!fillIn(*placeholder, filled, kept))
                return QString();
        }
        filled += QStringView(value).mid(from);
        if (!kept.isEmpty())
            note(PlaceholderFinding::KeptAsWritten,
                 kept.join(QLatin1String(", ")) + QStringLiteral(" used as written"));
        return filled;
    }

private:
    // The first placeholder of `value` from `from` on; nothing when there is none, or when a
    // "{{" is never closed.
    std::optional<Placeholder> nextPlaceholder(const QString &value, qsizetype from)
    {
        const qsizetype open = value.indexOf(Open, from);
        if (open < 0)
            return std::nullopt;
        const qsizetype close = value.indexOf(Close, open + Open.size());
        if (close < 0) {
            // Only where placeholders are sure to be meant: elsewhere it is the script's text.
            if (m_values.given)
                note(PlaceholderFinding::Unfillable,
                     QStringLiteral("a \"{{\" that no \"}}\" closes: write {{\"{{\"}} for "
                                    "\"{{\" itself"));
            return std::nullopt;
        }
        Placeholder found;
        found.open = open;
        found.end = close + Close.size();
        found.written = value.mid(open, found.end - open);
        found.name = value.mid(open + Open.size(), close - open - Open.size()).trimmed();
        found.quoted = open > 0 && found.end < value.size() && isQuote(value.at(open - 1)) &&
                       value.at(found.end) == value.at(open - 1);
        if (m_login)
            found.inLogin = m_login->of(found);
        return found;
    }

    // Appends what `placeholder` stands for; false when the value would grow past its bound.
    bool fillIn(const Placeholder &placeholder, QString &filled, QStringList &kept)
    {
        if (placeholder.name.startsWith(EnvPrefix))
            return fillInEnvironment(placeholder, filled);
        if (const std::optional<bool> done = fillInRead(placeholder, filled))
            return *done;
        if (!m_values.given) {
            if (!kept.contains(placeholder.written))
                kept.append(placeholder.written);
            filled += placeholder.written;
            return true;
        }
        if (placeholder.name == LiteralOpen) {
            filled += Open;
            return true;
        }
        const auto it = m_values.named.constFind(placeholder.name);
        if (it == m_values.named.cend()) {
            note(PlaceholderFinding::Unfillable,
                 placeholder.written +
                     QStringLiteral(" names no value given to this run (given: %1)")
                         .arg(givenNames(m_values)));
            filled += placeholder.written;
            return true;
        }
        return append(filled, asValue(*it, placeholder));
    }

    // A value read from the page: filled in at run time, when it has been read. Nothing when
    // `placeholder` names no value read.
    std::optional<bool> fillInRead(const Placeholder &placeholder, QString &filled)
    {
        const QString &name = placeholder.name;
        if (m_read) {
            if (const auto it = m_read->values.constFind(name); it != m_read->values.cend())
                return append(filled, asValue(*it, placeholder));
            if (m_read->unread.contains(name)) {
                note(PlaceholderFinding::Unfillable,
                     placeholder.written +
                         QStringLiteral(" has no value: the element it was to be read from was "
                                        "no longer on the page"));
                filled += placeholder.written;
                return true;
            }
            return std::nullopt;
        }
        // A value given under the same name is refused where it is read, not used here.
        if (m_values.given && m_values.named.contains(name))
            return std::nullopt;
        if (readSoFar.contains(name)) {
            late = true;
            filled += placeholder.written;
            return true;
        }
        if (const auto it = firstReads.constFind(name); it != firstReads.cend()) {
            note(PlaceholderFinding::Unfillable,
                 placeholder.written +
                     QStringLiteral(" names a value read from the page only on line %1, after "
                                    "this one")
                         .arg(*it));
            filled += placeholder.written;
            return true;
        }
        return std::nullopt;
    }

    bool fillInEnvironment(const Placeholder &placeholder, QString &filled)
    {
        const QString variable = placeholder.name.mid(EnvPrefix.size()).trimmed();
        const std::optional<QString> found =
            variable.isEmpty() ? std::nullopt : m_environment(variable);
        if (!found) {
            note(PlaceholderFinding::Unfillable,
                 placeholder.written +
                     QStringLiteral(" names an environment variable that is not set"));
            filled += placeholder.written;
            return true;
        }
        // Whatever the environment holds may be a password, a token, a key.
        m_out.secrets.append(*found);
        return append(filled, asValue(*found, placeholder));
    }

    // Checked before each piece goes in: 10,000 placeholders of a 10 MB value would otherwise
    // fill memory before any check after the fact. A whole QString is shared, not copied, into a
    // value that is nothing else.
    template <typename Text> bool append(QString &filled, const Text &piece)
    {
        if (filled.size() + piece.size() <= LargestFilledValue) {
            filled += piece;
            return true;
        }
        note(PlaceholderFinding::Unfillable,
             QStringLiteral("the value filled in would hold more than %1 MiB, the most a "
                            "command's value may hold")
                 .arg(LargestFilledValue / (1024 * 1024)));
        return false;
    }

private:
    static bool isQuote(QChar c)
    {
        return c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`');
    }

    QString asValue(const QString &value, const Placeholder &placeholder)
    {
        if (placeholder.inLogin != InLogin::No)
            return inLogin(value, placeholder.inLogin);
        if (!m_javaScript)
            return value;
        if (placeholder.quoted)
            note(PlaceholderFinding::QuotedInJavaScript,
                 placeholder.written +
                     QStringLiteral(" stands for a JavaScript string with quotes of its own: "
                                    "the quotes around it become part of the text"));
        return jsStringLiteral(value);
    }

    // Encoded, so that whatever the value holds ('@', '/', '#', '%', a space) stays part of the
    // login and the URL loads; a password is a secret as it was given, too.
    QString inLogin(const QString &value, InLogin where)
    {
        const qsizetype colon = value.indexOf(QLatin1Char(':'));
        const QString password = where == InLogin::Password              ? value
                                 : where == InLogin::Whole && colon >= 0 ? value.mid(colon + 1)
                                                                         : QString();
        if (!password.isEmpty() && !m_out.secrets.contains(password))
            m_out.secrets.append(password);
        return QString::fromLatin1(QUrl::toPercentEncoding(
            value, where == InLogin::Whole ? QByteArray(":") : QByteArray()));
    }

public:
    // A placeholder written twice on a line is told once.
    void note(PlaceholderFinding::Kind kind, const QString &message)
    {
        note(kind, m_line, message);
    }
    void note(PlaceholderFinding::Kind kind, int line, const QString &message)
    {
        const PlaceholderFinding found{line, kind, message};
        for (auto it = m_out.findings.crbegin(); it != m_out.findings.crend() && it->line == line;
             ++it) {
            if (*it == found)
                return;
        }
        m_out.findings.append(found);
    }

    const RunValues &m_values;
    const EnvironmentLookup &m_environment;
    FilledScript &m_out;
    const ReadValues *m_read;
    int m_line = 0;
    bool m_javaScript = false;
    std::optional<UrlLogin> m_login;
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
    if (std::any_of(name.cbegin(), name.cend(),
                    [](QChar c) { return c.category() == QChar::Other_Control; }))
        return QStringLiteral("a value's name holds no line break or other control character");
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
            QStringLiteral(" (and %1 more that cannot be filled in)").arg(refusal.lines.size() - 1);
    return refusal;
}

QString shortList(const QStringList &items, qsizetype shown)
{
    if (items.size() <= shown + 1)
        return items.join(QLatin1String(", "));
    return items.mid(0, shown).join(QLatin1String(", ")) + QStringLiteral(", \u2026 and ") +
           QLocale(QLocale::English).toString(items.size() - shown) + QStringLiteral(" more");
}

QString readNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("FORM_FLD_GET_VALUE needs the name of the value it reads");
    const bool allowed = std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
               (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
               (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') ||
               c == QLatin1Char('-') || c == QLatin1Char('.');
    });
    if (!allowed)
        return QStringLiteral("\"%1\" cannot be the name of a value read: a name holds letters, "
                              "digits, '_', '-' and '.' only")
            .arg(name);
    return QString();
}

QStringList readNames(const ScriptCommandList &commands)
{
    QStringList names;
    QSet<QString> seen;
    for (const ScriptCommand &command : commands) {
        if (command.type == FORM_FLD_GET_VALUE && !seen.contains(command.value) &&
            readNameProblem(command.value).isEmpty()) {
            seen.insert(command.value);
            names.append(command.value);
        }
    }
    return names;
}

namespace {
// Filled in or written, a URL's password is printed decoded by the engine's URL.
void keepUrlPasswordsSecret(const QString &value, FilledScript &out)
{
    for (const QString &password : urlPasswords(value))
        if (!out.secrets.contains(password))
            out.secrets.append(password);
}
} // namespace

FilledScript fillReadValues(const ScriptCommand &command, const RunValues &values,
                            const ReadValues &read, const EnvironmentLookup &environment)
{
    FilledScript out;
    ValueFiller filler(values, environment, out, &read);
    QString filled = filler.fill(command);
    keepUrlPasswordsSecret(filled, out);
    out.commands.append(ScriptCommand(command.type, std::move(filled), command.line));
    return out;
}

FilledScript fillPlaceholders(const ScriptCommandList &commands, const RunValues &values,
                              const EnvironmentLookup &environment)
{
    FilledScript out;
    out.commands.reserve(commands.size());
    ValueFiller filler(values, environment, out);
    for (const ScriptCommand &command : commands) {
        if (command.type == FORM_FLD_GET_VALUE && !filler.firstReads.contains(command.value))
            filler.firstReads.insert(command.value, command.line);
    }
    qsizetype total = 0;
    for (const ScriptCommand &command : commands) {
        if (command.type == FORM_FLD_GET_VALUE) {
            // The name is the name as written: it is never filled in.
            const QString &name = command.value;
            if (const QString problem = readNameProblem(name); !problem.isEmpty())
                filler.note(PlaceholderFinding::Unfillable, command.line, problem);
            else if (values.named.contains(name))
                filler.note(PlaceholderFinding::Unfillable, command.line,
                            QStringLiteral("\"%1\" is read from the page here, but a value of "
                                           "that name is also given to this run")
                                .arg(name));
            filler.readSoFar.insert(name);
            out.commands.append(command);
            continue;
        }
        QString filled = filler.fill(command);
        if (filler.late) {
            out.readLater.append(out.commands.size());
            filled = command.value;
        }
        total += filled.size();
        if (total > LargestFilledScript) {
            out.findings.append(
                {command.line, PlaceholderFinding::Unfillable,
                 QStringLiteral("the script filled in would hold more than %1 MiB by this line; "
                                "a run's script holds at most %1 MiB")
                     .arg(LargestFilledScript / (1024 * 1024))});
            break;
        }
        keepUrlPasswordsSecret(filled, out);
        out.commands.append(ScriptCommand(command.type, std::move(filled), command.line));
    }
    // A secret given to the run stays secret wherever it turns up, used in the script or not.
    for (const QString &name : values.secretNames) {
        if (const auto it = values.named.constFind(name); it != values.named.cend())
            out.secrets.append(*it);
    }
    return out;
}
