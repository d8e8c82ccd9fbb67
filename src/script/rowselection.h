#pragma once

#include <QList>
#include <QString>

#include <optional>

// Which rows of a data file a run takes: a range of data-file lines (-rows A-B, "A-" to the
// end) and a shard (-shard K/N: every N-th row from the K-th, so that N processes share one
// file without overlap). Both together take the rows that both take.

struct LineRange
{
    int first = 1;
    int last = -1; // -1: to the end
};

struct Shard
{
    int index = 1; // 1..count
    int count = 1;
};

// Nothing when `text` is not "A-B" or "A-" with 1 <= A <= B; `error` then says what the text
// needs ("needs data-file lines A-B ..."), for its option's name to go before it.
std::optional<LineRange> parseLineRange(const QString &text, QString *error);
// Nothing when `text` is not "K/N" with 1 <= K <= N; `error` as for parseLineRange.
std::optional<Shard> parseShard(const QString &text, QString *error);

// The positions (0-based) of the rows taken, in file order. `rowLines` are the rows' data-file
// lines, in file order; the shard counts rows, the range counts lines.
QList<int> selectRows(const QList<int> &rowLines, const std::optional<LineRange> &range,
                      const std::optional<Shard> &shard);
