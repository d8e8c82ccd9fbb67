#pragma once

#include <QObject>

#include <memory>
#include <vector>

class Stravenor;

// The windows a batch runs its rows on, and which row each runs: the program's own window is the
// first lane, and every other lane is a window of its own, never on screen, with its own page.
// Rows are handed out in order, each to the next free lane.
class RowLanes : public QObject
{
    Q_OBJECT
public:
    // `count` lanes in all for `rows` rows; never more lanes than rows.
    RowLanes(Stravenor &first, int count, int rows);
    ~RowLanes() override;

    int count() const { return int(m_lanes.size()); }
    Stravenor &window(int lane) const { return *m_lanes.at(size_t(lane)).window; }

    // Gives every free lane its next row, by rowDue, while rows are left.
    void handOut();
    // The lane's row is done: the lane is free.
    void release(int lane);
    // No more rows are handed out.
    void stop() { m_next = m_rows; }
    // Every row has been handed out and every lane is free again.
    bool done() const { return m_next >= m_rows && m_busy == 0; }
    // Closes the lanes other than the first.
    void closeOthers();

signals:
    // `lane` is to run the row numbered `row`, from 0 in the batch's order.
    void rowDue(int lane, int row);

private:
    struct Lane
    {
        Stravenor *window = nullptr;
        std::unique_ptr<Stravenor> owned; // every lane's but the first
        bool busy = false;
    };
    std::vector<Lane> m_lanes;
    int m_rows = 0;
    int m_next = 0;
    int m_busy = 0;
};
