#include "htmlreport.h"

#include "outputfile.h"
#include "stravenor.h"
#include "transcript.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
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
    "#failed-only:checked~main .run.ok{display:none}\n"
    // Rows out of sight are not laid out until scrolled to.
    ".run{border:1px solid #d5d8de;border-radius:4px;margin:.3em 0;content-visibility:auto;"
    "contain-intrinsic-size:auto 30px}\n"
    ".run>a.head{display:block;padding:.3em .6em;color:inherit;text-decoration:none}\n"
    ".run.failed>a.head{background:#fdecea}.run.ok>a.head{background:#eef7f0}\n"
    ".run>a.head b{display:inline-block;min-width:3.5em}\n"
    ".run.failed>a.head b{color:#b3261e}.run.ok>a.head b{color:#1b6e35}\n"
    ".body{display:none}\n"
    ".run:target>.body,.run.open>.body{display:block;padding:0 .8em .5em}\n"
    ".run:target{border-color:#5b6270}\n"
    ".failure{color:#b3261e;white-space:pre-wrap;word-break:break-word}\n"
    "pre{font:12.5px/1.45 ui-monospace,monospace;white-space:pre-wrap;word-break:break-all;"
    "background:#f7f8fa;padding:.4em .6em;border-radius:3px}\n"
    "pre b{color:#b3261e;background:#fdecea}\n"
    "a.picture{display:inline-flex;align-items:flex-end;width:240px;height:180px;"
    "margin:.3em .8em .3em 0;border:1px solid #d5d8de;background:#f7f8fa no-repeat top "
    "center/contain;font-size:.9em;text-decoration:none;color:#1d2026}\n"
    "a.picture:hover{border-color:#5b6270}\n"
    "a.picture span{width:100%;padding:.1em .4em;background:#ffffffd9}\n"
    "</style>\n</head>\n<body>\n";

// One line of the report's text as the transcript shows a line (a line break as \n, a control
// or format character escaped), in HTML: a page's or a data file's text can neither forge a line
// of the report nor make a name read as another.
QString htmlLine(const QString &text)
{
    return htmlText(terminalText(text));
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

// `text` padded with spaces to `width` characters, on the right or, `right`, on the left.
QString padded(const QString &text, qsizetype width, bool right = false)
{
    const QString spaces(qMax<qsizetype>(0, width - text.size()), QLatin1Char(' '));
    return right ? spaces + text : text + spaces;
}

// The run's data values and the values it read, as aligned lines of text: a page of many rows
// stays quick to open with a few elements to a row.
void addValues(QString &out, const RunReport &run, const SecretMask &mask)
{
    if (run.data.isEmpty() && run.read.isEmpty())
        return;
    qsizetype width = 0;
    for (const auto *list : {&run.data, &run.read})
        for (const auto &pair : *list)
            width = qMax(width, terminalText(pair.first).size());
    QString lines;
    const auto add = [&](const QString &label, const QList<std::pair<QString, QString>> &list) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (!lines.isEmpty())
                lines += QLatin1Char('\n');
            lines += padded(i == 0 ? label : QString(), 6) +
                     padded(terminalText(list.at(i).first), width) + QStringLiteral("  ") +
                     terminalText(mask.apply(list.at(i).second));
        }
    };
    add(QStringLiteral("Data"), run.data);
    add(QStringLiteral("Read"), run.read);
    out += QStringLiteral("<pre class=\"values\">") + htmlText(lines) + QStringLiteral("</pre>\n");
}

// The transcript of the run: each command's line as "LINE OUTCOME TIME KEYWORD VALUE = READ",
// its first columns aligned, a failed one marked, and the notes as the transcript told them, in
// their order. A command's line of the transcript is "[ROW\t]LINE\tKEYWORD\tVALUE\tOUTCOME\tN
// ms[\t= READ]"; its values cannot hold a tab, which the transcript shows as \x09.
void addSteps(QString &out, const RunReport &run, const SecretMask &mask)
{
    if (run.transcript.isEmpty())
        return;
    QList<QStringList> cells(run.transcript.size());
    for (const int at : run.commandLines) {
        if (at < 0 || at >= run.transcript.size())
            continue;
        QStringList parts = run.transcript.at(at).split(QLatin1Char('\t'));
        if (run.row > 0 && !parts.isEmpty())
            parts.removeFirst();
        if (parts.size() >= 5)
            cells[at] = parts;
    }
    // Standard output's lines but the commands' (the success text) without the row's number
    // before them, as the commands' have none.
    const QString rowFirst = QString::number(run.row) + QLatin1Char('\t');
    QList<bool> numbered(run.transcript.size(), false);
    for (const int at : run.outLines) {
        if (run.row > 0 && at >= 0 && at < run.transcript.size() &&
            run.transcript.at(at).startsWith(rowFirst))
            numbered[at] = true;
    }
    out += QStringLiteral("<pre class=\"steps\">");
    for (qsizetype i = 0; i < run.transcript.size(); ++i) {
        const QStringList &parts = cells.at(i);
        if (parts.isEmpty()) { // a note, or anything else the transcript told
            const QString &line = run.transcript.at(i);
            out += htmlLine(mask.apply(numbered.at(i) ? line.mid(rowFirst.size()) : line)) +
                   QLatin1Char('\n');
            continue;
        }
        QString line = padded(parts.at(0), 4, true) + QStringLiteral("  ") +
                       padded(parts.at(3), 6) + padded(parts.at(4), 9, true) +
                       QStringLiteral("  ") + parts.at(1) + QStringLiteral("  ") + parts.at(2);
        for (qsizetype more = 5; more < parts.size(); ++more)
            line += QStringLiteral("  ") + parts.at(more);
        const QString shown = htmlLine(mask.apply(line));
        out += parts.at(3) == QLatin1String("ok")
                   ? shown
                   : QStringLiteral("<b>") + shown + QStringLiteral("</b>");
        out += QLatin1Char('\n');
    }
    out += QStringLiteral("</pre>\n");
}

void addRun(QString &out, const RunReport &run, const HtmlReportHeader &header, bool open,
            const SecretMask &mask)
{
    // Folded, and opened by its heading's link (the address then names the row, to hand on):
    // not <details> nor a checkbox to each row, which make a page of many thousands of rows
    // take seconds longer to open.
    const QString anchor = runAnchor(run);
    const QString status = run.ok ? QStringLiteral("ok") : QStringLiteral("failed");
    out += QStringLiteral("<div id=\"%1\" class=\"run %2%3\"><a class=\"head\" href=\"#%1\">"
                          "<b>%2</b> ")
               .arg(anchor, status, open ? QStringLiteral(" open") : QString());
    QString title = runTitle(run, header);
    if (!run.name.isEmpty())
        title += QStringLiteral(": ") + mask.apply(run.name);
    title += QStringLiteral(" (") + duration(run.ms) + QLatin1Char(')');
    if (!run.ok && !run.message.isEmpty())
        title += QStringLiteral(" — ") + mask.apply(run.message);
    out += htmlLine(title) + QStringLiteral("</a><div class=\"body\">\n");

    if (!run.ok) {
        QString failure = terminalText(mask.apply(run.failure));
        if (!run.failureNote.isEmpty())
            failure.prepend(terminalText(mask.apply(run.failureNote)) + QLatin1Char('\n'));
        out +=
            QStringLiteral("<p class=\"failure\">") + htmlText(failure) + QStringLiteral("</p>\n");
    }
    addValues(out, run, mask);
    addSteps(out, run, mask);
    if (!run.pictures.isEmpty()) {
        // Small, as a background, so that a folded row costs no image of its own until opened;
        // a click opens the picture itself.
        out += QStringLiteral("<p class=\"pictures\">");
        for (const ReportPicture &picture : run.pictures) {
            // Our own file names, encoded whole: nothing in them can end the attribute or url().
            const QString file = QString::fromLatin1(QUrl::toPercentEncoding(picture.fileName));
            out += QStringLiteral("<a class=\"picture\" href=\"%1\" style=\"background-image:"
                                  "url(%1)\"><span>%2</span></a>")
                       .arg(file, htmlText(pictureCaption(picture)));
        }
        out += QStringLiteral("</p>\n");
    }
    out += QStringLiteral("</div></div>\n");
}

bool write(QIODevice &file, QString &out)
{
    const QByteArray bytes = out.toUtf8();
    out.clear();
    return file.write(bytes) == bytes.size();
}
} // namespace

QString htmlReportPage(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral("index.html"));
}

bool isReportFileName(const QString &name)
{
    // The window names a run's pictures STEM-failure.png, STEM-end.png and STEM-line-N.png.
    static const QRegularExpression picture(
        QStringLiteral("^(run|row-[0-9]+)-(failure|end|line-[0-9]+)\\.png$"));
    return name == QLatin1String("index.html") || picture.match(name).hasMatch();
}

QString htmlText(const QString &plain)
{
    return xmlSafeText(plain).toHtmlEscaped();
}

bool writeHtmlReport(const QString &dir, const HtmlReportHeader &header,
                     const QList<RunReport> &runs, const SecretMask &mask, QString *error)
{
    const QString path = htmlReportPage(dir);
    QList<const RunReport *> failed, succeeded;
    for (const RunReport &run : runs)
        (run.ok ? succeeded : failed).append(&run);

    QString problem;
    // A shared folder may hold a link planted under the page's name: it is replaced.
    const bool saved = writeOutput(
        {path, OutputNaming::ByProgram},
        [&](QIODevice &file) {
            QString out = QLatin1String(Head);
            out += QStringLiteral("<title>") +
                   htmlLine(QStringLiteral("Stravenor report: ") +
                            QFileInfo(header.scriptPath).fileName()) +
                   QStringLiteral("</title>\n");
            out += QLatin1String(Style);
            out += QStringLiteral("<header>\n<h1>") + htmlLine(header.scriptPath) +
                   QStringLiteral("</h1>\n<dl class=\"about\">");
            out += QStringLiteral("<dt>Started</dt><dd class=\"t\">") +
                   htmlText(header.started.toString(Qt::ISODate)) + QStringLiteral("</dd>");
            out += QStringLiteral("<dt>Took</dt><dd class=\"t\">") + duration(header.ms) +
                   QStringLiteral("</dd>");
            out += QStringLiteral("<dt>Engine</dt><dd>") + htmlText(header.engine) +
                   QStringLiteral("</dd></dl>\n");
            out += QStringLiteral("<p class=\"summary %1\">")
                       .arg(header.ok ? QStringLiteral("ok") : QStringLiteral("failed")) +
                   htmlLine(mask.apply(header.summary)) + QStringLiteral("</p>\n");
            if (header.withData && !failed.isEmpty()) {
                out += QStringLiteral("<nav class=\"failed\">Failed:\n");
                for (const RunReport *run : failed)
                    out += QStringLiteral("<a href=\"#%1\">%2</a>\n")
                               .arg(runAnchor(*run), htmlLine(runTitle(*run, header)));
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
    const QString page = htmlReportPage(dir);
    const QString problem = outputProblem({page, OutputNaming::ByProgram});
    // "it is a folder", said of the page.
    return problem.startsWith(QLatin1String("it ")) ? page + problem.mid(2) : problem;
}
