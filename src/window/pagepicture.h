#pragma once

#include "outputfile.h"

#include <QImage>
#include <QList>
#include <QStringList>

#include <functional>

class QObject;

// Takes a picture of the page again and hands it to `got`: a null one when none could be taken.
using PictureRetake = std::function<void(std::function<void(const QImage &)> got)>;

// Saves `picture`, taken of the page, as a PNG file to each of `files` (writeOutput). The engine
// paints a page a moment after it has loaded, so a picture taken right after a load can be blank:
// it is then taken again (`retake`) every 100 ms, for up to a second, while `mayWait` allows it; a
// retake that gives none ends the looking with the picture had. `done` gets, for each file in
// order, the empty text once the picture is saved there, else what went wrong; it runs at once when
// there is nothing to wait for, and only while `context` is alive.
void savePagePicture(const QImage &picture, PictureRetake retake, const QList<OutputFile> &files,
                     QObject *context, std::function<bool()> mayWait,
                     std::function<void(const QStringList &)> done);
