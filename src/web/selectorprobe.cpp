#include "selectorprobe.h"

#include "jsliteral.h"
#include "pagescript.h"
#include "scriptrules.h"
#include "scriptworld.h"

#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>

std::optional<QList<bool>> selectorsAccepted(const QStringList &selectors, int timeoutMs)
{
    if (selectors.isEmpty())
        return QList<bool>();

    // An off-the-record profile: a check leaves nothing on disk.
    QWebEngineProfile profile;
    std::optional<QList<bool>> answer;
    {
        QWebEnginePage page(&profile);
        QEventLoop loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);

        // An empty list of steps is a chain with an empty step: never accepted. The same code
        // as a search's asks, so that a search and a check agree on which selectors work.
        QStringList chains;
        for (const QString &selector : selectors) {
            QStringList literals;
            for (const QString &step : selectorSteps(selector))
                literals.append(jsStringLiteral(step));
            chains.append(QLatin1Char('[') + literals.join(QLatin1Char(',')) + QLatin1Char(']'));
        }
        const QString script =
            QStringLiteral("%1.accepts([%2])")
                .arg(callPageScript("ourworld", PageInput()), chains.join(QLatin1Char(',')));

        QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool) {
            page.runJavaScript(script, ScriptWorld::Ours, [&](const QVariant &result) {
                const QVariantList list = result.toList();
                if (list.size() == selectors.size()) {
                    QList<bool> valid;
                    for (const QVariant &v : list)
                        valid.append(v.toBool());
                    answer = valid;
                }
                loop.quit();
            });
        });
        page.setHtml(QStringLiteral("<!DOCTYPE html><html><body></body></html>"));
        loop.exec();
    }
    return answer;
}
