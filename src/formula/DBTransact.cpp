/*
 * Builds SQL text for stored report figures and runs it through gDBTable: single numbers, lists of
 * fixed records and floating rows from the current or a year's tables, the columns of a total row,
 * and the write-back of changed unit attributes. The reading and writing members work inside a
 * trap on failures_, so an error becomes 0 or false and its words wait there. Query results pass
 * through FixRecords or FloatRecords, the latter needing the sheet's column count first. For the
 * write-back, GetUnitFieldValue gives an attribute's old and new text and Assignment turns a
 * changed one into the SET part of an update.
 */
#include "formula/DBTransact.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "framework/CellRecords.h"
#include "framework/Depts.h"
#include "framework/FrameworkGlobals.h"
#include "framework/FrameworkUnits.h"
#include "framework/Sheets.h"
#include "formula/CellRefs.h"
#include "formula/SqlCondition.h"
#include "cell/CellFormula.h"
#include "platform/RuntimeError.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <optional>

namespace {

using Fix = CFixReportData;
using Float = CFloatReportData;

// Raises an error instead of giving a result, so a caller without a trap, such as YearPrefix,
// passes it on to its own caller.
[[noreturn]] void Refuse(const QString& what) { throw RuntimeError(kErrInvalidCall, what); }

QString N(qint32 v) { return QString::number(v); }

QString CurrentTable(const TableDesc& table) { return EntitySql::TableName(table, gTablePrefix); }

// The prefix becomes part of a table name, where quoting as a value is no help, so its form is
// checked: "Y2023" and "y2023" pass, while "2023", "Y" and "Y2023 a" are refused. The name is the
// prefix and the plain table name, without gTablePrefix.
QString YearTable(const TableDesc& table, const QString& yearPrefix)
{
    static const QRegularExpression year(QStringLiteral("^[Yy][0-9]+$"));
    if (!year.match(yearPrefix).hasMatch()) Refuse(QStringLiteral("年度前缀“%1”无效").arg(yearPrefix));
    return yearPrefix + table.table;
}

// The column pairs of a sheet of the current report set; an unknown sheet is an error.
int SheetPairs(qint32 sheetId, CaughtFailures& failures)
{
    // The words of a failed look-up are kept first; the missing sheet then raises its own error,
    // so callers never go on with a null sheet.
    const std::shared_ptr<CSheet> sheet = failures.Keep([&](QString* why) { return GetSheet(sheetId, why); });
    if (!sheet) throw StandardError(kErrNoObject, QStringLiteral("当前套表中没有表%1").arg(sheetId));
    // A negative column number counts as no columns, so the readers get a count of 0 or more.
    return std::max<qint32>(sheet->ColNumber(), 0);
}

// The first field of the first row as a number; 0 when there is no row or it is NULL.
double FirstNumber(CaughtFailures& failures, const QString& tag, const std::function<QString()>& sql)
{
    // The statement is built inside the trap by calling sql(), so an error raised while putting it
    // together also ends as 0 with its words kept.
    return failures.Trap(tag, 0.0, [&] {
        RecordsetPtr rs;
        // A refused query and an empty result both give 0; the caller cannot tell either from a
        // stored 0.
        if (!gDBTable.ExecQuery(sql(), rs, 3) || rs->Eof()) return 0.0;
        return gDBTable.GetFieldValue(rs->Fields(0), QStringLiteral("Y")).toDouble();
    });
}

CFixReportDataDAO::List FixRecords(Recordset& rs)
{
    CFixReportDataDAO::List list;
    for (const EntityPtr& e : entity_detail::ReadRows(rs, [] { return std::make_shared<Fix>(); })) {
        // The cast holds because the factory handed to ReadRows makes nothing but Fix objects.
        auto r = std::static_pointer_cast<Fix>(e);
        // The readers take the base cell with the number flag.
        if (!r->IsSet(Fix::kBaseCell)) r->SetBaseCell(QStringLiteral("0"));
        list.push_back(std::move(r));
    }
    return list;
}

// pairs says how many numbered text and number columns are read from each row. It has to belong to
// the sheet the rows come from, which is why callers get it from SheetPairs before they query.
CFloatReportDataDAO::List FloatRecords(Recordset& rs, int pairs)
{
    CFloatReportDataDAO::List list;
    for (const EntityPtr& e : entity_detail::ReadRows(rs, [] { return std::make_shared<Float>(); }, pairs)) {
        auto r = std::static_pointer_cast<Float>(e);
        r->SetMaxCol(static_cast<qint16>(pairs));
        list.push_back(std::move(r));
    }
    return list;
}

QString PropText(const Entity& e, int prop)
{
    // An unset property gives an empty text, the same as an attribute set to an empty text.
    if (!e.IsSet(prop)) return QString();
    const PropValue& v = e.Value(prop);
    if (const auto* i = std::get_if<qint32>(&v)) return QString::number(*i);
    if (const auto* s = std::get_if<qint16>(&v)) return QString::number(*s);
    // What is neither of the two integer types has to be a QVariant; std::get throws for any other
    // type the variant might hold.
    return std::get<QVariant>(v).toString();
}

// The date a unit attribute holds, in the forms the unit records are entered in.
std::optional<QDate> ReadDate(const QString& text)
{
    const QString t = text.trimmed();
    // A form with a time gives its date alone: "2024-3-5 8:30:00" becomes 5 March 2024.
    for (const char* form : {"yyyy-M-d", "yyyy/M/d", "yyyy.M.d", "yyyy年M月d日", "yyyy-M-d H:m:s", "yyyy/M/d H:m:s"}) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromUtf8(form));
        if (dt.isValid()) return dt.date();
        const QDate d = QDate::fromString(t, QString::fromUtf8(form));
        if (d.isValid()) return d;
    }
    // Month forms are tried last and stand for the first day of the month, since QDate takes 1 for
    // a day that is not given: "2024-3" becomes 1 March 2024.
    for (const char* form : {"yyyy-M", "yyyy/M", "yyyy年M月"}) {
        const QDate d = QDate::fromString(t, QString::fromUtf8(form));
        if (d.isValid()) return d;
    }
    return std::nullopt;
}

// The assignment that writes a unit attribute into a bound cell; none when the cell's type takes
// no such value.
std::optional<QString> Assignment(const CCell& cell, const QString& value, bool floating)
{
    const QString type = cell.CellType().toString();
    const QString col = N(cell.ColPos());
    // Floating rows keep each sheet column in numbered fields, so a cell in column 5 writes STR5
    // or NUM5. A fixed record stands for one cell and has a single field of each kind.
    const QString text = floating ? QStringLiteral("STR") + col + QLatin1Char('=') : QStringLiteral("TEXTVALUE=");
    const QString number = floating ? QStringLiteral("NUM") + col + QLatin1Char('=') : QStringLiteral("DataValue = ");
    if (QStringList{"S", "T", "C", "X"}.contains(type)) return text + SqlQuote(value);
    if (QStringList{"N", "Y", "A"}.contains(type)) {
        // A text that is no number gives no assignment, so the stored figure stays as it is and is
        // not set to 0.
        if (!IsNumericText(value)) return std::nullopt;
        return number + FormatNumByMask(CellTextNumber(value), cell.dataLen().toString());
    }
    if (type == QLatin1String("D") || type == QLatin1String("M")) {
        // With the value "2024-3", a "D" cell gets 20240301 and an "M" cell 202403; a value in
        // none of the known forms leaves the cell alone.
        const std::optional<QDate> date = ReadDate(value);
        if (!date) return std::nullopt;
        return number + date->toString(type == QLatin1String("D") ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyyyMM"));
    }
    // Type codes are compared exactly as stored, so a lower-case code or one not named above ends
    // here without an assignment.
    return std::nullopt;
}

}  // namespace

// YearTable is called for its check alone and the table name it gives is dropped. "2023" gives
// "Y2023"; "23a" raises an error, which is not trapped here.
QString YearPrefix(const QString& year)
{
    const QString prefix = QStringLiteral("Y") + year;
    YearTable(Fix::Description(), prefix);
    return prefix;
}

// Reads the one fixed record at this sheet position, through FirstNumber; a cell that was never
// stored is worth 0.
double CDBTransact::GetFixCellDValue(const QString& unitId, const QString& deptId, qint32 rsid, qint32 sheetId,
                                     qint32 row, qint32 col) const
{
    return FirstNumber(failures_, QStringLiteral("[GetFixCellDValue]:"), [&] {
        return QStringLiteral("SELECT datavalue from ") + CurrentTable(Fix::Description()) + QStringLiteral(" where unitid=") +
               SqlQuote(unitId) + QStringLiteral(" and Deptid=") + SqlQuote(deptId) + QStringLiteral(" and RSID=") + N(rsid) +
               QStringLiteral(" AND SHEETID=") + N(sheetId) + QStringLiteral(" and ROWPOS=") + N(row) +
               QStringLiteral(" and COLPOS=") + N(col);
    });
}

double CDBTransact::GetFloatCellDValue(const QString& unitId, const QString& deptId, qint32 rsid, qint32 sheetId,
                                       qint32 row, qint32 col, const QString& extraCond, const QString& sumSwitch) const
{
    return FirstNumber(failures_, QStringLiteral("[GetFloatCellDValue]:"), [&] {
        // Only an exact "Y" asks for the sum. For column 4 the field read is then sum(NUM4),
        // otherwise NUM4 of a single row.
        const bool sum = sumSwitch == QLatin1String("Y");
        const QString column = QStringLiteral("NUM") + N(col);
        QString sql = QStringLiteral("SELECT ") + (sum ? QStringLiteral("sum(") + column + QLatin1Char(')') : column) +
                      QStringLiteral(" from ") + CurrentTable(Float::Description()) + QStringLiteral(" where unitid=") +
                      SqlQuote(unitId) + QStringLiteral(" and Deptid=") + SqlQuote(deptId) + QStringLiteral(" and RSID=") +
                      N(rsid) + QStringLiteral(" AND SHEETID=") + N(sheetId);
        // The switch also changes what row means: for a sum it is the template row of the group,
        // whose rows are narrowed by RowsCondition, otherwise the position of one floating row. A
        // sum over no rows is NULL in SQL and comes back as 0.
        if (sum)
            sql += QStringLiteral(" and BaseRowPos=") + N(row) + QStringLiteral(" and ") +
                   FloatReportSql::RowsCondition(FloatRows::Added);
        else
            sql += QStringLiteral(" and RowPos=") + N(row);
        // The checked condition comes as one bracketed group, so an OR in it cannot widen the rows
        // beyond unit and sheet.
        if (!extraCond.isEmpty()) sql += QStringLiteral(" and ") + CheckedSqlCondition(extraCond);
        return sql;
    });
}

bool CDBTransact::GetDetailCellValue(CFloatReportDataDAO::List& retColl, const QString& unitId, const QString& deptId,
                                     qint32 rsid, qint32 sheetId) const
{
    return failures_.Trap(QStringLiteral("[GetDetailCellValue]:"), false, [&] {
        // Asked before the query, so a sheet that is not in the current report set ends in the
        // trap without reading any rows.
        const int pairs = SheetPairs(sheetId, failures_);
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(QStringLiteral("select a.* from ") + CurrentTable(Float::Description()) +
                                    QStringLiteral(" a where a.unitid=") + SqlQuote(unitId) +
                                    QStringLiteral(" and a.deptid=") + SqlQuote(deptId) + QStringLiteral(" and a.Rsid=") +
                                    N(rsid) + QStringLiteral(" and a.sheetId=") + N(sheetId) +
                                    QStringLiteral(" and a.initbaserowpos>0 order by a.rowpos"),
                                rs, 3))
            return false;
        // The caller's list is replaced here, after the read, so a refused query leaves what it
        // held before.
        retColl = FloatRecords(*rs, pairs);
        return true;
    });
}

bool CDBTransact::GetTotalCaptionColRow(qint32 rsid, qint32 sheetId, QString& cols, QString& captions,
                                        QString& colNames, const QString& unitName, const QString& row) const
{
    // Cleared before the trap, so after a failure the caller holds three empty texts and none from
    // an earlier call.
    cols.clear();
    captions.clear();
    colNames.clear();
    QString c, t, n;
    const bool read = failures_.Trap(QStringLiteral("[GetTotalCaptionColRow]:"), false, [&] {
        QString sql = QStringLiteral("select * from cell where Rsid=") + N(rsid) + QStringLiteral(" and sheetId=") +
                      N(sheetId) +
                      QStringLiteral(" and (InitCell like '%合计%' or InitCell='横线' or InitCell='—') and isinput='N' "
                                     "and isfloatrow='S'");
        // With a row given, only that row is searched; without one, the lowest row that matches is
        // taken by the loop below.
        if (!row.isEmpty()) sql += QStringLiteral(" and RowPos=") + N(ToWholeNumber(row));
        sql += QStringLiteral(" order by rowpos");
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(sql, rs, 3)) return false;
        const auto field = [&](const char* name, const char* flag) {
            return gDBTable.GetFieldValue(rs->Fields(QString::fromLatin1(name)), QString::fromLatin1(flag));
        };
        qint32 totalRow = 0;
        for (; !rs->Eof(); rs->MoveNext()) {
            const qint32 rowPos = ToWholeNumber(field("RowPos", "Y").toString());
            // The first record fixes the row and 0 means none yet. As records come ordered by row,
            // the first one with another row ends the loop and later total rows are left out.
            if (totalRow == 0) totalRow = rowPos;
            if (rowPos != totalRow) break;
            const QString col = N(ToWholeNumber(field("ColPos", "Y").toString()));
            const QString caption = field("InitCell", "N").toString();
            // The three lists grow in step, one entry per cell. With unit name A, a text cell 合计
            // in column 2 and a numeric cell 横线 in column 5, the results are "2|5", "A 合计|—" and
            // "Str2|Num5".
            c += QLatin1Char('|') + col;
            // The unit name goes only before captions that contain 合计; dash cells keep their text
            // as it is.
            t += QLatin1Char('|') + (!unitName.isEmpty() && caption.contains(QStringLiteral("合计"))
                                         ? unitName + QLatin1Char(' ') + caption
                                         : caption);
            n += QLatin1Char('|') + (CellTypeIsNum2(field("CellType", "N").toString()) ? QStringLiteral("Num")
                                                                                       : QStringLiteral("Str")) + col;
        }
        // Each entry was added with a "|" before it, so the first character goes. With no matching
        // cell the lists are empty and there is nothing to remove.
        for (QString* list : {&c, &t, &n})
            if (!list->isEmpty()) list->remove(0, 1);
        t.replace(QStringLiteral("横线"), QStringLiteral("—"));
        return true;
    });
    // The results are handed over only after a complete read. A sheet without a total row still
    // counts as read: true with three empty texts.
    if (read) {
        cols = c;
        captions = t;
        colNames = n;
    }
    return read;
}

bool CDBTransact::GetFixValueFromYear(CFixReportDataDAO::List& retColl, const QString& yearPrefix, qint32 rsid,
                                      qint32 sheetId, const QString& unitId, const QString& deptId, qint32 col,
                                      qint32 row) const
{
    return failures_.Trap(QStringLiteral("[GetFixValueFromYear]:"), false, [&] {
        QString sql = QStringLiteral("SELECT * FROM ") + YearTable(Fix::Description(), yearPrefix) +
                      QStringLiteral(" a WHERE UnitID=") + SqlQuote(unitId) + QStringLiteral(" AND Deptid=") +
                      SqlQuote(deptId) + QStringLiteral(" AND RSID=") + N(rsid) + QStringLiteral(" AND SheetID=") +
                      N(sheetId) + QStringLiteral(" AND ");
        // -1 stands for any row or column; leaving both at -1 reads the whole sheet of that unit
        // and department.
        if (row != -1) sql += QStringLiteral("RowPos=") + N(row) + QStringLiteral(" AND ");
        if (col != -1) sql += QStringLiteral("ColPos=") + N(col) + QStringLiteral(" AND ");
        // Each condition before this one ends in AND, so 1=1 closes the chain whether or not a row
        // or column was given.
        sql += QStringLiteral("1=1 ORDER BY a.unitid,a.deptid,a.rsid,a.SheetID,a.RowPos,a.ColPos");
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(sql, rs, 3)) return false;
        // The list is replaced, not added to, so a caller who collects several years has to join
        // the lists.
        retColl = FixRecords(*rs);
        return true;
    });
}

bool CDBTransact::GetFloatValueFromYear(CFloatReportDataDAO::List& retColl, const QString& yearPrefix, qint32 rsid,
                                        qint32 sheetId, const QString& unitId, const QString& deptId, qint32 row,
                                        qint32 baseRow) const
{
    return failures_.Trap(QStringLiteral("[GetFloatValueFromYear]:"), false, [&] {
        // The column count comes from the sheet of the current report set although the rows lie in
        // a year's table, so the sheet has to exist in the current set too.
        const int pairs = SheetPairs(sheetId, failures_);
        QString sql = QStringLiteral("SELECT * FROM ") + YearTable(Float::Description(), yearPrefix) +
                      QStringLiteral(" a WHERE UnitID=") + SqlQuote(unitId) + QStringLiteral(" AND DeptId=") +
                      SqlQuote(deptId) + QStringLiteral(" AND RSID=") + N(rsid) + QStringLiteral(" AND Sheetid=") +
                      N(sheetId) + QStringLiteral(" AND ");
        // row picks one floating row by its position, baseRow a whole group by its template row.
        // When both are given, both have to hold; -1 leaves one out.
        if (row != -1) sql += QStringLiteral("RowPos=") + N(row) + QStringLiteral(" AND ");
        if (baseRow != -1) sql += QStringLiteral("BaseRowPos=") + N(baseRow) + QStringLiteral(" AND ");
        sql += QStringLiteral("1=1 ORDER BY a.unitid,a.deptid,a.rsid,a.SheetID,a.RowPos");
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(sql, rs, 3)) return false;
        retColl = FloatRecords(*rs, pairs);
        return true;
    });
}

// The unit's own properties are searched first, then the PARAM fields, then the department,
// without regard to case. An unknown key gives an empty text, like an unset attribute, so
// UpdataRptUnitData sees no change for it and skips the cell.
QString CDBTransact::GetUnitFieldValue(const QString& key, const CUnit& unit, const CDept& dept)
{
    const QString name = key.toUpper();
    // The loop uses property numbers as positions in the props table, so a property numbered
    // outside these two bounds is not found by name.
    for (int i = CUnit::kUnitID; i <= CUnit::kBgtLevelCode; ++i)
        if (name == unit.Table().props[i].name.toUpper()) return PropText(unit, i);
    // "param3" gives Param(3) of the extra information, or an empty text for a unit that carries
    // none.
    for (int n = 1; n <= CUnitExtInfo::kParams; ++n)
        if (name == QStringLiteral("PARAM") + N(n))
            return unit.UnitExtInfo() ? unit.UnitExtInfo()->Param(n).toString() : QString();
    if (name == QLatin1String("DEPTID")) return dept.deptid().toString();
    if (name == QLatin1String("DEPTNAME")) return dept.DeptName().toString();
    return QString();
}

bool CDBTransact::UpdataRptUnitData(qint32 rsid, const CUnit& unitAfter, const CUnit& unitBefore,
                                    const CDept& deptAfter, const CDept& deptBefore) const
{
    return failures_.Trap(QStringLiteral("[UpdataRptUnitData]:"), false, [&] {
        // Without sheets the loop below would do nothing and report success; the error makes the
        // call give false.
        if (gSheets.empty()) throw StandardError(kErrSubscript);
        // The unit type decides which of a cell's two bindings counts: type "1" uses
        // CountUnitExtField, other types UnitExtField. The query and the key taken from each cell
        // have to use the same one.
        const bool summary = unitAfter.UnitType().toString() == QLatin1String("1");
        const QString boundTo = summary ? QStringLiteral("CountUnitExtField") : QStringLiteral("UnitExtField");
        // Rows are looked for under the unit and department ids after the change, so they have to
        // carry the new ids already. The text stops at "SHEETID =", and the sheet number has to
        // follow directly.
        const QString rows = QStringLiteral(" where UNITID=") + SqlQuote(unitAfter.UnitID().toString()) +
                             QStringLiteral(" and DeptID=") + SqlQuote(deptAfter.deptid().toString()) +
                             QStringLiteral(" and RSID=") + N(rsid) + QStringLiteral(" And SHEETID =");
        // One transaction spans the sheets, so a later sheet that cannot be read is not a matter
        // of that sheet alone.
        return RunInTransaction([&] {
            for (const std::shared_ptr<CSheet>& sheet : gSheets) {
                if (!sheet || sheet->sheetid() == 99) continue;
                const QString sheetNo = N(sheet->sheetid());
                CCellDAO::List cells;
                // A sheet whose cells cannot be read stops the run: nothing of it is written.
                if (!CCellDAO().SelectSql(QStringLiteral("RSID=") + N(rsid) + QStringLiteral(" and SHEETID=") + sheetNo +
                                              QStringLiteral(" and ") + boundTo + QStringLiteral("<>''"),
                                          cells, QStringLiteral("Rsid,sheetid,rowpos,colpos")))
                    return false;
                for (const auto& cell : cells) {
                    const QString key = (summary ? cell->CountUnitExtField() : cell->UnitExtField()).toString();
                    const QString value = GetUnitFieldValue(key, unitAfter, deptAfter);
                    // Only attributes whose text changed are written, so a figure entered by hand
                    // in a cell bound to an unchanged attribute stays.
                    if (value == GetUnitFieldValue(key, unitBefore, deptBefore)) continue;
                    const QString kind = cell->IsFloatRow().toString().toUpper();
                    // Both "Y" and "S" cells are written to the floating table. The same flag goes
                    // to Assignment, so that the field name and the table in the statement belong
                    // together.
                    const bool floating = kind == QLatin1String("Y") || kind == QLatin1String("S");
                    const std::optional<QString> assignment = Assignment(*cell, value, floating);
                    // No assignment means the cell's type cannot take the new text; the cell keeps
                    // its old value and the run goes on.
                    if (!assignment) continue;
                    // A floating cell is written in the whole group: one in row 8, column 4 of
                    // type "S" sets STR4 in the rows whose BaseRowPos is 8. A fixed cell is found
                    // by its column and by BaseRow, not by RowPos.
                    const QString sql =
                        floating ? QStringLiteral("update ") + CurrentTable(Float::Description()) + QStringLiteral(" set ") +
                                       *assignment + rows + sheetNo + QStringLiteral(" and BaseRowPos=") + N(cell->RowPos())
                                 : QStringLiteral("update ") + CurrentTable(Fix::Description()) + QStringLiteral(" set ") +
                                       *assignment + rows + sheetNo + QStringLiteral(" and colpos=") + N(cell->ColPos()) +
                                       QStringLiteral(" and BaseRow =") + N(cell->RowPos());
                    // A statement the database refuses leaves that cell as it was; the run goes on.
                    gDBTable.ExecUpdateMayFail(sql);
                }
            }
            return true;
        });
    });
}
