/*
 * Forwards to the window's own members so that tests can look at a run from outside. ui(),
 * commands() and currentElement() return references, which follow the live state and must not be
 * used after the window is gone; the others return the value of the moment.
 */
#pragma once

#include "stravenor.h"

// Read and write access to the window's run state, for tests only.
struct StravenorInspector
{
    static Ui::StravenorClass &ui(Stravenor &w) { return w.ui; }
    static const QList<ScriptCommand> &commands(const Stravenor &w) { return w.commands; }
    static QString errorMessage(const Stravenor &w) { return w.errorMessage; }
    static int currentIndex(const Stravenor &w) { return w.currentIndex; }
    static int runState(const Stravenor &w) { return w.runState; }
    static bool ignoreLoadError(const Stravenor &w) { return w.ignoreLoadError; }
    // Changes the window directly, without passing through a script command.
    static void setIgnoreLoadError(Stravenor &w, bool on) { w.ignoreLoadError = on; }
    static bool closeWhenFinished(const Stravenor &w) { return w.closeWhenFinished; }
    static QString scriptPath(const Stravenor &w) { return w.scriptPath; }
    static QProgressBar *progressBar(const Stravenor &w) { return w.progressBar; }
    static const WebElement &currentElement(const Stravenor &w) { return w.currentElement; }
};
