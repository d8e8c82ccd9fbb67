#pragma once

#include "placeholders.h"
#include "rowselection.h"

#include <QString>
#include <QStringList>

#include <optional>

// How the value of each option is read. Each function takes one value into where it goes and
// gives the usage error, or an empty text; `option` is the option's name, for the message.

// A whole number of seconds from 0 up, small enough to become milliseconds.
QString takeSeconds(int &seconds, const char *option, const QString &value);
QString takeFileName(QString &path, const char *option, const QString &value);
// A file or folder that an option other than -output writes: "-" would name standard output,
// which only -output writes.
QString takeOutputName(QString &path, const char *option, const QString &value);
// A file name given in bytes that are not UTF-8, `shown` with those bytes as \xNN: any name
// made of it would be another file's.
QString notUtf8FileNameProblem(const QString &option, const QString &shown);
// -accept-certificate HOST[:PORT]: kept as given.
QString takeServerName(QStringList &servers, const QString &value);
// -rows A-B and -shard K/N.
QString takeLineRange(std::optional<LineRange> &rows, const QString &value);
QString takeShard(std::optional<Shard> &shard, const QString &value);
// -parallel N: a count of rows, not a time.
QString takeParallelRows(std::optional<int> &rows, const QString &value);

// -var NAME=VALUE splits at its first '=', and its name is trimmed as a placeholder's is.
QString takeVarOption(RunValues &values, const QString &argument);
// -secret NAME.
QString takeSecretOption(RunValues &values, const QString &argument);

// Once the whole line has been read and no data file is given: a -secret that names no -var
// would leave the value it meant in the clear.
QString valueOptionsProblem(const RunValues &values);
// The same once the data file at `dataPath` is read, a -secret may name one of its `columns`;
// and a -var that is also a column would be replaced by each row's value unseen.
QString dataValuesProblem(const RunValues &values, const QStringList &columns,
                          const QString &dataPath);
