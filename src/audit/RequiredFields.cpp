#include "audit/RequiredFields.h"

#include "appcore/ErrorTrap.h"
#include "audit/UnitFigures.h"
#include "db/DBTable.h"
#include "db/RowAmount.h"
#include "sheets/CheckCell.h"
#include "sheets/DeclarationColumns.h"
#include "sheets/SheetLayout.h"

#include <array>
#include <memory>
#include <vector>

namespace {

// The required fields after the amount; each is missing when it is empty as a stored amount is
// (IsEmptyStored), and the amount when it reads as empty.
const char* const kRequiredFields[] = {"PJNAME",     "PALTYPE",     "ASSETSTYPE", "ASSETSTYPENAME",
                                       "EVIDENCEID", "EVIDENCECNT", "DPLTYPE"};
constexpr int kFirstRequired = 4;  // the column of the first in the query; the amount is column 3

// A unit's detail rows of a kind that lack a required field, and its detail amounts that hold no figure.
struct DetailFaults {
    struct Cell {
        QString pjid;
        int line;  // as the detail sheet numbers the unit's lines, in PJID order from 1
        QString shown;
    };
    std::vector<QString> incomplete;  // PJIDs
    int lines = 0;                    // read so far
    std::vector<Cell> cells;
};
}  // namespace

// Read once per batch of units for every kind: the rows of each kind in PJID order.
class DetailFaultReads : public UnitBatchReads<std::array<DetailFaults, 2>> {
public:
    using UnitBatchReads::UnitBatchReads;
};

namespace {

std::shared_ptr<DetailFaultReads> ReadDetailFaults(const SubUnitArray& units, const std::vector<qint16>& kinds,
                                                   BatchQueries* queries)
{
    QStringList listed;
    for (const qint16 kind : kinds) listed << QString::number(kind);
    QStringList required;
    for (const char* name : kRequiredFields) required << QString::fromLatin1(name);
    // The fields are judged here rather than by a condition of the statement: only the one reading
    // of a stored value tells what is empty, on every kind of database alike.
    return std::make_shared<DetailFaultReads>(
        units,
        [listed, required](const QString& u) {
            return QStringLiteral("select UNITID, RPTTYPE, PJID, DPMONEY, ") + required.join(QStringLiteral(", ")) +
                   QStringLiteral(" from tbldetail where ") + u + QStringLiteral(" and rpttype in (") +
                   listed.join(QLatin1Char(',')) + QStringLiteral(") order by UNITID, RPTTYPE, PJID");
        },
        [](const DBCursor& c, std::array<DetailFaults, 2>& kinds) {
            DetailFaults& unit = kinds[c.Integer(1) == 0 ? 0 : 1];
            ++unit.lines;
            const AmountReading amount = ReadRowAmount(c, 3);
            bool missing = amount.IsEmpty();
            for (int f = kFirstRequired; !missing && f < kFirstRequired + int(std::size(kRequiredFields)); ++f)
                missing = IsEmptyStored(c, f);
            if (missing) unit.incomplete.push_back(c.Text(2));
            if (amount.IsNoFigure()) unit.cells.push_back({c.Text(2), unit.lines, amount.Held()});
        },
        queries);
}

}  // namespace

bool RequiredFieldsPass::Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter&)
{
    bool clean = true;
    // A run-time error ends the check without a pass; the run flags the units not yet seen as not audited.
    QString why;
    const bool finished = ModelTrap(QStringLiteral("[CheckIsMust]:"), false, &why, [&] {
        AuditBatch& batch = Batch();
        if (!batch.detailFaults) batch.detailFaults = ReadDetailFaults(units, batch.kinds, batch.queries);
        const auto& faults = batch.detailFaults;
        const TableRules& rules = DetailTableRules();
        const QString caption = rules.columns.at(size_t(rules.Column(QStringLiteral("DPMONEY")))).caption;
        for (size_t unit = 0; unit < units.size(); ++unit) {
            if (units[unit][0].isEmpty()) continue;
            const std::array<DetailFaults, 2>* kinds = nullptr;
            // A unit whose rows cannot be listed has not shown that they are complete.
            bool passed = faults->Of(unit, kinds);
            if (!passed) {
                clean = false;
                SetUnitFlag(units[unit][0], false, kind);
                continue;
            }
            const DetailFaults& found = (*kinds)[kind == 0 ? 0 : 1];
            for (const QString& pjid : found.incomplete)
                CheckCell::FillOrAdd(result, {units[unit][1], SBFloatSheet::Title(kind), pjid, QString(),
                                              kRequiredFieldsMessage, CheckCell::kInTable});
            if (!found.incomplete.empty()) passed = false;
            // An amount that is no figure, named as its sheet shows the cell.
            for (const DetailFaults::Cell& cell : found.cells) {
                CheckCell::FillOrAdd(result, {units[unit][1], SBFloatSheet::Title(kind), cell.pjid,
                                              QString::number(SBFloatSheet::kAmountCol),
                                              QStringLiteral("第%1行的“").arg(cell.line) + caption + QStringLiteral("”列“") +
                                                  cell.shown + QStringLiteral("”不是数值"),
                                              CheckCell::kInTable});
                passed = false;
            }
            clean = clean && passed;
            SetUnitFlag(units[unit][0], passed, kind);
        }
        return true;
    });
    HandBack(why);
    CheckCell::CloseWithEmptyRow(result);
    return clean && finished;
}
