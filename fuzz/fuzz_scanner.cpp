// libFuzzer target: the scanner must not crash, leak or misbehave, must keep its invariants,
// and must agree with the literal split-and-trim reading on every input.
#include "keywords.h"
#include "scriptparser.h"
#include "splitreference.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
// The characters a value may not begin or end with: tab to carriage return, space and no-break
// space (0xA0).
bool isValueSpace(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0;
}

[[noreturn]] void fail(const char *what, int line)
{
    std::fprintf(stderr, "fuzz_scanner: %s (line %d)\n", what, line);
    std::abort();
}

// Judges a scan by itself, without the reference reading, so it would catch a mistake that both
// readings share.
void checkInvariants(const ScriptScan &scan, qsizetype lineCount)
{
    int last = 0;
    for (const ScriptCommand &c : scan.commands) {
        if (c.line <= last || c.line > lineCount)
            fail("command line numbers out of order or range", c.line);
        last = c.line;
        if (commandName(c.type).isEmpty())
            fail("command type outside the table", c.line);
        const QString &v = c.value;
        if (!v.isEmpty() && (isValueSpace(v.front()) || isValueSpace(v.back())))
            fail("value not trimmed", c.line);
        // A carriage return is not refused here: inside a value it is legal, and only at the ends
        // does the trimming check catch it.
        for (QChar ch : v) {
            if (ch == u'\t' || ch == u'\n' || ch.unicode() > 0xFF)
                fail("value holds a tab, a line feed or a non-Latin-1 character", c.line);
        }
    }
    last = 0;
    qsizetype command = 0; // both lists are in line order, so one walk finds a shared line
    for (const SkippedLine &s : scan.skipped) {
        if (s.line <= last || s.line > lineCount)
            fail("skipped line numbers out of order or range", s.line);
        last = s.line;
        while (command < scan.commands.size() && scan.commands[command].line < s.line)
            ++command;
        if (command < scan.commands.size() && scan.commands[command].line == s.line)
            fail("line both a command and skipped", s.line);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    const ScriptScan scan = scanScript(bytes, qsizetype(size));

    const QByteArray input = QByteArray::fromRawData(bytes, qsizetype(size));
    // The text after the last line feed counts as a line even when empty: "a\nb\n" gives 3.
    checkInvariants(scan, input.count('\n') + 1);

    const ScriptScan reference = splitAndTrimScan(input);
    if (scan.commands != reference.commands)
        fail("commands differ from the split-and-trim reading", 0);
    if (scan.skipped != reference.skipped)
        fail("skipped lines differ from the split-and-trim reading", 0);
    if (scan.skippedCount != reference.skippedCount || scan.hasText != reference.hasText)
        fail("skipped count or text differ from the split-and-trim reading", 0);

    // Counted must leave the list of skipped lines empty, yet give the same commands, count and
    // text flag as the full listing.
    const ScriptScan counted = scanScript(bytes, qsizetype(size), SkippedLines::Counted);
    if (counted.commands != scan.commands || !counted.skipped.isEmpty() ||
        counted.skippedCount != scan.skippedCount || counted.hasText != scan.hasText)
        fail("counting the skipped lines reads otherwise than listing them", 0);
    return 0;
}
