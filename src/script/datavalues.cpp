/*
 * Gives a data row's fields their column names and finds, before a run, the names and sizes that
 * would not work. The two name checks compare the columns with the values given to every run.
 * refusalForRows fills the script once with a made-up worst row, bound through setColumnValues.
 */
#include "datavalues.h"

#include <QSet>

#include <algorithm>

void setColumnValues(RunValues &values, const QStringList &columns, const QStringList &row)
{
    for (qsizetype column = 0; column < columns.size(); ++column)
        values.set(columns.at(column), row.value(column));
}

QString valueNamingColumn(const RunValues &values, const QStringList &columns)
{
    const QSet<QString> names(columns.cbegin(), columns.cend());
    for (auto it = values.named.cbegin(); it != values.named.cend(); ++it) {
        if (names.contains(it.key()))
            return it.key();
    }
    return QString();
}

QStringList secretsNamingNothing(const RunValues &values, const QStringList &columns)
{
    const QSet<QString> names(columns.cbegin(), columns.cend());
    QStringList unknown;
    for (const QString &name : values.secretNames) {
        if (!values.named.contains(name) && !names.contains(name))
            unknown.append(name);
    }
    std::sort(unknown.begin(), unknown.end());
    return unknown;
}

FilledScript::Refusal refusalForRows(const ScriptCommandList &commands, const DataTable &table,
                                     const QList<int> &rows, const RunValues &values,
                                     const EnvironmentLookup &environment)
{
    // Every row has the same columns, so one row's names stand for all.
    QStringList longest(table.columns.size());
    for (const int index : rows) {
        const QStringList &rowValues = table.rows.at(index).values;
        // A row shorter than the header adds nothing for the columns it lacks. Columns are judged
        // one by one: rows (ab, c) and (d, xyz) give (ab, xyz), which no row need hold.
        for (qsizetype column = 0; column < longest.size() && column < rowValues.size(); ++column) {
            if (rowValues.at(column).size() > longest.at(column).size())
                longest[column] = rowValues.at(column); // shared, not copied
        }
    }
    // A copy, so the caller's values stay free of the made-up row.
    RunValues given = values;
    setColumnValues(given, table.columns, longest);
    return fillPlaceholders(commands, given, environment).refusal();
}
