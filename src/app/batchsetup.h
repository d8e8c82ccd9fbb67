#pragma once

#include "commandline.h"
#include "datarun.h"

#include <QList>
#include <QString>

#include <optional>

// Whether the command line asks for a batch: one run per row of a data file, or a report.
bool wantsBatch(const LaunchOptions &options);

// Reads the script and the data file, and checks the script against the data's columns, before
// any page exists: data that cannot be used stops the batch before any row has run. Gives the
// exit status then, having said why.
std::optional<int> prepareBatch(const LaunchOptions &options, const RunSettings &settings,
                                DataRun::Setup *setup);

// Reads the data file at `dataPath` and chooses the rows a run takes. False, with `error` set,
// when the file cannot be used, a -var takes a column's name, or a -secret names neither a -var
// nor a column.
bool readRunData(const QString &dataPath, const std::optional<LineRange> &range,
                 const std::optional<Shard> &shard, const RunValues &values, DataTable *table,
                 QList<int> *rows, QString *error);
