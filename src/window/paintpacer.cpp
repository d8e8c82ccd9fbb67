/*
 * Holds back a widget's painting by switching its updates off until the timer, or a pace after the
 * frame's end, resumes them.
 */
#include "paintpacer.h"

#include <QTimer>
#include <QWidget>

PaintPacer::PaintPacer(QWidget *widget, int frameMs, QObject *parent)
    : QObject(parent), m_widget(widget), m_frameMs(frameMs), m_frameEnd(new QTimer(this))
{
    m_frameEnd->setSingleShot(true);
    connect(m_frameEnd, &QTimer::timeout, this, &PaintPacer::resume);
}

void PaintPacer::pace()
{
    if (!m_frame.isValid() || m_frame.elapsed() >= m_frameMs) {
        resume();
        return;
    }
    m_widget->setUpdatesEnabled(false);
    // A running timer is not restarted, so steady changes cannot postpone the paint.
    if (!m_frameEnd->isActive())
        m_frameEnd->start(int(m_frameMs - m_frame.elapsed()));
}

void PaintPacer::resume()
{
    m_frameEnd->stop();
    m_widget->setUpdatesEnabled(true);
    m_frame.start();
}
