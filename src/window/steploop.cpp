// The step loop: executes the script's commands against the web view, one after another.
#include "stravenor.h"

#include "loadwatcher.h"
#include "runrules.h"

#include <QCoreApplication>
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
    runSteps();
}

void Stravenor::runSteps()
{
    for (;;) {
        if (currentIndex >= commands.size() - 1) {
            SetSuccess();
            return;
        }
        endStep(true);
        ++currentIndex;
        const ScriptCommand command = commands.at(currentIndex);
        beginStep();

        statusBar()->showMessage(QStringLiteral("Executing command %1 with value \"%2\"")
                                     .arg(commandName(command.type))
                                     .arg(stepShownValue),
                                 0);
        progressBar->setValue(progressFor(currentIndex, int(commands.size())));

        const quint64 token = continuationToken;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Something that ran meanwhile ended the run or moved it on: this step is void.
        if (runState != Running || token != continuationToken)
            return;

        if (!executeCommand(command))
            return;
    }
}

// True when the loop goes on with the next command in this call.
bool Stravenor::executeCommand(const ScriptCommand &command)
{
    const QString &value = command.value;
    if (isElementCommand(command.type) && !requireElement())
        return false;

    switch (command.type) {
    case LOAD_ABSOLUTE_URL:
    case LOAD_RELATIVE_URL:
        awaitPage(Pending::Load);
        requestedLoad = command.type == LOAD_ABSOLUTE_URL
                            ? QUrl(value)
                            : resolveRelativeUrl(ui.webView->url(), value);
        // The engine would show a blank page for either and report it loaded.
        if (command.type == LOAD_ABSOLUTE_URL && !isAbsoluteLoadUrl(requestedLoad)) {
            loadFailedUnreported(
                QStringLiteral("Error while loading url: %1 (not an absolute URL)").arg(value));
            return false;
        }
        if (command.type == LOAD_RELATIVE_URL && !hasFolders(ui.webView->url())) {
            loadFailedUnreported(
                QStringLiteral("Error while loading url: %1 (the current page, %2, has no folder "
                               "to load it from)")
                    .arg(value, ui.webView->url().toString()));
            return false;
        }
        loadWatcher->load(requestedLoad);
        return false;
    case FORM_FLD_FIND: {
        const quint64 token = awaitPage(Pending::PageAnswer);
        WebElement::findFirst(
            ui.webView->page(), value, this, [this, token, value](const WebElement &element) {
                if (!isCurrent(token))
                    return;
                armContinuation(Pending::Nothing);
                currentElement = element;
                if (currentElement.isNull()) {
                    failRun(
                        QStringLiteral("Can not find element with CSS selector: %1").arg(value));
                    return;
                }
                runSteps();
            });
        return false;
    }
    case FORM_FLD_SET_VALUE: {
        const quint64 token = awaitPage(Pending::PageAnswer);
        currentElement.setValue(value, this, [this, token] {
            if (isCurrent(token))
                queueStep(0);
        });
        return false;
    }
    case FORM_FLD_EXE_JAVA_SCRIPT_WAIT_FOR_LOAD_URL:
        awaitPage(Pending::Load);
        currentElement.evaluateJavaScript(value, this, exceptionTeller(command));
        return false;
    case FORM_FLD_EXE_JAVA_SCRIPT: {
        const quint64 token = awaitPage(Pending::PageAnswer);
        currentElement.evaluateJavaScript(
            value, this, [this, token, tell = exceptionTeller(command)](const QString &exception) {
                tell(exception);
                if (isCurrent(token))
                    queueStep(0);
            });
        return false;
    }
    case FORM_FLD_EXE_JAVA_SCRIPT_IGNORE_LOAD_URL_ERR:
        ignoreLoadError = true;
        awaitPage(Pending::Load);
        currentElement.evaluateJavaScript(value, this, exceptionTeller(command));
        return false;
    case FORM_FLD_EXE_JAVA_SCRIPT_FORCE_EXIT: {
        ignoreLoadError = true;
        disconnect(loadWatcher, &LoadWatcher::loadFinished, this, &Stravenor::On_LoadFinished);
        currentElement.evaluateJavaScript(value, this, exceptionTeller(command));
        const quint64 token = armContinuation(Pending::Finishing);
        QTimer::singleShot(2000, Qt::PreciseTimer, this, [this, token] {
            if (isCurrent(token))
                SetSuccess();
        });
        return false;
    }
    case FORM_FLD_SET_ATTR: {
        const QStringList parts = value.split(QLatin1Char('='), Qt::KeepEmptyParts);
        if (parts.size() != 2) {
            failRun(QStringLiteral("Error in attribute format %1. Must be in format: "
                                   "attribute_name=attribute_value")
                        .arg(value));
            return false;
        }
        const quint64 token = awaitPage(Pending::PageAnswer);
        currentElement.setAttribute(parts.at(0), parts.at(1), this, [this, token] {
            if (!isCurrent(token))
                return;
            armContinuation(Pending::Nothing);
            runSteps();
        });
        return false;
    }
    case WAIT:
        queueStep(waitDelayFor(value));
        return false;
    }
    failRun(QStringLiteral("Unknown command. Aborting."));
    return false;
}

// What tells an exception thrown by a script command's code, as pageScriptThrew. The code of a
// command on a password field may hold the secret, and so may what it throws.
std::function<void(const QString &)> Stravenor::exceptionTeller(const ScriptCommand &command)
{
    return [this, line = command.line,
            masked = currentElement.isPassword()](const QString &exception) {
        if (!exception.isEmpty() && runState == Running)
            emit pageScriptThrew(line, masked ? QStringLiteral("********") : exception);
    };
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
        return QStringLiteral("********");
    return command.value;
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
