/*
 * Turns finished runs into text for people and for CI servers: a one-line batch summary and a
 * JUnit XML document. While a run goes on, setRead collects its values, and the report writer
 * later puts them out as properties. Where a text is both masked and escaped, the mask comes
 * first, so that it searches the text as the run gave it and not the escapes that xmlSafeText puts
 * in.
 */
#include "report.h"

#include "outputfile.h"

#include <QFileInfo>
#include <QXmlStreamWriter>

namespace {
// What XML 1.0 allows: tab, line breaks, and every other character but the C0 controls, lone
// surrogates and U+FFFE/U+FFFF.
bool xmlAllows(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

// Works in two passes: the first only looks for a character that needs escaping, and the second
// copies and escapes from that point on. A text that needs nothing is returned as it is, without
// building a second string.
QString xmlSafeText(const QString &text)
{
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A proper surrogate pair is stepped over as one character. Its halves must not reach
        // xmlAllows one at a time, since that refuses 0xD800 to 0xDFFF, while every character a
        // pair can stand for is allowed.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (!xmlAllows(c.unicode()))
            break;
    }
    if (i == text.size())
        return text;
    // Everything before `i` has passed already; the loop below goes on from the refused character
    // itself.
    QString out = text.left(i);
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (xmlAllows(c.unicode())) {
            out += c;
        } else if (c.unicode() < 0x100) {
            // Two hex digits, padded with zero: U+0001 becomes \x01.
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

void RunReport::setRead(const QString &name, const QString &value)
{
    // Bound by reference, so that assigning `shown` changes the stored pair and not a copy.
    for (auto &[known, shown] : read) {
        if (known == name) {
            shown = value;
            return;
        }
    }
    read.append({name, value});
}

// A name never read and a name read as empty both give an empty string; a caller that must tell
// them apart has to look in `read` itself.
QString RunReport::readValue(const QString &name) const
{
    for (const auto &[known, shown] : read) {
        if (known == name)
            return shown;
    }
    return QString();
}

QString batchSummary(const QList<RunReport> &runs)
{
    QStringList failed;
    for (const RunReport &run : runs) {
        // The numbers listed are the rows' lines in the data file, not positions in `runs`.
        if (!run.ok)
            failed.append(QString::number(run.row));
    }
    QString text =
        QStringLiteral("%1 of %2 rows succeeded").arg(runs.size() - failed.size()).arg(runs.size());
    if (!failed.isEmpty())
        text += QStringLiteral("; failed rows: ") + failed.join(QStringLiteral(", "));
    return text;
}

bool writeJUnitReport(const QString &path, const QString &scriptPath, const QList<RunReport> &runs,
                      const SecretMask &mask, QString *error)
{
    // Summed up before writing starts: the XML is written front to back, and the suite's
    // attributes come before its first test case.
    int failures = 0;
    qint64 total = 0;
    for (const RunReport &run : runs) {
        failures += run.ok ? 0 : 1;
        total += run.ms;
    }
    // 1234 ms gives "1.234". QString::number keeps the decimal point whatever the user's locale
    // is.
    const auto seconds = [](qint64 ms) { return QString::number(double(ms) / 1000.0, 'f', 3); };
    // Our own paths stay paths: a secret that happens to be part of one would break them.
    const QString suite = xmlSafeText(scriptPath);
    // "PATH:LINE: MESSAGE": only the message is the run's text.
    const auto failureText = [&](const QString &failure) {
        // The search starts behind the path, so a ": " inside the path is not taken for the end of
        // the location. With the path "a.txt" and "a.txt:12: no field", `at` is 8 and the first 10
        // characters, "a.txt:12: ", stay unmasked. A text without that prefix is masked whole.
        const qsizetype at = failure.startsWith(scriptPath + QLatin1Char(':'))
                                 ? failure.indexOf(QLatin1String(": "), scriptPath.size())
                                 : -1;
        return xmlSafeText(at < 0 ? mask.apply(failure)
                                  : failure.left(at + 2) + mask.apply(failure.mid(at + 2)));
    };

    QString problem;
    const bool saved = writeOutput(
        {path},
        [&](QIODevice &file) {
            QXmlStreamWriter xml(&file);
            xml.setAutoFormatting(true);
            xml.writeStartDocument();
            xml.writeStartElement(QStringLiteral("testsuites"));
            xml.writeStartElement(QStringLiteral("testsuite"));
            xml.writeAttribute(QStringLiteral("name"), suite);
            xml.writeAttribute(QStringLiteral("tests"), QString::number(runs.size()));
            xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
            // Every run that is not ok counts as a failure, so this stays 0.
            xml.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
            xml.writeAttribute(QStringLiteral("time"), seconds(total));
            for (const RunReport &run : runs) {
                xml.writeStartElement(QStringLiteral("testcase"));
                // Row 4 with the first value "Oslo" is named "row 4: Oslo"; a run without data
                // takes the script's file name in place of the row.
                QString name = run.row > 0 ? QStringLiteral("row %1").arg(run.row)
                                           : QFileInfo(scriptPath).fileName();
                if (!run.name.isEmpty())
                    name += QStringLiteral(": ") + run.name;
                xml.writeAttribute(QStringLiteral("name"), xmlSafeText(mask.apply(name)));
                xml.writeAttribute(QStringLiteral("classname"), suite);
                xml.writeAttribute(QStringLiteral("time"), seconds(run.ms));
                // The element is left out when it would have no property to hold.
                if (!run.screenshot.isEmpty() || !run.read.isEmpty()) {
                    xml.writeStartElement(QStringLiteral("properties"));
                    const auto property = [&xml](const QString &name, const QString &value) {
                        xml.writeStartElement(QStringLiteral("property"));
                        xml.writeAttribute(QStringLiteral("name"), xmlSafeText(name));
                        xml.writeAttribute(QStringLiteral("value"), xmlSafeText(value));
                        xml.writeEndElement();
                    };
                    if (!run.screenshot.isEmpty())
                        property(QStringLiteral("screenshot"), run.screenshot);
                    for (const auto &[name, value] : run.read)
                        property(name, mask.apply(value));
                    xml.writeEndElement();
                }
                if (!run.ok) {
                    xml.writeStartElement(QStringLiteral("failure"));
                    xml.writeAttribute(QStringLiteral("message"), failureText(run.failure));
                    // The note goes before the failure it explains. Each part passes through
                    // failureText by itself, because each starts with its own location, which must
                    // stay unmasked.
                    xml.writeCharacters(run.failureNote.isEmpty()
                                            ? failureText(run.failure)
                                            : failureText(run.failureNote) + QLatin1Char('\n') +
                                                  failureText(run.failure));
                    xml.writeEndElement();
                }
                // Masked before the attachment line is added, so that the picture's path in that
                // line stays whole.
                QString out = mask.apply(run.transcript.join(QLatin1Char('\n')));
                // The form CI servers (Jenkins, GitLab) take for a file attached to a test.
                if (!run.screenshot.isEmpty())
                    out += (out.isEmpty() ? QString() : QStringLiteral("\n")) +
                           QStringLiteral("[[ATTACHMENT|%1]]").arg(run.screenshot);
                xml.writeTextElement(QStringLiteral("system-out"), xmlSafeText(out));
                xml.writeEndElement();
            }
            xml.writeEndElement();
            xml.writeEndElement();
            xml.writeEndDocument();
            // Tells writeOutput whether all the XML was written without an error.
            return !xml.hasError();
        },
        &problem);
    // `error` is touched only on failure, and must point to a string then.
    if (!saved)
        *error = QStringLiteral("%1: cannot be written: %2").arg(path, problem);
    return saved;
}
