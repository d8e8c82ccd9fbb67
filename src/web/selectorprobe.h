#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How the page is asked for the first element matching one step of a selector (selectorSteps):
// the source of a JavaScript function (scope, step) that gives { element } (null when nothing
// in the document or shadow root `scope` matches), or null when the engine rejects the step.
// Every search of ours goes through it, so that a search and a check agree on which selectors
// work.
QString selectorQueryFunction();

// Asks the web engine, offscreen, which of `selectors` it accepts: a chain of steps is accepted
// when each of its steps is. Nothing when the engine did not answer within `timeoutMs`.
std::optional<QList<bool>> selectorsAccepted(const QStringList &selectors, int timeoutMs = 30000);
