#include "selectorprobe.h"

#include "jsliteral.h"

#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>

QString selectorQueryFunction()
{
    return QStringLiteral("function (selector) {"
                          "  try { return { element: document.querySelector(selector) }; }"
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

        QStringList literals;
        for (const QString &selector : selectors)
            literals.append(jsStringLiteral(selector));
        const QString script = QStringLiteral("[%1].map(function (s) { return (%2)(s) !== null; })")
                                   .arg(literals.join(QLatin1Char(',')), selectorQueryFunction());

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
