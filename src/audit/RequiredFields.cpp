#include "audit/RequiredFields.h"

#include "appcore/ErrorTrap.h"
#include "audit/StoredAmount.h"
#include "audit/UnitFigures.h"
#include "db/DBTable.h"
#include "sheets/CheckCell.h"
#include "sheets/DeclarationColumns.h"
#include "sheets/SheetLayout.h"

#include <vector>

namespace {

// The required fields; a text field is empty when it is NULL or the empty text.
const struct {
    const char* name;
    bool text;
} kRequiredFields[] = {{"PJNAME", true},         {"DPMONEY", false},   {"PALTYPE", true},    {"ASSETSTYPE", true},
                       {"ASSETSTYPENAME", true}, {"EVIDENCEID", true}, {"EVIDENCECNT", true}, {"DPLTYPE", false}};

// A unit's detail amounts that hold no figure.
struct DetailNoFigures {
    struct Cell {
        QString pjid;
        int line;  // as the detail sheet numbers the unit's lines, in PJID order from 1
        QString shown;
    };
    int lines = 0;  // read so far
    std::vector<Cell> cells;
};

}  // namespace

QString IncompleteDetailCondition()
{
    QStringList terms;
    for (const auto& f : kRequiredFields) {
        const QString name = QString::fromLatin1(f.name);
        terms << (f.text ? QStringLiteral("(%1 is null OR %1 = '')").arg(name) : QStringLiteral("(%1 is null)").arg(name));
    }
    return QStringLiteral("(") + terms.join(QStringLiteral(" OR ")) + QStringLiteral(")");
}

QString IncompleteDetailRowsSql(const QString& units, qint16 kind)
{
    return QStringLiteral("select * from tbldetail where ") + units + QStringLiteral(" and rpttype=") + QString::number(kind) +
           QStringLiteral(" AND ") + IncompleteDetailCondition() + QStringLiteral(" order by UNITID, PJID ");
}

bool RequiredFieldsPass::Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter&)
{
    bool clean = true;
    // A run-time error ends the check without a pass; the units not yet seen keep their flags.
    const bool finished = LoggedTrap(QStringLiteral("[CheckIsMust]:"), false, [&] {
        UnitRows incomplete(units, [kind](const QString& u) { return IncompleteDetailRowsSql(u, kind); }, QStringLiteral("UNITID"));
        UnitBatchReads<DetailNoFigures> amounts(
            units,
            [kind](const QString& u) {
                return QStringLiteral("select UNITID, PJID, DPMONEY from tbldetail where ") + u +
                       QStringLiteral(" and rpttype=") + QString::number(kind) + QStringLiteral(" order by UNITID, PJID");
            },
            [](const DBCursor& c, DetailNoFigures& unit) {
                ++unit.lines;
                if (const StoredAmount amount = ReadStoredAmount(c, 2); amount.kind == StoredAmount::NoFigure)
                    unit.cells.push_back({c.Text(1), unit.lines, amount.shown});
            });
        const TableRules& rules = DetailTableRules();
        const QString caption = rules.columns.at(size_t(rules.Column(QStringLiteral("DPMONEY")))).caption;
        for (size_t unit = 0; unit < units.size(); ++unit) {
            if (units[unit][0].isEmpty()) continue;
            RecordsetPtr rs;
            // A unit whose rows cannot be listed has not shown that they are complete.
            bool passed = incomplete.Rows(unit, rs);
            for (; passed && !rs->Eof(); rs->MoveNext())
                CheckCell::FillOrAdd(result, {units[unit][1], SBFloatSheet::Title(kind), rs->Fields(QStringLiteral("PJID")).Text(),
                                              QString(), kRequiredFieldsMessage, CheckCell::kInTable});
            if (passed && rs->RecordCount() > 0) passed = false;
            // An amount that is no figure, named as its sheet shows the cell.
            const DetailNoFigures* noFigures = nullptr;
            if (!amounts.Of(unit, noFigures)) passed = false;
            else
                for (const DetailNoFigures::Cell& cell : noFigures->cells) {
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
    CheckCell::CloseWithEmptyRow(result);
    return clean && finished;
}
