// The step loop: executes the script's commands against the web view, one after another.
#include "stravenor.h"

#include "filenames.h"
#include "loadwatcher.h"
#include "runrules.h"
#include "scriptpage.h"
#include "scriptrules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QWebEngineView>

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
    const ScriptCommand command = commands.at(currentIndex);
    beginStep();

    const QString step = QStringLiteral("Executing command %1 with value \"%2\"")
                             .arg(commandName(command.type))
                             .arg(stepShownValue);
    paceStatusPainting();
    statusBar()->showMessage(runLabel.isEmpty() ? step : runLabel + QStringLiteral(": ") + step, 0);
    progressBar->setValue(progressFor(currentIndex, int(commands.size())));

    const quint64 token = continuationToken;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Something that ran meanwhile ended the run or moved it on: this step is void.
    if (runState != Running || token != continuationToken)
        return;

    executeCommand(command);
}

// Painting the status bar (and with it the window, web view and all) after every command took
// more time than most commands themselves: a run shows its status at most once a frame, and the
// latest status once the frame is over. Every message is still set, and told by messageChanged.
void Stravenor::paceStatusPainting()
{
    if (!statusFrame.isValid() || statusFrame.elapsed() >= StatusFrameMs) {
        resumeStatusPainting();
        return;
    }
    statusBar()->setUpdatesEnabled(false);
    if (!statusFrameTimer->isActive())
        statusFrameTimer->start(int(StatusFrameMs - statusFrame.elapsed()));
}

void Stravenor::resumeStatusPainting()
{
    statusFrameTimer->stop();
    statusBar()->setUpdatesEnabled(true);
    statusFrame.start();
}

void Stravenor::executeCommand(const ScriptCommand &command)
{
    if (isElementCommand(command.type) && !requireElement())
        return;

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
    // The engine would show a blank page for either and report it loaded.
    if (command.type == LOAD_ABSOLUTE_URL && !isAbsoluteLoadUrl(requestedLoad)) {
        loadFailedUnreported(
            QStringLiteral("Error while loading url: %1 (not an absolute URL)").arg(value));
        return;
    }
    if (command.type == LOAD_RELATIVE_URL && !hasFolders(current)) {
        loadFailedUnreported(QStringLiteral("Error while loading url: %1 (the current page, %2, "
                                            "has no folder to load it from)")
                                 .arg(value, current.toString()));
        return;
    }
    loadWatcher->load(requestedLoad);
}

namespace {
// How often a search that waits for its element looks again: often enough to go on within a
// frame or two of the element's appearance, seldom enough that the page hardly notices.
constexpr int ElementRetryMs = 25;

// The text a search that finds nothing has always failed with, and for a chain of steps why it
// stopped where it did.
QString notFoundMessage(const QString &selector, const WebElement::Finding &finding)
{
    const QString message =
        QStringLiteral("Can not find element with CSS selector: %1").arg(selector);
    const QStringList steps = selectorSteps(selector);
    if (steps.size() < 2 || finding.step < 0 || finding.step >= steps.size())
        return message;
    const QString step = QLatin1Char('"') + steps.at(finding.step) + QLatin1Char('"');
    switch (finding.outcome) {
    case WebElement::Finding::NoMatch:
        if (finding.step == 0)
            return message;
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
    case WebElement::Finding::Found:
    case WebElement::Finding::Rejected:
        break;
    }
    return message;
}
} // namespace

void Stravenor::findElement(const ScriptCommand &command)
{
    QElapsedTimer since;
    since.start();
    searchElement(command, since, Look::First);
}

// With an element wait, a search that finds nothing looks again until the wait is over; each
// look is a continuation of the run like any other, so a run that ended or moved on drops it.
void Stravenor::searchElement(const ScriptCommand &command, const QElapsedTimer &since, Look look)
{
    const quint64 token = awaitPage(Pending::PageAnswer);
    WebElement::findFirst(
        ui.webView->page(), command.value, this,
        [this, token, command, since, look](const WebElement::Finding &finding) {
            if (!isCurrent(token))
                return;
            const bool found = finding.outcome == WebElement::Finding::Found;
            // No wait mends a selector the engine rejects, nor opens what scripts cannot reach.
            const bool hopeless = finding.outcome == WebElement::Finding::Rejected ||
                                  finding.outcome == WebElement::Finding::OtherSite ||
                                  finding.outcome == WebElement::Finding::ClosedShadowRoot;
            const qint64 left = qint64(settings.elementWaitSeconds) * 1000 - since.elapsed();
            if (!found && !hopeless && left > 0) {
                const quint64 retry = armContinuation(Pending::Timer);
                QTimer::singleShot(int(qMin<qint64>(ElementRetryMs, left)), Qt::PreciseTimer, this,
                                   [this, retry, command, since] {
                                       if (isCurrent(retry))
                                           searchElement(command, since, Look::Again);
                                   });
                return;
            }
            currentElement = finding.element;
            foundLine = command.line;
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

namespace {
// Why `path` cannot be uploaded; empty when it can.
QString unreadableReason(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (!info.isFile())
        return QStringLiteral("not a regular file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return QString();
}

// How long a click on a file field may take to open its chooser.
constexpr int ChooserWaitMs = 3000;
// How long a click has before a key is sent instead.
constexpr int KeyAfterClickMs = 500;
} // namespace

// The engine hands a file to a page only through its file chooser, which opens only for a real
// click: the bytes then go from the file to the server without passing through any script.
void Stravenor::uploadFiles(const ScriptCommand &command)
{
    const QString scriptFile =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(runScriptPath);
    const QStringList paths = uploadPaths(command.value, QFileInfo(scriptFile).absolutePath());
    if (paths.isEmpty()) {
        currentElement.clearFiles(this, goOnWhenAnswered(GoOn::AtNextPass, command));
        return;
    }
    for (const QString &path : paths) {
        const QString why = unreadableReason(path);
        if (!why.isEmpty()) {
            failRun(
                QStringLiteral("cannot upload %1: %2").arg(QDir::toNativeSeparators(path), why));
            return;
        }
    }
    if (paths.size() > 1 && !currentElement.takesSeveralFiles()) {
        failRun(QStringLiteral("cannot upload %1 files: the field takes one").arg(paths.size()));
        return;
    }
    const quint64 token = awaitPage(Pending::PageAnswer);
    currentElement.parkFileField(this, [this, token, paths, command](std::optional<QPointF> at) {
        if (!isCurrent(token))
            return;
        if (!at) {
            if (undoneTeller(command)({WebElement::Result::Gone, QString()}))
                goOn(GoOn::AtNextPass);
            return;
        }
        uploadToken = token;
        uploadFilesWanted = paths;
        scriptPage->setChosenFiles(paths);
        QWidget *target = ui.webView->focusProxy() ? ui.webView->focusProxy() : ui.webView;
        const QPointF point = *at * ui.webView->zoomFactor();
        const QPointF global = target->mapToGlobal(point);
        QMouseEvent press(QEvent::MouseButtonPress, point, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
        // A window never on screen may not have drawn the field where it now is, and the click
        // misses it; a key reaches it wherever it is, as it has the focus.
        QTimer::singleShot(KeyAfterClickMs, this, [this, token] {
            if (!isCurrent(token) || uploadToken != token)
                return;
            QWidget *target = ui.webView->focusProxy() ? ui.webView->focusProxy() : ui.webView;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier,
                              QStringLiteral(" "));
            QCoreApplication::sendEvent(target, &release);
        });
        QTimer::singleShot(ChooserWaitMs, this, [this, token] {
            if (isCurrent(token) && uploadToken == token) {
                uploadToken = 0;
                scriptPage->setChosenFiles({});
                currentElement.restoreFileField(this, [](int) {});
                failRun(QStringLiteral("cannot upload %1: the field did not open its file chooser")
                            .arg(QDir::toNativeSeparators(uploadFilesWanted.value(0))));
            }
        });
    });
}

void Stravenor::onFileChooserOpened()
{
    if (uploadToken == 0 || !isCurrent(uploadToken))
        return;
    const quint64 token = std::exchange(uploadToken, 0);
    finishUpload(token, uploadFilesWanted, 0);
}

// The page takes the files a moment after its chooser has answered: look again for a while.
void Stravenor::finishUpload(quint64 token, const QStringList &paths, int looks)
{
    currentElement.restoreFileField(this, [this, token, paths, looks](int files) {
        if (!isCurrent(token))
            return;
        if (files == int(paths.size())) {
            goOn(GoOn::AtNextPass);
            return;
        }
        if (files >= 0 && looks < 50) {
            QTimer::singleShot(20, this, [this, token, paths, looks] {
                if (isCurrent(token))
                    finishUpload(token, paths, looks + 1);
            });
            return;
        }
        failRun(QStringLiteral("cannot upload %1: the field did not take the file")
                    .arg(QDir::toNativeSeparators(paths.value(0))));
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
        const QString text = masked ? MaskText : secretMask.apply(result.text);
        QString note;
        switch (result.status) {
        case WebElement::Result::Done:
            return true;
        case WebElement::Result::Threw:
            emit pageScriptThrew(command.line, text);
            if (!settings.strict)
                return true;
            note = QStringLiteral("the script threw: ") + text;
            break;
        case WebElement::Result::Gone:
            note = QStringLiteral(
                       "the element found on line %1 is no longer on the page; nothing was done")
                       .arg(found);
            break;
        case WebElement::Result::NotTaken:
            note = QStringLiteral("the field did not take the value");
            break;
        case WebElement::Result::Refused: {
            const std::optional<AttributeAssignment> attribute = splitAttribute(command.value);
            note = QStringLiteral("the page refused the attribute name \"%1\"")
                       .arg(attribute ? attribute->name : QString());
            break;
        }
        case WebElement::Result::DidNotCompile:
            note = QStringLiteral("the script did not compile");
            if (!result.text.isEmpty())
                note += QStringLiteral(": ") + text;
            break;
        }
        noteUndone(command.line, note);
        return runState == Running;
    };
}

void Stravenor::noteUndone(int line, const QString &note)
{
    if (settings.strict) {
        failRun(note);
        return;
    }
    emit commandNote(line, note);
}

bool Stravenor::requireElement()
{
    if (!currentElement.isNull())
        return true;
    failRun(QStringLiteral("Can not find web element"));
    return false;
}

// The value as the status bar shows it: a password field's value never appears in the clear.
QString Stravenor::shownValue(const ScriptCommand &command) const
{
    if (isElementCommand(command.type) && currentElement.isPassword())
        return MaskText;
    return secretMask.apply(command.value);
}

void Stravenor::beginStep()
{
    stepIndex = currentIndex;
    stepShownValue = shownValue(commands.at(currentIndex));
    stepClock.start();
}

int Stravenor::stepLine() const
{
    return stepIndex >= 0 && stepIndex < commands.size() ? commands.at(stepIndex).line : 0;
}

void Stravenor::endStep(bool ok)
{
    if (stepIndex < 0 || stepIndex >= commands.size())
        return;
    const ScriptCommand &command = commands.at(stepIndex);
    stepIndex = -1;
    emit commandFinished(command.line, commandName(command.type), stepShownValue, ok,
                         stepClock.elapsed());
}
