#include "rowlanes.h"

#include "stravenor.h"

RowLanes::RowLanes(Stravenor &first, int count, int rows) : m_rows(rows)
{
    m_lanes.resize(size_t(qMax(1, qMin(count, rows))));
    m_lanes.front().window = &first;
    for (size_t i = 1; i < m_lanes.size(); ++i) {
        Lane &lane = m_lanes[i];
        lane.owned = std::make_unique<Stravenor>();
        lane.window = lane.owned.get();
        lane.window->setRunSettings(first.runSettings());
        // Only the first lane stands for the program: closing it ends the program.
        lane.window->setAttribute(Qt::WA_QuitOnClose, false);
        // Shown as far as the toolkit knows, so its page renders, but never on screen.
        lane.window->setAttribute(Qt::WA_DontShowOnScreen);
        lane.window->show();
    }
}

RowLanes::~RowLanes() = default;

void RowLanes::handOut()
{
    for (size_t i = 0; i < m_lanes.size() && m_next < m_rows; ++i) {
        if (m_lanes[i].busy)
            continue;
        m_lanes[i].busy = true;
        ++m_busy;
        // rowDue may stop the batch, or end the row at once and free the lane again.
        emit rowDue(int(i), m_next++);
    }
}

void RowLanes::release(int lane)
{
    Lane &l = m_lanes.at(size_t(lane));
    if (!l.busy)
        return;
    l.busy = false;
    --m_busy;
}

void RowLanes::closeOthers()
{
    for (size_t i = 1; i < m_lanes.size(); ++i) {
        m_lanes[i].owned.reset();
        m_lanes[i].window = nullptr;
    }
    m_lanes.resize(1);
}
