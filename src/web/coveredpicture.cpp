#include "coveredpicture.h"

#include "onceanswer.h"
#include "pagescript.h"
#include "scriptpage.h"
#include "scriptworld.h"

#include <QPointer>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <utility>

namespace {
// A page that answers nothing for this long is busy in a loop of its own, or gone.
constexpr int AnswerBoundMs = 1000;
constexpr int Tries = 3;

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
                if (!self.page) {
                    self.giveUp();
                    return;
                }
                if (!covered.isValid()) {
                    self.giveUp();
                    return;
                }
                if (!covered.toMap().value(QStringLiteral("ok")).toBool()) {
                    self.finish(QImage(), notCovered());
                    return;
                }
                self.page->whenPainted(
                    self.context, self.paintBoundMs, [self, triesLeft](bool painted) {
                        if (!painted) {
                            self.finish(
                                QImage(),
                                QStringLiteral("the page did not draw the covers of its secrets"));
                            return;
                        }
                        self.confirm(triesLeft);
                    });
            });
    }

    void confirm(int triesLeft) const
    {
        if (!page) {
            giveUp();
            return;
        }
        const Covering self = *this;
        ask(page, QStringLiteral("check"), secrets, context,
            [self, triesLeft](const QVariant &checked) {
                if (!checked.isValid()) {
                    self.giveUp();
                    return;
                }
                const QVariantMap answer = checked.toMap();
                if (answer.value(QStringLiteral("ok")).toBool()) {
                    const QImage picture = self.view ? self.view->grab().toImage() : QImage();
                    self.finish(picture, picture.isNull()
                                             ? QStringLiteral("the page could not be grabbed")
                                             : QString());
                } else if (answer.value(QStringLiteral("moved")).toBool() && triesLeft > 1) {
                    self.attempt(triesLeft - 1);
                } else {
                    self.finish(QImage(), notCovered());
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
