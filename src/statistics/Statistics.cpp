/*
 * Evaluates statistics call texts against a year's report data and hands the result back as text.
 * The seven public functions differ only in a constant description, which Evaluate takes through
 * one common path: ParseCall resolves the arguments, the cell's definition picks table, column and
 * rows, and ReadGValue runs the statement built from them. SSetInitUDY has to come before calls
 * that rely on the current unit, department or year. Argument errors are thrown and end in the
 * trap around Evaluate, while failed lookups and refused statements come back as a plain false.
 */
#include "statistics/Statistics.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "framework/FrameworkUnits.h"
#include "framework/YearText.h"
#include "formula/CellRefs.h"
#include "formula/SqlCondition.h"
#include "units/UnitTree.h"

#include <QRegularExpression>

// Evaluate reads all differences between the functions from here, so a further function needs a
// constant and a one-line wrapper, not a second path.
struct CStatisticsDAO::Function {
    enum Aggregate { Value, Count, Average };
    QString name;  // in the error trap's tag
    Aggregate aggregate;
    bool conditional = false;
    bool distinct = false;   // counts the groups of the value column
    bool textValue = false;  // a text cell's NULL reads as the empty text, a code as its name
};

namespace {

using Function = CStatisticsDAO::Function;

// The values after the aggregate are conditional, distinct and textValue, in that order. Only this
// entry sets textValue, which is why SSumIf returns a stored code as it is while SGValue goes on
// to look up its name.
const Function kGValue{QStringLiteral("SGValue"), Function::Value, false, false, true};
const Function kCount{QStringLiteral("SCount"), Function::Count};
const Function kCountP{QStringLiteral("SCountP"), Function::Count, false, true};
const Function kAvg{QStringLiteral("SAvg"), Function::Average};
const Function kCountIF{QStringLiteral("SCountIF"), Function::Count, true};
const Function kSumIf{QStringLiteral("SSumIf"), Function::Value, true};
const Function kAvgIF{QStringLiteral("SAvgIF"), Function::Average, true};

// These are the names as call texts write them, not the trap names above. They must be in
// capitals, since SIsFunC capitalises the text before it searches the list.
const QStringList kFunctionNames = {QStringLiteral("GVALUE"), QStringLiteral("GCOUNT"),  QStringLiteral("GCOUNTP"),
                                    QStringLiteral("GCOUNTIF"), QStringLiteral("GSUMIF"), QStringLiteral("GAVG"),
                                    QStringLiteral("GAVGIF")};

// The largest grade the walk below a summary unit descends to.
constexpr int kAllGrades = 99;

// Raised when an argument or part of a condition is absent; the trap in Evaluate turns it into a
// false result.
[[noreturn]] void Subscript() { throw StandardError(kErrSubscript); }
[[noreturn]] void Invalid(const QString& what) { throw StandardError(kErrInvalidCall, what); }

// The whole argument has to match: "[u]" is a marker, but " [U]" with a leading blank is taken as
// a literal value.
bool IsMarker(const QString& arg, const char* marker) { return arg.compare(QLatin1String(marker), Qt::CaseInsensitive) == 0; }

// The arguments with their markers already replaced. An empty unit or department means that no
// filter on it is written.
struct Call {
    QString unit, dept, year, label, condition;
    qint32 rsid = 0, sheetid = 0;
};

// The arguments stand between the first "(" (or the start) and the first ")", untrimmed.
Call ParseCall(const QString& s, bool conditional, const CStatisticsDAO& dao)
{
    // Without "(" the position is -1, so the arguments start at the first character. Since the
    // first ")" ends them and every comma separates, a condition reaches only as far as its first
    // comma or ")".
    const qsizetype open = s.indexOf(QLatin1Char('('));
    const qsizetype close = s.indexOf(QLatin1Char(')'));
    if (close < 0 || close < open) Invalid(s);
    const QStringList a = s.mid(open + 1, close - open - 1).split(QLatin1Char(','));
    // Arguments beyond those needed are ignored; too few must stop here, before the list is
    // indexed.
    if (a.size() < (conditional ? 7 : 6)) Subscript();

    Call c;
    c.unit = IsMarker(a[0], "[U]") ? dao.InitUnitID() : a[0];
    c.dept = IsMarker(a[1], "[D]") ? dao.InitDeptID() : a[1];
    // With 2024 as the current year, "1" gives 2024 + 1 - 1 = 2024 and "0" gives 2023. Exactly
    // four characters are taken as the year itself, not as an offset.
    if (a[2].isEmpty() || IsMarker(a[2], "[Y]")) c.year = dao.InitYear();
    else if (a[2].size() == 4) c.year = a[2];
    else c.year = QString::number(qint64(ToWholeNumber(dao.InitYear())) + ToWholeNumber(a[2]) - 1);
    c.rsid = ToWholeNumber(a[3]);
    c.sheetid = ToWholeNumber(a[4]);
    c.label = a[5];
    if (conditional) c.condition = a[6];
    return c;
}

// "Y" and the year's digits; a year is digits, optionally after "Y".
QString YearPrefix(const QString& year)
{
    // The year becomes part of a table name, where it cannot be quoted like a value, so it is
    // checked before use. "2024" and "Y2024" both give "Y2024".
    CheckYear(year);
    return QStringLiteral("Y") + QString(year).remove(QLatin1Char('Y'));
}

bool IsNumberType(const QString& cellType) { return cellType == QLatin1String("A") || cellType == QLatin1String("N"); }

// The value of a cell condition: a number or a quoted text, blanks around it allowed.
QString CheckedLiteral(const QString& value)
{
    // The pattern is anchored at both ends because the value goes into the statement unquoted by
    // this code. 100, -2.5 and 'it''s' pass; 1 OR 2 does not, and neither does a text without
    // quotes.
    static const QRegularExpression literal(QStringLiteral("^\\s*(-?[0-9]+(\\.[0-9]+)?|'([^']|'')*')\\s*$"));
    if (!literal.match(value).hasMatch()) Invalid(QStringLiteral("条件值“%1”").arg(value));
    return value;
}

// Runs a statement and keeps the text of the last row's GValue; false when the database refused.
bool ReadGValue(const QString& sql, const QString& kind, QString& retValue, int* rows = nullptr)
{
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(sql, rs, 3)) return false;
    // Each row overwrites retValue, and a result without rows leaves it untouched. The code lookup
    // in Evaluate relies on that.
    int read = 0;
    for (; !rs->Eof(); rs->MoveNext(), ++read)
        retValue = gDBTable.GetFieldValue(rs->Fields(QStringLiteral("GValue")), kind).toString();
    if (rows) *rows = read;
    return true;
}

}  // namespace

std::optional<StatisticsList> CStatisticsDAO::SGetStatisticsInfo(const QString& fileName) const
{
    return failures_.Keep([&](QString* why) { return ReadStatisticsTemplate(fileName, why); });
}

bool CStatisticsDAO::SIsFunC(const QString& s) const
{
    return failures_.Trap(
        QStringLiteral("[SIsFunC]:"), false,
        [&] {
            QString name = s.trimmed();
            // The second trim allows blanks before the bracket: " gvalue (" becomes "GVALUE". A
            // bare name without a bracket counts as well.
            if (const qsizetype open = name.indexOf(QLatin1Char('(')); open >= 0) name = name.left(open).trimmed();
            return kFunctionNames.contains(name.toUpper());
        },
        TrapWhen::Always);
}

// The wrapper alone decides what is computed. The name written in the call text is not compared
// with it, so the caller must choose the matching function.
bool CStatisticsDAO::SGValue(QString& retValue, const QString& s) { return Evaluate(kGValue, retValue, s); }
bool CStatisticsDAO::SCount(QString& retValue, const QString& s) { return Evaluate(kCount, retValue, s); }
bool CStatisticsDAO::SCountP(QString& retValue, const QString& s) { return Evaluate(kCountP, retValue, s); }
bool CStatisticsDAO::SAvg(QString& retValue, const QString& s) { return Evaluate(kAvg, retValue, s); }
bool CStatisticsDAO::SCountIF(QString& retValue, const QString& s) { return Evaluate(kCountIF, retValue, s); }
bool CStatisticsDAO::SSumIf(QString& retValue, const QString& s) { return Evaluate(kSumIf, retValue, s); }
bool CStatisticsDAO::SAvgIF(QString& retValue, const QString& s) { return Evaluate(kAvgIF, retValue, s); }

bool CStatisticsDAO::SGetCellValue(std::shared_ptr<CCell>& RetCell, qint32 rsid, qint32 sheetid, const QString& cell)
{
    // The lookup has a trap of its own, so an error in it carries this tag and not that of the
    // statistics function that asked.
    return failures_.Trap(QStringLiteral("[SGetCellValue]:"), false, [&] {
        CCell key;
        key.SetRsid(rsid);
        key.SetSheetid(sheetid);
        key.SetCell(cell);
        CCellDAO::Ptr found;
        if (!CCellDAO().SelectByPK(key, found)) return false;
        RetCell = found;
        return true;
    });
}

void CStatisticsDAO::SSetInitUDY(const QString& u, const QString& D, const QString& Y)
{
    // Nothing is checked here; the values are read afresh by each evaluation, so a change applies
    // from the next call.
    initUnitID_ = u;
    initDeptID_ = D;
    initYear_ = Y;
}

bool CStatisticsDAO::Evaluate(const Function& f, QString& retValue, const QString& s)
{
    return failures_.Trap(QLatin1Char('[') + f.name + QStringLiteral("]:"), false, [&] {
        const Call call = ParseCall(s, f.conditional, *this);
        // Cleared only after the arguments are parsed: a malformed call leaves the caller's text
        // as it was, a later failure does not.
        retValue.clear();
        std::shared_ptr<CCell> cell;
        if (!SGetCellValue(cell, call.rsid, call.sheetid, call.label)) return false;
        SCell = cell;

        QString condition;
        if (f.conditional) {
            if (call.condition.isEmpty()) Subscript();
            const QStringList pieces = call.condition.split(QLatin1Char('='));
            // The text before the first "=" decides the form: a cell reference is translated to
            // its column, anything else is checked as an SQL condition.
            if (IsCellRef(pieces[0])) {
                // Another cell of the sheet; the statistics cell's kind, column and rows stay.
                std::shared_ptr<CCell> byLabel = cell;
                if (pieces[0] != cell->cell().toString() && !SGetCellValue(byLabel, call.rsid, call.sheetid, pieces[0]))
                    return false;
                if (pieces.size() < 2) Subscript();
                // Only the type and column of the condition cell are used, not its row: a number
                // cell in column 3 compared with 100 becomes Num3=100, tested on the rows the
                // statistics cell selects.
                condition = (IsNumberType(byLabel->CellType().toString()) ? QStringLiteral("Num") : QStringLiteral("Str")) +
                            QString::number(byLabel->ColPos()) + QLatin1Char('=') + CheckedLiteral(pieces[1]);
            } else {
                // Checked conditions come as one bracketed group, so an OR in it cannot reach past
                // the rows of the cell's scope.
                condition = CheckedSqlCondition(call.condition);
            }
        }

        QString currentUnitType;
        // The type stays empty when no current unit is set or its record is not found; a floating
        // row then takes the same branch as a summary unit.
        if (!initUnitID_.isEmpty()) {
            CUnit key;
            key.SetUnitID(initUnitID_);
            CUnitDAO::Ptr unit;
            if (CUnitDAO().SelectByPK2(key, unit)) currentUnitType = unit->UnitType().toString();
        }
        const QString prefix = YearPrefix(call.year);

        const QString kind = cell->IsFloatRow().toString().toUpper();
        const bool floating = kind == QLatin1String("Y"), total = kind == QLatin1String("S");
        if (!floating && !total && kind != QLatin1String("N"))
            Invalid(QStringLiteral("单元格%1的行类型“%2”").arg(call.label, kind));
        const bool number = IsNumberType(cell->CellType().toString());
        const QString n = QString::number(cell->ColPos());
        const QString column = floating || total ? (number ? QStringLiteral("Num") : QStringLiteral("str")) + n
                                                 : (number ? QStringLiteral("DataValue") : QStringLiteral("TextValue"));

        // The rows of the reporting units below the current unit; none below matches no row.
        QString scope;
        // In this branch the call's unit argument plays no part; the units below the current one
        // replace it.
        if (floating && currentUnitType != QLatin1String("0")) {
            CNewUnitDao::List units;
            if (!InitUnitInfosByGrade(initUnitID_, kAllGrades, units, QStringLiteral("0"), true)) return false;
            QStringList ids;
            for (const auto& u : units) ids << u->UnitID().toString();
            scope = ids.isEmpty() ? QStringLiteral("1=0 AND ") : SqlInCondition(QStringLiteral("UnitID"), ids) + QStringLiteral(" AND ");
        } else if (!call.unit.isEmpty()) {
            scope = QStringLiteral("UnitID=") + SqlQuote(call.unit) + QStringLiteral(" AND ");
        }
        // Every filter ends in " AND ", so any of them can be left out and the closing 1=1 still
        // completes the clause.
        QString where = scope;
        if (!call.dept.isEmpty()) where += QStringLiteral("DeptId=") + SqlQuote(call.dept) + QStringLiteral(" AND ");
        where += QStringLiteral("RSID=%1 AND Sheetid=%2 AND ").arg(call.rsid).arg(call.sheetid);
        const QString row = QString::number(cell->RowPos());
        if (floating) where += QStringLiteral("BaseRowPos=") + row + QStringLiteral(" AND ");
        else if (total)
            where += QStringLiteral("RowPos=%1 AND BaseRowPos=%1 AND InitBaseRowPos=%1 AND ").arg(row);
        else where += QStringLiteral("Cell=") + SqlQuote(cell->cell().toString()) + QStringLiteral(" AND ");
        if (f.conditional) where += condition + QStringLiteral(" AND ");
        where += QStringLiteral("1=1");

        // The statement with the given aggregate around the value column; none selects the value.
        auto statement = [&](const QString& aggregate) {
            // For a floating number cell at column 5, row 12, with no unit or department filter,
            // report set 3, sheet 2 and year 2024, Sum gives: SELECT Sum(Num5) as GValue FROM
            // Y2024FloatReportData a WHERE RSID=3 AND Sheetid=2 AND BaseRowPos=12 AND 1=1.
            const QString value = aggregate.isEmpty() ? column : aggregate + QLatin1Char('(') + column + QLatin1Char(')');
            const QString from = floating || total ? QStringLiteral(" as GValue  FROM ") + prefix + QStringLiteral("FloatReportData a WHERE ")
                                                   : QStringLiteral(" as GValue FROM ") + prefix + QStringLiteral("FixReportData a WHERE ");
            return QStringLiteral("SELECT ") + value + from + where +
                   (f.distinct ? QStringLiteral(" group by ") + column : QString());
        };
        const QString y = QStringLiteral("Y");

        switch (f.aggregate) {
        case Function::Count: {
            int rows = 0;
            if (!ReadGValue(statement(QStringLiteral("count")), y, retValue, &rows)) return false;
            // Grouping yields one row per distinct value, so the rows are the answer and the
            // counts in them are dropped: 5, 5, 7 and NULL give three rows, hence "3".
            if (f.distinct) retValue = QString::number(rows);
            return true;
        }
        case Function::Value: {
            // A text cell gets no aggregate, so its values are selected singly and the last row
            // read wins.
            const QString sum = number ? (floating || total ? QStringLiteral("Sum") : QStringLiteral("SUM")) : QString();
            if (!ReadGValue(statement(sum), f.textValue && !number ? QStringLiteral("N") : y, retValue)) return false;
            const QString type = cell->CellType().toString();
            if (f.textValue && (type == QLatin1String("C") || (type == QLatin1String("X") && !retValue.isEmpty()))) {
                const QString lookup = QStringLiteral("Select Name as GValue from CodeTable where Code=") + SqlQuote(retValue) +
                                       QStringLiteral(" and CodeTableID=") + SqlQuote(cell->CodeTableID().toString());
                // When the code table has no matching entry, no row is read and retValue keeps the
                // code or text itself.
                if (!ReadGValue(lookup, QStringLiteral("N"), retValue)) return false;
            }
            return true;
        }
        case Function::Average: {
            // Sum and count are asked separately; a sum of 0 is an average of 0, no count none.
            if (!ReadGValue(statement(QStringLiteral("sum")), y, retValue)) return false;
            bool numeric = false;
            const double sum = retValue.trimmed().toDouble(&numeric);
            if (!numeric) return false;
            // The second statement overwrites retValue, so the sum must already be held in its own
            // variable.
            if (!ReadGValue(statement(QStringLiteral("Count")), y, retValue)) return false;
            const qint64 count = retValue.trimmed().toLongLong(&numeric);
            // Leaving here on a count of 0 also keeps the division below from dividing by zero.
            if (!numeric || count == 0) return false;
            retValue = FormatNumByMask(sum / double(count), cell->dataLen().toString());
            return true;
        }
        }
        return false;
    });
}
