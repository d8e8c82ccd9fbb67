#pragma once

#include "webelement.h"

#include <QString>
#include <QStringList>
#include <QUrl>

// The progress bar's value before the command at zero-based `index` of `count`: the quotient
// first, in double precision, truncated; 0 is raised to 1, the bar's minimum.
int progressFor(int index, int count);

// What the status bar shows of a command: "Executing command KEYWORD with value "VALUE"", after
// the run's label and ": " when there is one.
QString stepStatus(const QString &runLabel, const QString &keyword, const QString &shownValue);

// Why a load of `target`, asked for by a command of `type` on the page at `current`, cannot
// start, where the engine would show a blank page and report it loaded; empty when it can.
QString loadProblem(int type, const QUrl &target, const QUrl &current);

// The text a search for `selector` that found nothing has always failed with, and for a chain of
// steps why it stopped where it did.
QString notFoundMessage(const QString &selector, const WebElement::Finding &finding);

// What a command's note says when the page did not do what `result` tells, for the element found
// on line `foundLine`; `attributeName` is the one FORM_FLD_SET_ATTR asked for. `text` (the
// exception, the compiler's error) is shown as given: masked where it must be. Empty for Done.
QString undoneNote(const WebElement::Result &result, const QString &text, int foundLine,
                   const QString &attributeName);

// Why the files at `paths` cannot be uploaded into a field (that takes several or one); empty
// when they can.
QString uploadProblem(const QStringList &paths, bool fieldTakesSeveral);

// Why a hand-over of the files at `paths` into a field failed, as `result` tells it: the field
// opened no chooser, or did not take them; empty for any other result.
QString uploadFailure(const WebElement::Result &result, const QStringList &paths);

// `text` cut after `longest` characters, with an ellipsis; a pair of surrogates is never split.
QString cutText(const QString &text, qsizetype longest);

// What FORM_FLD_EXPECT_VALUE on script line `line` expected, as its failure names it: the text
// in quotes, cut after 200 characters. On a password field the text may be the password itself,
// and the line stands for it.
struct Expectation
{
    QString text;
    int line = 0;
    bool password = false;
};

// Why FORM_FLD_EXPECT_VALUE failed: the element `selector` found holds `found`, which does not
// contain what was expected. `found` is cut after 200 characters and shown as given, so masked
// where it must be; on a password field neither is shown.
QString expectationFailure(const Expectation &expected, const QString &selector,
                           const QString &found);
// Why FORM_FLD_EXPECT_VALUE failed when the element found on line `foundLine` by `selector` has
// left the page.
QString expectationGone(const Expectation &expected, const QString &selector, int foundLine);
