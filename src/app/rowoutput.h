#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdio>
#include <functional>

// The lines of rows that run at once, written as if the rows had run one after another: the
// earliest row not yet done writes as it goes, and every later row's lines are held until the
// rows before it are done, then written together. Rows are numbered from 0 in the batch's order.
class RowOutput
{
public:
    using Writer = std::function<void(FILE *, const QString &)>;
    explicit RowOutput(Writer write) : m_write(std::move(write)) {}

    void write(int row, FILE *stream, const QString &text);
    // Every line of `row` has been given; the rows after it may follow.
    void finishRow(int row);
    // Writes whatever is still held, in row order, as when a batch stops before its end.
    void flushAll();

private:
    struct Line
    {
        FILE *stream;
        QString text;
    };
    void writeHeld(int row);

    Writer m_write;
    QMap<int, QList<Line>> m_held;
    QSet<int> m_finished;
    int m_first = 0; // the earliest row not yet done
};
