// How soon FORM_FLD_FIND notices an element that appears, and what a search that matches at once
// costs. Through the real window, offscreen, against pages served on 127.0.0.1:
// - immediate: a load and 999 searches that all match at once; the time per search, without an
//   element wait and with one (which must cost nothing while the element is there).
// - appear: 100 rounds in which a command asks the page to add an element after 20 to 200 ms
//   and the next searches for it with -element-wait; for each, the time from the element's
//   insertion (the page's clock) to the window's having it (ours, both on the wall clock).
// usage: bench_find [repetitions]
#include "modalcatcher.h"
#include "pagewait.h"
#include "stravenor.h"
#include "stravenorinspector.h"
#include "testserver.h"

#include <QApplication>
#include <QDateTime>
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The inputs are #f0 to #f199; the script in main() takes its numbers modulo this, so each search
// has a match.
constexpr int FieldCount = 200;
constexpr int Searches = 999;
constexpr int Appearances = 100;
// For a whole script, not for one command: five minutes.
constexpr int RunTimeoutMs = 300000;

QByteArray fieldsPage()
{
    QByteArray html = "<!DOCTYPE html><html><body><form>\n";
    for (int i = 0; i < FieldCount; ++i)
        html += "<input id=\"f" + QByteArray::number(i) + "\">\n";
    html += "</form></body></html>\n";
    return html;
}

// appear(i) adds #e<i> after a delay of its own, and notes when, in wall-clock milliseconds.
QByteArray appearPage()
{
    // The delay 20 + (i * 37) % 181 runs from 20 to 200 ms and spreads the rounds: i = 0 waits 20
    // ms, i = 1 waits 57 and i = 5 waits 24 (185 % 181 = 4). The times stay in window.inserted,
    // where noticeTimes() reads them after the run.
    return R"(<!DOCTYPE html><html><body><div id="stage"></div><script>
window.inserted = {};
window.appear = function (i) {
  setTimeout(function () {
    var el = document.createElement('input');
    el.id = 'e' + i;
    document.body.appendChild(el);
    inserted[i] = performance.timeOrigin + performance.now();
  }, 20 + (i * 37) % 181);
};
</script></body></html>)";
}

// The wall clock rather than a steady one, because the result is compared with the page's
// timeOrigin + now(). Counting microseconds first keeps the fraction of a millisecond.
double nowMs()
{
    using namespace std::chrono;
    return double(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) /
           1000.0;
}

// Sorts its own copy, so the caller's order is kept. An even count averages the middle two: 1, 2,
// 4, 10 gives 3. There must be at least one value, as n / 2 - 1 would wrap round for none.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the script at `path` in `window`; the time from the first element command's status to
// the run's end, or a negative number with `error` set.
double runScript(Stravenor &window, const QString &path, int commands, QString *error)
{
    ModalCatcher catcher;
    QElapsedTimer clock;
    qint64 firstStep = -1, lastStep = -1;
    int messages = 0;
    // Counts the messages that carry text. The first belongs to the page load, the second to the
    // first element command, so starting there leaves the load out of the time.
    QMetaObject::Connection status = QObject::connect(
        window.statusBar(), &QStatusBar::messageChanged, &window, [&](const QString &message) {
            if (!message.isEmpty() && ++messages == 2)
                firstStep = clock.nsecsElapsed();
        });
    // The last time the bar reaches 100 is taken as the end of the run, which leaves out the time
    // the closing box takes to appear.
    QMetaObject::Connection progress =
        QObject::connect(StravenorInspector::progressBar(window), &QProgressBar::valueChanged,
                         &window, [&](int value) {
                             if (value == 100)
                                 lastStep = clock.nsecsElapsed();
                         });
    // The box that ends the run, good or bad, ends the wait. Should it come while click() is still
    // running, the waiter remembers it and wait() returns at once.
    Waiter answered;
    catcher.onBox = [&](const ModalCatcher::Box &) { answered.finish(); };
    StravenorInspector::ui(window).lineEdit->setText(path);
    clock.start();
    StravenorInspector::ui(window).btnStart->click();
    const bool ended = answered.wait(RunTimeoutMs);
    // Both handlers refer to local variables of this function, while the window lives on after it.
    // Left connected, they would write to variables that no longer exist.
    QObject::disconnect(status);
    QObject::disconnect(progress);
    if (!ended || catcher.boxes().isEmpty()) {
        *error = QStringLiteral("no outcome");
        return -1;
    }
    if (catcher.boxes().constFirst().critical) {
        *error = QStringLiteral("the run failed: ") + catcher.boxes().constFirst().text;
        return -1;
    }
    // One message per command is what makes the second message the right starting point; with any
    // other count the time would cover something else.
    if (messages != commands) {
        *error = QStringLiteral("%1 status messages, expected %2").arg(messages).arg(commands);
        return -1;
    }
    return double(lastStep - firstStep) / 1e6;
}

// An empty path reports failure. The file is closed on return, so the text is on disk before a
// window reads it.
QString writeScript(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) < 0)
        return QString();
    return path;
}

// The time per search that matches at once, with `elementWait` seconds of element wait.
double immediateSearch(const QString &path, int elementWait, QString *error)
{
    // A new window for each measurement, so nothing carries over from the one before; only the
    // element wait differs from its default settings.
    Stravenor window;
    RunSettings settings = window.runSettings();
    settings.elementWaitSeconds = elementWait;
    window.setRunSettings(settings);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        *error = QStringLiteral("the window was never exposed");
        return -1;
    }
    // The extra command is the load. A negative result is an error and is passed on undivided.
    const double ms = runScript(window, path, Searches + 1, error);
    return ms < 0 ? ms : ms / Searches;
}

// The times from each element's insertion to the window's having found it, in milliseconds.
std::vector<double> noticeTimes(const QString &path, QString *error)
{
    Stravenor window;
    RunSettings settings = window.runSettings();
    // Far longer than the 200 ms an element takes at most, so a search should end by finding it
    // and not by running out of time.
    settings.elementWaitSeconds = 5;
    window.setRunSettings(settings);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        *error = QStringLiteral("the window was never exposed");
        return {};
    }
    std::vector<double> foundAt; // by the line of the search
    QObject::connect(&window, &Stravenor::elementSearched, &window,
                     [&foundAt](int, bool found, qint64 waitedMs) {
                         // The search for #stage matches at once and waits 0 ms, so this leaves
                         // the searches for #e<i>. They run in order, which makes entry i of
                         // foundAt the time for element i.
                         if (found && waitedMs > 0)
                             foundAt.push_back(nowMs());
                     });
    // Three commands a round and the load: 301 for 100 rounds.
    if (runScript(window, path, 3 * Appearances + 1, error) < 0)
        return {};
    // A search too many or too few would shift the list and pair times with the wrong elements, so
    // the count must match exactly.
    if (foundAt.size() != size_t(Appearances)) {
        *error =
            QStringLiteral("%1 searches waited, expected %2").arg(foundAt.size()).arg(Appearances);
        return {};
    }
    // Read after the run, while the window still shows the page that holds the times; doing it
    // between commands would disturb what is measured.
    const QVariantList inserted =
        evaluate(StravenorInspector::ui(window).webView->page(),
                 QStringLiteral("(function () { var out = [];"
                                "  for (var i = 0; i < %1; ++i) out.push(inserted[i]);"
                                "  return out; })()")
                     .arg(Appearances))
            .toList();
    if (inserted.size() != Appearances) {
        *error = QStringLiteral("the page's insertion times could not be read");
        return {};
    }
    std::vector<double> times;
    // An element inserted at 5000.0 and found at 5012.5 gives 12.5 ms.
    for (int i = 0; i < Appearances; ++i)
        times.push_back(foundAt[size_t(i)] - inserted.at(i).toDouble());
    return times;
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt WebEngine needs shared OpenGL contexts, and the attribute has to be set before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Settings go to the temporary folder, set before any window is made, so the user's own
    // neither affect the figures nor get changed.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       dir.filePath(QStringLiteral("user")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                       dir.filePath(QStringLiteral("system")));
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // At least one repetition, also when the argument is not a number (atoi gives 0), so the
    // medians at the end have values to work on.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    TestServer server;
    if (!dir.isValid() || !server.start()) {
        std::fprintf(stderr, "error: no temporary folder or no local server\n");
        return 1;
    }
    server.setPage(QStringLiteral("/fields.html"), fieldsPage());
    server.setPage(QStringLiteral("/appear.html"), appearPage());

    QByteArray immediate = "LOAD_ABSOLUTE_URL\t" + server.url("/fields.html").toEncoded() + "\n";
    // Steps of 7 share no factor with 200, so all inputs are searched before one repeats and
    // neighbouring searches differ: #f0, #f7, ... #f196, #f3.
    for (int i = 0; i < Searches; ++i)
        immediate += "FORM_FLD_FIND\t#f" + QByteArray::number((i * 7) % FieldCount) + "\n";
    QByteArray appear = "LOAD_ABSOLUTE_URL\t" + server.url("/appear.html").toEncoded() + "\n";
    // Each round ends with a search that waits for its element, so the next appear() is not asked
    // for until this one has been found.
    for (int i = 0; i < Appearances; ++i) {
        const QByteArray n = QByteArray::number(i);
        appear += "FORM_FLD_FIND\t#stage\nFORM_FLD_EXE_JAVA_SCRIPT\tappear(" + n +
                  ")\nFORM_FLD_FIND\t#e" + n + "\n";
    }
    const QString immediatePath = writeScript(dir, QStringLiteral("immediate.txt"), immediate);
    const QString appearPath = writeScript(dir, QStringLiteral("appear.txt"), appear);
    if (immediatePath.isEmpty() || appearPath.isEmpty()) {
        std::fprintf(stderr, "error: cannot write the scripts\n");
        return 1;
    }

    std::printf("%d searches that match at once on a page of %d inputs; %d elements that appear "
                "20 to 200 ms after they are asked for; %d repetitions\n",
                Searches, FieldCount, Appearances, repetitions);
    std::printf("%-4s %16s %16s %14s %14s\n", "rep", "ms/search", "ms/search wait", "notice med",
                "notice max");
    std::vector<double> plain, waiting, notices;
    for (int rep = 1; rep <= repetitions; ++rep) {
        QString error;
        const double a = immediateSearch(immediatePath, 0, &error);
        // After an error the later measurements are skipped, which keeps the first message. The -1
        // is never printed, because the check below leaves first.
        const double b = error.isEmpty() ? immediateSearch(immediatePath, 5, &error) : -1;
        const std::vector<double> times =
            error.isEmpty() ? noticeTimes(appearPath, &error) : std::vector<double>();
        if (!error.isEmpty()) {
            std::fprintf(stderr, "error in repetition %d: %s\n", rep, qPrintable(error));
            return 1;
        }
        plain.push_back(a);
        waiting.push_back(b);
        // The times of all repetitions are pooled: three repetitions give 300 values, and the
        // final median and maximum are taken over these, not over the figures of each line.
        notices.insert(notices.end(), times.begin(), times.end());
        std::printf("%-4d %16.3f %16.3f %14.1f %14.1f\n", rep, a, b, median(times),
                    *std::max_element(times.begin(), times.end()));
        std::fflush(stdout);
    }
    std::printf("median: %.3f ms per search that matches at once (%.3f with -element-wait); an "
                "element that appears is noticed after %.1f ms (median of %zu, longest %.1f)\n",
                median(plain), median(waiting), median(notices), notices.size(),
                *std::max_element(notices.begin(), notices.end()));
    return 0;
}
