/*
 * Turns the bytes of a script into a ScriptScan: each line that is not empty ends up as one
 * command or as one skipped entry, and a last pass over the raw bytes sets hasText.
 */
#pragma once

#include "keywords.h"
#include "scriptparser.h"

#include <QByteArray>
#include <QList>

// The file format read the slow, literal way: split into lines and fields, drop the empty
// pieces, count, look up, trim. The fast scanner must agree with it on any input.
inline ScriptScan splitAndTrimScan(const QByteArray &bytes)
{
    // The cast matters where char is signed: 0xA0, the Latin-1 no-break space, would be negative
    // there and never match.
    const auto isValueSpace = [](char c) {
        const uchar u = uchar(c);
        return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0;
    };
    ScriptScan scan;
    const QList<QByteArray> lines = bytes.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        if (lines[i].isEmpty())
            continue;
        QList<QByteArray> fields = lines[i].split('\t');
        // Empty pieces go before the count, so doubled, leading or trailing tabs do no harm. A
        // field of spaces still counts and gives a command with an empty value.
        fields.removeAll(QByteArray());
        if (fields.size() != 2) {
            scan.skipped.append({lineNo, SkippedLine::NotTwoFields, QString()});
            ++scan.skippedCount;
            continue;
        }
        int type = 0;
        while (type < CommandTypeCount && QString::fromLatin1(fields[0]) != commandName(type))
            ++type;
        if (type == CommandTypeCount) {
            scan.skipped.append(
                {lineNo, SkippedLine::UnknownKeyword, QString::fromLatin1(fields[0])});
            ++scan.skippedCount;
            continue;
        }
        QByteArray value = fields[1];
        while (!value.isEmpty() && isValueSpace(value.front()))
            value.remove(0, 1);
        while (!value.isEmpty() && isValueSpace(value.back()))
            value.chop(1);
        scan.commands.append({CommandType(type), QString::fromLatin1(value), lineNo});
    }
    // 0xA0 is trimmed from values above but counts as text here.
    for (const char c : bytes)
        scan.hasText = scan.hasText || !QByteArrayView(" \t\r\n\v\f").contains(c);
    return scan;
}
