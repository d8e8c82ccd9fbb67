#pragma once

#include <QString>
#include <QStringList>

// The rules for the files a run saves and the files it uploads: pure, so the run and its tests
// agree on them.

// The longest name of a file, in bytes of UTF-8, that file systems take.
inline constexpr qsizetype LongestFileName = 255;

// The name a download is saved under, from the name the server or page suggests: its last part
// only (no folders, "/" and "\" both separate), control and format characters (such as a
// right-to-left override) dropped, no leading dots or spaces, no trailing dots or spaces; what is
// left empty becomes "download". Fitted to LongestFileName as numberedFileName fits it.
QString safeFileName(const QString &suggested);

// `name` for the `n`th file that wants it: n = 1 is `name` itself, then "report (2).csv",
// "report (3).csv". The number goes before the extension; a name without one (or only a leading
// dot) gets it at the end. A name that would be longer than LongestFileName keeps its extension
// and number and loses whole characters at the end of the rest; an extension that leaves no room
// is cut as part of the name.
QString numberedFileName(const QString &name, int n);

// The files a FORM_FLD_SET_VALUE on a file field names: several separated by "|", each relative
// to `scriptFolder` unless absolute, cleaned. An empty value names none (the field is cleared);
// empty parts between separators are skipped.
QStringList uploadPaths(const QString &value, const QString &scriptFolder);

// Where one row of a data file keeps its files, the row named by its data-file line: its picture
// with the line before the extension (fail.png, row 17: fail-17.png; a name without one gets it at
// the end), its downloads in a folder of their own (DIR/row-17).
QString rowScreenshotPath(const QString &base, int row);
QString rowDownloadFolder(const QString &folder, int row);
