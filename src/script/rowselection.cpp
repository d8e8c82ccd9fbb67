#include "rowselection.h"

#include <climits>

namespace {
// A whole number from 1 up, in plain digits.
std::optional<int> positive(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    // A number past any file's lines is still a number: it reaches past the end.
    QStringView digits(text);
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.mid(1);
    const int value = digits.size() > 9 ? INT_MAX : digits.toInt();
    if (value < 1)
        return std::nullopt;
    return value;
}
} // namespace

std::optional<LineRange> parseLineRange(const QString &text, QString *error)
{
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    const std::optional<int> first = dash < 0 ? std::nullopt : positive(text.left(dash));
    const QString lastText = dash < 0 ? QString() : text.mid(dash + 1);
    const std::optional<int> last =
        lastText.isEmpty() ? std::optional<int>(INT_MAX) : positive(lastText);
    if (!first || !last || *last < *first) {
        *error =
            QStringLiteral("needs data-file lines A-B or A- (1 <= A <= B), not \"%1\"").arg(text);
        return std::nullopt;
    }
    return LineRange{*first, lastText.isEmpty() ? -1 : *last};
}

std::optional<Shard> parseShard(const QString &text, QString *error)
{
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    const std::optional<int> index = slash < 0 ? std::nullopt : positive(text.left(slash));
    const std::optional<int> count = slash < 0 ? std::nullopt : positive(text.mid(slash + 1));
    if (!index || !count || *index > *count) {
        *error = QStringLiteral("needs K/N (1 <= K <= N), not \"%1\"").arg(text);
        return std::nullopt;
    }
    return Shard{*index, *count};
}

QList<int> selectRows(const QList<int> &rowLines, const std::optional<LineRange> &range,
                      const std::optional<Shard> &shard)
{
    QList<int> taken;
    for (int position = 0; position < rowLines.size(); ++position) {
        const int line = rowLines.at(position);
        if (range && (line < range->first || (range->last >= 0 && line > range->last)))
            continue;
        if (shard && position % shard->count != shard->index - 1)
            continue;
        taken.append(position);
    }
    return taken;
}
