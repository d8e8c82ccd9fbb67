#pragma once

#include <QString>

// The page-side script `fileName` of src/web/js, compiled into the program.
QString pageScript(const QString &fileName);
