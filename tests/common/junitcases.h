/*
 * Reads a JUnit report in one pass into flat lists. Each testcase adds one entry to both `cases`
 * and `outs`, and the elements that follow fill in the latest entry.
 */
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

// The testcases of a JUnit report: "NAME|failure message" or "NAME|" each, and its system-out.
struct JUnitCases
{
    // Stays false when the file cannot be opened or its XML has an error.
    bool valid = false;
    QStringList cases;
    QStringList outs;
    QStringList screenshots;
    QStringList failureTexts; // each failure's own text, in order
};

inline JUnitCases readJUnit(const QString &path)
{
    JUnitCases found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return found;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("testcase")) {
            found.cases.append(xml.attributes().value("name").toString() + QLatin1Char('|'));
            // Added even for a case that prints nothing, so outs[i] belongs to cases[i].
            found.outs.append(QString());
        } else if (xml.name() == QLatin1String("failure")) {
            // The attribute is read first, because readElementText() moves the reader on to the
            // end tag.
            found.cases.last() += xml.attributes().value("message").toString();
            found.failureTexts.append(xml.readElementText());
        } else if (xml.name() == QLatin1String("system-out")) {
            found.outs.last() = xml.readElementText();
        } else if (xml.name() == QLatin1String("property") &&
                   xml.attributes().value("name") == QLatin1String("screenshot")) {
            found.screenshots.append(xml.attributes().value("value").toString());
        }
    }
    found.valid = !xml.hasError();
    return found;
}
