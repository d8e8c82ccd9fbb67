#include "secretmask.h"

#include "jsliteral.h"

#include <QRegularExpression>
#include <QUrl>
#include <QVarLengthArray>

#include <algorithm>
#include <functional>
#include <optional>

namespace {
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The byte that "%XX" at `at` stands for; -1 when there is none.
int escapedByte(QStringView text, qsizetype at)
{
    if (at + 2 >= text.size() || text[at] != u'%')
        return -1;
    const int high = hexDigit(text[at + 1]), low = hexDigit(text[at + 2]);
    return high < 0 || low < 0 ? -1 : high << 4 | low;
}

// The character the percent-escapes at `at` stand for, as UTF-8; `length` 0 when there is none.
char32_t escapedCharacter(QStringView text, qsizetype at, qsizetype *length)
{
    *length = 0;
    const int first = escapedByte(text, at);
    if (first < 0)
        return 0;
    int more = 0;
    char32_t c = char32_t(first);
    if ((first & 0xE0) == 0xC0) {
        more = 1;
        c = first & 0x1F;
    } else if ((first & 0xF0) == 0xE0) {
        more = 2;
        c = first & 0x0F;
    } else if ((first & 0xF8) == 0xF0) {
        more = 3;
        c = first & 0x07;
    } else if (first >= 0x80) {
        return 0;
    }
    for (int k = 1; k <= more; ++k) {
        const int byte = escapedByte(text, at + 3 * k);
        if (byte < 0 || (byte & 0xC0) != 0x80)
            return 0;
        c = c << 6 | char32_t(byte & 0x3F);
    }
    *length = 3 * (more + 1);
    return c;
}

// The character at `at`, a surrogate pair as one.
char32_t characterAt(QStringView text, qsizetype at, qsizetype *length)
{
    const QChar c = text[at];
    if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
        *length = 2;
        return QChar::surrogateToUcs4(c, text[at + 1]);
    }
    *length = 1;
    return c.unicode();
}

char32_t folded(char32_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
    return QChar::toCaseFolded(c);
}

bool isWhiteSpace(char32_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r') || (c >= 0x80 && QChar::isSpace(c));
}

// How long the one character of white space at `at` is, as written, percent-encoded or as the
// '+' a form sends for a space; 0 when there is none.
qsizetype whiteSpaceAt(QStringView text, qsizetype at)
{
    if (at >= text.size())
        return 0;
    if (text[at] == u'+')
        return 1;
    qsizetype length = 0;
    if (text[at] == u'%' && isWhiteSpace(escapedCharacter(text, at, &length)) && length > 0)
        return length;
    return isWhiteSpace(characterAt(text, at, &length)) ? length : 0;
}

// Not a character: the step of a run of white space.
constexpr char32_t WhiteSpaceRun = 0xFFFFFFFF;

// The steps of `form` as apply() finds it: its characters case-folded, each run of white space
// one step, the white space at its ends left out.
QList<char32_t> stepsOf(QStringView form)
{
    QList<char32_t> steps;
    for (qsizetype i = 0, length = 0; i < form.size(); i += length) {
        const char32_t c = characterAt(form, i, &length);
        if (!isWhiteSpace(c))
            steps.append(folded(c));
        else if (steps.isEmpty() || steps.last() != WhiteSpaceRun)
            steps.append(WhiteSpaceRun);
    }
    if (!steps.isEmpty() && steps.last() == WhiteSpaceRun)
        steps.removeLast();
    if (!steps.isEmpty() && steps.first() == WhiteSpaceRun)
        steps.removeFirst();
    return steps;
}

quint64 stepKey(int node, char32_t step)
{
    return quint64(node) << 32 | step;
}
} // namespace

void SecretMask::add(const QString &secret)
{
    if (m_given.contains(secret) ||
        std::all_of(secret.cbegin(), secret.cend(), [](QChar c) { return c.isSpace(); }))
        return;
    m_given.insert(secret);
    m_secrets.append(secret);
    addForm(secret);
    // Inside a JavaScript string literal the secret is escaped: `"` as `\"`, `\` as `\\`.
    const QString literal = jsStringLiteral(secret);
    addForm(literal.mid(1, literal.size() - 2));
}

void SecretMask::add(const SecretMask &other)
{
    for (const QString &secret : other.m_secrets)
        add(secret);
}

void SecretMask::clear()
{
    *this = SecretMask();
}

void SecretMask::addForm(const QString &form)
{
    const QList<char32_t> steps = stepsOf(form);
    if (steps.isEmpty())
        return;
    if (m_nodes.empty()) {
        m_nodes.emplace_back();
        // Any character may start as its escape does.
        m_asciiStarts.set(u'%');
    }
    int node = 0;
    for (const char32_t step : steps) {
        int to = step == WhiteSpaceRun ? m_nodes[size_t(node)].whiteSpace : next(node, step);
        if (to < 0) {
            to = int(m_nodes.size());
            m_nodes.emplace_back();
            if (step == WhiteSpaceRun)
                m_nodes[size_t(node)].whiteSpace = to;
            else
                m_steps.insert(stepKey(node, step), to);
        }
        node = to;
    }
    m_nodes[size_t(node)].ends = true;
    if (const char32_t first = steps.first(); first < 0x80) {
        m_asciiStarts.set(first);
        if (first >= u'a' && first <= u'z')
            m_asciiStarts.set(first - (u'a' - u'A'));
    }
}

int SecretMask::next(int node, char32_t step) const
{
    return m_steps.value(stepKey(node, step), -1);
}

// How long the longest form of a secret is that `text` holds from `at`; 0 when none is there.
// Each character is taken as written or percent-encoded: a '%' of a secret may be either.
qsizetype SecretMask::longestMatchAt(QStringView text, qsizetype at) const
{
    struct State
    {
        qsizetype at;
        int node;
        bool operator>(const State &o) const { return at != o.at ? at > o.at : node > o.node; }
        bool operator==(const State &o) const { return at == o.at && node == o.node; }
    };
    // Every step moves on in the text: taken in the order of where they stand, the ways that
    // lead to the same place come one after another, and are followed once.
    QVarLengthArray<State, 8> pending;
    const auto follow = [&pending](int node, qsizetype to) {
        if (node < 0)
            return;
        pending.append({to, node});
        std::push_heap(pending.begin(), pending.end(), std::greater<State>());
    };
    follow(0, at);
    qsizetype longest = 0;
    std::optional<State> last;
    while (!pending.isEmpty()) {
        std::pop_heap(pending.begin(), pending.end(), std::greater<State>());
        const State state = pending.back();
        pending.removeLast();
        if (last && *last == state)
            continue;
        last = state;
        const Node &node = m_nodes[size_t(state.node)];
        if (node.ends)
            longest = qMax(longest, state.at - at);
        if (node.whiteSpace >= 0) {
            // The step after a run is a character, never white space as written: the run's end,
            // or a '+' or an escape in it, is where it may follow.
            for (qsizetype j = state.at, length = 0; (length = whiteSpaceAt(text, j)) > 0;) {
                j += length;
                if (j >= text.size() || text[j] == u'+' || text[j] == u'%' ||
                    whiteSpaceAt(text, j) == 0)
                    follow(node.whiteSpace, j);
            }
        }
        if (state.at >= text.size())
            continue;
        qsizetype length = 0;
        const char32_t c = characterAt(text, state.at, &length);
        if (!isWhiteSpace(c))
            follow(next(state.node, folded(c)), state.at + length);
        if (text[state.at] == u'%') {
            const char32_t escaped = escapedCharacter(text, state.at, &length);
            if (length > 0 && !isWhiteSpace(escaped))
                follow(next(state.node, folded(escaped)), state.at + length);
        }
    }
    return longest;
}

QString SecretMask::apply(const QString &text) const
{
    if (m_nodes.empty())
        return maskUrlPasswords(text);
    // One pass for every secret, looking only where one may start: a long transcript stays quick
    // to mask however many secrets a batch holds.
    QString out;
    qsizetype copied = 0;
    qsizetype maskFrom = -1, maskTo = -1;
    const auto flush = [&] {
        if (maskFrom < 0)
            return;
        out += QStringView(text).mid(copied, maskFrom - copied);
        out += MaskText;
        copied = maskTo;
    };
    const QChar *const units = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = units[i].unicode();
        if (u < 0x80) {
            if (!m_asciiStarts.test(u))
                continue;
        } else {
            qsizetype length = 0;
            const char32_t c = characterAt(text, i, &length);
            const char32_t f = folded(c);
            const bool mayStart =
                f < 0x80 ? m_asciiStarts.test(f) : m_steps.contains(stepKey(0, f));
            if (!mayStart)
                continue;
        }
        const qsizetype length = longestMatchAt(text, i);
        if (length == 0)
            continue;
        if (i < maskTo) {
            maskTo = qMax(maskTo, i + length);
            continue;
        }
        flush();
        maskFrom = i;
        maskTo = i + length;
    }
    if (maskFrom < 0)
        return maskUrlPasswords(text);
    flush();
    out += QStringView(text).mid(copied);
    return maskUrlPasswords(out);
}

namespace {
// scheme://user:password@ — the password runs to the last '@' before the host's end.
const QRegularExpression &urlUserInfo()
{
    static const QRegularExpression userInfo(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^/?#@:\\s]*:)([^/?#\\s]*)@"));
    return userInfo;
}

void appendPasswordForms(QStringList &forms, const QString &written)
{
    // A URL prints its password encoded, decoded or half of each; add() covers every mix of
    // the decoded one, and the written one stays for escapes that are not UTF-8.
    for (const QString &form : {written, QUrl::fromPercentEncoding(written.toUtf8())}) {
        if (!form.isEmpty() && !forms.contains(form))
            forms.append(form);
    }
}
} // namespace

QString maskUrlPasswords(const QString &text)
{
    if (!text.contains(QLatin1String("://")))
        return text;
    QString out = text;
    out.replace(urlUserInfo(), QStringLiteral("\\1") + MaskText + QLatin1Char('@'));
    return out;
}

QStringList urlPasswords(const QString &text)
{
    QStringList forms;
    if (!text.contains(QLatin1String("://")))
        return forms;
    const QUrl whole(text.trimmed());
    if (whole.isValid())
        appendPasswordForms(forms, whole.password(QUrl::FullyEncoded));
    for (auto it = urlUserInfo().globalMatch(text); it.hasNext();)
        appendPasswordForms(forms, it.next().captured(2));
    return forms;
}
