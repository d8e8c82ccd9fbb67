/*
 * Retakes a picture of one flat colour on a timer until it shows something or the looks run out,
 * then encodes it in memory and writes the same bytes to each file. The progress travels in
 * saveLooking's arguments, copied into each callback, so no state is shared between calls.
 */
#include "pagepicture.h"

#include <QBuffer>
#include <QTimer>

namespace {
constexpr int LookAgainMs = 100;
constexpr int Looks = 10;

bool isBlank(const QImage &image)
{
    if (image.isNull())
        return true;
    // Four bytes a pixel, so that a scan line can be read as QRgb; alpha no longer counts in the
    // comparison.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            if (line[x] != first)
                return false;
        }
    }
    return true;
}

void saveLooking(const QImage &picture, PictureRetake retake, const QList<OutputFile> &files,
                 QObject *context, std::function<bool()> mayWait,
                 std::function<void(const QStringList &)> done, int look)
{
    // `look` counts the retakes so far: 0 to 9 may wait, so the tenth retake is saved even if
    // blank.
    if (isBlank(picture) && look < Looks && mayWait()) {
        QTimer::singleShot(LookAgainMs, context, [=] {
            retake([=](const QImage &again) {
                // Passing Looks fails the test above, so the earlier picture is saved without
                // another wait.
                if (again.isNull())
                    saveLooking(picture, retake, files, context, mayWait, done, Looks);
                else
                    saveLooking(again, retake, files, context, mayWait, done, look + 1);
            });
        });
        return;
    }
    // Encoded once, however many files take it.
    QByteArray png;
    QBuffer buffer(&png);
    const bool encoded =
        !picture.isNull() && buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG");
    QStringList problems;
    for (const OutputFile &file : files) {
        // Stands when nothing was encoded; writeOutput is then not called.
        QString problem = QStringLiteral("the page could not be grabbed");
        if (encoded &&
            writeOutput(
                file, [&png](QIODevice &out) { return out.write(png) == png.size(); }, &problem))
            problem.clear();
        problems.append(problem);
    }
    done(problems);
}
} // namespace

void savePagePicture(const QImage &picture, PictureRetake retake, const QList<OutputFile> &files,
                     QObject *context, std::function<bool()> mayWait,
                     std::function<void(const QStringList &)> done)
{
    saveLooking(picture, std::move(retake), files, context, std::move(mayWait), std::move(done), 0);
}
