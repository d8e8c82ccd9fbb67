#include "stravenorlog.h"

Q_LOGGING_CATEGORY(stravenorLog, "Stravenor")
