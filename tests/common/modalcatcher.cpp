/*
 * Polls every 10 ms for an open message box, since its caller is blocked while the box's own event
 * loop still fires timers, then records and closes it.
 */
#include "modalcatcher.h"

#include <QApplication>
#include <QMessageBox>

ModalCatcher::ModalCatcher(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalCatcher::poll);
    m_timer.start();
}

void ModalCatcher::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    Box seen{box->windowTitle(), box->text(), box->icon() == QMessageBox::Critical};
    m_boxes.append(seen);
    if (onBox)
        onBox(seen);
    box->done(QMessageBox::Ok);
}
