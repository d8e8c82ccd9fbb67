/*
 * Keeps the output of parallel rows in order around m_first: `write` holds the lines of other rows
 * until finishRow reaches them.
 */
#include "rowoutput.h"

void RowOutput::write(int row, FILE *stream, const QString &text)
{
    if (row == m_first)
        m_write(stream, text);
    else
        m_held[row].append(Line{stream, text});
}

void RowOutput::finishRow(int row)
{
    m_finished.insert(row);
    // If rows 1 and 2 ended before row 0, finishing row 0 writes both, then what row 3 has so far,
    // and row 3 writes directly from there.
    while (m_finished.remove(m_first)) {
        ++m_first;
        writeHeld(m_first);
    }
}

void RowOutput::flushAll()
{
    while (!m_held.isEmpty())
        writeHeld(m_held.firstKey());
}

void RowOutput::writeHeld(int row)
{
    const QList<Line> lines = m_held.take(row);
    for (const Line &line : lines)
        m_write(line.stream, line.text);
}
