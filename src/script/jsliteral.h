#pragma once

#include <QString>

// `text` as a JavaScript string literal (JSON string syntax, quotes included). Line and
// paragraph separators are escaped too, so the literal is valid in any engine version.
QString jsStringLiteral(const QString &text);
