// Writes the HTML report of a batch of 10,000 rows (each with its data values, a secret column's
// among them, 16 commands, a note, 3 values read and 2 pictures; one row in 7 failed), as -report
// does at the end of a batch, every text through the batch's mask of every row's secret, then
// opens it in the engine as a browser would and reports: the time to write it, its size, and the
// time from asking for the page to its first frame drawn after it loaded (target: under 2 s).
// usage: bench_htmlreport [rows] [keep-dir]
#include "htmlreport.h"
#include "pagewait.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>

namespace {
QString pinOf(int r)
{
    return QStringLiteral("%1").arg(r * 7919 % 1000000, 6, 10, QLatin1Char('0'));
}

RunReport makeRow(int r)
{
    RunReport report;
    report.row = r + 2;
    report.ok = r % 7 != 0;
    report.ms = 300 + r % 50;
    report.name = QStringLiteral("Customer %1").arg(r);
    report.data = {{QStringLiteral("customer"), report.name},
                   {QStringLiteral("quantity"), QString::number(r % 12)},
                   {QStringLiteral("pin"), pinOf(r)}};
    const QString row = QString::number(report.row);
    const QStringList commands{
        QStringLiteral("LOAD_ABSOLUTE_URL\thttps://shop.example/order?id=%1").arg(r),
        QStringLiteral("FORM_FLD_FIND\t#customer"),
        QStringLiteral("FORM_FLD_SET_VALUE\t%1").arg(report.name),
        QStringLiteral("FORM_FLD_FIND\t#quantity"),
        QStringLiteral("FORM_FLD_SET_VALUE\t%1").arg(r % 12),
        QStringLiteral("FORM_FLD_FIND\t#pin"),
        QStringLiteral("FORM_FLD_SET_VALUE\t********"),
        QStringLiteral("FORM_FLD_FIND\t#send"),
        QStringLiteral("FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL\tthis.click();"),
        QStringLiteral("FORM_FLD_FIND\t#result"),
        QStringLiteral("FORM_FLD_GET_VALUE\tconfirmation"),
        QStringLiteral("FORM_FLD_EXPECT_VALUE\tThank you"),
        QStringLiteral("FORM_FLD_FIND\t#order"),
        QStringLiteral("FORM_FLD_GET_VALUE\torder"),
        QStringLiteral("FORM_FLD_FIND\t#total"),
        QStringLiteral("FORM_FLD_GET_VALUE\ttotal"),
    };
    for (int c = 0; c < commands.size(); ++c) {
        const bool last = !report.ok && c == 11;
        QString line = row + QLatin1Char('\t') + QString::number(c + 1) + QLatin1Char('\t') +
                       commands.at(c) +
                       (last ? QStringLiteral("\tfailed\t") : QStringLiteral("\tok\t")) +
                       QString::number(c % 5) + QStringLiteral(" ms");
        if (c == 10)
            line += QStringLiteral("\t= Thank you, %1!").arg(report.name);
        report.commandLines.append(int(report.transcript.size()));
        report.transcript.append(line);
        if (c == 8)
            report.transcript.append(
                QStringLiteral("orders.txt:9: row %1: note: the page logged an error: "
                               "TypeError: x is undefined")
                    .arg(row));
        if (last)
            break;
    }
    report.setRead(QStringLiteral("confirmation"),
                   QStringLiteral("Thank you, %1!").arg(report.name));
    if (report.ok) {
        report.setRead(QStringLiteral("order"), QStringLiteral("A-%1").arg(1000 + r));
        report.setRead(QStringLiteral("total"), QStringLiteral("%1.50").arg(r % 90));
        report.pictures = {{1, 2, QStringLiteral("row-%1-line-1.png").arg(row)},
                           {0, 1, QStringLiteral("row-%1-end.png").arg(row)}};
    } else {
        report.message = QStringLiteral("expected \"Thank you\" in #result, found \"Error: the "
                                        "quantity must be 1 to 10\"");
        report.failure = QStringLiteral("orders.txt:12: ") + report.message;
        report.pictures = {{1, 2, QStringLiteral("row-%1-line-1.png").arg(row)},
                           {12, 0, QStringLiteral("row-%1-failure.png").arg(row)}};
    }
    return report;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const int rows = argc > 1 ? atoi(argv[1]) : 10000;
    QTemporaryDir temporary;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    QDir().mkpath(dir);

    QList<RunReport> reports;
    reports.reserve(rows);
    SecretMask mask; // as a batch's: every row's value of the secret column
    for (int r = 0; r < rows; ++r) {
        reports.append(makeRow(r));
        mask.add(pinOf(r));
    }
    int failed = 0;
    for (const RunReport &report : reports)
        failed += report.ok ? 0 : 1;
    HtmlReportHeader header;
    header.scriptPath = QStringLiteral("/home/user/orders.txt");
    header.started = QDateTime::currentDateTime();
    header.ms = 3600000;
    header.engine = QStringLiteral("Qt WebEngine");
    header.summary = batchSummary(reports);
    header.withData = true;

    QElapsedTimer clock;
    clock.start();
    QString error;
    if (!writeHtmlReport(dir, header, reports, mask, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const qint64 writeMs = clock.elapsed();
    const QString page = htmlReportPage(dir);

    // As a browser window shows it: on a screen of its own size, drawn.
    QWebEngineView view;
    view.resize(1280, 800);
    view.show();
    Waiter loaded;
    QObject::connect(view.page(), &QWebEnginePage::loadFinished,
                     [&loaded](bool) { loaded.finish(); });
    clock.restart();
    view.load(QUrl::fromLocalFile(page));
    if (!loaded.wait(60000)) {
        std::fprintf(stderr, "the report did not load within a minute\n");
        return 1;
    }
    const qint64 loadMs = clock.elapsed();
    // Two frames asked for after the load: by the second, the page is laid out and drawn.
    evaluate(view.page(), QStringLiteral("requestAnimationFrame(() => requestAnimationFrame(() => "
                                         "{ window.drawn = true; })); 0"));
    while (!evaluate(view.page(), QStringLiteral("window.drawn === true")).toBool())
        ;
    const QVariant drawn =
        evaluate(view.page(), QStringLiteral("document.querySelectorAll('.run').length"));
    const qint64 shownMs = clock.elapsed();
    std::fprintf(stderr,
                 "%d rows (%d failed): written in %lld ms, %lld bytes; opened in the engine: "
                 "loaded in %lld ms, drawn with %d rows in %lld ms\n",
                 rows, failed, static_cast<long long>(writeMs),
                 static_cast<long long>(QFileInfo(page).size()), static_cast<long long>(loadMs),
                 drawn.toInt(), static_cast<long long>(shownMs));
    return 0;
}
