#pragma once
#include "db/Entity.h"

// One check formula of a report set's sheet, a row of table CheckFormula. UnitID and RowPos are
// held in memory only.
class CCheckFormula : public EntityOf<CCheckFormula> {
public:
    enum Prop { kFormulaID, kRsid, kSheetid, kCondition, kFormula, kErrLevel, kErrMessage, kCellString, kCellType, kFormulaType, kUnitID, kRowPos };
    static const TableDesc& Description();

    qint32 FormulaID() const { return Int32At(kFormulaID); }
    void SetFormulaID(qint32 v) { SetValue(kFormulaID, v); }
    qint32 rsid() const { return Int32At(kRsid); }
    void SetRsid(qint32 v) { SetValue(kRsid, v); }
    qint32 sheetid() const { return Int32At(kSheetid); }
    void SetSheetid(qint32 v) { SetValue(kSheetid, v); }
    QVariant Condition() const { return VariantAt(kCondition); }
    void SetCondition(const QVariant& v) { SetValue(kCondition, v); }
    QVariant Formula() const { return VariantAt(kFormula); }
    void SetFormula(const QVariant& v) { SetValue(kFormula, v); }
    qint32 errLevel() const { return Int32At(kErrLevel); }
    void SetErrLevel(qint32 v) { SetValue(kErrLevel, v); }
    QVariant ErrMessage() const { return VariantAt(kErrMessage); }
    void SetErrMessage(const QVariant& v) { SetValue(kErrMessage, v); }
    QVariant CellString() const { return VariantAt(kCellString); }
    void SetCellString(const QVariant& v) { SetValue(kCellString, v); }
    QVariant CellType() const { return VariantAt(kCellType); }
    void SetCellType(const QVariant& v) { SetValue(kCellType, v); }
    QVariant FormulaType() const { return VariantAt(kFormulaType); }
    void SetFormulaType(const QVariant& v) { SetValue(kFormulaType, v); }
    QVariant UnitID() const { return VariantAt(kUnitID); }
    void SetUnitID(const QVariant& v) { SetValue(kUnitID, v); }
    qint32 RowPos() const { return Int32At(kRowPos); }
    void SetRowPos(qint32 v) { SetValue(kRowPos, v); }
};

class CCheckFormulaDAO : public EntityDAO<CCheckFormula> {
public:
    // A formula without a number takes the next one of the sequence and keeps it, also when the
    // insert fails; when no number can be drawn nothing is inserted, the draw's words in why.
    bool Insert(CCheckFormula& condValue, QString* why = nullptr) const;
};
