// Scanner throughput on a generated 10 MB script of valid, skipped and CR LF lines, and the
// throughput of filling in the placeholders of a script of that size.
// usage: bench_parser [repetitions] [megabytes]
#include "keywords.h"
#include "placeholders.h"
#include "scriptparser.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {
// A fixed mix so every run measures the same bytes: about two thirds commands (a third of
// them CR LF), the rest empty, free-text, unknown-keyword and three-field lines.
QByteArray generateScript(qsizetype targetSize)
{
    static const char *const values[] = {
        "https://example.com/login?next=%2Faccount%2Fsettings",
        "../images/index.html",
        "form#login input[name=\"user\"]",
        "alice@example.com",
        "this.form.submit();",
        "document.querySelector('#menu').classList.add('open'); this.click();",
        "data-state=ready",
        "1500",
    };
    static const char *const skipped[] = {
        "",
        "Log in, then open the settings page and save.",
        "wait\t500",
        "FORM_FLD_FIND \t#search",
        "FORM_FLD_EXE_JAVA_SCRIPT\ta();\tb();",
        "WAIT",
    };
    QByteArray script;
    // The loop below stops only once the size has reached the target, so the last line may run
    // past it; the spare bytes leave room for that line.
    script.reserve(targetSize + 256);
    // The fixed seed makes the sequence repeat from run to run. The unsigned arithmetic wraps by
    // definition, and the shift drops the low bits, which vary least in a generator of this kind,
    // leaving 0 to 65535.
    unsigned state = 12345;
    const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
    while (script.size() < targetSize) {
        // One draw settles both the kind of line and its ending: 0 to 2 is a command with CR LF, 3
        // to 7 a command with LF, 8 a skipped line with CR LF, 9 to 11 one with LF.
        const unsigned pick = next() % 12;
        if (pick < 8) {
            // The value is drawn apart from the type, so a command may carry a value that makes no
            // sense for it; the script is only scanned, not run.
            const int type = int(next() % CommandTypeCount);
            if (next() % 4 == 0)
                script += '\t';
            script += commandName(type).toLatin1();
            script += (next() % 8 == 0) ? "\t\t" : "\t";
            if (next() % 6 == 0)
                script += ' ';
            script += values[next() % std::size(values)];
            script += (pick < 3) ? "\r\n" : "\n";
        } else {
            script += skipped[next() % std::size(skipped)];
            script += (pick == 8) ? "\r\n" : "\n";
        }
    }
    return script;
}

// Commands whose values hold placeholders, as a script run once per row of data holds them: in
// URLs, in plain values and in JavaScript, with a value, an environment variable and text around.
ScriptCommandList generatePlaceholderCommands(qsizetype targetSize)
{
    static const struct
    {
        CommandType type;
        const char *value;
    } commands[] = {
        {LOAD_ABSOLUTE_URL, "https://example.com/search?q={{query}}&page=2"},
        {FORM_FLD_FIND, "form#login input[name=\"user\"]"},
        {FORM_FLD_SET_VALUE, "{{user}}"},
        {FORM_FLD_SET_VALUE, "{{env:BENCH_TOKEN}}"},
        {FORM_FLD_EXE_JAVA_SCRIPT, "this.value = {{user}} + ' / ' + {{query}}; this.click();"},
        {FORM_FLD_SET_ATTR, "data-owner={{ user }}"},
        {WAIT, "1500"},
    };
    ScriptCommandList list;
    qsizetype size = 0;
    for (int line = 1; size < targetSize; ++line) {
        const auto &command = commands[line % std::size(commands)];
        list.append(ScriptCommand(command.type, QString::fromLatin1(command.value), line));
        // Only the values count towards the target, not the keywords, in the same unit as the rate
        // printed at the end.
        size += list.last().value.size();
    }
    return list;
}
} // namespace

int main(int argc, char *argv[])
{
    // Text that is not a number gives 0 and is raised to 1, so the lists of rates are never empty
    // when their last and middle entries are read.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const int megabytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    // Widened before multiplying: 3000 megabytes would be 3,000,000,000, more than a 32-bit int
    // holds.
    const QByteArray script = generateScript(qsizetype(megabytes) * 1000 * 1000);

    // This untimed scan supplies the counts to print and the command count that the timed scans
    // are checked against.
    const ScriptScan first = scanScript(script);
    std::printf("script: %lld bytes, %lld commands, %lld skipped lines\n",
                static_cast<long long>(script.size()),
                static_cast<long long>(first.commands.size()),
                static_cast<long long>(first.skipped.size()));

    std::vector<double> rates;
    qsizetype sink = 0;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // The result outlives the second clock reading, so freeing it is not part of the measured
        // time.
        const ScriptScan scan = scanScript(script);
        const auto stop = std::chrono::steady_clock::now();
        sink += scan.commands.size();
        const double seconds = std::chrono::duration<double>(stop - start).count();
        rates.push_back(double(script.size()) / 1e6 / seconds);
    }
    // Summing the counts makes use of every scan's result, and a total that differs from the first
    // scan's times the repetitions ends the benchmark without a rate.
    if (sink != qsizetype(repetitions) * first.commands.size())
        return 1;
    // In ascending order the last rate is the best. With an even number of runs the median is the
    // upper of the two middle ones: index 15 of 30.
    std::sort(rates.begin(), rates.end());
    std::printf("scanScript: best %.0f MB/s, median %.0f MB/s over %d runs (1 MB = 10^6 bytes)\n",
                rates.back(), rates[rates.size() / 2], repetitions);

    const ScriptCommandList commands =
        generatePlaceholderCommands(qsizetype(megabytes) * 1000 * 1000);
    RunValues values;
    values.set(QStringLiteral("user"), QStringLiteral("Ada Lovelace"));
    values.set(QStringLiteral("query"), QStringLiteral("analytical engine"));
    // Every name gets the same answer, so the result does not depend on the environment of the
    // machine.
    const EnvironmentLookup environment = [](const QString &) -> std::optional<QString> {
        return QStringLiteral("t0k3n");
    };
    // Counted before filling, so the rate is in characters read, not in the longer or shorter text
    // produced.
    qsizetype characters = 0;
    for (const ScriptCommand &command : commands)
        characters += command.value.size();
    rates.clear();
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const FilledScript filled = fillPlaceholders(commands, values, environment);
        const auto stop = std::chrono::steady_clock::now();
        // Checked after the clock has stopped; a script that cannot run or has lost commands ends
        // the benchmark, as its time would not be comparable.
        if (!filled.canRun() || filled.commands.size() != commands.size())
            return 1;
        const double seconds = std::chrono::duration<double>(stop - start).count();
        rates.push_back(double(characters) / 1e6 / seconds);
    }
    std::sort(rates.begin(), rates.end());
    std::printf("fillPlaceholders: best %.0f M characters/s, median %.0f M characters/s over %d "
                "runs, %lld commands\n",
                rates.back(), rates[rates.size() / 2], repetitions,
                static_cast<long long>(commands.size()));
    return 0;
}
