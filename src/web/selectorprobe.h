#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Asks the web engine, offscreen, which of `selectors` it accepts: a chain of steps is accepted
// when each of its steps is. Nothing when the engine did not answer within `timeoutMs`.
std::optional<QList<bool>> selectorsAccepted(const QStringList &selectors, int timeoutMs = 30000);
