/*
 * Reads a formula's text, builds select statements from it over the fixed and floating report
 * tables, and gives back one number. HeadFor picks the procedure by the word before the first "(";
 * the procedure runs its body in RunHead, cuts up the arguments, resolves references to sheet, row
 * and column, and reads field Val through FirstValue. The unit and department come from members
 * through UnitFilter, so they must be set before a head is called. Errors leave a body as
 * exceptions and become false in Trapped. The sheet id is passed by reference, so a sheet named by
 * one reference stays in force for later ones without a prefix.
 */
#include "formula/BatchCalculator.h"
#include "formula/BatchCalculatorInternal.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/SqlText.h"
#include "framework/CellRecords.h"
#include "framework/FrameworkGlobals.h"
#include "formula/CellRefs.h"
#include "formula/FormulaExpr.h"
#include "formula/SqlCondition.h"
#include "platform/ProgressText.h"

#include <QLocale>
#include <QRegularExpression>

// The batch calculator's heads, each turning one kind of formula into SQL, and what its files
// share; the work table is in BatchCalculatorWorkTable.cpp, the runs over units in BatchCalculatorUnitRun.cpp.

namespace {

// One flag for the whole process, not one per calculator, so a run on a second BatchCalculator
// object is refused too.
bool runActive = false;

}  // namespace

namespace formulanew {

RunGuard::RunGuard()
{
    // Throwing before the flag is set matters: a constructor that throws gets no destructor call,
    // so a refused run cannot clear the flag of the run still going on.
    if (runActive) throw RuntimeError(kErrInvalidCall, QStringLiteral("另一次公式计算正在进行，请等它结束后再计算。"));
    runActive = true;
}

// Runs on every way out of the guarded block, exceptions included, so a failed run does not block
// the next one.
RunGuard::~RunGuard() { runActive = false; }

RecordsetPtr Query(const QString& sql)
{
    RecordsetPtr rs;
    // Refusal leaves by exception, so callers use the rows without testing for it.
    if (!gDBTable.ExecQuery(sql, rs, 3)) throw QueryRefused{};
    return rs;
}

void Execute(const QString& sql)
{
    // Unlike a refused query, a refused statement becomes a run-time error with the gateway's
    // words, which the trap then keeps in the failure list.
    if (!gDBTable.ExecUpdate(sql)) throw RuntimeError(kErrUnspecified, gDBTable.LastUpdateError());
}

// Text such as "12.5" converts to 12.5; an invalid variant or text such as "abc" gives 0 instead
// of an error.
double ToNumber(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

// The statement must name its result Val. A sum over no rows still returns one row, holding NULL,
// so an empty selection normally gets its 0 from the field conversion and not from the Eof test.
double FirstValue(const QString& sql)
{
    const RecordsetPtr rs = Query(sql);
    if (rs->Eof()) return 0;
    return ToNumber(gDBTable.GetFieldValue(rs->Fields(QStringLiteral("Val")), QStringLiteral("Y")));
}

QString Text(const Recordset& rs, const char* field)
{
    return gDBTable.GetFieldValue(rs.Fields(QLatin1String(field)), QStringLiteral("N")).toString();
}

}  // namespace formulanew

using namespace formulanew;

namespace {

// The argument text of a sum head: between the first "(" and the closing last character.
QString Arguments(const QString& formula)
{
    // For "SUM(A1:B2)", open is 3 and the size 10, so 5 characters from position 4 are taken:
    // "A1:B2". Inner parentheses stay in the text. The ")" must be the very last character; a
    // blank after it raises the error.
    const int open = formula.indexOf(QLatin1Char('('));
    if (open < 0 || !formula.endsWith(QLatin1Char(')')))
        throw RuntimeError(kErrInvalidCall, QStringLiteral("公式“%1”缺少括号").arg(formula));
    return formula.mid(open + 1, formula.size() - open - 2);
}

// The parts of an argument text that a head needs; fewer is an error of the formula.
QStringList Parts(const QString& text, QChar separator, int needed, const QString& formula)
{
    // Surplus parts are returned as well, and the heads read only the ones they asked for.
    // Checking the count here lets them index the list without a test of their own.
    const QStringList parts = text.split(separator);
    if (parts.size() < needed) throw RuntimeError(kErrSubscript, QStringLiteral("公式“%1”不完整").arg(formula));
    return parts;
}

// Accepts "5", "5.", ".5" and "-1.2e3", with blanks around them, but not an empty text or a lone
// ".". A digit or point must come before any exponent, so "E5" is no number and can still be a
// cell reference.
bool IsNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    return number.match(text).hasMatch();
}

// Meant for text that IsNumber accepted. The C locale keeps "." as the decimal point whatever the
// machine's settings are.
double NumberOf(const QString& text) { return QLocale::c().toDouble(text.trimmed()); }

// Common frame of the heads. The result is collected in computed and copied to value only after
// the body finished, so a failure halfway leaves value at 0. The caller's sheet id is not restored
// in that case.
template <class F>
bool RunHead(CaughtFailures& failures, const char* name, double& value, F&& body)
{
    value = 0;
    double computed = 0;
    const bool done = Trapped(failures, QStringLiteral("[%1]:").arg(QLatin1String(name)), [&] {
        computed = body();
        return true;
    });
    if (done) value = computed;
    return done;
}

// The definition of a cell; error 3265 naming the cell as the formula wrote it when there is none.
CCellDAO::Ptr Definition(qint32 rsid, qint32 sheetid, const QString& label, const QString& shownName)
{
    // The label goes into the key as it stands, while shownName only feeds the error text;
    // ExplainSumIf uses this to show the reference as written.
    CCell key;
    key.SetRsid(rsid);
    key.SetSheetid(sheetid);
    key.SetCell(label);
    CCellDAO::Ptr def;
    if (!CCellDAO().SelectByPK(key, def))
        throw RuntimeError(
            kErrItemNotFound,
            QStringLiteral("报表%1第%2表没有单元格%3的定义").arg(IdText(rsid), IdText(sheetid), shownName));
    return def;
}

}  // namespace

QString GetSheetListByCond(const QString& cond)
{
    // An empty token stands for "no filter" in the loop below, so an unknown condition takes all
    // sheets.
    const QString token = cond == QLatin1String("0") ? QStringLiteral("R=0")
                          : cond == QLatin1String("1") ? QStringLiteral("R=1")
                                                       : QString();
    QStringList ids;
    for (const auto& sheet : gSheets) {
        // gSheets may hold null entries; they are passed over before the condition is read.
        if (!sheet) continue;
        if (!token.isEmpty() && !sheet->UseCond().toString().contains(token)) continue;
        ids << IdText(sheet->sheetid());
    }
    return ids.join(QLatin1Char('|'));
}

void ParseSheetCellRef(const QString& reference, qint32& sheetid, QString& label)
{
    // The incoming sheet id is handed over as the default, so the caller must set it before the
    // call.
    sheetid = GetSheetId(reference, sheetid);
    label = GetCellLabel(reference);
}

// Lets a formula be written once for different databases: if the dialect's function is SUBSTR,
// "<mid>(Str2,1,3)" becomes "SUBSTR(Str2,1,3)". The match is case-sensitive.
QString BatchCalculator::GetSubStr(const QString& text)
{
    QString result = text;
    return result.replace(QLatin1String("<mid>"), CurrentDialect().substringFunction);
}

QString BatchCalculator::UnitFilter() const
{
    // Opens the where clause, so whatever is appended to it must start with " and".
    return QStringLiteral(" where unitid=") + SqlQuote(unitId_) + QStringLiteral(" and deptid=") + SqlQuote(deptId_);
}

QString BatchCalculator::SheetFilter(qint32 rsid, qint32 sheetid) const
{
    return UnitFilter() + QStringLiteral(" and Rsid=") + IdText(rsid) + QStringLiteral(" and sheetid=") +
           IdText(sheetid);
}

double BatchCalculator::ReferencedCellValue(qint32 rsid, qint32 sheetid, const QString& label) const
{
    // The definition decides the table: "N" in IsFloatRow, in either case, means a fixed cell with
    // one stored value, and anything else a floating one. A floating cell at row 5, column 3 is
    // the sum of Num3 over the rows whose BaseRowPos is 5. A cell with nothing stored counts as 0.
    const CCellDAO::Ptr def = Definition(rsid, sheetid, label, label);
    const QString where = SheetFilter(rsid, sheetid);
    if (def->IsFloatRow().toString().toUpper() == QLatin1String("N"))
        return FirstValue(QStringLiteral("Select DataValue as Val from ") + gTablePrefix +
                          QStringLiteral("FixReportData") + where + QStringLiteral(" and Rowpos=") +
                          IdText(def->RowPos()) + QStringLiteral(" and colpos=") + IdText(def->ColPos()));
    return FirstValue(QStringLiteral("Select Sum(Num") + IdText(def->ColPos()) + QStringLiteral(") as Val from ") +
                      gTablePrefix + QStringLiteral("FloatReportData") + where + QStringLiteral(" and BaseRowPos=") +
                      IdText(def->RowPos()));
}

// Handles three argument forms: one reference, a comma list, and a range with ":". The ":" is
// tested first, so a text holding one is treated as a range as a whole.
bool BatchCalculator::ExplainSum(double& value, const QString& formula, qint32 rsid, qint32& sheetid)
{
    return RunHead(failures_, "ExplainSum", value, [&]() -> double {
        const QString args = Arguments(formula);
        if (!args.contains(QLatin1Char(':'))) {
            double total = 0;
            // One reference, or a list of numbers and references (other items add nothing).
            const bool list = args.contains(QLatin1Char(','));
            // A lone argument is looked up as a reference whatever it looks like, so one without a
            // definition raises an error. In a list, an item that is neither number nor reference
            // is skipped.
            for (const QString& raw : args.split(QLatin1Char(','))) {
                const QString item = raw.trimmed();
                if (list && IsNumber(item)) {
                    total += NumberOf(item);
                } else if (!list || IsCellRef(item)) {
                    sheetid = GetSheetId(item, sheetid);
                    total += ReferencedCellValue(rsid, sheetid, GetCellLabel(item));
                }
            }
            return total;
        }
        const QStringList ends = args.split(QLatin1Char(':'));
        const QString first = ends[0].trimmed(), last = ends[1].trimmed();
        // Only the first end sets the sheet of the range.
        sheetid = GetSheetId(first, sheetid);
        const qint32 r1 = GetRowNumber(first), r2 = GetRowNumber(last);
        const qint32 c1 = GetColNumber(first), c2 = GetColNumber(last);
        // Columns are compared only within a single row. Over several rows just the first end's
        // column is summed, so the last end's column has no effect there.
        if (r2 < r1 || (r1 == r2 && c2 < c1))
            throw RuntimeError(kErrInvalidCall, QStringLiteral("区域%1:%2的终点在起点之前").arg(first, last));
        // The first end alone decides whether the whole range is read as fixed or floating.
        const CCellDAO::Ptr def = Definition(rsid, sheetid, first, first);
        const QString where = SheetFilter(rsid, sheetid);
        // With r1=2, r2=6 and c1=3 the filter is column 3, rows 2 to 6; with r1=r2=3, c1=2 and
        // c2=4 it is row 3, columns 2 to 4.
        if (def->IsFloatRow().toString().toUpper() == QLatin1String("N")) {
            // A block counts its first column only.
            const QString span = r1 != r2
                                     ? QStringLiteral(" and colpos=") + IdText(c1) + QStringLiteral(" and (rowpos>=") +
                                           IdText(r1) + QStringLiteral(" and rowpos<=") + IdText(r2) + QLatin1Char(')')
                                     : QStringLiteral(" and Rowpos=") + IdText(r1) + QStringLiteral(" and (colpos>=") +
                                           IdText(c1) + QStringLiteral(" and colpos<=") + IdText(c2) + QLatin1Char(')');
            return FirstValue(QStringLiteral("Select Sum(DataValue) as Val from ") + gTablePrefix + QStringLiteral("FixReportData") +
                              where + span);
        }
        // Each floating column is a field of its own, so a range along one row becomes a sum of
        // sums: columns 2 to 4 give Sum(Num2) + Sum(Num3) + Sum(Num4). The first label is dropped
        // from the list because its column already opens the expression. Over several rows the
        // single column stays, and the BaseRowPos limits do the rest.
        QString columns = QStringLiteral("Sum(Num") + IdText(c1) + QLatin1Char(')');
        if (c2 != c1 && r1 == r2)
            for (const QString& label : failures_.Keep([&](QString* why) { return RangeLabels(first, last, why); }).mid(1))
                columns += QStringLiteral(" + Sum(Num") + IdText(GetColNumber(label)) + QLatin1Char(')');
        return FirstValue(QStringLiteral("Select ") + columns + QStringLiteral(" as Val from ") + gTablePrefix +
                          QStringLiteral("FloatReportData") + where + QStringLiteral(" and (BaseRowPos>=") +
                          IdText(r1) + QStringLiteral(" and BaseRowPos<=") + IdText(r2) + QLatin1Char(')'));
    });
}

// Sums one floating column over the rows where another column equals a value. The condition can
// only be an equality, as it is split at "=". With a sum cell at row 8, column 4 and a condition
// on column 2 equal to 5, the query sums Num4 where BaseRowPos=8 and Num2=5.
bool BatchCalculator::ExplainSumIf(double& value, const QString& formula, qint32 rsid, qint32& sheetid)
{
    return RunHead(failures_, "ExplainSumIf", value, [&]() -> double {
        const QStringList parts = Parts(Arguments(formula), QLatin1Char(','), 2, formula);
        const QStringList condition = Parts(parts[0].trimmed(), QLatin1Char('='), 2, formula);
        const QString condCell = condition[0].trimmed(), condValue = condition[1].trimmed();
        const QString sumRef = parts[1].trimmed();
        sheetid = GetSheetId(sumRef, sheetid);
        const QString label = GetCellLabel(sumRef);
        QString sql = QStringLiteral("Select Sum(Num") + IdText(GetColNumber(label)) +
                      QStringLiteral(") as Val from ") + gTablePrefix + QStringLiteral("FloatReportData") +
                      SheetFilter(rsid, sheetid) + QStringLiteral(" and BaseRowPos=") + IdText(GetRowNumber(label));
        // Only the column of the condition cell is used; the row comes from the sum reference.
        const QString k = IdText(GetColNumber(condCell));
        if (IsNumber(condValue)) {
            sql += QStringLiteral(" and Num") + k + QLatin1Char('=') + NumberText(NumberOf(condValue));
        } else if (IsCellRef(condValue)) {
            // A reference on the right compares two columns within the same row, such as
            // Num2=Num5, not with one cell's total. Its definition chooses between the Num and Str
            // fields. The sheet filter is already in sql, so a sheet change here affects only this
            // lookup and the caller's id.
            sheetid = GetSheetId(condValue, sheetid);
            const CCellDAO::Ptr def = Definition(rsid, sheetid, GetCellLabel(condValue), condValue);
            const QString kind = CellTypeIsNum2(def->CellType().toString().toUpper()) ? QStringLiteral("Num") : QStringLiteral("Str");
            sql += QStringLiteral(" and ") + kind + k + QLatin1Char('=') + kind + IdText(GetColNumber(condValue));
        } else {
            sql += QStringLiteral(" and Str") + k + QLatin1Char('=') + CheckedSqlText(condValue);
        }
        return FirstValue(sql);
    });
}

// Like ExplainSumIf, but the condition is written as SQL over the table's fields. It must hold no
// comma, since the arguments are split at each one and the second part is read as the sum cell.
bool BatchCalculator::ExplainSumIfSql(double& value, const QString& formula, qint32 rsid, qint32& sheetid)
{
    return RunHead(failures_, "ExplainSumIfSql", value, [&]() -> double {
        const QStringList parts = Parts(Arguments(formula), QLatin1Char(','), 2, formula);
        const QString condition = CheckedSqlCondition(parts[0].trimmed());
        const QString sumRef = parts[1].trimmed();
        sheetid = GetSheetId(sumRef, sheetid);
        const QString label = GetCellLabel(sumRef);
        return FirstValue(QStringLiteral("Select Sum(Num") + IdText(GetColNumber(label)) +
                          QStringLiteral(") as Val from ") + gTablePrefix + QStringLiteral("FloatReportData") +
                          SheetFilter(rsid, sheetid) + QStringLiteral(" and BaseRowPos=") +
                          IdText(GetRowNumber(label)) + QStringLiteral(" and ") + condition);
    });
}

// Replaces references by numbers and evaluates the text that results. With A1=4 and B1=-3,
// "A1*2+B1" becomes "4*2+(-3)", which is 5. One failing reference ends the whole formula.
bool BatchCalculator::ExplainBasicFormula(double& value, const QString& formula, qint32 rsid, qint32& sheetid)
{
    return RunHead(failures_, "ExplainBasicFormula", value, [&]() -> double {
        // Each reference operand is replaced, at its own place, by the value of its cell.
        const QString expression = MapOperands(formula, [&](const QString& operand) -> QString {
            // Operands that are neither numbers nor references go on unchanged, for the evaluator
            // to accept or refuse.
            if (IsNumber(operand) || !IsCellRef(operand)) return operand;
            sheetid = GetSheetId(operand, sheetid);
            const double v = ReferencedCellValue(rsid, sheetid, GetCellLabel(operand));
            // A negative value in parentheses, so that A1^2 squares it as a whole.
            return v < 0 ? QLatin1Char('(') + NumberText(v) + QLatin1Char(')') : NumberText(v);
        });
        return EvaluateFormulaExpression(expression);
    });
}

bool BatchCalculator::ExplainSumIfSqlSub(double& value, const QString& formula, qint32 rsid, qint32& sheetid)
{
    // Both heads share one procedure, so failures of this one are logged under the name
    // ExplainSumIfSubC.
    return ExplainSumIfSubC(value, formula, rsid, sheetid);
}

namespace {

// The condition and the column of a term "(condition)column".
void SplitTerm(const QString& term, QString& condition, QString& column)
{
    // The last ")" is the border, so nested conditions stay whole: "(Num1>0 and (Num2=1))C5" gives
    // "(Num1>0 and (Num2=1))" and "C5". The column part must therefore hold no ")". Without one,
    // the condition is empty and the whole term is the column.
    const int close = term.lastIndexOf(QLatin1Char(')'));
    condition = term.left(close + 1).trimmed();
    column = term.mid(close + 1).trimmed();
    if (condition.contains(QLatin1String("<mid>"))) condition = BatchCalculator::GetSubStr(condition);
}

}  // namespace

// Adds up terms separated by "$", each with its own query. No sheet filter is set, so a term
// covers all sheets of the report set unless its condition narrows it. An error in one term
// discards the total.
bool BatchCalculator::ExplainSumIfSubC(double& value, const QString& formula, qint32 rsid, qint32&)
{
    return RunHead(failures_, "ExplainSumIfSubC", value, [&]() -> double {
        double total = 0;
        for (const QString& term : Arguments(formula).split(QLatin1Char('$'))) {
            if (term.trimmed().isEmpty()) continue;
            QString condition, column;
            SplitTerm(term, condition, column);
            // A cell reference counts by its column only; other text is summed as an SQL
            // expression once CheckedSqlExpression has passed it.
            const QString summed =
                IsCellRef(column) ? QStringLiteral("Num") + IdText(GetColNumber(column)) : CheckedSqlExpression(column);
            QString sql = QStringLiteral("Select Sum(") + summed + QStringLiteral(") as Val from ") + gTablePrefix +
                          QStringLiteral("FloatReportData") + UnitFilter();
            // A condition that names its own report set replaces the default filter, which lets a
            // formula read another set's rows.
            if (!condition.toUpper().contains(QLatin1String("RSID=")))
                sql += QStringLiteral(" and Rsid=") + IdText(rsid);
            total += FirstValue(sql + QStringLiteral(" and ") + CheckedSqlCondition(condition));
        }
        return total;
    });
}

bool BatchCalculator::ExplainCountIf(double& value, const QString& formula, qint32 rsid, qint32&)
{
    return RunHead(failures_, "ExplainCountIf", value, [&]() -> double {
        double total = 0;
        for (const QString& term : Arguments(formula).split(QLatin1Char('$'))) {
            if (term.trimmed().isEmpty()) continue;
            QString condition, column;
            SplitTerm(term, condition, column);
            // The column part is split off but not used. The Rsid filter is set in each case,
            // unlike in ExplainSumIfSubC, so a condition on Rsid can only narrow the current set.
            total += FirstValue(QStringLiteral("Select count(*) as Val from ") + gTablePrefix +
                                QStringLiteral("FloatReportData") + UnitFilter() + QStringLiteral(" and Rsid=") +
                                IdText(rsid) + QStringLiteral(" and ") + CheckedSqlCondition(condition));
        }
        return total;
    });
}

bool BatchCalculator::ExplainCount(double& value, const QString& formula, qint32 rsid, qint32& sheetid)
{
    return RunHead(failures_, "ExplainCount", value, [&]() -> double {
        double total = 0;
        for (const QString& raw : Arguments(formula).split(QLatin1Char('$'))) {
            const QString reference = raw.trimmed();
            sheetid = GetSheetId(reference, sheetid);
            // Counts the floating rows stored under the reference's row; its column makes no
            // difference.
            total += FirstValue(QStringLiteral("Select count(*) as Val from ") + gTablePrefix +
                                QStringLiteral("FloatReportData") + SheetFilter(rsid, sheetid) +
                                QStringLiteral(" and BaseRowPos=") + IdText(GetRowNumber(GetCellLabel(reference))));
        }
        return total;
    });
}

// Compares the complete head, trimmed and in upper case, so SUMIFSQL is not taken for SUMIF and
// the table's order does not matter. "(A1+B1)*2" has an empty head and goes to the basic formula.
BatchCalculator::HeadProc BatchCalculator::HeadFor(const QString& formula, bool skipAggregates)
{
    const int open = formula.indexOf(QLatin1Char('('));
    const QString head = (open < 0 ? formula : formula.left(open)).trimmed().toUpper();
    static const struct {
        const char* head;
        HeadProc proc;
    } kHeads[] = {
        {"SUM", &BatchCalculator::ExplainSum},
        {"SUMIF", &BatchCalculator::ExplainSumIf},
        {"SUMIFSQLSUB", &BatchCalculator::ExplainSumIfSqlSub},
        {"SUMIFSQLSUBC", &BatchCalculator::ExplainSumIfSubC},
        {"COUNTIF", &BatchCalculator::ExplainCountIf},
        {"COUNT", &BatchCalculator::ExplainCount},
        {"SUMIFSQL", &BatchCalculator::ExplainSumIfSql},
    };
    for (const auto& h : kHeads)
        if (head == QLatin1String(h.head)) return h.proc;
    // The aggregation engine's functions, which the batch pass leaves to that engine.
    static const QStringList kAggregates = {"SUMAVG", "SUMAVG2", "SUMGROUP", "GETVALUE", "GETVAL",
                                            "GETEXPRE", "GETF", "GETSUMIF", "GETCOUNTIF"};
    // Null comes only from here, so a caller passing false may use the result without a test.
    if (skipAggregates && kAggregates.contains(head)) return nullptr;
    return &BatchCalculator::ExplainBasicFormula;
}

