#include "audit/InventoryComparison.h"

#include "appcore/ErrorTrap.h"
#include "audit/DeclarationRows.h"
#include "audit/UnitFigures.h"
#include "db/DBTable.h"
#include "db/RowAmount.h"
#include "cell/CellBook.h"
#include "cell/CellFormula.h"
#include "sheets/CheckCell.h"
#include "sheets/DeclarationColumns.h"
#include "sheets/SheetLayout.h"

#include <array>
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

// The three compared amounts: BOOKVALUE, CHKINCREASE and CHKREDUCE by their place among the
// declaration's amounts, their label, the summary column and the reported column number of the
// left half; the right half's are 7 and 9 further on.
const struct {
    int amount;
    const char* label;
    int summaryCol, reportedCol;
} kAmounts[] = {{0, "账面数", 3, 1}, {1, "清查变动增加数", 4, 2}, {2, "清查变动减少数", 5, 3}};
constexpr int kRightSummaryShift = 7, kRightReportedShift = 9;

using Cells = std::map<std::pair<int, int>, AmountReading>;  // (row, column) → value

// The summary cells of the kinds of the units of a condition.
QString SummarySql(const QString& units, const std::vector<qint16>& kinds)
{
    QStringList sheets;
    for (const qint16 kind : kinds)
        sheets << QStringLiteral("(Rsid=%1 AND RowPos <= %2)").arg(SummaryOf(kind).rsid).arg(SummaryOf(kind).lastRow);
    return QStringLiteral("Select UNITID,ColPos,RowPos,DataValue,Rsid from Y2007FixReportData where sheetid=1 "
                          "and RowPos >= %1 AND (")
               .arg(kFirstSummaryRow) +
           sheets.join(QStringLiteral(" OR ")) + QStringLiteral(") AND ColPos in (3,4,5,10,11,12) and ") + units +
           QStringLiteral(" and Deptid='00' and Datavalue<>0 Order by UNITID,Rowpos,Colpos");
}

QString EqualMsg(const QString& a, const QString& b, const QString& value1, const QString& value2)
{
    return a + QLatin1Char('(') + value1 + QStringLiteral(")应等于") + b + QLatin1Char('(') + value2 + QLatin1Char(')');
}

}  // namespace

// The summary cells of a batch's units, by unit and kind.
class InventorySummaryReads : public UnitBatchReads<std::array<Cells, 2>> {
public:
    using UnitBatchReads::UnitBatchReads;
};

namespace {

// Appends the findings of one unit; true when there was none.
bool CompareUnit(DeclarationRows& declared, InventorySummaryReads& summary, size_t unit, const QString& unitName,
                 qint16 kind, std::vector<CheckFinding>& findings)
{
    const QString table = SBFixSheet::Title(kind);
    auto add = [&](const QString& item, const QString& col, const QString& message) {
        findings.push_back({unitName, table, item, col, message, CheckCell::kInventory});
    };
    std::span<const DeclarationRow> d;
    const std::array<Cells, 2>* kinds = nullptr;
    const bool declarationRead = declared.Rows(unit, kind, d);
    if (!declarationRead) add({}, {}, kDeclarationUnreadable);
    const bool summaryRead = summary.Of(unit, kinds);
    const Cells* s = summaryRead ? &(*kinds)[kind == 0 ? 0 : 1] : nullptr;
    if (!summaryRead) add({}, {}, kInventoryUnreadable);
    if (!declarationRead || !summaryRead) return false;

    if (d.empty() && s->empty()) return true;
    if (s->empty()) return add({}, {}, kInventoryMissing), false;
    if (d.empty()) return add({}, {}, kDeclarationMissing), false;
    const Cells& cells = *s;

    const int half = SBFixSheet::HalfItems(kind);
    bool passed = true;
    for (const DeclarationRow& r : d) {
        const QString& pos = declared.ItemText(r.item);
        // A code that is no item as stored ("2 ") is named by the in-table audit, not taken for one.
        const int item = declared.SheetItem(r.item, kind);
        const QString name = SBFixSheet::ItemName(kind, item);
        if (name.isEmpty()) continue;
        const bool right = item > half;
        const int row = kFirstSummaryRow + (right ? item - half - 1 : item - 1);
        for (const auto& a : kAmounts) {
            // An amount that is no figure is named by the in-table audit, not weighed here as 0.
            if ((r.noFigures >> a.amount) & 1u) continue;
            const int col = a.summaryCol + (right ? kRightSummaryShift : 0);
            const double mine = r.amounts[size_t(a.amount)];
            const auto found = cells.find({row, col});
            const AmountReading theirs = found == cells.end() ? AmountReading() : found->second;
            // A summary cell that is no figure equals no amount: it is named as it is stored.
            if (!theirs.IsNoFigure() && mine == theirs.Number()) continue;
            const QString label = name + QString::fromUtf8(a.label);
            add(pos, QString::number(a.reportedCol + (right ? kRightReportedShift : 0)),
                EqualMsg(QStringLiteral("核实申报表") + label, QStringLiteral("清查汇总表") + label,
                         PlainNumberText(mine),
                         theirs.IsNoFigure() ? theirs.Held() : PlainNumberText(theirs.Number())));
            passed = false;
        }
    }
    return passed;
}

}  // namespace

QString BuildEqualMsg(const QString& a, const QString& b, double value1, double value2)
{
    return EqualMsg(a, b, PlainNumberText(value1), PlainNumberText(value2));
}

bool InventoryComparisonPass::Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress)
{
    std::vector<CheckFinding> findings;
    QString why;
    const bool finished = ModelTrap(QString::fromLatin1(SummaryOf(kind).error), false, &why, [&] {
        AuditBatch& batch = Batch();
        const auto& declared = batch.declaration;
        if (!batch.inventorySummary)
            batch.inventorySummary = std::make_shared<InventorySummaryReads>(
                units, [kinds = batch.kinds](const QString& u) { return SummarySql(u, kinds); },
                [](const DBCursor& c, std::array<Cells, 2>& cells) {
                    const size_t kind = c.Integer(4) == SummaryOf(0).rsid ? 0 : 1;
                    cells[kind][{int(c.Integer(2)), int(c.Integer(1))}] = ReadRowAmount(c, 3);
                },
                batch.queries);
        const auto& summary = batch.inventorySummary;
        for (size_t unit = 0; unit < units.size(); ++unit) {
            if (units[unit][0].isEmpty()) continue;
            SetUnitFlag(units[unit][0], CompareUnit(*declared, *summary, unit, units[unit][1], kind, findings), kind);
            progress.Step();
        }
        return true;
    });
    HandBack(why);
    if (findings.empty()) return finished;
    // What was found before an error still reaches the user.
    if (result.GetRows(0) < 3) {
        QString laidOut;
        InitCheckCell(result, false, false, false, true, true, &laidOut);
        HandBack(laidOut);
    }
    CheckCell::AppendKeepingEmptyRow(result, findings);
    return false;
}
