/*
 * Gives typed access to the rows of table Cell. Each accessor pair reads and writes one property
 * through its Prop number, and Description supplies the column name and kind behind that number.
 * The record holds no fields of its own here; its values live in the EntityOf base. CCellDAO moves
 * records to and from the database and adds a read whose condition the caller writes.
 */
#pragma once
#include "db/Entity.h"

// The definition of one cell of a report sheet, a row of table Cell. The properties are declared
// in the order of the table's columns.
class CCell : public EntityOf<CCell> {
public:
    // The numbers follow the order of the entries in Description. A new property must be put at
    // the same place in both lists; put in one only, it would shift every later accessor onto a
    // neighbouring column.
    enum Prop { kRsid, kSheetid, kCell, kRowPos, kColPos, kCaption, kCellType, kIsSum, kDataLen, kMaxAmt, kMinAmt, kCodeTableID, kIsMust, kIsInput, kUnitExtField, kFormula, kFormulaOrder, kIsExtended, kIsFloatRow, kEndRowPos, kInitCell, kCountFormula, kCountFormulaOrder, kInCount, kIsCountChg, kDetailCell, kCountUnitExtField, kAdjustFormula, kAdjustFormulaOrder, kDeptid, kYearList, kIsSaveDB, kCellFormulaConn };
    // The description is shared by all cells and lives until the program ends, so the reference
    // may be kept.
    static const TableDesc& Description();

    // RSID, SheetID and Cell form the key together, so a cell label alone does not identify a row:
    // the same label may occur on every sheet. Changing one of the three makes the record stand
    // for another row.
    qint32 rsid() const { return Int32At(kRsid); }
    void SetRsid(qint32 v) { SetValue(kRsid, v); }
    qint32 sheetid() const { return Int32At(kSheetid); }
    void SetSheetid(qint32 v) { SetValue(kSheetid, v); }
    QVariant cell() const { return VariantAt(kCell); }
    void SetCell(const QVariant& v) { SetValue(kCell, v); }
    qint32 RowPos() const { return Int32At(kRowPos); }
    void SetRowPos(qint32 v) { SetValue(kRowPos, v); }
    qint32 ColPos() const { return Int32At(kColPos); }
    void SetColPos(qint32 v) { SetValue(kColPos, v); }
    QVariant Caption() const { return VariantAt(kCaption); }
    void SetCaption(const QVariant& v) { SetValue(kCaption, v); }
    QVariant CellType() const { return VariantAt(kCellType); }
    void SetCellType(const QVariant& v) { SetValue(kCellType, v); }
    // Like the other properties named Is..., this is handed over as the QVariant the record holds,
    // not as a bool. The caller has to know which stored values count as yes and must allow for an
    // unset one.
    QVariant IsSum() const { return VariantAt(kIsSum); }
    void SetIsSum(const QVariant& v) { SetValue(kIsSum, v); }
    // Declared without a number kind in Description, unlike the positions, so a caller who wants
    // to calculate with it must convert it first.
    QVariant dataLen() const { return VariantAt(kDataLen); }
    void SetDataLen(const QVariant& v) { SetValue(kDataLen, v); }
    // The accessor's type goes with PropKind::Double in Description; change one and the other has
    // to follow.
    double MaxAmt() const { return DoubleAt(kMaxAmt); }
    void SetMaxAmt(double v) { SetValue(kMaxAmt, v); }
    double MinAmt() const { return DoubleAt(kMinAmt); }
    void SetMinAmt(double v) { SetValue(kMinAmt, v); }
    QVariant CodeTableID() const { return VariantAt(kCodeTableID); }
    void SetCodeTableID(const QVariant& v) { SetValue(kCodeTableID, v); }
    QVariant IsMust() const { return VariantAt(kIsMust); }
    void SetIsMust(const QVariant& v) { SetValue(kIsMust, v); }
    QVariant IsInput() const { return VariantAt(kIsInput); }
    void SetIsInput(const QVariant& v) { SetValue(kIsInput, v); }
    QVariant UnitExtField() const { return VariantAt(kUnitExtField); }
    void SetUnitExtField(const QVariant& v) { SetValue(kUnitExtField, v); }
    // Three formulas are kept per cell, each a text with a whole number beside it: Formula,
    // CountFormula and AdjustFormula, with their ...Order properties. Each pair is set by separate
    // calls, and setting a text leaves its number as it was.
    QVariant Formula() const { return VariantAt(kFormula); }
    void SetFormula(const QVariant& v) { SetValue(kFormula, v); }
    qint32 FormulaOrder() const { return Int32At(kFormulaOrder); }
    void SetFormulaOrder(qint32 v) { SetValue(kFormulaOrder, v); }
    QVariant IsExtended() const { return VariantAt(kIsExtended); }
    void SetIsExtended(const QVariant& v) { SetValue(kIsExtended, v); }
    QVariant IsFloatRow() const { return VariantAt(kIsFloatRow); }
    void SetIsFloatRow(const QVariant& v) { SetValue(kIsFloatRow, v); }
    qint32 EndRowPos() const { return Int32At(kEndRowPos); }
    void SetEndRowPos(qint32 v) { SetValue(kEndRowPos, v); }
    QVariant InitCell() const { return VariantAt(kInitCell); }
    void SetInitCell(const QVariant& v) { SetValue(kInitCell, v); }
    QVariant CountFormula() const { return VariantAt(kCountFormula); }
    void SetCountFormula(const QVariant& v) { SetValue(kCountFormula, v); }
    qint32 CountFormulaOrder() const { return Int32At(kCountFormulaOrder); }
    void SetCountFormulaOrder(qint32 v) { SetValue(kCountFormulaOrder, v); }
    QVariant InCount() const { return VariantAt(kInCount); }
    void SetInCount(const QVariant& v) { SetValue(kInCount, v); }
    QVariant IsCountChg() const { return VariantAt(kIsCountChg); }
    void SetIsCountChg(const QVariant& v) { SetValue(kIsCountChg, v); }
    QVariant DetailCell() const { return VariantAt(kDetailCell); }
    void SetDetailCell(const QVariant& v) { SetValue(kDetailCell, v); }
    QVariant CountUnitExtField() const { return VariantAt(kCountUnitExtField); }
    void SetCountUnitExtField(const QVariant& v) { SetValue(kCountUnitExtField, v); }
    QVariant AdjustFormula() const { return VariantAt(kAdjustFormula); }
    void SetAdjustFormula(const QVariant& v) { SetValue(kAdjustFormula, v); }
    qint32 AdjustFormulaOrder() const { return Int32At(kAdjustFormulaOrder); }
    void SetAdjustFormulaOrder(qint32 v) { SetValue(kAdjustFormulaOrder, v); }
    QVariant deptid() const { return VariantAt(kDeptid); }
    void SetDeptid(const QVariant& v) { SetValue(kDeptid, v); }
    QVariant YearList() const { return VariantAt(kYearList); }
    void SetYearList(const QVariant& v) { SetValue(kYearList, v); }
    QVariant IsSaveDB() const { return VariantAt(kIsSaveDB); }
    void SetIsSaveDB(const QVariant& v) { SetValue(kIsSaveDB, v); }
    QVariant CellFormulaConn() const { return VariantAt(kCellFormulaConn); }
    void SetCellFormulaConn(const QVariant& v) { SetValue(kCellFormulaConn, v); }
};

// The other reads and the writes come from EntityDAO, which takes the table's layout from
// CCell::Description.
class CCellDAO : public EntityDAO<CCell> {
public:
    // The rows that meet the caller's condition text, which is used as it stands.
    bool SelectSql(const QString& condSql, List& retColl, const QString& orderBy = QString()) const;
};
