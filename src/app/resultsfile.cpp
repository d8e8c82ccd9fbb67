#include "resultsfile.h"

#include "outputfile.h"

#include <QIODevice>

QString csvCell(const QString &text)
{
    QString cell = xmlSafeText(text);
    if (!cell.isEmpty() && QStringView(u"=+-@\t\r").contains(cell.at(0)))
        cell.prepend(QLatin1Char('\''));
    if (!cell.contains(QLatin1Char(',')) && !cell.contains(QLatin1Char('"')) &&
        !cell.contains(QLatin1Char('\n')) && !cell.contains(QLatin1Char('\r')))
        return cell;
    cell.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

bool writeResultsFile(const QString &path, const QStringList &readNames,
                      const QList<RunReport> &runs, const SecretMask &mask, QString *error)
{
    QString problem;
    const bool saved = writeOutput(
        {path},
        [&](QIODevice &file) {
            // Written in pieces, so that a large batch is never held twice over.
            QString line;
            const auto add = [&line](const QString &text) {
                if (!line.isEmpty())
                    line += QLatin1Char(',');
                line += csvCell(text);
            };
            const auto flush = [&file, &line] {
                line += QLatin1String("\r\n");
                const QByteArray bytes = line.toUtf8();
                line.clear();
                return file.write(bytes) == bytes.size();
            };
            for (const QString &header : resultsFileColumns())
                add(header);
            for (const QString &name : readNames)
                add(name);
            if (!flush())
                return false;
            for (const RunReport &run : runs) {
                add(run.row > 0 ? QString::number(run.row) : QString());
                // `add` puts a comma before every cell of a line that holds something already:
                // an empty first cell (a run without data) is written as "" so that the next
                // cell still gets its comma.
                if (line.isEmpty())
                    line += QLatin1String("\"\"");
                add(run.ok ? QStringLiteral("ok") : QStringLiteral("failed"));
                add(mask.apply(run.message));
                for (const QString &name : readNames)
                    add(mask.apply(run.readValue(name)));
                if (!flush())
                    return false;
            }
            return true;
        },
        &problem);
    if (!saved)
        *error = QStringLiteral("%1: cannot be written: %2").arg(path, problem);
    return saved;
}

QStringList resultsFileColumns()
{
    return {QStringLiteral("line"), QStringLiteral("status"), QStringLiteral("message")};
}
