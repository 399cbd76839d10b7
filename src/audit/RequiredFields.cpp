#include "audit/RequiredFields.h"

#include "appcore/ErrorTrap.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "sheets/CheckCell.h"
#include "sheets/SheetLayout.h"

namespace {

// The required fields; a text field is empty when it is NULL or the empty text.
const struct {
    const char* name;
    bool text;
} kRequiredFields[] = {{"PJNAME", true},         {"DPMONEY", false},   {"PALTYPE", true},    {"ASSETSTYPE", true},
                       {"ASSETSTYPENAME", true}, {"EVIDENCEID", true}, {"EVIDENCECNT", true}, {"DPLTYPE", false}};

QString EmptyCondition()
{
    QStringList terms;
    for (const auto& f : kRequiredFields) {
        const QString name = QString::fromLatin1(f.name);
        terms << (f.text ? QStringLiteral("(%1 is null OR %1 = '')").arg(name) : QStringLiteral("(%1 is null)").arg(name));
    }
    return QStringLiteral("(") + terms.join(QStringLiteral(" OR ")) + QStringLiteral(")");
}

}  // namespace

QString IncompleteDetailRowsSql(const QString& unitId, qint16 kind)
{
    return QStringLiteral("select * from tbldetail where unitid=") + SqlQuote(unitId) + QStringLiteral(" and rpttype=") +
           QString::number(kind) + QStringLiteral(" AND ") + EmptyCondition() + QStringLiteral(" order by PJID ");
}

bool RequiredFieldsPass::Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter&)
{
    bool clean = true;
    // A run-time error ends the check without a pass; the units not yet seen keep their flags.
    const bool finished = LoggedTrap(QStringLiteral("[CheckIsMust]:"), false, [&] {
        for (const auto& unit : units) {
            if (unit[0].isEmpty()) continue;
            RecordsetPtr rs;
            // A unit whose rows cannot be listed has not shown that they are complete.
            bool passed = gDBTable.ExecQuery(IncompleteDetailRowsSql(unit[0], kind), rs, 3);
            for (; passed && !rs->Eof(); rs->MoveNext())
                CheckCell::FillOrAdd(result, {unit[1], SBFloatSheet::Title(kind), rs->Fields(QStringLiteral("PJID")).Text(), QString(),
                                              kRequiredFieldsMessage, CheckCell::kInTable});
            if (passed && rs->RecordCount() > 0) passed = false;
            clean = clean && passed;
            SetUnitFlag(unit[0], passed, kind);
        }
        return true;
    });
    CheckCell::CloseWithEmptyRow(result);
    return clean && finished;
}
