#include "db/ChangeRecord.h"

#include "db/ServerAdministration.h"
#include "db/SqlText.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

// The order of the lines, newest first, and the same columns as the key that a page goes on after.
const QString kOrderKey = QStringLiteral("changed_at, change_id, table_name::text, coalesce(unit_code::text, ''), "
                                         "coalesce(old_row, ''), coalesce(new_row, '')");
const QString kOrder =
    QStringLiteral("changed_at desc, change_id desc, table_name::text desc, coalesce(unit_code::text, '') desc, "
                   "coalesce(old_row, '') desc, coalesce(new_row, '') desc");

QDateTime FilterTime(const QString& text)
{
    for (const QString& format :
         {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime t = QDateTime::fromString(text.trimmed(), format);
        if (t.isValid()) return t;
    }
    return {};
}

QString Where(const ChangeFilter& f)
{
    QStringList parts;
    if (!f.unitCode.isEmpty())
        parts << (f.withUnitsBelow ? QStringLiteral("unit_code::text in (select quorvel_units_below(array[%1]))")
                                   : QStringLiteral("unit_code::text = %1"))
                     .arg(SqlQuote(f.unitCode));
    if (!f.clerk.isEmpty()) parts << QStringLiteral("changed_by = %1").arg(SqlQuote(f.clerk));
    if (!f.table.isEmpty()) parts << QStringLiteral("table_name = lower(%1)").arg(SqlQuote(f.table));
    // Local times, as the clerk reads them on the screen.
    if (!f.from.isEmpty())
        parts << QStringLiteral("changed_at >= %1::timestamp").arg(SqlQuote(FilterTime(f.from).toString(Qt::ISODate)));
    if (!f.to.isEmpty())
        parts << QStringLiteral("changed_at <= %1::timestamp").arg(SqlQuote(FilterTime(f.to).toString(Qt::ISODate)));
    return parts.isEmpty() ? QString() : QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
}

}  // namespace

QString ChangeFilterProblem(const ChangeFilter& filter)
{
    for (const QString& t : {filter.from, filter.to})
        if (!t.trimmed().isEmpty() && !FilterTime(t).isValid())
            return QStringLiteral("“%1”不是时间：请写成“2026-12-18 09:30”的样子。").arg(t);
    return QString();
}

bool ReadChangePage(const ChangeFilter& filter, const ChangeLine* after, int size, std::vector<ChangeLine>& lines,
                    QString* why)
{
    lines.clear();
    // The view's lines are many and made as they are read: it is read one change at a time, which
    // it answers at once, the changes picked from the record's own rows by the filter. The change
    // of the line before comes first again, for the rest of its lines.
    QString where = Where(filter);
    if (after)
        where += (where.isEmpty() ? QStringLiteral(" where ") : QStringLiteral(" and ")) +
                 QStringLiteral("(changed_at, change_id) <= (%1::timestamptz, %2::bigint)")
                     .arg(SqlQuote(after->changedAt), SqlQuote(after->changeId));
    std::vector<QStringList> changes;
    if (!ReadOwnerRows(QStringLiteral("select change_id from quorvel_change_record%1 group by changed_at, change_id "
                                      "order by changed_at desc, change_id desc limit %2")
                           .arg(where)
                           .arg(size + 1),
                       1, changes, why))
        return false;
    const QString filtered = Where(filter);
    for (const QStringList& change : changes) {
        QString condition = (filtered.isEmpty() ? QStringLiteral(" where ") : filtered + QStringLiteral(" and ")) +
                            QStringLiteral("change_id = ") + QString::number(change[0].toLongLong());
        if (after && change[0] == after->changeId)
            condition +=
                QStringLiteral(" and (%1) < (%2::timestamptz, %3::bigint, %4, %5, %6, %7)")
                    .arg(kOrderKey, SqlQuote(after->changedAt), SqlQuote(after->changeId), SqlQuote(after->table),
                         SqlQuote(after->unitCode), SqlQuote(after->oldRow), SqlQuote(after->newRow));
        std::vector<QStringList> rows;
        // The time whole, with its zone, so that a page goes on exactly after the line before.
        if (!ReadOwnerRows(
                QStringLiteral("select changed_at::text, changed_by, coalesce(host(client_addr), ''), table_name, "
                               "operation, coalesce(unit_code::text, ''), coalesce(old_row, ''), "
                               "coalesce(new_row, ''), change_id from quorvel_changes%1 order by %2 limit %3")
                    .arg(condition, kOrder)
                    .arg(size - int(lines.size())),
                9, rows, why))
            return false;
        for (const QStringList& r : rows) lines.push_back({r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]});
        if (int(lines.size()) >= size) break;
    }
    return true;
}

qint64 CountChangeLines(const ChangeFilter& filter, QString* why)
{
    // A line per changed row; a statement that changed none (an emptied empty table) shows one.
    std::vector<QStringList> rows;
    if (!ReadOwnerRows(
            QStringLiteral("select coalesce(sum(greatest(coalesce(row_count, 0), 1)), 0) from quorvel_change_record") +
                Where(filter),
            1, rows, why) ||
        rows.empty())
        return -1;
    return rows[0][0].toLongLong();
}

bool ReadChangedValues(const ChangeLine& line, std::vector<ChangedValue>& values, QString* why)
{
    values.clear();
    // The table's name comes from the server's own record; it is a plain name or nothing is read.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(line.table).hasMatch()) {
        if (why) *why = QStringLiteral("数据表名“%1”无法读出。").arg(line.table);
        return false;
    }
    const auto side = [&](const QString& row) {
        return row.isEmpty() ? QStringLiteral("null::jsonb")
                             : QStringLiteral("to_jsonb(%1::%2)").arg(SqlQuote(row), line.table);
    };
    std::vector<QStringList> rows;
    if (!ReadOwnerRows(
            QStringLiteral(
                "select a.attname, coalesce(o ->> a.attname::text, ''), coalesce(n ->> a.attname::text, ''), "
                "((o -> a.attname::text) is distinct from (n -> a.attname::text))::int "
                "from (select %1 o, %2 n) x, pg_attribute a "
                "where a.attrelid = %3::regclass and a.attnum > 0 and not a.attisdropped order by a.attnum")
                .arg(side(line.oldRow), side(line.newRow), SqlQuote(line.table)),
            4, rows, why))
        return false;
    for (const QStringList& r : rows) values.push_back({r[0], r[1], r[2], r[3] == QLatin1String("1")});
    return true;
}

bool ReadRecordedTables(QStringList& tables, QString* why)
{
    std::vector<QStringList> rows;
    if (!ReadOwnerRows(
            QStringLiteral("select substr(c.relname, 14) from pg_class c where c.relname like 'quorvel\\_rows\\_%' "
                           "and c.relname <> 'quorvel_rows_as_text' and c.relkind = 'r' "
                           "and c.relnamespace = current_schema()::regnamespace order by 1"),
            1, rows, why))
        return false;
    tables.clear();
    for (const QStringList& r : rows) tables << r[0];
    return true;
}
