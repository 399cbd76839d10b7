#include "formula/BatchCalculator.h"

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

namespace {

bool runActive = false;

// A query the gateway refused; the gateway has reported it, so the head gives false without a
// second message. Not a std::exception, so the traps let it through to the head's own catch.
struct QueryRefused {};

// Marks a run as active for its lifetime; a second one raises the error that its trap reports.
class RunGuard {
public:
    RunGuard()
    {
        if (runActive) throw RuntimeError(kErrInvalidCall, QStringLiteral("另一次公式计算正在进行，请等它结束后再计算。"));
        runActive = true;
    }
    ~RunGuard() { runActive = false; }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
};

RecordsetPtr Query(const QString& sql)
{
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(sql, rs, 3)) throw QueryRefused{};
    return rs;
}

void Execute(const QString& sql)
{
    if (!gDBTable.ExecUpdate(sql)) throw RuntimeError(kErrUnspecified, gDBTable.LastUpdateError());
}

double ToNumber(const QVariant& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

// Field Val of the first row, a NULL read as 0; 0 without a row.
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

QString IdText(qint64 n) { return QString::number(n); }

// The argument text of a sum head: between the first "(" and the closing last character.
QString Arguments(const QString& formula)
{
    const int open = formula.indexOf(QLatin1Char('('));
    if (open < 0 || !formula.endsWith(QLatin1Char(')')))
        throw RuntimeError(kErrInvalidCall, QStringLiteral("公式“%1”缺少括号").arg(formula));
    return formula.mid(open + 1, formula.size() - open - 2);
}

// The parts of an argument text that a head needs; fewer is an error of the formula.
QStringList Parts(const QString& text, QChar separator, int needed, const QString& formula)
{
    const QStringList parts = text.split(separator);
    if (parts.size() < needed) throw RuntimeError(kErrSubscript, QStringLiteral("公式“%1”不完整").arg(formula));
    return parts;
}

bool IsNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?\\s*$"));
    return number.match(text).hasMatch();
}

double NumberOf(const QString& text) { return QLocale::c().toDouble(text.trimmed()); }

// Runs body under the logged trap of tag; false after a trapped error or a refused query.
template <class F>
bool Trapped(const QString& tag, F&& body)
{
    try {
        return LoggedTrap(tag, false, std::forward<F>(body));
    } catch (const QueryRefused&) {
        return false;
    }
}

template <class F>
bool RunHead(const char* name, double& value, F&& body)
{
    value = 0;
    double computed = 0;
    const bool done = Trapped(QStringLiteral("[%1]:").arg(QLatin1String(name)), [&] {
        computed = body();
        return true;
    });
    if (done) value = computed;
    return done;
}

void Show(const ProgressText& panel, const QString& text)
{
    if (panel) panel(text);
}

// The definition of a cell; error 3265 naming the cell as the formula wrote it when there is none.
CCellDAO::Ptr Definition(qint32 rsid, qint32 sheetid, const QString& label, const QString& shownName)
{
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

const QString kWorkColumns = QStringLiteral("Rsid,sheetid,Cell,CellType,IsFloatRow,Formula,FormulaOrder,CellFormulaConn");

}  // namespace

QString GetSheetListByCond(const QString& cond)
{
    const QString token = cond == QLatin1String("0") ? QStringLiteral("R=0")
                          : cond == QLatin1String("1") ? QStringLiteral("R=1")
                                                       : QString();
    QStringList ids;
    for (const auto& sheet : gSheets) {
        if (!sheet) continue;
        if (!token.isEmpty() && !sheet->UseCond().toString().contains(token)) continue;
        ids << IdText(sheet->sheetid());
    }
    return ids.join(QLatin1Char('|'));
}

void ParseSheetCellRef(const QString& reference, qint32& sheetid, QString& label)
{
    sheetid = GetSheetId(reference, sheetid);
    label = GetCellLabel(reference);
}

QString BatchCalculator::GetSubStr(const QString& text)
{
    QString result = text;
    return result.replace(QLatin1String("<mid>"), CurrentDialect().substringFunction);
}

QString BatchCalculator::UnitFilter() const
{
    return QStringLiteral(" where unitid=") + SqlQuote(unitId_) + QStringLiteral(" and deptid=") + SqlQuote(deptId_);
}

QString BatchCalculator::SheetFilter(qint32 rsid, qint32 sheetid) const
{
    return UnitFilter() + QStringLiteral(" and Rsid=") + IdText(rsid) + QStringLiteral(" and sheetid=") +
           IdText(sheetid);
}

double BatchCalculator::ReferencedCellValue(qint32 rsid, qint32 sheetid, const QString& label) const
{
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

bool BatchCalculator::ExplainSum(double& value, const QString& formula, qint32 rsid, qint32& sheetid)
{
    return RunHead("ExplainSum", value, [&]() -> double {
        const QString args = Arguments(formula);
        if (!args.contains(QLatin1Char(':'))) {
            double total = 0;
            // One reference, or a list of numbers and references (other items add nothing).
            const bool list = args.contains(QLatin1Char(','));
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
        sheetid = GetSheetId(first, sheetid);
        const qint32 r1 = GetRowNumber(first), r2 = GetRowNumber(last);
        const qint32 c1 = GetColNumber(first), c2 = GetColNumber(last);
        if (r2 < r1 || (r1 == r2 && c2 < c1))
            throw RuntimeError(kErrInvalidCall, QStringLiteral("区域%1:%2的终点在起点之前").arg(first, last));
        const CCellDAO::Ptr def = Definition(rsid, sheetid, first, first);
        const QString where = SheetFilter(rsid, sheetid);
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
        QString columns = QStringLiteral("Sum(Num") + IdText(c1) + QLatin1Char(')');
        if (c2 != c1 && r1 == r2)
            for (const QString& label : RangeLabels(first, last).mid(1))
                columns += QStringLiteral(" + Sum(Num") + IdText(GetColNumber(label)) + QLatin1Char(')');
        return FirstValue(QStringLiteral("Select ") + columns + QStringLiteral(" as Val from ") + gTablePrefix +
                          QStringLiteral("FloatReportData") + where + QStringLiteral(" and (BaseRowPos>=") +
                          IdText(r1) + QStringLiteral(" and BaseRowPos<=") + IdText(r2) + QLatin1Char(')'));
    });
}

bool BatchCalculator::ExplainSumIf(double& value, const QString& formula, qint32 rsid, qint32& sheetid)
{
    return RunHead("ExplainSumIf", value, [&]() -> double {
        const QStringList parts = Parts(Arguments(formula), QLatin1Char(','), 2, formula);
        const QStringList condition = Parts(parts[0].trimmed(), QLatin1Char('='), 2, formula);
        const QString condCell = condition[0].trimmed(), condValue = condition[1].trimmed();
        const QString sumRef = parts[1].trimmed();
        sheetid = GetSheetId(sumRef, sheetid);
        const QString label = GetCellLabel(sumRef);
        QString sql = QStringLiteral("Select Sum(Num") + IdText(GetColNumber(label)) +
                      QStringLiteral(") as Val from ") + gTablePrefix + QStringLiteral("FloatReportData") +
                      SheetFilter(rsid, sheetid) + QStringLiteral(" and BaseRowPos=") + IdText(GetRowNumber(label));
        const QString k = IdText(GetColNumber(condCell));
        if (IsNumber(condValue)) {
            sql += QStringLiteral(" and Num") + k + QLatin1Char('=') + NumberText(NumberOf(condValue));
        } else if (IsCellRef(condValue)) {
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

bool BatchCalculator::ExplainSumIfSql(double& value, const QString& formula, qint32 rsid, qint32& sheetid)
{
    return RunHead("ExplainSumIfSql", value, [&]() -> double {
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

bool BatchCalculator::ExplainBasicFormula(double& value, const QString& formula, qint32 rsid, qint32& sheetid)
{
    return RunHead("ExplainBasicFormula", value, [&]() -> double {
        // Each reference operand is replaced, at its own place, by the value of its cell.
        const QString expression = MapOperands(formula, [&](const QString& operand) -> QString {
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
    return ExplainSumIfSubC(value, formula, rsid, sheetid);
}

namespace {

// The condition and the column of a term "(condition)column".
void SplitTerm(const QString& term, QString& condition, QString& column)
{
    const int close = term.lastIndexOf(QLatin1Char(')'));
    condition = term.left(close + 1).trimmed();
    column = term.mid(close + 1).trimmed();
    if (condition.contains(QLatin1String("<mid>"))) condition = BatchCalculator::GetSubStr(condition);
}

}  // namespace

bool BatchCalculator::ExplainSumIfSubC(double& value, const QString& formula, qint32 rsid, qint32&)
{
    return RunHead("ExplainSumIfSubC", value, [&]() -> double {
        double total = 0;
        for (const QString& term : Arguments(formula).split(QLatin1Char('$'))) {
            if (term.trimmed().isEmpty()) continue;
            QString condition, column;
            SplitTerm(term, condition, column);
            const QString summed =
                IsCellRef(column) ? QStringLiteral("Num") + IdText(GetColNumber(column)) : CheckedSqlExpression(column);
            QString sql = QStringLiteral("Select Sum(") + summed + QStringLiteral(") as Val from ") + gTablePrefix +
                          QStringLiteral("FloatReportData") + UnitFilter();
            if (!condition.toUpper().contains(QLatin1String("RSID=")))
                sql += QStringLiteral(" and Rsid=") + IdText(rsid);
            total += FirstValue(sql + QStringLiteral(" and ") + CheckedSqlCondition(condition));
        }
        return total;
    });
}

bool BatchCalculator::ExplainCountIf(double& value, const QString& formula, qint32 rsid, qint32&)
{
    return RunHead("ExplainCountIf", value, [&]() -> double {
        double total = 0;
        for (const QString& term : Arguments(formula).split(QLatin1Char('$'))) {
            if (term.trimmed().isEmpty()) continue;
            QString condition, column;
            SplitTerm(term, condition, column);
            total += FirstValue(QStringLiteral("Select count(*) as Val from ") + gTablePrefix +
                                QStringLiteral("FloatReportData") + UnitFilter() + QStringLiteral(" and Rsid=") +
                                IdText(rsid) + QStringLiteral(" and ") + CheckedSqlCondition(condition));
        }
        return total;
    });
}

bool BatchCalculator::ExplainCount(double& value, const QString& formula, qint32 rsid, qint32& sheetid)
{
    return RunHead("ExplainCount", value, [&]() -> double {
        double total = 0;
        for (const QString& raw : Arguments(formula).split(QLatin1Char('$'))) {
            const QString reference = raw.trimmed();
            sheetid = GetSheetId(reference, sheetid);
            total += FirstValue(QStringLiteral("Select count(*) as Val from ") + gTablePrefix +
                                QStringLiteral("FloatReportData") + SheetFilter(rsid, sheetid) +
                                QStringLiteral(" and BaseRowPos=") + IdText(GetRowNumber(GetCellLabel(reference))));
        }
        return total;
    });
}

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
    if (skipAggregates && kAggregates.contains(head)) return nullptr;
    return &BatchCalculator::ExplainBasicFormula;
}

void BatchCalculator::StoreValue(qint32 rsid, qint32 sheetid, const QString& label, bool fixedCell, double value) const
{
    const qint32 row = GetRowNumber(label), col = GetColNumber(label);
    const QString where = QStringLiteral(" where UnitID=") + SqlQuote(unitId_) + QStringLiteral(" and Deptid=") +
                          SqlQuote(deptId_) + QStringLiteral(" and RSID=") + IdText(rsid) +
                          QStringLiteral(" and SheetID=") + IdText(sheetid);
    if (!fixedCell) {
        Execute(QStringLiteral("UPDATE ") + gTablePrefix + QStringLiteral("FloatReportData SET NUM") + IdText(col) +
                QLatin1Char('=') + NumberText(value) + where + QStringLiteral(" and IndexRowPos=") + IdText(row));
        return;
    }
    // The row is updated in place, so its other columns (text value, memo, adjustment) stay.
    const QString cellWhere = where + QStringLiteral(" and Cell=") + SqlQuote(label);
    RunInTransaction([&] {
        if (FirstValue(QStringLiteral("Select count(*) as Val from ") + gTablePrefix + QStringLiteral("FixReportData") + cellWhere) > 0)
            Execute(QStringLiteral("UPDATE ") + gTablePrefix + QStringLiteral("FixReportData SET DataValue=") +
                    NumberText(value) + QStringLiteral(",RowPos=") + IdText(row) + QStringLiteral(",ColPos=") +
                    IdText(col) + QStringLiteral(",BaseCell=") + SqlQuote(label) + QStringLiteral(",BaseRow=") +
                    IdText(row) + cellWhere);
        else
            Execute(
                QStringLiteral("INSERT INTO ") + gTablePrefix +
                QStringLiteral(
                    "FixReportData(UnitID,Deptid,RSID,SheetID,Cell,DataValue,RowPos,ColPos,BaseCell,BaseRow) VALUES(") +
                SqlQuote(unitId_) + QLatin1Char(',') + SqlQuote(deptId_) + QLatin1Char(',') + IdText(rsid) +
                QLatin1Char(',') + IdText(sheetid) + QLatin1Char(',') + SqlQuote(label) + QLatin1Char(',') +
                NumberText(value) + QLatin1Char(',') + IdText(row) + QLatin1Char(',') + IdText(col) + QLatin1Char(',') +
                SqlQuote(label) + QLatin1Char(',') + IdText(row) + QLatin1Char(')'));
        return true;
    });
}

bool BatchCalculator::CalculateFormula()
{
    return Trapped(QStringLiteral("[CalculateFormula]:"), [&] {
        RunGuard guard;
        return InitTmpFormulaTable() && CalculateCollectedCells();
    });
}

bool BatchCalculator::InitTmpFormulaTable()
{
    return Trapped(QStringLiteral("[InitTmpFormulaTable]:"), [&] {
        Execute(QStringLiteral("Delete From TempCountFormulaCell"));
        const QString condList = GetSheetListByCond(sheetCond_);
        const QString insert = QStringLiteral(" insert into TempCountFormulaCell(") + kWorkColumns +
                               QStringLiteral(") ") + QStringLiteral(" Select ") + kWorkColumns +
                               QStringLiteral(" from cell where rsid=") + IdText(rsid_);
        const QString formulaCells = QStringLiteral(" and (Formula <>'' or Formula is not null) and IsFloatRow<>'Y' ");
        if (sheetList_.isEmpty()) {
            // With no sheet that meets the condition nothing is calculated.
            if (condList.isEmpty()) return true;
            Execute(insert + formulaCells + QStringLiteral(" and sheetid in (") + QString(condList).replace(QLatin1Char('|'), QLatin1Char(',')) +
                    QLatin1Char(')'));
            return true;
        }
        // Only ids that are also in condList (numbers from gSheets) reach the statement.
        QStringList chosen;
        const QString conds = QLatin1Char('|') + condList + QLatin1Char('|');
        for (const QString& id : sheetList_.split(QLatin1Char('|')))
            if (conds.contains(QLatin1Char('|') + id + QLatin1Char('|'))) chosen << id;
        if (chosen.isEmpty()) return true;
        Execute(insert + QStringLiteral(" and sheetid in (") + chosen.join(QLatin1Char(',')) + QLatin1Char(')') + formulaCells);
        const RecordsetPtr rs = Query(QStringLiteral("Select * from TempCountFormulaCell"));
        for (; !rs->Eof(); rs->MoveNext()) {
            RepaintDuringWork();
            QStringList path;
            path << IdText(ToNumber(rs->Fields(QStringLiteral("sheetid")).Value())) + QLatin1Char('!') +
                        Text(*rs, "Cell").toUpper();
            if (!InitTmpFormulaSub(rs->Fields(QStringLiteral("Rsid")).Value().toInt(), rs->Fields(QStringLiteral("sheetid")).Value().toInt(),
                                   condList, sheetList_, Text(*rs, "CellFormulaConn"), path))
                return false;
        }
        return true;
    });
}

bool BatchCalculator::InitTmpFormulaSub(qint32 rsid, qint32 sheetid, const QString& condList, const QString& sheetList,
                                        const QString& references, QStringList& path)
{
    return Trapped(QStringLiteral("[InitTmpFormulaSub]:"), [&] {
        const QString list = references.trimmed();
        if (list.isEmpty()) return true;
        qint32 sheet = sheetid;
        for (const QString& reference : list.split(QLatin1Char('|'))) {
            RepaintDuringWork();
            QString label;
            ParseSheetCellRef(reference, sheet, label);
            const QString id = IdText(sheet);
            if ((QLatin1Char('|') + sheetList + QLatin1Char('|')).contains(QLatin1Char('|') + id + QLatin1Char('|')) ||
                !(QLatin1Char('|') + condList + QLatin1Char('|')).contains(QLatin1Char('|') + id + QLatin1Char('|')))
                continue;
            const QString cellWhere = QStringLiteral(" from cell where rsid=") + IdText(rsid) +
                                      QStringLiteral(" and sheetid =") + id + QStringLiteral(" and cell=") +
                                      SqlQuote(label);
            const RecordsetPtr rs = Query(QStringLiteral(" Select ") + kWorkColumns + cellWhere);
            if (rs->Eof()) continue;
            const QString formula = Text(*rs, "Formula").trimmed();
            if (Text(*rs, "IsFloatRow").trimmed() == QLatin1String("Y") || formula.isEmpty()) continue;
            const QString node = id + QLatin1Char('!') + label.toUpper();
            if (path.contains(node))
                throw RuntimeError(kErrInvalidCall,
                                   QStringLiteral("单元格的引用成环：%1").arg((path + QStringList{node}).join(QStringLiteral(" → "))));
            Execute(QStringLiteral("insert into TempCountFormulaCell(") + kWorkColumns + QStringLiteral(") Select ") + kWorkColumns +
                    cellWhere);
            path << node;
            const bool followed = InitTmpFormulaSub(rsid, sheet, condList, sheetList, Text(*rs, "CellFormulaConn").trimmed(), path);
            path.removeLast();
            if (!followed) return false;
        }
        return true;
    });
}

bool BatchCalculator::CalculateCollectedCells()
{
    return Trapped(QStringLiteral("[ExplainFormual]:"), [&] {
        const RecordsetPtr rs = Query(QStringLiteral("Select distinct *  from TempCountFormulaCell order by Rsid,FormulaOrder,sheetid,Cell"));
        bool allDone = true;
        for (; !rs->Eof(); rs->MoveNext()) {
            RepaintDuringWork();
            const qint32 rsid = rs->Fields(QStringLiteral("Rsid")).Value().toInt();
            const qint32 sheetid = rs->Fields(QStringLiteral("Sheetid")).Value().toInt();
            const QString label = Text(*rs, "Cell");
            const QString formula = Text(*rs, "Formula");
            if (formula.trimmed().isEmpty()) continue;
            const HeadProc proc = HeadFor(formula, true);
            if (!proc) continue;
            double value = 0;
            qint32 sheet = sheetid;
            if (!(this->*proc)(value, formula, rsid, sheet)) {
                allDone = false;
                continue;
            }
            const bool fixedCell = Text(*rs, "IsFloatRow") == QLatin1String("N");
            allDone &= LoggedTrap(QStringLiteral("[ExplainFormual]:"), false, [&] {
                StoreValue(rsid, sheetid, label, fixedCell, value);
                return true;
            });
        }
        return allDone;
    });
}

namespace {

// One entry of a run over units: "rsid|sheet|G|x|label|x|formula".
struct RunEntry {
    qint32 rsid = 0, sheetid = 0;
    bool fixedCell = false;
    QString label, formula;
};

// Every entry read before anything is stored, so a malformed one stops the run untouched.
std::vector<RunEntry> ReadEntries(const QStringList& formulas)
{
    std::vector<RunEntry> entries;
    for (const QString& element : formulas) {
        const QStringList fields = element.trimmed().split(QLatin1Char('|'));
        if (fields.size() < 7)
            throw RuntimeError(kErrSubscript, QStringLiteral("公式项“%1”不足七项").arg(element.trimmed()));
        RunEntry e;
        e.rsid = ToWholeNumber(fields[0]);
        e.sheetid = ToWholeNumber(fields[1]);
        e.fixedCell = fields[2] == QLatin1String("G");
        e.label = fields[4];
        e.formula = fields[6];
        if (GetRowNumber(e.label) <= 0 || GetColNumber(e.label) <= 0)
            throw RuntimeError(kErrInvalidCall, QStringLiteral("公式项“%1”的单元格“%2”无效").arg(element.trimmed(), e.label));
        entries.push_back(e);
    }
    return entries;
}

// The units of a run: reporting (0) or summary (1) units with a data status of the current
// report set, department "00".
RecordsetPtr RunUnits(int unitType, const QString& order)
{
    const qint32 current = gCurReportSet->rsid();
    const QString rsid = current == 1 || current == 3 ? QStringLiteral("1") : QStringLiteral("2");
    return Query(QStringLiteral("SELECT a.UnitID, a.UnitName FROM Unit a,") + gTablePrefix +
                 QStringLiteral("DataStatus b") + QStringLiteral(" where a.unittype=") + IdText(unitType) +
                 QStringLiteral(" and a.unitid=b.unitid and b.rsid=") + rsid + QStringLiteral(" and b.deptid='00'") +
                 order);
}

}  // namespace

bool BatchCalculator::RunOverUnits(const QString& tag, const FormulaRunStatus& status, bool summaries, const QStringList& formulas)
{
    bool allDone = true;
    const bool ran = Trapped(tag, [&] {
        RunGuard guard;
        const std::vector<RunEntry> entries = ReadEntries(formulas);
        RecordsetPtr units;
        try {
            units = summaries ? RunUnits(1, QStringLiteral(" order by a.cgrade desc ")) : RunUnits(0, QString());
        } catch (const QueryRefused&) {
            allDone = false;
        }
        if (units && !units->Eof()) {
            if (status.meter) status.meter->SetRange(0, units->RecordCount());
            int n = 0;
            for (; !units->Eof(); units->MoveNext()) {
                RepaintDuringWork();
                ++n;
                const QString unit = Text(*units, "UnitID");
                if (status.meter && status.meter->Maximum() > status.meter->Value()) status.meter->SetValue(n);
                Show(status.first, (summaries ? QStringLiteral("正在计算汇总单位: ") : QStringLiteral("正在计算单位: ")) +
                                       Text(*units, "UnitName"));
                for (const RunEntry& e : entries) {
                    RepaintDuringWork();
                    Show(status.second, QString());
                    unitId_ = unit;
                    deptId_ = QStringLiteral("00");
                    rsid_ = e.rsid;
                    if (e.formula.trimmed().isEmpty()) continue;
                    allDone &= summaries ? RollUp(e.rsid, e.sheetid, e.label, e.fixedCell) : Compute(e.rsid, e.sheetid, e.label, e.fixedCell, e.formula);
                }
            }
        }
        Show(status.first, summaries ? QStringLiteral("计算完成!") : QString());
        Show(status.second, QString());
        if (status.meter) status.meter->SetValue(status.meter->Minimum());
        return true;
    });
    return ran && allDone;
}

bool BatchCalculator::Compute(qint32 rsid, qint32 sheetid, const QString& label, bool fixedCell, const QString& formula)
{
    double value = 0;
    qint32 sheet = sheetid;
    if (!(this->*HeadFor(formula, false))(value, formula, rsid, sheet)) return false;
    return Trapped(QStringLiteral("[ExplainSpecifyFormual]:"), [&] {
        StoreValue(rsid, sheetid, label, fixedCell, value);
        return true;
    });
}

bool BatchCalculator::RollUp(qint32 rsid, qint32 sheetid, const QString& label, bool fixedCell)
{
    return Trapped(QStringLiteral("[ExplainSpecifyFormualC]:"), [&] {
        const QString children = QStringLiteral(" and a.unitid=b.unitid and b.FatherID=") + SqlQuote(unitId_) +
                                 QStringLiteral(" and Deptid='00'");
        const QString where =
            QStringLiteral(" where a.rsid=") + IdText(rsid) + QStringLiteral(" and a.sheetid=") + IdText(sheetid);
        const double value =
            fixedCell ? FirstValue(QStringLiteral("select sum(a.DataValue) as val from ") + gTablePrefix +
                                   QStringLiteral("FixReportData a,unit b") + where + QStringLiteral(" and a.cell=") +
                                   SqlQuote(label) + children)
                      : FirstValue(QStringLiteral("select sum(a.NUM") + IdText(GetColNumber(label)) +
                                   QStringLiteral(") as val from ") + gTablePrefix +
                                   QStringLiteral("FloatReportData a,unit b") + where +
                                   QStringLiteral(" and a.IndexRowPos=") + IdText(GetRowNumber(label)) + children);
        StoreValue(rsid, sheetid, label, fixedCell, value);
        return true;
    });
}

bool BatchCalculator::ExplainSpecifyFormual(const QStringList& formulas, const FormulaRunStatus& status)
{
    return RunOverUnits(QStringLiteral("[ExplainSpecifyFormual]:"), status, false, formulas);
}

bool BatchCalculator::ExplainSpecifyFormualC(const QStringList& formulas, const FormulaRunStatus& status)
{
    return RunOverUnits(QStringLiteral("[ExplainSpecifyFormualC]:"), status, true, formulas);
}
