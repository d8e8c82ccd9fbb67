/*
 * Turns what a Stravenor window signals during a run into lines on standard output and standard
 * error. reportRun connects lambdas to the window's signals; they build a line and hand it to
 * print, which keeps it in the row, if there is one, and then writes it or gives it to the row's
 * own writer. The lambdas hold the row as a bare pointer, so it must stay alive as long as the
 * window can signal. Two pairs of lambdas share state, a value read and the line of a failed
 * search, which one signal sets and a later one uses up. echoPageConsole is a smaller set of
 * connections that writes with printLine and knows no row.
 */
#include "transcript.h"

#include <memory>
#include <optional>

QString scriptLineTag(const QString &path, int line)
{
    // Joined, not filled in with arg(): a path may hold a "%2" of its own.
    return path + QLatin1Char(':') + QString::number(line) + QStringLiteral(": ");
}

QString scriptTag(const QString &path, int line)
{
    return line > 0 ? scriptLineTag(path, line) : path + QStringLiteral(": ");
}

void printLine(FILE *stream, const QString &text)
{
    // The line break joins the bytes first, so that text and break go out in one fwrite.
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    // The length is given, so a null character inside the text does not end the line early.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

namespace {
// The character at `i`, a surrogate pair as one.
char32_t codePointAt(const QString &text, qsizetype i)
{
    // A high surrogate at the end of the text, or without its low half, falls through and is
    // returned as it stands; the size test comes before the look at i + 1.
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
    return text.at(i).unicode();
}

// "\u202E": four upper-case hex digits.
QString unicodeEscape(QChar c)
{
    return QStringLiteral("\\u") +
           QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}
} // namespace

// Goes through the text once and picks one form for each character. The limit is tested against
// the output before a character is taken, so an escape begun just below it is still written whole
// and may pass it. A tab is a control character as well and becomes \x09, which keeps a value from
// adding a column to the tab-separated command lines.
QString terminalText(const QString &text, qsizetype longest)
{
    QString line;
    // The default for `longest` is 2 below the largest qsizetype, so this sum does not overflow.
    line.reserve(qMin(text.size(), longest + 2));
    for (qsizetype i = 0; i < text.size() && line.size() < longest; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR and LF together are one break: "a\r\nb" shows a single \n. A CR or an LF alone
            // shows one too.
            if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            line += QLatin1String("\\n");
        } else if (c.category() == QChar::Other_Control) {
            // A terminal would act on ESC and its sequences (colours, the cursor, the title).
            line += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            // Unicode's own line and paragraph separators are not in the control category, so the
            // test above lets them by; a space keeps the text on one line.
            line += QLatin1Char(' ');
        } else if (const char32_t point = codePointAt(text, i);
                   QChar::category(point) == QChar::Other_Format) {
            // A right-to-left override and its kin make a name or address read as another.
            line += unicodeEscape(text.at(i));
            if (QChar::requiresSurrogates(point))
                line += unicodeEscape(text.at(++i));
        } else {
            line += c;
        }
    }
    if (line.size() >= longest && line.size() < text.size()) {
        // Other characters beyond U+FFFF are copied one half at a time, so the limit can fall
        // between the halves; a high half left alone is not a valid character and goes.
        if (line.at(line.size() - 1).isHighSurrogate())
            line.chop(1);
        // The ellipsis comes on top of the limit, so a cut text can be longer than `longest`.
        line += QChar(0x2026); // …
    }
    return line;
}

QString noteText(const QString &text)
{
    return terminalText(text, 1000);
}

QString withHint(const QString &text, Stravenor::Hint hint)
{
    if (hint == Stravenor::DownloadsNotSaved)
        return text + QStringLiteral(" (-downloads DIR saves it)");
    // "(2 others)" becomes "(2 others; -check lists them)". A text that does not end with a
    // parenthesis has no place for this hint and is returned unchanged.
    if (hint == Stravenor::OthersListedByCheck && text.endsWith(QLatin1Char(')')))
        return text.chopped(1) + QStringLiteral("; -check lists them)");
    return text;
}

QString loadFailureNote(const QString &reason, Stravenor::Hint hint)
{
    return withHint(QStringLiteral("the load failed: ") + reason, hint);
}

namespace {
// Both ways append to the row's lines before writing. printOut and reportCommands depend on it:
// straight after a call, the line's index is lines.size() - 1.
void print(FILE *stream, const QString &text, TranscriptRow *row)
{
    if (row && row->write) {
        row->lines.append(text);
        row->write(stream, text);
        return;
    }
    if (row)
        row->lines.append(text);
    printLine(stream, text);
}

// A line of standard output, with the row first.
void printOut(const QString &text, TranscriptRow *row)
{
    print(stdout,
          row && row->line > 0 ? QString::number(row->line) + QLatin1Char('\t') + text : text, row);
    // Only lines with that prefix are listed, so a reader of outLines can count on finding it
    // there.
    if (row && row->line > 0)
        row->outLines.append(int(row->lines.size()) - 1);
}

// A report about "PATH:LINE: " or "PATH: ", with the row after it.
void printAbout(const QString &where, const QString &text, TranscriptRow *row)
{
    // With a script line and a data row this reads "PATH:12: row 7: TEXT".
    print(stderr,
          row && row->line > 0 ? where + QStringLiteral("row ") + QString::number(row->line) +
                                     QStringLiteral(": ") + text
                               : where + text,
          row);
}

// `where` is the "PATH:LINE: " or "PATH: " the note is about.
void printNote(const QString &where, const QString &text, TranscriptRow *row)
{
    printAbout(where, QStringLiteral("note: ") + noteText(text), row);
}
} // namespace

void noteSkippedLines(const QString &scriptPath, int count, TranscriptRow *row)
{
    printNote(scriptTag(scriptPath, 0),
              count == 1
                  ? QStringLiteral("1 line skipped (run -check %1 to list it)").arg(scriptPath)
                  : QStringLiteral("%1 lines skipped (run -check %2 to list them)")
                        .arg(QString::number(count), scriptPath),
              row);
}

namespace {
void reportCommands(Stravenor &window, TranscriptRow *row)
{
    // A value read is told at the end of its command's line: "= VALUE".
    auto read = std::make_shared<std::optional<QString>>();
    // Each lambda has its own copy of what it captures, so the value is passed from this one to
    // the next through a shared pointer.
    QObject::connect(&window, &Stravenor::valueRead, &window,
                     [read](int, const QString &, const QString &shown) { *read = shown; });
    QObject::connect(
        &window, &Stravenor::commandFinished, &window,
        [row, read](int line, const QString &keyword, const QString &value, bool ok, qint64 ms) {
            // In one pass: a value may hold a "%5" of its own, as URLs do ("%5B").
            QString text =
                QStringLiteral("%1\t%2\t%3\t%4\t%5 ms")
                    .arg(QString::number(line), keyword, terminalText(value),
                         ok ? QStringLiteral("ok") : QStringLiteral("failed"), QString::number(ms));
            // The test is whether a value was read, not whether it holds text: an empty value
            // still ends the line with "= ".
            if (*read)
                text += QStringLiteral("\t= ") + noteText(**read);
            // Without the reset, the next command would show this value as its own.
            read->reset();
            printOut(text, row);
            if (row)
                row->commandLines.append(int(row->lines.size()) - 1);
        });
}

// A page that opens dialogs or logs in a loop would bury everything else: of each kind, the
// first notes are told, then that the rest are not.
class NoteLimit
{
public:
    // Whether a note is told, or instead `enough` once the limit is passed.
    bool allows(const QString &where, const QString &enough, TranscriptRow *row)
    {
        // Calls 1 to 20 return true, call 21 prints `enough`, and from then on this test answers.
        // The counter thus stops at 21 and cannot overflow however long the page goes on.
        if (m_noted > Limit)
            return false;
        if (++m_noted <= Limit)
            return true;
        printNote(where, enough, row);
        return false;
    }

private:
    static constexpr int Limit = 20;
    int m_noted = 0;
};

void reportPageDialogs(Stravenor &window, const QString &scriptPath, TranscriptRow *row)
{
    // The lambda is mutable and owns its NoteLimit, so the count lasts from one dialog to the next
    // and is separate from that of the console messages.
    QObject::connect(
        &window, &Stravenor::pageDialogDismissed, &window,
        [scriptPath, row, limit = NoteLimit()](int line, const QString &kind,
                                               const QString &message) mutable {
            const QString where = scriptLineTag(scriptPath, line);
            if (!limit.allows(where,
                              QStringLiteral("the page keeps opening dialogs; the rest are "
                                             "closed unnoted"),
                              row))
                return;
            const QString what =
                kind == QLatin1String("alert")
                    ? QStringLiteral("the page's alert was closed")
                    : QStringLiteral("the page's %1 was answered Cancel").arg(kind);
            printNote(where, what + QStringLiteral(": ") + message, row);
        });
}

// The page's errors; with `pageLog`, everything else it logs as well.
void reportPageConsole(Stravenor &window, const QString &scriptPath, bool pageLog,
                       TranscriptRow *row)
{
    QObject::connect(
        &window, &Stravenor::pageConsoleMessage, &window,
        [scriptPath, pageLog, row, limit = NoteLimit()](int line, bool error,
                                                        const QString &message) mutable {
            const QString where = scriptLineTag(scriptPath, line);
            // Messages that are not wanted are sorted out first and never reach the limit;
            // otherwise plain logging could use up the 20 notes meant for errors.
            if ((!error && !pageLog) ||
                !limit.allows(where, QStringLiteral("the page keeps logging; the rest is left out"),
                              row))
                return;
            printNote(where,
                      (error ? QStringLiteral("the page logged an error: ")
                             : QStringLiteral("the page logged: ")) +
                          message,
                      row);
        });
}

// What the run tells along the way, each as a note.
void reportNotes(Stravenor &window, const QString &scriptPath, TranscriptRow *row)
{
    QObject::connect(&window, &Stravenor::pageScriptThrew, &window,
                     [scriptPath, row](int line, const QString &exception) {
                         printNote(scriptLineTag(scriptPath, line),
                                   QStringLiteral("the script threw: ") + exception, row);
                     });
    QObject::connect(&window, &Stravenor::commandNote, &window,
                     [scriptPath, row](int line, const QString &note, Stravenor::Hint hint) {
                         printNote(scriptLineTag(scriptPath, line), withHint(note, hint), row);
                     });
    QObject::connect(&window, &Stravenor::pageNote, &window,
                     [scriptPath, row](int line, const QString &note) {
                         printNote(scriptLineTag(scriptPath, line), note, row);
                     });
    QObject::connect(&window, &Stravenor::loadFailed, &window,
                     [scriptPath, row](int line, const QString &reason, Stravenor::Hint hint) {
                         // The line can be 0 here, which scriptTag turns into a tag without a
                         // number.
                         printNote(scriptTag(scriptPath, line), loadFailureNote(reason, hint), row);
                     });
    QObject::connect(
        &window, &Stravenor::screenshotNotSaved, &window, [scriptPath, row](const QString &reason) {
            printNote(scriptTag(scriptPath, 0),
                      QStringLiteral("the screenshot could not be saved: ") + reason, row);
        });
    QObject::connect(
        &window, &Stravenor::downloadSaved, &window,
        [scriptPath, row](int line, const QString &path, qint64 bytes) {
            printNote(scriptTag(scriptPath, line),
                      QStringLiteral("saved download %1 (%2 bytes)").arg(path).arg(bytes), row);
        });
    QObject::connect(&window, &Stravenor::scriptLinesSkipped, &window,
                     [scriptPath, row](int count) { noteSkippedLines(scriptPath, count, row); });
}

// The outcome: success on standard output, a failure on standard error.
void reportOutcome(Stravenor &window, const QString &scriptPath, TranscriptRow *row)
{
    // A search that gave up at once is told after the failure it ends the run with, so that the
    // failure stays the line a caller looks for.
    auto hintLine = std::make_shared<int>(0);
    // A search that took time is noted at once, found or not. One that found its element
    // immediately says nothing. A miss with no waiting set only leaves its line in `hintLine` for
    // runEnded.
    QObject::connect(
        &window, &Stravenor::elementSearched, &window,
        [&window, scriptPath, hintLine, row](int line, bool found, qint64 waitedMs) {
            if (waitedMs > 0)
                printNote(
                    scriptLineTag(scriptPath, line),
                    found
                        ? QStringLiteral("the element appeared after %1 ms").arg(waitedMs)
                        : QStringLiteral("waited %1 ms; the element did not appear").arg(waitedMs),
                    row);
            else if (!found && window.elementWait() == 0)
                *hintLine = line;
        });
    QObject::connect(
        &window, &Stravenor::runEnded, &window,
        [scriptPath, hintLine, row](Stravenor::Outcome outcome, const QString &message, int line,
                                    Stravenor::Hint hint) {
            const QString where = scriptTag(scriptPath, line);
            if (outcome == Stravenor::Succeeded)
                printOut(message, row);
            else if (outcome == Stravenor::ScriptUnreadable) // about the script, not a row
                print(stderr, where + noteText(withHint(message, hint)), row);
            else
                printAbout(where, noteText(withHint(message, hint)), row);
            if (outcome == Stravenor::Failed && line > 0 && line == *hintLine)
                printNote(where,
                          QStringLiteral("a page that builds its form after it has loaded needs "
                                         "time: -element-wait SECONDS lets FORM_FLD_FIND wait "
                                         "for the element"),
                          row);
            *hintLine = 0;
        });
}
} // namespace

// Each call adds connections and removes none, so a second call for the same window would print
// every line twice. No signal is used by two of these functions, so their order does not matter.
void reportRun(Stravenor &window, const QString &scriptPath, bool pageLog, TranscriptRow *row)
{
    reportCommands(window, row);
    reportPageDialogs(window, scriptPath, row);
    reportPageConsole(window, scriptPath, pageLog, row);
    reportNotes(window, scriptPath, row);
    reportOutcome(window, scriptPath, row);
}

void echoPageConsole(Stravenor &window)
{
    QObject::connect(&window, &Stravenor::pageConsoleMessage, &window,
                     [](int, bool, const QString &message) {
                         // Control characters are masked as in a run's notes, but the text is
                         // neither cut at 1000 characters nor counted against a NoteLimit.
                         printLine(stderr, QStringLiteral("js: ") + terminalText(message));
                     });
    QObject::connect(&window, &Stravenor::pageNote, &window, [](int, const QString &note) {
        printLine(stderr, QStringLiteral("note: ") + noteText(note));
    });
    // The hint is added before the cut, so reason and hint share the 1000 characters.
    QObject::connect(&window, &Stravenor::loadFailed, &window,
                     [](int, const QString &reason, Stravenor::Hint hint) {
                         printLine(stderr, QStringLiteral("note: ") +
                                               noteText(loadFailureNote(reason, hint)));
                     });
}
