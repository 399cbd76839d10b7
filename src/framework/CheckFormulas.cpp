/*
 * Ties the CCheckFormula record to table CheckFormula and gives new formulas their number on
 * insert. The two memory-only properties stand after the ten table columns, in the order of the
 * Prop enum.
 */
#include "framework/CheckFormulas.h"

#include "framework/Sequence.h"

const TableDesc& CCheckFormula::Description()
{
    static const TableDesc d{
        .table = QStringLiteral("CheckFormula"),
        .props = {KeyColumn("FormulaID", PropKind::Int32),
                  Column("RSID", PropKind::Int32),
                  Column("SheetID", PropKind::Int32),
                  Column("Condition"),
                  Column("Formula"),
                  Column("ErrLevel", PropKind::Int32),
                  Column("ErrMessage"),
                  Column("CellString"),
                  Column("CellType"),
                  Column("FormulaType"),
                  MemoryOnly("UnitID"),
                  MemoryOnly("RowPos", PropKind::Int32)},
        .selectAllOrder = QStringLiteral("FormulaID"),
        .selectsOrder = QStringLiteral("a.FormulaID"),
    };
    return d;
}

bool CCheckFormulaDAO::Insert(CCheckFormula& condValue, QString* why) const
{
    // The draw is passed as a function rather than as a number, so that a formula which already
    // has its FormulaID need not use one up.
    return InsertWithDrawnKey<CCheckFormula>(*this, condValue, CCheckFormula::kFormulaID,
                                             &CSequence::GetNextCheckFormulaSeq, why);
}
