#pragma once

#include "placeholders.h"

#include <QString>

// -var NAME=VALUE and -secret NAME: the values a run is given on the command line.

// Takes one -var or -secret with its argument into `values`; gives the usage error, or an empty
// text. A -var splits at its first '=', and its name is trimmed as a placeholder's is.
QString takeValueOption(RunValues &values, const QString &option, const QString &argument);

// The usage error once the whole line has been read, or an empty text: a -secret that names no
// -var would leave the value it meant in the clear.
QString valueOptionsProblem(const RunValues &values);
