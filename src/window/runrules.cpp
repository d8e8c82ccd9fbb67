/*
 * Works out the progress value and the wording for a run's steps: status text, failures, notes and
 * the checks made before a load or an upload. The functions keep no state, and each result comes
 * from the arguments alone, except that the upload check also looks at the files on disk. Where a
 * function looks for a problem, an empty string means there is none to tell. Long page text is cut
 * before it is quoted, and the value of an expectation marked as a password is never put into
 * words.
 */
#include "runrules.h"

#include "commandtype.h"
#include "scriptrules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// For an index from 0 to count the result lies between 1 and 100.
int progressFor(int index, int count)
{
    if (count <= 0)
        return 1;
    // Dividing as doubles keeps the fraction, which whole numbers would lose: step 3 of 8 gives
    // 37.5, cut to 37. Step 1 of 200 gives 0.5, cut to 0 and then raised to 1.
    const int value = int(double(index) / double(count) * 100.0);
    return value == 0 ? 1 : value;
}

QString stepStatus(const QString &runLabel, const QString &keyword, const QString &shownValue)
{
    const QString step =
        QStringLiteral("Executing command %1 with value \"%2\"").arg(keyword).arg(shownValue);
    return runLabel.isEmpty() ? step : runLabel + QStringLiteral(": ") + step;
}

QString loadProblem(int type, const QUrl &target, const QUrl &current)
{
    // The type decides which address matters: an absolute load is judged by its target, a relative
    // one by the page it starts from. Other types have no problem here.
    if (type == LOAD_ABSOLUTE_URL && !isAbsoluteLoadUrl(target))
        return QStringLiteral("not an absolute URL");
    if (type == LOAD_RELATIVE_URL && !hasFolders(current))
        return QStringLiteral("the current page, %1, has no folder to load it from")
            .arg(current.toString());
    return QString();
}

QString notFoundMessage(const QString &selector, const WebElement::Finding &finding)
{
    const QString message =
        QStringLiteral("Can not find element with CSS selector: %1").arg(selector);
    const QStringList steps = selectorSteps(selector);
    // A selector of one step has nothing to add to the plain message. The range check guards the
    // at() calls below, which must not be given an index outside the list.
    if (steps.size() < 2 || finding.step < 0 || finding.step >= steps.size())
        return message;
    const QString step = QLatin1Char('"') + steps.at(finding.step) + QLatin1Char('"');
    switch (finding.outcome) {
    case WebElement::Finding::NoMatch:
        // The first step has no step before it to name, and steps.at(-1) would be out of range.
        if (finding.step == 0)
            return message;
        // The arguments fill only the literal, not the message in front of it, so a %1 inside the
        // user's selector stays as written. With finding.step at 1, the note names step 1 as
        // unmatched inside step 0.
        return message + QStringLiteral(" (nothing matches %1 inside what \"%2\" matched)")
                             .arg(step, steps.at(finding.step - 1));
    case WebElement::Finding::NotAHost:
        return message + QStringLiteral(" (%1 matched a <%2>, which is neither a frame nor the "
                                        "host of an open shadow root)")
                             .arg(step, finding.tag);
    case WebElement::Finding::ClosedShadowRoot:
        return message + QStringLiteral(" (%1 matched a <%2>, whose shadow root is closed, which "
                                        "this page's scripts cannot reach)")
                             .arg(step, finding.tag);
    case WebElement::Finding::OtherSite:
        return message + QStringLiteral(" (%1 is a frame from another site, %2, which this engine "
                                        "cannot reach: Qt 6.8 or later can)")
                             .arg(step, finding.origin.isEmpty() ? QStringLiteral("unknown")
                                                                 : finding.origin);
    // These two outcomes say nothing about where the search stopped, so the plain message stands.
    case WebElement::Finding::Found:
    case WebElement::Finding::Rejected:
        break;
    }
    return message;
}

QString undoneNote(const WebElement::Result &result, const QString &text, int foundLine,
                   const QString &attributeName)
{
    switch (result.status) {
    case WebElement::Result::Done:
        break;
    case WebElement::Result::Threw:
        // Joined rather than passed through arg(), so percent signs in the script's own error text
        // are left alone.
        return QStringLiteral("the script threw: ") + text;
    case WebElement::Result::Gone:
        return QStringLiteral(
                   "the element found on line %1 is no longer on the page; nothing was done")
            .arg(foundLine);
    case WebElement::Result::NotTaken:
        return QStringLiteral("the field did not take the value");
    case WebElement::Result::NoChooser:
        return QStringLiteral("the field did not open its file chooser");
    case WebElement::Result::Refused:
        return QStringLiteral("the page refused the attribute name \"%1\"").arg(attributeName);
    case WebElement::Result::DidNotCompile:
        // result.text decides whether there is a reason to add, while the words shown are the
        // caller's `text`.
        if (result.text.isEmpty())
            return QStringLiteral("the script did not compile");
        return QStringLiteral("the script did not compile: ") + text;
    }
    return QString();
}

QString cutText(const QString &text, qsizetype longest)
{
    // `longest` counts UTF-16 units and must be at least 1, as the unit before the cut is read
    // below. The ellipsis comes on top: "abcdef" cut to 3 gives "abc…", four units.
    if (text.size() <= longest)
        return text;
    // A character outside the basic plane takes two units; if the cut would fall between them, it
    // moves one back so that no half is left.
    const qsizetype cut = text.at(longest - 1).isHighSurrogate() ? longest - 1 : longest;
    return text.left(cut) + QChar(0x2026);
}

namespace {
QString expectedWords(const Expectation &expected)
{
    // Names the line the value came from instead of the value, so that a password does not reach
    // the message.
    if (expected.password)
        return QStringLiteral("the value given on line %1").arg(expected.line);
    return QLatin1Char('"') + cutText(expected.text, 200) + QLatin1Char('"');
}
} // namespace

QString expectationFailure(const Expectation &expected, const QString &selector,
                           const QString &found)
{
    // What was found is withheld as well, since a field that holds passwords may show one that is
    // nearly right.
    const QString what = expected.password
                             ? QStringLiteral("another value")
                             : QLatin1Char('"') + cutText(found, 200) + QLatin1Char('"');
    // All three are filled in one pass, so a %2 in the page's text is not taken for a place to
    // fill. An example: expected "Paid" in #status, found "Open".
    return QStringLiteral("expected %1 in %2, found %3")
        .arg(expectedWords(expected), selector, what);
}

QString expectationGone(const Expectation &expected, const QString &selector, int foundLine)
{
    // The line number is made a string because the arg() that fills several places at once takes
    // only strings.
    return QStringLiteral("expected %1 in %2, but the element found on line %3 is no longer on "
                          "the page")
        .arg(expectedWords(expected), selector, QString::number(foundLine));
}

namespace {
// Why `path` cannot be uploaded; empty when it can.
QString unreadableReason(const QString &path)
{
    const QFileInfo info(path);
    // The tests go from the plainest reason to the least: a missing file would also fail the next
    // two, with a less helpful message. A link whose target is missing counts as no such file.
    if (!info.exists())
        return QStringLiteral("no such file");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    // Opening the file is the real test of whether it can be read, and it gives the system's own
    // reason.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    // The engine sends as many bytes as the size says: a file the system makes as it is read
    // (/proc, /sys) would go as an empty one.
    if (info.size() == 0 && !file.read(1).isEmpty())
        return QStringLiteral("its size shows as 0 but it has content; copy it to a file first");
    return QString();
}
} // namespace

QString uploadProblem(const QStringList &paths, bool fieldTakesSeveral)
{
    // Files are checked before their number, and the first bad one ends the check: for two files
    // of which one is missing, the missing one is told even if the field takes only one. An empty
    // list has no problem.
    for (const QString &path : paths) {
        const QString why = unreadableReason(path);
        if (!why.isEmpty())
            return QStringLiteral("cannot upload %1: %2").arg(QDir::toNativeSeparators(path), why);
    }
    if (paths.size() > 1 && !fieldTakesSeveral)
        return QStringLiteral("cannot upload %1 files: the field takes one").arg(paths.size());
    return QString();
}

QString uploadFailure(const WebElement::Result &result, const QStringList &paths)
{
    // value(0) gives an empty string for an empty list, where at(0) would be out of range. With
    // several files, only the first is named.
    const QString file = QDir::toNativeSeparators(paths.value(0));
    if (result.status == WebElement::Result::NoChooser)
        return QStringLiteral("cannot upload %1: the field did not open its file chooser")
            .arg(file);
    if (result.status == WebElement::Result::NotTaken)
        return QStringLiteral("cannot upload %1: the field did not take the file").arg(file);
    return QString();
}
