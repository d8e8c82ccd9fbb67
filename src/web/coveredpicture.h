#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;
class ScriptPage;

// Takes a picture of `view`, which shows `page`, in which none of `secrets` shows: every place
// where one does (a text of the page, of its open shadow roots or of its frames of the same site,
// or a field's value that holds one, matched after collapsing white space and ignoring case) is
// covered by an opaque box, drawn by our code in our world and confirmed on top of the page and
// painted before the picture is taken; the boxes are taken away after it. A page that moves what
// is covered meanwhile is covered again, a few times at most. `done` gets the picture, or a null
// one and why there is none: the page did not answer or did not draw within the bound, or a
// cover could not be confirmed. The picture is never taken uncovered. Once, unless `context` is
// gone.
void takeCoveredPicture(ScriptPage *page, QWidget *view, const QStringList &secrets,
                        QObject *context, int paintBoundMs,
                        std::function<void(const QImage &picture, const QString &problem)> done);
