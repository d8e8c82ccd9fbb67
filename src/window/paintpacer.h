#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;
class QWidget;

// Lets a widget that changes faster than the eye can follow paint at most once a frame: a change
// within a frame of the last paint is painted once the frame is over, with whatever the widget
// shows by then. Every change still happens, and is told as the widget tells it.
class PaintPacer : public QObject
{
    Q_OBJECT
public:
    PaintPacer(QWidget *widget, int frameMs, QObject *parent);

    // The widget is about to change.
    void pace();
    // Paints now, and every change from now on until the next pace.
    void resume();

private:
    QWidget *m_widget;
    int m_frameMs;
    QTimer *m_frameEnd;
    QElapsedTimer m_frame; // since the widget was last let paint
};
