#pragma once

#include <QImage>
#include <QString>

#include <functional>

class QObject;
class QWidget;

// Saves `picture`, taken of `view` when a run failed, as a PNG file at `path`, whole or not at all
// (saveWhole). The engine paints a page a moment after it has loaded, so a picture taken right
// after a load can be blank: `view` is then taken again every 100 ms, for up to a second, while
// `mayWait` allows it. `done` gets the empty text once the picture is saved, else what went wrong;
// it runs at once when there is nothing to wait for, and only while `context` is alive.
void savePagePicture(QWidget *view, const QImage &picture, const QString &path, QObject *context,
                     std::function<bool()> mayWait, std::function<void(const QString &)> done);
