#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

// Answers the modal message boxes that the code under test opens: records each box's icon,
// title and text, then closes it with its default action.
class ModalCatcher : public QObject
{
    Q_OBJECT
public:
    struct Box
    {
        QString title;
        QString text;
        bool critical = false;
    };

    explicit ModalCatcher(QObject *parent = nullptr);
    const QList<Box> &boxes() const { return m_boxes; }
    void clear() { m_boxes.clear(); }
    // Called with each box while it is still open, before it is closed.
    std::function<void(const Box &)> onBox;

private:
    void poll();
    QTimer m_timer;
    QList<Box> m_boxes;
};
