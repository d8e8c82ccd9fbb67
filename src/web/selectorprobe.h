#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How the page is asked for the first element matching a selector: the source of a JavaScript
// function (selector) that gives { element } (null when nothing matches), or null when the
// engine rejects the selector. Every search of ours goes through it, so that a search and a
// check agree on which selectors work.
QString selectorQueryFunction();

// Asks the web engine, offscreen, which of `selectors` it accepts. Nothing when the engine did
// not answer within `timeoutMs`.
std::optional<QList<bool>> selectorsAccepted(const QStringList &selectors, int timeoutMs = 30000);
