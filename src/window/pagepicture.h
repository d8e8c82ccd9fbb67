#pragma once

#include "outputfile.h"

#include <QImage>
#include <QList>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;

// Saves `picture`, taken of `view`, as a PNG file to each of `files` (writeOutput). The engine
// paints a page a moment after it has loaded, so a picture taken right after a load can be blank:
// `view` is then taken again every 100 ms, for up to a second, while `mayWait` allows it. `done`
// gets, for each file in order, the empty text once the picture is saved there, else what went
// wrong; it runs at once when there is nothing to wait for, and only while `context` is alive.
void savePagePicture(QWidget *view, const QImage &picture, const QList<OutputFile> &files,
                     QObject *context, std::function<bool()> mayWait,
                     std::function<void(const QStringList &)> done);
