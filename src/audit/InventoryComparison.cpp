#include "audit/InventoryComparison.h"

#include "appcore/ErrorTrap.h"
#include "audit/UnitFigures.h"
#include "platform/CellBook.h"
#include "platform/CellFormula.h"
#include "sheets/CheckCell.h"
#include "sheets/SheetLayout.h"

#include <map>
#include <utility>
#include <vector>

namespace {

// The summary sheet of a kind in the inventory system's report data.
struct SummarySheet {
    int rsid, lastRow;
    const char* error;
};
const SummarySheet kSummaries[] = {{3, 21, "[CheckXZQC]:"}, {4, 34, "[CheckSYQC]:"}};
constexpr int kFirstSummaryRow = 7;

const SummarySheet& SummaryOf(qint16 kind) { return kSummaries[kind == 0 ? 0 : 1]; }

// The three compared amounts: column of TBLASDE, its place in the label, the summary column and
// the reported column number of the left half; the right half's are 7 and 9 further on.
const struct {
    const char* column;
    const char* label;
    int summaryCol, reportedCol;
} kAmounts[] = {{"BOOKVALUE", "账面数", 3, 1}, {"CHKINCREASE", "清查变动增加数", 4, 2}, {"CHKREDUCE", "清查变动减少数", 5, 3}};
constexpr int kRightSummaryShift = 7, kRightReportedShift = 9;

using Cells = std::map<std::pair<int, int>, double>;  // (row, column) → value

double Amount(const Field& f) { return f.IsNull() ? 0.0 : f.Value().toDouble(); }

// The declaration rows of the units of a condition, by unit and item.
QString DeclarationSql(const QString& units, qint16 kind)
{
    return QStringLiteral("select UNITID,PJPos,BOOKVALUE,CHKINCREASE,CHKREDUCE from TBLASDE where ") + units +
           QStringLiteral(" and RPTTYPE=") + QString::number(kind) + QStringLiteral(" Order by UNITID,PJPOS");
}

// The summary cells of the units of a condition.
QString SummarySql(const QString& units, qint16 kind)
{
    const SummarySheet& s = SummaryOf(kind);
    return QStringLiteral("Select UNITID,ColPos,RowPos,DataValue from Y2007FixReportData where Rsid=%1 and sheetid=1 and RowPos >= %2 "
                          "AND RowPos <= %3 AND ColPos in (3,4,5,10,11,12) and ")
               .arg(s.rsid)
               .arg(kFirstSummaryRow)
               .arg(s.lastRow) +
           units + QStringLiteral(" and Deptid='00' and Datavalue<>0 Order by UNITID,Rowpos,Colpos");
}

// Appends the findings of one unit; true when there was none.
bool CompareUnit(UnitRows& declared, UnitRows& summary, size_t unit, const QString& unitName, qint16 kind,
                 std::vector<CheckFinding>& findings)
{
    const QString table = SBFixSheet::Title(kind);
    auto add = [&](const QString& item, const QString& col, const QString& message) {
        findings.push_back({unitName, table, item, col, message, CheckCell::kInventory});
    };
    RecordsetPtr d, s;
    const bool declarationRead = declared.Rows(unit, d);
    if (!declarationRead) add({}, {}, kDeclarationUnreadable);
    const bool summaryRead = summary.Rows(unit, s);
    if (!summaryRead) add({}, {}, kInventoryUnreadable);
    if (!declarationRead || !summaryRead) return false;

    if (d->RecordCount() == 0 && s->RecordCount() == 0) return true;
    if (s->RecordCount() == 0) return add({}, {}, kInventoryMissing), false;
    if (d->RecordCount() == 0) return add({}, {}, kDeclarationMissing), false;

    Cells cells;
    for (; !s->Eof(); s->MoveNext())
        cells[{s->Fields(QStringLiteral("RowPos")).Value().toInt(), s->Fields(QStringLiteral("ColPos")).Value().toInt()}] =
            Amount(s->Fields(QStringLiteral("DataValue")));

    const int half = SBFixSheet::HalfItems(kind);
    bool passed = true;
    for (; !d->Eof(); d->MoveNext()) {
        const QString pos = d->Fields(QStringLiteral("PJPos")).Text();
        bool numeric = false;
        const int item = pos.trimmed().toInt(&numeric);
        if (!numeric) continue;
        const QString name = SBFixSheet::ItemName(kind, item);
        if (name.isEmpty()) continue;
        const bool right = item > half;
        const int row = kFirstSummaryRow + (right ? item - half - 1 : item - 1);
        for (const auto& a : kAmounts) {
            const int col = a.summaryCol + (right ? kRightSummaryShift : 0);
            const double mine = Amount(d->Fields(QString::fromLatin1(a.column)));
            const auto found = cells.find({row, col});
            const double theirs = found == cells.end() ? 0.0 : found->second;
            if (mine == theirs) continue;
            const QString label = name + QString::fromUtf8(a.label);
            add(pos, QString::number(a.reportedCol + (right ? kRightReportedShift : 0)),
                BuildEqualMsg(QStringLiteral("核实申报表") + label, QStringLiteral("清查汇总表") + label, mine, theirs));
            passed = false;
        }
    }
    return passed;
}

}  // namespace

QString BuildEqualMsg(const QString& a, const QString& b, double value1, double value2)
{
    return a + QLatin1Char('(') + PlainNumberText(value1) + QStringLiteral(")应等于") + b + QLatin1Char('(') +
           PlainNumberText(value2) + QLatin1Char(')');
}

bool InventoryComparisonPass::Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress)
{
    std::vector<CheckFinding> findings;
    const bool finished = LoggedTrap(QString::fromLatin1(SummaryOf(kind).error), false, [&] {
        UnitRows declared(units, [kind](const QString& u) { return DeclarationSql(u, kind); }, QStringLiteral("UNITID"));
        UnitRows summary(units, [kind](const QString& u) { return SummarySql(u, kind); }, QStringLiteral("UNITID"));
        for (size_t unit = 0; unit < units.size(); ++unit) {
            if (units[unit][0].isEmpty()) continue;
            SetUnitFlag(units[unit][0], CompareUnit(declared, summary, unit, units[unit][1], kind, findings), kind);
            StepProgress(progress);
        }
        return true;
    });
    if (findings.empty()) return finished;
    // What was found before an error still reaches the user.
    if (result.GetRows(0) < 3) InitCheckCell(result, false, false, false, true, true);
    CheckCell::AppendKeepingEmptyRow(result, findings);
    return false;
}
