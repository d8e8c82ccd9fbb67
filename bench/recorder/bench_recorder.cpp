// What the recorder does in the page for each event it records: finding the element's selector
// and checking with querySelectorAll that it matches that element alone. On a shop page of more
// than 5,000 elements, built as frameworks build them (hashed classes, generated ids, test
// attributes on some buttons), for synthetic events on elements spread over the whole page, and
// on the elements that have nothing stable of their own and need a path (the slowest case).
// Timed in the page, in our own world, where the recorder runs.
// usage: bench_recorder [repetitions]
#include "pagescript.h"
#include "pagewait.h"
#include "scriptworld.h"

#include <QApplication>
#include <QWebEnginePage>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {
constexpr int Cards = 80;
constexpr int Events = 1000;

QByteArray hashOf(int n)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray hash;
    quint32 x = quint32(n) * 2654435761u + 12345u;
    for (int i = 0; i < 6; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        hash += letters[x % 36];
    }
    return hash;
}

QByteArray shopPage()
{
    QByteArray html =
        "<!DOCTYPE html><html><body><div id=\"app\"><header class=\"css-" + hashOf(0) + "\"><nav>";
    for (int i = 0; i < 20; ++i)
        html += "<a href=\"/c/" + QByteArray::number(i) + "\" class=\"sc-" + hashOf(i + 1) +
                "\">Category " + QByteArray::number(i) + "</a>";
    html += "</nav></header><main>";
    int n = 100;
    for (int card = 0; card < Cards; ++card) {
        const QByteArray c = QByteArray::number(card);
        const QByteArray cardClass = hashOf(++n), boxClass = hashOf(++n), textClass = hashOf(++n),
                         formClass = hashOf(++n);
        html +=
            "<div class=\"css-" + cardClass + " card\"><div class=\"sc-" + boxClass +
            "\"><img alt=\"Product " + c + "\"><h3 class=\"title\">Name " + c +
            "</h3><p class=\"css-" + textClass +
            "\">Text</p><span class=\"price\">9</span>"
            "</div><form class=\"css-" +
            formClass +
            "\"><select name=\"size\"><option>S"
            "</option><option>M</option><option>L</option></select><input id=\":r" +
            c +
            ":\" name=\"qty\" type=\"number\"><button class=\"btn primary\" data-testid=\"add-" +
            c + "\">Add</button></form><ul>";
        for (int i = 0; i < 15; ++i)
            html += "<li><a href=\"#\">Option " + QByteArray::number(i) + "</a></li>";
        html += "</ul>";
        // The wrappers a component library nests its markup in.
        for (int depth = 0; depth < 10; ++depth) {
            const QByteArray wrapper = hashOf(++n), inner = hashOf(++n);
            html += "<div class=\"css-" + wrapper + "\"><span class=\"sc-" + inner + "\">x</span>";
        }
        for (int depth = 0; depth < 10; ++depth)
            html += "</div>";
        html += "</div>";
    }
    return html + "</main></div></body></html>";
}

QVariant evaluateOurs(QWebEnginePage *page, const QString &code)
{
    auto answer = std::make_shared<std::optional<QVariant>>();
    Waiter waiter;
    page->runJavaScript(code, ScriptWorld::Ours, [answer, &waiter](const QVariant &value) {
        *answer = value;
        waiter.finish();
    });
    waiter.wait(60000);
    return answer->value_or(QVariant());
}

// { elements, events, best, times[], unique } for events on every k-th element of those that
// `pick` takes. The machine is shared, and a pass may be cut by other work: the events go in
// batches of 50, each timed whole in 5 passes, and the best pass of each batch counts (`best`,
// the sum, exact). Then each event on its own, on the page's coarse clock, and each selector
// checked. `changing`: the page changes a class before each event, so that nothing the engine
// keeps from one search helps the next, as on a page that renders all the time.
QString measure(const QString &pick, bool changing)
{
    return QStringLiteral(
               "(function (rules) {"
               "  var all = Array.prototype.filter.call(document.querySelectorAll('body *'),"
               "    function (el) { return %1; });"
               "  var step = Math.max(1, Math.floor(all.length / %2)), targets = [];"
               "  for (var i = 0; i < all.length && targets.length < %2; i += step)"
               "    targets.push(all[i]);"
               "  var best = 0;"
               "  for (var from = 0; from < targets.length; from += 50) {"
               "    var batch = targets.slice(from, from + 50), fastest = Infinity;"
               "    for (var pass = 0; pass < 5; ++pass) {"
               "      var started = performance.now();"
               "      batch.forEach(function (el) {"
               "        if (%4) document.body.classList.toggle('tick');"
               "        rules.selectorFor(el);"
               "      });"
               "      fastest = Math.min(fastest, performance.now() - started);"
               "    }"
               "    best += fastest;"
               "  }"
               "  var times = [], unique = 0;"
               "  targets.forEach(function (el) {"
               "    var t = performance.now(), s = rules.selectorFor(el);"
               "    times.push(performance.now() - t);"
               "    var found = s ? el.getRootNode().querySelectorAll(s) : [];"
               "    if (found.length === 1 && found[0] === el) ++unique;"
               "  });"
               "  return { elements: document.querySelectorAll('*').length,"
               "           events: targets.length, best: best, times: times, unique: unique };"
               "})((%3)())")
        .arg(pick)
        .arg(Events)
        .arg(pageScript("selectorrules"))
        .arg(changing ? QStringLiteral("true") : QStringLiteral("false"));
}

void report(const char *what, const QVariantMap &result)
{
    std::vector<double> times;
    for (const QVariant &t : result.value(QStringLiteral("times")).toList())
        times.push_back(t.toDouble());
    std::sort(times.begin(), times.end());
    const int events = result.value(QStringLiteral("events")).toInt();
    if (times.empty() || events == 0) {
        std::printf("%s: no answer\n", what);
        return;
    }
    std::printf("%-50s %d events on %d elements: %.3f ms per event (best of 5); one by one: "
                "median %.1f, p95 %.1f, max %.1f ms; %d of %d unique\n",
                what, events, result.value(QStringLiteral("elements")).toInt(),
                result.value(QStringLiteral("best")).toDouble() / events, times[times.size() / 2],
                times[times.size() * 95 / 100], times.back(),
                result.value(QStringLiteral("unique")).toInt(), events);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QWebEnginePage page;
    Waiter loaded;
    QObject::connect(&page, &QWebEnginePage::loadFinished, [&loaded](bool) { loaded.finish(); });
    page.setHtml(QString::fromUtf8(shopPage()), QUrl(QStringLiteral("http://127.0.0.1/")));
    if (!loaded.wait(30000)) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    std::printf("One by one, events are timed on the page's clock, which is coarse (0.1 ms) in a "
                "page not isolated from others, and cut by whatever else the machine runs.\n");
    const QList<QPair<const char *, QString>> kinds = {
        {"any element", QStringLiteral("true")},
        {"elements with a test attribute", QStringLiteral("el.hasAttribute('data-testid')")},
        {"elements with nothing stable",
         QStringLiteral("el.localName === 'span' && /^sc-/.test(el.className)")}};
    for (int i = 0; i < repetitions; ++i) {
        for (bool changing : {false, true}) {
            for (const auto &kind : kinds) {
                const QByteArray what =
                    QByteArray(kind.first) + (changing ? ", page changing:" : ":");
                report(what.constData(),
                       evaluateOurs(&page, measure(kind.second, changing)).toMap());
            }
        }
    }
    return 0;
}
