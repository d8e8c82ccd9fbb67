// The step loop: executes the script's commands against the web view, one after another.
#include "stravenor.h"

#include "filenames.h"
#include "keywords.h"
#include "loadwatcher.h"
#include "paintpacer.h"
#include "runrules.h"
#include "scriptpage.h"
#include "scriptrules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

void Stravenor::ExecuteScript()
{
    if (runState != Running)
        return;
    // Whatever was pending is taken over by this step.
    armContinuation(Pending::Nothing);
    if (currentIndex >= commands.size()) {
        failRun(QStringLiteral("Error while initializing script!"));
        return;
    }
    runNextStep();
}

void Stravenor::runNextStep()
{
    if (currentIndex >= commands.size() - 1) {
        succeedAfterDownloads();
        return;
    }
    endStep(true);
    ++currentIndex;
    if (std::binary_search(readLater.cbegin(), readLater.cend(), qsizetype(currentIndex))) {
        ScriptCommand filled = commands.at(currentIndex);
        if (!fillInReadValues(filled))
            return;
        commands[currentIndex] = std::move(filled);
    }
    const ScriptCommand command = commands.at(currentIndex);
    beginStep();

    statusPainting->pace();
    statusBar()->showMessage(stepStatus(runLabel, ::commandName(command.type), stepShownValue), 0);
    progressBar->setValue(progressFor(currentIndex, int(commands.size())));

    const quint64 token = continuationToken;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Something that ran meanwhile ended the run or moved it on: this step is void.
    if (runState != Running || token != continuationToken)
        return;

    executeCommand(command);
}

void Stravenor::executeCommand(const ScriptCommand &command)
{
    if (isElementCommand(command.type) && currentElement.isNull()) {
        failRun(QStringLiteral("Can not find web element"));
        return;
    }

    switch (command.type) {
    case LOAD_ABSOLUTE_URL:
    case LOAD_RELATIVE_URL:
        loadPage(command);
        return;
    case FORM_FLD_FIND:
        findElement(command);
        return;
    case FORM_FLD_SET_VALUE:
        setElementValue(command);
        return;
    case FORM_FLD_EXE_JAVA_SCRIPT:
    case FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL:
    case FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR:
    case FORM_FLD_EXE_JAVA_SCRIPT_FORCE_EXIT:
        runElementScript(command);
        return;
    case FORM_FLD_SET_ATTR:
        setElementAttribute(command);
        return;
    case WAIT:
        queueStep(waitDelayFor(command.value));
        return;
    case FORM_FLD_GET_VALUE:
        readElementValue(command);
        return;
    case FORM_FLD_EXPECT_VALUE: {
        QElapsedTimer since;
        since.start();
        expectElementValue(command, since);
        return;
    }
    }
    failRun(QStringLiteral("Unknown command. Aborting."));
}

WebElement::Answer Stravenor::goOnWhenAnswered(GoOn how, const ScriptCommand &command)
{
    auto tell = undoneTeller(command);
    const quint64 token = awaitPage(Pending::PageAnswer);
    return [this, token, how, tell](const WebElement::Result &result) {
        if (isCurrent(token) && tell(result))
            goOn(how);
    };
}

void Stravenor::goOn(GoOn how)
{
    if (how == GoOn::AtNextPass) {
        queueStep(0);
        return;
    }
    armContinuation(Pending::Nothing);
    runNextStep();
}

void Stravenor::loadPage(const ScriptCommand &command)
{
    const QString &value = command.value;
    const QUrl current = ui.webView->url();
    awaitPage(Pending::Load);
    requestedLoad =
        command.type == LOAD_ABSOLUTE_URL ? QUrl(value) : resolveRelativeUrl(current, value);
    if (const QString problem = loadProblem(command.type, requestedLoad, current);
        !problem.isEmpty()) {
        failLoad(value, problem);
        return;
    }
    loadWatcher->load(requestedLoad);
}

void Stravenor::findElement(const ScriptCommand &command)
{
    QElapsedTimer since;
    since.start();
    searchElement(command, since, Look::First);
}

// With an element wait, a search that finds nothing, or a check that does not find its text,
// looks again until the wait is over; each look is a continuation of the run like any other, so a
// run that ended or moved on drops it.
bool Stravenor::lookAgainLater(const QElapsedTimer &since, std::function<void()> again)
{
    // Often enough to go on within a frame or two of the element's appearance, seldom enough
    // that the page hardly notices.
    constexpr int ElementRetryMs = 25;
    const qint64 left = qint64(settings.elementWaitSeconds) * 1000 - since.elapsed();
    if (left <= 0)
        return false;
    const quint64 retry = armContinuation(Pending::Timer);
    QTimer::singleShot(int(qMin<qint64>(ElementRetryMs, left)), Qt::PreciseTimer, this,
                       [this, retry, again = std::move(again)] {
                           if (isCurrent(retry))
                               again();
                       });
    return true;
}

void Stravenor::searchElement(const ScriptCommand &command, const QElapsedTimer &since, Look look)
{
    const quint64 token = awaitPage(Pending::PageAnswer);
    WebElement::findFirst(
        ui.webView->page(), command.value, this,
        [this, token, command, since, look](const WebElement::Finding &finding) {
            if (!isCurrent(token))
                return;
            const bool found = finding.outcome == WebElement::Finding::Found;
            const bool hopeless = finding.isHopeless();
            if (!found && !hopeless && lookAgainLater(since, [this, command, since] {
                    searchElement(command, since, Look::Again);
                }))
                return;
            currentElement = finding.element;
            foundLine = command.line;
            foundSelector = command.value;
            // Nor does it mend a page whose load failed: no wait is hinted at there.
            if (!hopeless && (found || look == Look::Again || !scriptPage->showsFailedLoad()))
                emit elementSearched(command.line, found,
                                     look == Look::Again ? since.elapsed() : 0);
            if (!found) {
                failRun(notFoundMessage(command.value, finding));
                return;
            }
            goOn(GoOn::InThisCall);
        });
}

// The four script commands differ only in what the run waits for once the code has run.
void Stravenor::runElementScript(const ScriptCommand &command)
{
    const auto tell = undoneTeller(command);
    const auto told = [tell](const WebElement::Result &result) { tell(result); };
    switch (command.type) {
    case FORM_FLD_EXE_JAVA_SCRIPT:
        currentElement.evaluateJavaScript(command.value, this,
                                          goOnWhenAnswered(GoOn::AtNextPass, command));
        return;
    case FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR:
        ignoreLoadError = true;
        [[fallthrough]];
    case FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL:
        awaitPage(Pending::Load);
        currentElement.evaluateJavaScript(command.value, this, told);
        return;
    case FORM_FLD_EXE_JAVA_SCRIPT_FORCE_EXIT: {
        ignoreLoadError = true;
        disconnect(loadWatcher, &LoadWatcher::loadFinished, this, &Stravenor::On_LoadFinished);
        currentElement.evaluateJavaScript(command.value, this, told);
        const quint64 token = armContinuation(Pending::Finishing);
        QTimer::singleShot(2000, Qt::PreciseTimer, this, [this, token] {
            if (isCurrent(token))
                succeedAfterDownloads();
        });
        return;
    }
    default:
        return;
    }
}

void Stravenor::setElementValue(const ScriptCommand &command)
{
    if (currentElement.isFileField()) {
        uploadFiles(command);
        return;
    }
    // Once typed into a password field, the value is a secret wherever the page echoes it.
    if (currentElement.isPassword())
        secretMask.add(command.value);
    currentElement.setValue(command.value, this, goOnWhenAnswered(GoOn::AtNextPass, command));
}

// The engine hands a file to a page only through its file chooser: the bytes then go from the
// file to the server without passing through any script.
void Stravenor::uploadFiles(const ScriptCommand &command)
{
    const QString scriptFile =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(runScriptPath);
    const QStringList paths = uploadPaths(command.value, QFileInfo(scriptFile).absolutePath());
    if (paths.isEmpty()) {
        currentElement.clearFiles(this, goOnWhenAnswered(GoOn::AtNextPass, command));
        return;
    }
    if (const QString problem = uploadProblem(paths, currentElement.takesSeveralFiles());
        !problem.isEmpty()) {
        failRun(problem);
        return;
    }
    const auto tell = undoneTeller(command);
    const quint64 token = awaitPage(Pending::PageAnswer);
    currentElement.setFiles(
        *scriptPage, paths, this, [this, token, tell, paths](const WebElement::Result &result) {
            if (!isCurrent(token))
                return;
            if (const QString failure = uploadFailure(result, paths); !failure.isEmpty())
                failRun(failure);
            else if (tell(result))
                goOn(GoOn::AtNextPass);
        });
}

void Stravenor::setElementAttribute(const ScriptCommand &command)
{
    const std::optional<AttributeAssignment> attribute = splitAttribute(command.value);
    if (!attribute) {
        failRun(QStringLiteral("Error in attribute format %1. Must be in format: "
                               "attribute_name=attribute_value")
                    .arg(shownValue(command)));
        return;
    }
    currentElement.setAttribute(attribute->name, attribute->value, this,
                                goOnWhenAnswered(GoOn::InThisCall, command));
}

bool Stravenor::fillInReadValues(ScriptCommand &command)
{
    const FilledScript filled =
        fillReadValues(command, settings.values, readValues, processEnvironment());
    for (const QString &secret : filled.secrets)
        secretMask.add(secret);
    if (!filled.canRun()) {
        failRun(filled.refusal().message, command.line);
        return false;
    }
    command = filled.commands.constFirst();
    return true;
}

void Stravenor::readElementValue(const ScriptCommand &command)
{
    const quint64 token = awaitPage(Pending::PageAnswer);
    currentElement.readValue(
        LargestFilledValue, this,
        [this, token, command, found = foundLine,
         password = currentElement.isPassword()](const WebElement::Reading &reading) {
            if (!isCurrent(token))
                return;
            const QString &name = command.value;
            readValues.values.remove(name);
            readValues.unread.remove(name);
            if (reading.status == WebElement::Reading::Gone) {
                // A later {{NAME}} of it ends the run rather than stand for nothing.
                readValues.unread.insert(name);
                noteUndone(command.line, undoneNote({WebElement::Result::Gone, QString()},
                                                    QString(), found, QString()));
                if (runState == Running)
                    goOn(GoOn::AtNextPass);
                return;
            }
            if (reading.status == WebElement::Reading::TooLong) {
                failRun(QStringLiteral("the value read holds %1 characters, more than the %2 MiB "
                                       "a value may hold")
                            .arg(reading.length)
                            .arg(LargestFilledValue / (1024 * 1024)));
                return;
            }
            // Read from a password field, it stays secret wherever it is used.
            if (password)
                secretMask.add(reading.value);
            readValues.values.insert(name, reading.value);
            const QString shown = password ? MaskText : secretMask.apply(reading.value);
            lastReadLabel->setText(name + QStringLiteral(" = ") + cutText(shown, 100));
            emit valueRead(command.line, name, shown);
            goOn(GoOn::AtNextPass);
        });
}

void Stravenor::expectElementValue(const ScriptCommand &command, const QElapsedTimer &since)
{
    const quint64 token = awaitPage(Pending::PageAnswer);
    currentElement.readValue(
        LargestFilledValue, this,
        [this, token, command, since, found = foundLine, selector = foundSelector,
         password = currentElement.isPassword()](const WebElement::Reading &reading) {
            if (!isCurrent(token))
                return;
            const bool read = reading.status == WebElement::Reading::Read;
            if (read && reading.value.contains(command.value)) {
                goOn(GoOn::AtNextPass);
                return;
            }
            const Expectation expected{command.value, command.line, password};
            if (reading.status == WebElement::Reading::Gone) {
                if (!lookAgainLater(since, [this, command, since] {
                        expectInElementFoundAgain(command, since);
                    }))
                    failRun(expectationGone(expected, selector, found));
                return;
            }
            if (lookAgainLater(since,
                               [this, command, since] { expectElementValue(command, since); }))
                return;
            const QString shown = !read ? QStringLiteral("(%1 characters)").arg(reading.length)
                                        : secretMask.apply(reading.value);
            failRun(expectationFailure(expected, selector, shown));
        });
}

// A page that renders again replaces the element under the same selector. Within the element
// wait, the selector of the FORM_FLD_FIND is looked up again, and what it finds becomes the
// current element, as that line would have made it.
void Stravenor::expectInElementFoundAgain(const ScriptCommand &command, const QElapsedTimer &since)
{
    const quint64 token = awaitPage(Pending::PageAnswer);
    WebElement::findFirst(
        ui.webView->page(), foundSelector, this,
        [this, token, command, since](const WebElement::Finding &finding) {
            if (!isCurrent(token))
                return;
            if (finding.outcome == WebElement::Finding::Found) {
                currentElement = finding.element;
                expectElementValue(command, since);
                return;
            }
            if (lookAgainLater(
                    since, [this, command, since] { expectInElementFoundAgain(command, since); }))
                return;
            failRun(expectationGone({command.value, command.line, currentElement.isPassword()},
                                    foundSelector, foundLine));
        });
}

// What tells of a command that the page did not carry out: a note, or the end of the run when
// that is asked for. Taken when the command starts: the answer may come after the next search.
// The code of a command on a password field may hold the secret, and so may what it throws.
std::function<bool(const WebElement::Result &)>
Stravenor::undoneTeller(const ScriptCommand &command)
{
    return [this, command, found = foundLine,
            masked = currentElement.isPassword()](const WebElement::Result &result) {
        if (runState != Running)
            return false;
        if (result.status == WebElement::Result::Done)
            return true;
        const QString text = masked ? MaskText : secretMask.apply(result.text);
        if (result.status == WebElement::Result::Threw) {
            emit pageScriptThrew(command.line, text);
            if (!settings.strict)
                return true;
        }
        const std::optional<AttributeAssignment> attribute = splitAttribute(command.value);
        noteUndone(command.line,
                   undoneNote(result, text, found, attribute ? attribute->name : QString()));
        return runState == Running;
    };
}

// Tells that a command did nothing: a note, or with -strict the end of the run.
void Stravenor::noteUndone(int line, const QString &note, Hint hint)
{
    if (settings.strict) {
        failRun(note, -1, hint);
        return;
    }
    emit commandNote(line, note, hint);
}

// The value as the status bar shows it: a password field's value never appears in the clear.
QString Stravenor::shownValue(const ScriptCommand &command) const
{
    // The name a value is read into is no secret; what is read is masked where it is told.
    if (isElementCommand(command.type) && command.type != FORM_FLD_GET_VALUE &&
        currentElement.isPassword())
        return MaskText;
    return secretMask.apply(command.value);
}
