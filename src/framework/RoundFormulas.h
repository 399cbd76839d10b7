#pragma once
#include "db/Entity.h"

// One rounding formula of a report set's sheet, a row of table RoundFormula; stored and given
// back, never evaluated.
class CRoundFormula : public EntityOf<CRoundFormula> {
public:
    enum Prop { kId, kRsid, kSheetid, kCell, kOperator, kPriority, kCell1 };
    static const TableDesc& Description();

    qint32 id() const { return Int32At(kId); }
    void SetId(qint32 v) { SetValue(kId, v); }
    qint32 rsid() const { return Int32At(kRsid); }
    void SetRsid(qint32 v) { SetValue(kRsid, v); }
    qint32 sheetid() const { return Int32At(kSheetid); }
    void SetSheetid(qint32 v) { SetValue(kSheetid, v); }
    QVariant cell() const { return VariantAt(kCell); }
    void SetCell(const QVariant& v) { SetValue(kCell, v); }
    QVariant Operator() const { return VariantAt(kOperator); }
    void SetOperator(const QVariant& v) { SetValue(kOperator, v); }
    qint32 Priority() const { return Int32At(kPriority); }
    void SetPriority(qint32 v) { SetValue(kPriority, v); }
    QVariant Cell1() const { return VariantAt(kCell1); }
    void SetCell1(const QVariant& v) { SetValue(kCell1, v); }
};

class CRoundFormulaDAO : public EntityDAO<CRoundFormula> {
public:
    // As the check formulas: an unset id is drawn from the sequence first, its failure's words in
    // why.
    bool Insert(CRoundFormula& condValue, QString* why = nullptr) const;
};
