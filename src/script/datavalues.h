#pragma once

#include "datafile.h"
#include "placeholders.h"

#include <QList>
#include <QString>
#include <QStringList>

// A data file's rows as the values of runs: each column stands for the row's value in it, beside
// the values given to every run.

// `values` with each of `columns` standing for the text in the same place of `row` (empty where
// the row is short).
void setColumnValues(RunValues &values, const QStringList &columns, const QStringList &row);

// The first value given to every run, in name order, whose name is also one of `columns`: each
// row would replace it unseen. Empty when there is none.
QString valueNamingColumn(const RunValues &values, const QStringList &columns);

// The secret names, sorted, that name neither a value given to the run nor one of `columns`:
// what they were meant to hide would show.
QStringList secretsNamingNothing(const RunValues &values, const QStringList &columns = {});

// Why `commands` cannot run on every row of `rows` (positions in table.rows), judged once: filled
// in with each column's longest value among those rows, the script is as large as any of them can
// make it, and a placeholder that names nothing names nothing in any row. Empty when all can run.
FilledScript::Refusal refusalForRows(const ScriptCommandList &commands, const DataTable &table,
                                     const QList<int> &rows, const RunValues &values,
                                     const EnvironmentLookup &environment);
