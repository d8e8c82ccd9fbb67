// Runs a script of one page load and 999 element commands (search, set value, search, set
// attribute, over and over) through the real window, offscreen, against a page of 200 inputs
// served on 127.0.0.1, and reports the time per element command and the whole run's wall time.
// Then it shows where that time goes: the same page operations chained without the window's
// step loop, once with the page on view and once with it hidden (no repainting), and a chain of
// empty scripts, the engine's bare round trip.
// usage: bench_runner [repetitions]
#include "modalcatcher.h"
#include "pagewait.h"
#include "scriptrules.h"
#include "stravenor.h"
#include "stravenorinspector.h"
#include "testserver.h"
#include "webelement.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr int FieldCount = 200;
constexpr int ElementCommands = 999;
constexpr int RunTimeoutMs = 300000;
const char PagePath[] = "/fields.html";

QByteArray fieldsPage()
{
    QByteArray html = "<!DOCTYPE html><html><body><form>\n";
    for (int i = 0; i < FieldCount; ++i)
        html += "<input id=\"f" + QByteArray::number(i) + "\" name=\"f" + QByteArray::number(i) +
                "\">\n";
    html += "</form></body></html>\n";
    return html;
}

// One element command, as the script states it and as the page must show it afterwards.
struct Step
{
    enum Kind { Find, SetValue, SetAttr } kind;
    int field;
    QString value; // selector, value or name=value as written in the script
};

std::vector<Step> elementSteps()
{
    std::vector<Step> steps;
    for (int i = 0; steps.size() < size_t(ElementCommands); ++i) {
        const int valueField = (i * 7) % FieldCount;
        const int attrField = (i * 13 + 5) % FieldCount;
        const QString n = QString::number(i);
        steps.push_back({Step::Find, valueField, QStringLiteral("#f%1").arg(valueField)});
        steps.push_back({Step::SetValue, valueField, QStringLiteral("value ") + n});
        steps.push_back({Step::Find, attrField, QStringLiteral("#f%1").arg(attrField)});
        steps.push_back({Step::SetAttr, attrField, QStringLiteral("data-mark=m") + n});
    }
    steps.resize(ElementCommands);
    return steps;
}

QByteArray scriptFor(const QUrl &page, const std::vector<Step> &steps)
{
    static const char *const names[] = {"FORM_FLD_FIND", "FORM_FLD_SET_VALUE", "FORM_FLD_SET_ATTR"};
    QByteArray script = "LOAD_ABSOLUTE_URL\t" + page.toEncoded() + "\n";
    for (const Step &step : steps)
        script += QByteArray(names[step.kind]) + '\t' + step.value.toUtf8() + '\n';
    return script;
}

// What every field must hold once all steps ran: its value and its data-mark, "" when unset.
QStringList expectedState(const std::vector<Step> &steps)
{
    QStringList values(FieldCount), marks(FieldCount);
    for (const Step &step : steps) {
        if (step.kind == Step::SetValue)
            values[step.field] = step.value;
        else if (step.kind == Step::SetAttr)
            marks[step.field] = step.value.section(QLatin1Char('='), 1);
    }
    QStringList state;
    for (int i = 0; i < FieldCount; ++i)
        state << values.at(i) << marks.at(i);
    return state;
}

QString checkPage(QWebEnginePage *page, const QStringList &expected)
{
    const QVariant state = evaluate(
        page, QStringLiteral("(function () { var out = [];"
                             "  for (var i = 0; i < %1; ++i) {"
                             "    var el = document.getElementById('f' + i);"
                             "    out.push(el ? el.value : null,"
                             "             el ? (el.getAttribute('data-mark') || '') : null);"
                             "  } return out; })()")
                  .arg(FieldCount));
    const QStringList actual = state.toStringList();
    if (actual.size() != expected.size())
        return QStringLiteral("the page's fields could not be read back");
    for (int i = 0; i < expected.size(); ++i) {
        if (actual.at(i) != expected.at(i))
            return QStringLiteral("field f%1 %2 is \"%3\", expected \"%4\"")
                .arg(i / 2)
                .arg(i % 2 ? QStringLiteral("data-mark") : QStringLiteral("value"))
                .arg(actual.at(i), expected.at(i));
    }
    return QString();
}

struct RunResult
{
    double loadMs = 0;        // START to the first element command's status
    double stepsMs = 0;       // first element command's status to the end of the last one
    double wallMs = 0;        // START to the outcome box being answered
    double chainMs = 0;       // the same operations chained without the window, page on view
    double hiddenChainMs = 0; // the same, page hidden
    double emptyMs = 0;       // as many empty scripts, chained
    QString error;
};

// The same element operations against the same page, each started from the previous one's
// answer: what the engine's round trips cost without the window's step loop around them. The
// suffix makes every value new, so the page has as much to repaint as in the run.
double chainWithoutWindow(QWebEnginePage *page, const std::vector<Step> &steps,
                          const QString &suffix, QString *error)
{
    QObject context;
    WebElement current;
    size_t next = 0;
    Waiter finished;
    std::function<void()> advance = [&] {
        if (next == steps.size()) {
            finished.finish();
            return;
        }
        const Step &step = steps[next++];
        switch (step.kind) {
        case Step::Find:
            WebElement::findFirst(
                page, step.value, &context, [&](const WebElement::Finding &found) {
                    current = found.element;
                    if (current.isNull()) {
                        *error = QStringLiteral("chain: no element for ") + steps[next - 1].value;
                        finished.finish();
                        return;
                    }
                    advance();
                });
            break;
        case Step::SetValue:
            current.setValue(step.value + suffix, &context,
                             [&](const WebElement::Result &) { advance(); });
            break;
        case Step::SetAttr: {
            const std::optional<AttributeAssignment> attribute = splitAttribute(step.value);
            current.setAttribute(attribute->name, attribute->value + suffix, &context,
                                 [&](const WebElement::Result &) { advance(); });
            break;
        }
        }
    };
    QElapsedTimer clock;
    clock.start();
    advance();
    if (!finished.wait(RunTimeoutMs) && error->isEmpty())
        *error = QStringLiteral("chain: timed out");
    return double(clock.nsecsElapsed()) / 1e6;
}

// Empty scripts chained the same way: the engine's round trip with no page work at all.
double chainEmptyScripts(QWebEnginePage *page, int count, QString *error)
{
    int left = count;
    Waiter finished;
    std::function<void()> next = [&] {
        if (left-- == 0) {
            finished.finish();
            return;
        }
        page->runJavaScript(QStringLiteral("0"), [&](const QVariant &) { next(); });
    };
    QElapsedTimer clock;
    clock.start();
    next();
    if (!finished.wait(RunTimeoutMs))
        *error = QStringLiteral("empty scripts: timed out");
    return double(clock.nsecsElapsed()) / 1e6;
}

RunResult runOnce(const QString &scriptPath, const std::vector<Step> &steps,
                  const QStringList &expected)
{
    RunResult result;
    Stravenor window;
    ModalCatcher catcher;
    auto &ui = StravenorInspector::ui(window);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        result.error = QStringLiteral("the window was never exposed");
        return result;
    }

    QElapsedTimer clock;
    qint64 firstStep = -1, lastStep = -1, outcome = -1;
    int messages = 0;
    QObject::connect(window.statusBar(), &QStatusBar::messageChanged, &window,
                     [&](const QString &message) {
                         // The first message names the load, the second the first element command.
                         if (!message.isEmpty() && ++messages == 2)
                             firstStep = clock.nsecsElapsed();
                     });
    // The run reaches 100 only once its last command has answered, just before its outcome box.
    QObject::connect(StravenorInspector::progressBar(window), &QProgressBar::valueChanged, &window,
                     [&](int value) {
                         if (value == 100)
                             lastStep = clock.nsecsElapsed();
                     });
    Waiter answered;
    catcher.onBox = [&](const ModalCatcher::Box &) {
        outcome = clock.nsecsElapsed();
        answered.finish();
    };

    ui.lineEdit->setText(scriptPath);
    clock.start();
    ui.btnStart->click();
    if (!answered.wait(RunTimeoutMs) || catcher.boxes().isEmpty()) {
        result.error = QStringLiteral("no outcome after %1 s").arg(RunTimeoutMs / 1000);
        return result;
    }
    const ModalCatcher::Box box = catcher.boxes().constFirst();
    if (box.critical || !box.text.contains(QLatin1String("successfully executed"))) {
        result.error = QStringLiteral("the run failed: ") + box.text;
        return result;
    }
    if (firstStep < 0 || lastStep < 0 || messages != ElementCommands + 1) {
        result.error = QStringLiteral("%1 status messages seen, expected %2")
                           .arg(messages)
                           .arg(ElementCommands + 1);
        return result;
    }
    result.loadMs = double(firstStep) / 1e6;
    result.stepsMs = double(lastStep - firstStep) / 1e6;
    result.wallMs = double(outcome) / 1e6;
    result.error = checkPage(ui.webView->page(), expected);
    if (!result.error.isEmpty())
        return result;

    QWebEnginePage *page = ui.webView->page();
    result.chainMs = chainWithoutWindow(page, steps, QStringLiteral(" shown"), &result.error);
    if (result.error.isEmpty())
        result.emptyMs = chainEmptyScripts(page, ElementCommands, &result.error);
    if (result.error.isEmpty()) {
        ui.webView->hide();
        result.hiddenChainMs =
            chainWithoutWindow(page, steps, QStringLiteral(" hidden"), &result.error);
    }
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QTemporaryDir tempDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       tempDir.filePath(QStringLiteral("user")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                       tempDir.filePath(QStringLiteral("system")));
    app.setAttribute(Qt::AA_Use96Dpi, true);

    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    TestServer server;
    if (!tempDir.isValid() || !server.start()) {
        std::fprintf(stderr, "error: no temporary folder or no local server\n");
        return 1;
    }
    server.setPage(QLatin1String(PagePath), fieldsPage());
    const std::vector<Step> steps = elementSteps();
    const QString scriptPath = tempDir.filePath(QStringLiteral("bench-script.txt"));
    {
        QFile file(scriptPath);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(scriptFor(server.url(QLatin1String(PagePath)), steps)) < 0) {
            std::fprintf(stderr, "error: cannot write %s\n", qPrintable(scriptPath));
            return 1;
        }
    }
    const QStringList expected = expectedState(steps);

    std::printf("script: 1 load + %d element commands on a page of %d inputs, %d repetitions\n",
                ElementCommands, FieldCount, repetitions);
    std::printf("%-4s %8s %9s %11s %8s   %-27s\n", "", "", "", "", "",
                "without the window, ms/command");
    std::printf("%-4s %8s %9s %11s %8s %9s %9s %9s\n", "rep", "load ms", "steps ms", "ms/command",
                "wall ms", "shown", "hidden", "empty");
    std::vector<double> perCommand, walls, chains, hiddenChains, empties;
    for (int rep = 1; rep <= repetitions; ++rep) {
        const RunResult r = runOnce(scriptPath, steps, expected);
        if (!r.error.isEmpty()) {
            std::fprintf(stderr, "error in repetition %d: %s\n", rep, qPrintable(r.error));
            return 1;
        }
        perCommand.push_back(r.stepsMs / ElementCommands);
        walls.push_back(r.wallMs);
        chains.push_back(r.chainMs / ElementCommands);
        hiddenChains.push_back(r.hiddenChainMs / ElementCommands);
        empties.push_back(r.emptyMs / ElementCommands);
        std::printf("%-4d %8.1f %9.1f %11.3f %8.1f %9.3f %9.3f %9.3f\n", rep, r.loadMs, r.stepsMs,
                    perCommand.back(), r.wallMs, chains.back(), hiddenChains.back(),
                    empties.back());
        std::fflush(stdout);
    }
    const double result = median(perCommand);
    std::printf("median: %.3f ms per element command (target 0.5), wall %.1f ms; without the "
                "window %.3f ms with the page shown, %.3f hidden, %.3f for an empty script\n",
                result, median(walls), median(chains), median(hiddenChains), median(empties));
    return 0;
}
