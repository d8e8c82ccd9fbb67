#include "selectorprobe.h"

#include "jsliteral.h"
#include "scriptrules.h"

#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>

QString selectorQueryFunction()
{
    return QStringLiteral("function (scope, step) {"
                          "  try { return { element: scope.querySelector(step) }; }"
                          "  catch (e) { return null; }"
                          "}");
}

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

        // An empty list of steps is a chain with an empty step: never accepted.
        QStringList chains;
        for (const QString &selector : selectors) {
            QStringList literals;
            for (const QString &step : selectorSteps(selector))
                literals.append(jsStringLiteral(step));
            chains.append(QLatin1Char('[') + literals.join(QLatin1Char(',')) + QLatin1Char(']'));
        }
        const QString script =
            QStringLiteral("(function (query) { return [%1].map(function (steps) {"
                           "  return steps.length > 0 && steps.every(function (s) {"
                           "    return query(document, s) !== null; });"
                           "}); })(%2)")
                .arg(chains.join(QLatin1Char(',')), selectorQueryFunction());

        QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool) {
            page.runJavaScript(script, [&](const QVariant &result) {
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
