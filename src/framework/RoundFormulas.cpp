/*
 * Maps rounding formulas to their table and gives new ones a number from the running sequence
 * before they are inserted.
 */
#include "framework/RoundFormulas.h"

#include "framework/Sequence.h"

const TableDesc& CRoundFormula::Description()
{
    static const TableDesc d{
        .table = QStringLiteral("RoundFormula"),
        .props = {KeyColumn("ID", PropKind::Int32),
                  Column("RSID", PropKind::Int32),
                  Column("SheetID", PropKind::Int32),
                  Column("Cell"),
                  Column("Operator"),
                  Column("Priority", PropKind::Int32),
                  Column("Cell1")},
        .selectAllOrder = QStringLiteral("ID"),
        .selectsOrder = QStringLiteral("a.ID"),
    };
    return d;
}

// The record is not const because a drawn number is written into it. An id already set is kept and
// draws nothing; a draw that yields 0 ends the insert with false.
bool CRoundFormulaDAO::Insert(CRoundFormula& condValue, QString* why) const
{
    return InsertWithDrawnKey<CRoundFormula>(*this, condValue, CRoundFormula::kId, &CSequence::GetNextRoundFormulaSeq, why);
}
