#include "audit/RequiredFields.h"

#include "appcore/ErrorTrap.h"
#include "audit/UnitFigures.h"
#include "sheets/CheckCell.h"
#include "sheets/SheetLayout.h"

namespace {

// The required fields; a text field is empty when it is NULL or the empty text.
const struct {
    const char* name;
    bool text;
} kRequiredFields[] = {{"PJNAME", true},         {"DPMONEY", false},   {"PALTYPE", true},    {"ASSETSTYPE", true},
                       {"ASSETSTYPENAME", true}, {"EVIDENCEID", true}, {"EVIDENCECNT", true}, {"DPLTYPE", false}};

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
        for (size_t unit = 0; unit < units.size(); ++unit) {
            if (units[unit][0].isEmpty()) continue;
            RecordsetPtr rs;
            // A unit whose rows cannot be listed has not shown that they are complete.
            bool passed = incomplete.Rows(unit, rs);
            for (; passed && !rs->Eof(); rs->MoveNext())
                CheckCell::FillOrAdd(result, {units[unit][1], SBFloatSheet::Title(kind), rs->Fields(QStringLiteral("PJID")).Text(),
                                              QString(), kRequiredFieldsMessage, CheckCell::kInTable});
            if (passed && rs->RecordCount() > 0) passed = false;
            clean = clean && passed;
            SetUnitFlag(units[unit][0], passed, kind);
        }
        return true;
    });
    CheckCell::CloseWithEmptyRow(result);
    return clean && finished;
}
