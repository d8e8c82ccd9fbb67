// libFuzzer target: filling in placeholders must not crash, leak or misbehave on any script
// line and values; what it fills in keeps the script's shape, and what it keeps secret is masked.
#include "commandtype.h"
#include "placeholders.h"
#include "secretmask.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_placeholders: %s\n", what);
    std::abort();
}
} // namespace

// Input: a control byte (bit 0: the run is given values; bits 1-2: the command's kind; bit 3: a
// line before it reads the page into {{read}}), then
// the script line, then NAME=VALUE pairs, each part ended by a zero byte. A name starting with
// '!' is secret; "ENV" of the environment stands for itself.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1)).split('\0');
    static const CommandType kinds[] = {FORM_FLD_SET_VALUE, FORM_FLD_EXE_JAVA_SCRIPT,
                                        LOAD_ABSOLUTE_URL, FORM_FLD_FIND};
    const CommandType kind = kinds[(control >> 1) & 3];

    RunValues values;
    values.given = control & 1;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString pair = QString::fromUtf8(parts.at(i));
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        QString name = pair.left(equals < 0 ? 0 : equals);
        if (name.startsWith(QLatin1Char('!'))) {
            name = name.mid(1);
            values.secretNames.insert(name);
        }
        if (equals >= 0 && valueNameProblem(name).isEmpty())
            values.set(name, pair.mid(equals + 1));
    }
    const EnvironmentLookup environment = [](const QString &name) -> std::optional<QString> {
        if (name == QLatin1String("ENV"))
            return QStringLiteral("env-value");
        return std::nullopt;
    };
    const ScriptCommand command(kind, QString::fromUtf8(parts.value(0)), 7);
    ScriptCommandList commands;
    if (control & 8)
        commands.append(ScriptCommand(FORM_FLD_GET_VALUE, QStringLiteral("read"), 6));
    commands.append(command);
    FilledScript filled = fillPlaceholders(commands, values, environment);

    if (filled.commands.size() > commands.size() ||
        (filled.canRun() && filled.commands.size() != commands.size()))
        fail("commands in, another number out");
    for (const PlaceholderFinding &f : filled.findings) {
        if (f.line != 7 && !(f.line == 6 && (control & 8)))
            fail("a finding on another line");
        if (f.message.isEmpty())
            fail("a finding without a message");
    }
    // What waits for the value read is filled in as the run would fill it in.
    if (filled.readLater.contains(commands.size() - 1)) {
        if (!(filled.commands.constLast() == command))
            fail("a command filled in later changed before its time");
        ReadValues read;
        read.values.insert(QStringLiteral("read"), QStringLiteral("read {{value}}"));
        const FilledScript before = filled;
        filled = fillReadValues(command, values, read, environment);
        filled.secrets += before.secrets;
        if (filled.commands.size() != 1)
            fail("one command filled in later, another number out");
    }
    if (filled.commands.size() == commands.size() && commands.size() == 2)
        filled.commands.removeFirst();
    if (filled.canRun() != filled.refusal().message.isEmpty())
        fail("canRun and refusal disagree");
    if (filled.commands.isEmpty())
        return 0;
    const ScriptCommand &out = filled.commands.first();
    if (out.type != command.type || out.line != command.line)
        fail("the command's kind or line changed");
    if (!command.value.contains(QLatin1String("{{")) && out.value != command.value)
        fail("a value without placeholders changed");
    if (out.value.size() > LargestFilledValue)
        fail("a value past its bound");

    SecretMask mask;
    for (const QString &secret : filled.secrets)
        mask.add(secret);
    const QString shown = mask.apply(out.value);
    for (const QString &secret : filled.secrets) {
        // The mask's own stars could make such a secret anew; every other one must be gone.
        // White space alone masks nothing.
        if (!secret.trimmed().isEmpty() && !secret.contains(QLatin1Char('*')) &&
            shown.contains(secret))
            fail("a secret shows through the mask");
    }
    return 0;
}
