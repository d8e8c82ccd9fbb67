#include "htmlreport.h"

#include "savedfile.h"
#include "stravenor.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QUrl>

namespace {
// No script runs and nothing is fetched from anywhere: even text that got through as markup
// could do nothing. The pictures beside the page are the one thing it loads.
const char Head[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src 'self'; "
    "style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'\">\n"
    "<meta name=\"referrer\" content=\"no-referrer\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

const char Style[] =
    "<style>\n"
    "body{font:14px/1.4 system-ui,sans-serif;margin:0 1.5em 2em;color:#1d2026;background:#fff}\n"
    "h1{font-size:1.3em;margin:.8em 0 .3em;word-break:break-all}\n"
    "dl.about{display:grid;grid-template-columns:max-content auto;gap:.1em 1em;margin:.3em 0}\n"
    "dl.about dt{color:#5b6270}dl.about dd{margin:0}\n"
    ".summary{font-weight:600;font-size:1.1em;margin:.6em 0}\n"
    ".summary.failed{color:#b3261e}.summary.ok{color:#1b6e35}\n"
    "nav.failed a{margin-right:.6em}\n"
    "#failed-only{margin:1em .4em 1em 0}\n"
    "#failed-only:checked~main details.ok{display:none}\n"
    "details{border:1px solid #d5d8de;border-radius:4px;margin:.3em 0}\n"
    "details[open]{padding-bottom:.5em}\n"
    "summary{cursor:pointer;padding:.3em .6em;list-style-position:inside}\n"
    "details.failed>summary{background:#fdecea}details.ok>summary{background:#eef7f0}\n"
    ".status{display:inline-block;min-width:3.5em;font-weight:600}\n"
    "details.failed .status{color:#b3261e}details.ok .status{color:#1b6e35}\n"
    "details>*:not(summary){margin-left:.8em;margin-right:.8em}\n"
    ".failure{color:#b3261e;white-space:pre-wrap;word-break:break-word}\n"
    "table{border-collapse:collapse;margin:.5em 0}\n"
    "th,td{text-align:left;vertical-align:top;padding:.15em .6em;border-bottom:1px solid #eceef1}\n"
    "th{color:#5b6270;font-weight:600}\n"
    "td{white-space:pre-wrap;word-break:break-word}\n"
    "td.n,td.t{text-align:right;white-space:nowrap}\n"
    "tr.failed td{background:#fdecea}\n"
    "tr.note td{color:#5b6270;font-size:.92em}\n"
    "figure{display:inline-block;margin:.3em .8em .3em 0;vertical-align:top}\n"
    "figure img{max-width:240px;max-height:180px;border:1px solid #d5d8de}\n"
    "figcaption{font-size:.9em;color:#5b6270}\n"
    "</style>\n</head>\n<body>\n";

QString text(const QString &plain)
{
    return htmlText(plain);
}

QString duration(qint64 ms)
{
    if (ms < 1000)
        return QStringLiteral("%1 ms").arg(ms);
    if (ms < 60000)
        return QStringLiteral("%1 s").arg(double(ms) / 1000.0, 0, 'f', 1);
    return QStringLiteral("%1 min %2 s").arg(ms / 60000).arg((ms % 60000) / 1000);
}

// "row 12", or the script's file name for a run without data.
QString runTitle(const RunReport &run, const HtmlReportHeader &header)
{
    return run.row > 0 ? QStringLiteral("Row %1").arg(run.row)
                       : QFileInfo(header.scriptPath).fileName();
}

QString runAnchor(const RunReport &run)
{
    return run.row > 0 ? QStringLiteral("row-%1").arg(run.row) : QStringLiteral("run");
}

QString pictureCaption(const ReportPicture &picture)
{
    switch (picture.moment) {
    case Stravenor::AtFailure:
        return picture.line > 0 ? QStringLiteral("At the failure, line %1").arg(picture.line)
                                : QStringLiteral("At the failure");
    case Stravenor::AtEnd:
        return QStringLiteral("At the end");
    default:
        return QStringLiteral("After the load of line %1").arg(picture.line);
    }
}

// A command's line of the transcript: "[ROW\t]LINE\tKEYWORD\tVALUE\tOUTCOME\tN ms[\t= VALUE]";
// its values cannot hold a tab, which the transcript shows as \x09.
void addCommandRow(QString &out, const RunReport &run, const QString &line, const SecretMask &mask)
{
    QStringList cells = mask.apply(line).split(QLatin1Char('\t'));
    if (run.row > 0 && !cells.isEmpty())
        cells.removeFirst();
    if (cells.size() < 5) { // not a command's line after all: shown as it is
        out += QStringLiteral("<tr class=\"note\"><td colspan=\"6\">") + text(mask.apply(line)) +
               QStringLiteral("</td></tr>\n");
        return;
    }
    const bool ok = cells.at(3) == QLatin1String("ok");
    QString read = cells.value(5);
    if (read.startsWith(QLatin1String("= ")))
        read.remove(0, 2);
    out += ok ? QStringLiteral("<tr>") : QStringLiteral("<tr class=\"failed\">");
    out += QStringLiteral("<td class=\"n\">") + text(cells.at(0)) + QStringLiteral("</td><td>") +
           text(cells.at(1)) + QStringLiteral("</td><td>") + text(cells.at(2)) +
           QStringLiteral("</td><td>") + text(cells.at(3)) +
           QStringLiteral("</td><td class=\"t\">") + text(cells.at(4)) +
           QStringLiteral("</td><td>") + text(read) + QStringLiteral("</td></tr>\n");
}

void addRun(QString &out, const RunReport &run, const HtmlReportHeader &header, bool open,
            const SecretMask &mask)
{
    out += QStringLiteral("<details id=\"%1\" class=\"%2\"%3>\n<summary><span class=\"status\">%4"
                          "</span> ")
               .arg(runAnchor(run), run.ok ? QStringLiteral("ok") : QStringLiteral("failed"),
                    open ? QStringLiteral(" open") : QString(),
                    run.ok ? QStringLiteral("ok") : QStringLiteral("failed"));
    out += text(runTitle(run, header));
    if (!run.name.isEmpty())
        out += QStringLiteral(": ") + text(mask.apply(run.name));
    out += QStringLiteral(" <span class=\"t\">(") + duration(run.ms) + QStringLiteral(")</span>");
    if (!run.ok && !run.message.isEmpty())
        out += QStringLiteral(" — ") + text(mask.apply(run.message));
    out += QStringLiteral("</summary>\n");

    if (!run.ok) {
        out += QStringLiteral("<p class=\"failure\">");
        if (!run.failureNote.isEmpty())
            out += text(mask.apply(run.failureNote)) + QLatin1Char('\n');
        out += text(mask.apply(run.failure)) + QStringLiteral("</p>\n");
    }
    if (!run.data.isEmpty()) {
        out += QStringLiteral("<table class=\"data\"><tr><th>Column</th><th>Value</th></tr>\n");
        for (const auto &[column, value] : run.data)
            out += QStringLiteral("<tr><td>") + text(column) + QStringLiteral("</td><td>") +
                   text(mask.apply(value)) + QStringLiteral("</td></tr>\n");
        out += QStringLiteral("</table>\n");
    }
    if (!run.read.isEmpty()) {
        out += QStringLiteral("<table class=\"read\"><tr><th>Read</th><th>Value</th></tr>\n");
        for (const auto &[name, value] : run.read)
            out += QStringLiteral("<tr><td>") + text(name) + QStringLiteral("</td><td>") +
                   text(mask.apply(value)) + QStringLiteral("</td></tr>\n");
        out += QStringLiteral("</table>\n");
    }
    if (!run.transcript.isEmpty()) {
        out += QStringLiteral("<table class=\"steps\"><tr><th>Line</th><th>Command</th>"
                              "<th>Value</th><th>Outcome</th><th>Time</th><th>Read</th></tr>\n");
        qsizetype next = 0; // in commandLines, which rise
        for (qsizetype i = 0; i < run.transcript.size(); ++i) {
            const QString &line = run.transcript.at(i);
            if (next < run.commandLines.size() && run.commandLines.at(next) == i) {
                ++next;
                addCommandRow(out, run, line, mask);
            } else {
                out += QStringLiteral("<tr class=\"note\"><td colspan=\"6\">") +
                       text(mask.apply(line)) + QStringLiteral("</td></tr>\n");
            }
        }
        out += QStringLiteral("</table>\n");
    }
    if (!run.pictures.isEmpty()) {
        out += QStringLiteral("<div class=\"pictures\">\n");
        for (const ReportPicture &picture : run.pictures) {
            // Our own file names: a path to encode, never text of the page's.
            const QString href =
                QString::fromLatin1(QUrl::toPercentEncoding(picture.fileName)).toHtmlEscaped();
            const QString caption = pictureCaption(picture);
            out += QStringLiteral("<figure><a href=\"%1\"><img src=\"%1\" loading=\"lazy\" "
                                  "alt=\"%2\"></a><figcaption>%2</figcaption></figure>\n")
                       .arg(href, caption);
        }
        out += QStringLiteral("</div>\n");
    }
    out += QStringLiteral("</details>\n");
}

bool write(QIODevice &file, QString &out)
{
    const QByteArray bytes = out.toUtf8();
    out.clear();
    return file.write(bytes) == bytes.size();
}
} // namespace

QString htmlText(const QString &plain)
{
    return xmlSafeText(plain).toHtmlEscaped();
}

bool writeHtmlReport(const QString &dir, const HtmlReportHeader &header,
                     const QList<RunReport> &runs, const SecretMask &mask, QString *error)
{
    const QString path = QDir(dir).filePath(QLatin1String(HtmlReportPage));
    QList<const RunReport *> failed, succeeded;
    for (const RunReport &run : runs)
        (run.ok ? succeeded : failed).append(&run);

    QString problem;
    const bool saved = saveWhole(
        path,
        [&](QIODevice &file) {
            QString out = QLatin1String(Head);
            out += QStringLiteral("<title>") +
                   text(QStringLiteral("Stravenor report: ") +
                        QFileInfo(header.scriptPath).fileName()) +
                   QStringLiteral("</title>\n");
            out += QLatin1String(Style);
            out += QStringLiteral("<header>\n<h1>") + text(header.scriptPath) +
                   QStringLiteral("</h1>\n<dl class=\"about\">");
            out += QStringLiteral("<dt>Started</dt><dd class=\"t\">") +
                   text(header.started.toString(Qt::ISODate)) + QStringLiteral("</dd>");
            out += QStringLiteral("<dt>Took</dt><dd class=\"t\">") + duration(header.ms) +
                   QStringLiteral("</dd>");
            out += QStringLiteral("<dt>Engine</dt><dd>") + text(header.engine) +
                   QStringLiteral("</dd></dl>\n");
            out += QStringLiteral("<p class=\"summary %1\">")
                       .arg(failed.isEmpty() ? QStringLiteral("ok") : QStringLiteral("failed")) +
                   text(mask.apply(header.summary)) + QStringLiteral("</p>\n");
            if (header.withData && !failed.isEmpty()) {
                out += QStringLiteral("<nav class=\"failed\">Failed:\n");
                for (const RunReport *run : failed)
                    out += QStringLiteral("<a href=\"#%1\">%2</a>\n")
                               .arg(runAnchor(*run), text(runTitle(*run, header)));
                out += QStringLiteral("</nav>\n");
            }
            out += QStringLiteral("</header>\n");
            if (header.withData)
                out += QStringLiteral("<input type=\"checkbox\" id=\"failed-only\"><label "
                                      "for=\"failed-only\">Failed rows only</label>\n");
            out += QStringLiteral("<main>\n");
            if (!write(file, out))
                return false;
            // One run is shown open; of many, the page would take long to lay out.
            const bool open = runs.size() == 1;
            for (const QList<const RunReport *> &part : {failed, succeeded}) {
                for (const RunReport *run : part) {
                    addRun(out, *run, header, open, mask);
                    if (out.size() > 64 * 1024 && !write(file, out))
                        return false;
                }
            }
            out += QStringLiteral("</main>\n</body>\n</html>\n");
            return write(file, out);
        },
        &problem);
    if (!saved)
        *error = QStringLiteral("%1: cannot be written: %2").arg(path, problem);
    return saved;
}

QString reportFolderProblem(const QString &dir)
{
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir())
        return QStringLiteral("it is not a folder");
    if (!QDir().mkpath(dir))
        return QStringLiteral("it cannot be made");
    if (!QFileInfo(dir).isWritable())
        return QStringLiteral("it cannot be written to");
    return QString();
}
