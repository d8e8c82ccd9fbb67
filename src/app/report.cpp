#include "report.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>

QString batchSummary(const QList<RunReport> &runs)
{
    QStringList failed;
    for (const RunReport &run : runs) {
        if (!run.ok)
            failed.append(QString::number(run.row));
    }
    QString text =
        QStringLiteral("%1 of %2 rows succeeded").arg(runs.size() - failed.size()).arg(runs.size());
    if (!failed.isEmpty())
        text += QStringLiteral("; failed rows: ") + failed.join(QStringLiteral(", "));
    return text;
}

QString rowScreenshotPath(const QString &base, int row)
{
    const QFileInfo info(base);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString tagged =
        dot > 0 ? name.left(dot) + QLatin1Char('-') + QString::number(row) + name.mid(dot)
                : name + QLatin1Char('-') + QString::number(row);
    return base.left(base.size() - name.size()) + tagged;
}

bool writeJUnitReport(const QString &path, const QString &scriptPath, const QList<RunReport> &runs,
                      const SecretMask &mask, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    int failures = 0;
    qint64 total = 0;
    for (const RunReport &run : runs) {
        failures += run.ok ? 0 : 1;
        total += run.ms;
    }
    const auto seconds = [](qint64 ms) { return QString::number(double(ms) / 1000.0, 'f', 3); };
    const QString suite = mask.apply(scriptPath);

    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), suite);
    xml.writeAttribute(QStringLiteral("tests"), QString::number(runs.size()));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    xml.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("time"), seconds(total));
    for (const RunReport &run : runs) {
        xml.writeStartElement(QStringLiteral("testcase"));
        QString name =
            run.row > 0 ? QStringLiteral("row %1").arg(run.row) : QFileInfo(scriptPath).fileName();
        if (!run.name.isEmpty())
            name += QStringLiteral(": ") + run.name;
        xml.writeAttribute(QStringLiteral("name"), mask.apply(name));
        xml.writeAttribute(QStringLiteral("classname"), suite);
        xml.writeAttribute(QStringLiteral("time"), seconds(run.ms));
        if (!run.screenshot.isEmpty()) {
            xml.writeStartElement(QStringLiteral("properties"));
            xml.writeStartElement(QStringLiteral("property"));
            xml.writeAttribute(QStringLiteral("name"), QStringLiteral("screenshot"));
            xml.writeAttribute(QStringLiteral("value"), mask.apply(run.screenshot));
            xml.writeEndElement();
            xml.writeEndElement();
        }
        if (!run.ok) {
            xml.writeStartElement(QStringLiteral("failure"));
            xml.writeAttribute(QStringLiteral("message"), mask.apply(run.failure));
            xml.writeCharacters(mask.apply(run.failure));
            xml.writeEndElement();
        }
        QStringList out = run.transcript;
        // The form CI servers (Jenkins, GitLab) take for a file attached to a test.
        if (!run.screenshot.isEmpty())
            out.append(QStringLiteral("[[ATTACHMENT|%1]]").arg(run.screenshot));
        xml.writeTextElement(QStringLiteral("system-out"), mask.apply(out.join(QLatin1Char('\n'))));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError() || !file.commit()) {
        *error = QStringLiteral("%1: cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
