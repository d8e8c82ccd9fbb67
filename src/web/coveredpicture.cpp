#include "coveredpicture.h"

#include "onceanswer.h"
#include "pagescript.h"
#include "scriptpage.h"
#include "scriptworld.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <cmath>
#include <utility>

namespace {
// A page that answers nothing for this long is busy in a loop of its own, or gone.
constexpr int AnswerBoundMs = 1000;
constexpr int Tries = 3;
// Between looks at a view that does not show the covers yet.
constexpr int LookMs = 20;
// How far from black a pixel of a cover may be, as the view blends it.
constexpr int Dark = 16;

using Done = std::function<void(const QImage &, const QString &)>;

// The answer of our cover code to `action`, or an invalid one when the page did not answer in
// time.
void ask(ScriptPage *page, const QString &action, const QStringList &secrets, QObject *context,
         std::function<void(const QVariant &)> answer)
{
    const OnceAnswer<QVariant> tell(
        context, AnswerBoundMs, [] { return QVariant(); }, std::move(answer));
    page->runJavaScript(
        callPageScript("secretcover", PageInput().add("action", action).add("secrets", secrets)),
        ScriptWorld::Ours, [tell](const QVariant &answered) { tell(answered); });
}

QString noAnswer()
{
    return QStringLiteral("the page did not answer in time to cover its secrets");
}

QString notCovered()
{
    return QStringLiteral("a secret on the page could not be covered");
}

QString notDrawn()
{
    return QStringLiteral("the page did not draw the covers of its secrets");
}

// Whether `picture` shows each of `covers` ([left, top, right, bottom] in the page's pixels,
// `scale` picture pixels each) in the covers' colour, black. Pixels the edges cut are left out.
bool showsCovers(const QImage &picture, const QVariantList &covers, qreal scale)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (const QVariant &cover : covers) {
        const QVariantList edges = cover.toList();
        if (edges.size() != 4)
            return false;
        const QRect box = QRect(QPoint(int(std::ceil(edges.at(0).toDouble() * scale)),
                                       int(std::ceil(edges.at(1).toDouble() * scale))),
                                QPoint(int(std::floor(edges.at(2).toDouble() * scale)) - 1,
                                       int(std::floor(edges.at(3).toDouble() * scale)) - 1))
                              .intersected(rgb.rect());
        for (int y = box.top(); y <= box.bottom(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            for (int x = box.left(); x <= box.right(); ++x) {
                if (qRed(line[x]) > Dark || qGreen(line[x]) > Dark || qBlue(line[x]) > Dark)
                    return false;
            }
        }
    }
    return true;
}

struct Covering
{
    QPointer<ScriptPage> page;
    QPointer<QWidget> view;
    QStringList secrets;
    QPointer<QObject> context;
    int paintBoundMs = 0;
    Done done;

    // Takes the covers away, and only then tells: what the run does next finds the page as it
    // was.
    void finish(const QImage &picture, const QString &problem) const
    {
        if (!page || !context) {
            giveUp();
            return;
        }
        const Done tell = done;
        ask(page, QStringLiteral("uncover"), {}, context,
            [tell, picture, problem](const QVariant &) { tell(picture, problem); });
    }

    // A page that did not answer is asked to take the covers away, should it wake, before
    // anything else it is asked; nobody waits for it.
    void giveUp() const
    {
        if (page)
            page->runJavaScript(
                callPageScript("secretcover", PageInput().add("action", QStringLiteral("uncover"))),
                ScriptWorld::Ours);
        if (context)
            done(QImage(), noAnswer());
    }

    void attempt(int triesLeft) const
    {
        if (!page) {
            giveUp();
            return;
        }
        const Covering self = *this;
        ask(page, QStringLiteral("cover"), secrets, context,
            [self, triesLeft](const QVariant &covered) {
                if (!covered.isValid() || !self.page) {
                    self.giveUp();
                    return;
                }
                if (!covered.toMap().value(QStringLiteral("ok")).toBool()) {
                    self.finish(QImage(), notCovered());
                    return;
                }
                QElapsedTimer sinceCovered;
                sinceCovered.start();
                self.page->whenPainted(self.context, self.paintBoundMs,
                                       [self, triesLeft, sinceCovered](bool painted) {
                                           if (painted)
                                               self.confirm(triesLeft, sinceCovered);
                                           else
                                               self.finish(QImage(), notDrawn());
                                       });
            });
    }

    // Checks that the covers still cover every place, on top, and takes the picture once it
    // shows them: the view may show an older frame for a moment after the page drew them.
    void confirm(int triesLeft, const QElapsedTimer &sinceCovered) const
    {
        if (!page) {
            giveUp();
            return;
        }
        const Covering self = *this;
        ask(page, QStringLiteral("check"), secrets, context,
            [self, triesLeft, sinceCovered](const QVariant &checked) {
                if (!checked.isValid() || !self.page) {
                    self.giveUp();
                    return;
                }
                const QVariantMap answer = checked.toMap();
                if (!answer.value(QStringLiteral("ok")).toBool()) {
                    if (answer.value(QStringLiteral("moved")).toBool() && triesLeft > 1)
                        self.attempt(triesLeft - 1);
                    else
                        self.finish(QImage(), notCovered());
                    return;
                }
                const QImage picture = self.view ? self.view->grab().toImage() : QImage();
                if (picture.isNull()) {
                    self.finish(picture, QStringLiteral("the page could not be grabbed"));
                } else if (showsCovers(picture, answer.value(QStringLiteral("covers")).toList(),
                                       picture.devicePixelRatio() * self.page->zoomFactor())) {
                    self.finish(picture, QString());
                } else if (sinceCovered.elapsed() < self.paintBoundMs) {
                    QTimer::singleShot(LookMs, self.context, [self, triesLeft, sinceCovered] {
                        self.confirm(triesLeft, sinceCovered);
                    });
                } else {
                    self.finish(QImage(), notDrawn());
                }
            });
    }
};
} // namespace

void takeCoveredPicture(ScriptPage *page, QWidget *view, const QStringList &secrets,
                        QObject *context, int paintBoundMs,
                        std::function<void(const QImage &picture, const QString &problem)> done)
{
    Covering{page, view, secrets, context, paintBoundMs, std::move(done)}.attempt(Tries);
}
