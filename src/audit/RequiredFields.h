#pragma once
#include "audit/AuditRun.h"

// The required fields of the saved detail rows (TBLDETAIL) of one kind: every row of an audited
// unit in which the item name, amount, gain/loss type, asset class and its name, evidence number
// and count or handling type is empty yields one finding "必输项信息录入不完整" with the row's
// PJID, in PJID order; the memo is not required. A field is empty as a stored amount is: NULL, the
// empty text and a text of blanks alike, whatever the column (ReadStoredAmount). Then every
// amount that holds no figure (ReadStoredAmount) yields one finding naming its line, column and
// value, "第3行的“申报损益金额”列“1,5”不是数值", with the row's PJID. Each unit's flag of the kind
// is written from its own rows; a unit whose rows cannot be read fails and the check goes on with
// the next unit. The progress bar is not stepped.
class RequiredFieldsPass : public AuditPass {
    bool Run(CellBook& result, qint16 kind, const SubUnitArray& units, ProgressMeter& progress) override;
};

inline const QString kRequiredFieldsMessage = QStringLiteral("必输项信息录入不完整");
