#pragma once
#include "db/Entity.h"
#include "framework/CellRecords.h"

#include <memory>
#include <vector>

// The scores of a unit for a year and a kind of score, a row of table Score: a total, ten partial
// scores and a remark.
class CScore : public EntityOf<CScore> {
public:
    enum Prop { kUnitID, kYearId, kScoreType, kCommentMemo, kTotalScore, kScore1 };
    static const TableDesc& Description();

    QVariant UnitID() const { return VariantAt(kUnitID); }
    void SetUnitID(const QVariant& v) { SetValue(kUnitID, v); }
    QVariant YearId() const { return VariantAt(kYearId); }
    void SetYearId(const QVariant& v) { SetValue(kYearId, v); }
    QVariant ScoreType() const { return VariantAt(kScoreType); }
    void SetScoreType(const QVariant& v) { SetValue(kScoreType, v); }
    QVariant CommentMemo() const { return VariantAt(kCommentMemo); }
    void SetCommentMemo(const QVariant& v) { SetValue(kCommentMemo, v); }
    qint32 TotalScore() const { return Int32At(kTotalScore); }
    void SetTotalScore(qint32 v) { SetValue(kTotalScore, v); }
    // Score1 ... Score10: n from 1 to 10.
    qint32 Score(int n) const { return Int32At(ScoreProp(n)); }
    void SetScore(int n, qint32 v) { SetValue(ScoreProp(n), v); }

private:
    static int ScoreProp(int n);
};

// A unit under another with its scores, an entry of SelectFatherUnit's list. The score record
// written is copied; the one read is the stored copy itself, so changes through it stay in the entry.
class QueryScore {
public:
    QString UnitName() const { return unitName_; }
    void SetUnitName(const QString& name) { unitName_ = name; }
    std::shared_ptr<CScore> Score() const { return score_; }
    void SetScore(const CScore& score) { score_ = score.Clone(); }

private:
    QString unitName_;
    std::shared_ptr<CScore> score_;
};
using QueryScoreList = std::vector<std::shared_ptr<QueryScore>>;

// A field text and a column paired with a copy of a cell definition, built like QueryScore.
class QueryCol {
public:
    QString FieldString() const { return fieldString_; }
    void SetFieldString(const QString& text) { fieldString_ = text; }
    qint16 Column() const { return column_; }
    void SetColumn(qint16 column) { column_ = column; }
    std::shared_ptr<CCell> cell() const { return cell_; }
    void SetCell(const CCell& cell) { cell_ = cell.Clone(); }

private:
    QString fieldString_;
    qint16 column_ = 0;
    std::shared_ptr<CCell> cell_;
};

// Update writes the key columns too, with the values its condition looks for. SelectAll orders by
// unit and year when no order is given, as Selects does.
class CScoreDAO : public EntityDAO<CScore> {
public:
    // The valid units directly under unitId, in code order, each with its score row of startYear
    // and scoreType (an empty text matches any; a unit without one gets zero scores, one with several
    // an entry per row). For scoreType "1" when no unit under unitId has a type "1" score of
    // startYear, each entry carries instead the averages of its unit's type "0" scores of the years
    // startYear to endYear (none when endYear is before startYear). Years are digits, optionally
    // after "Y"; averages need whole numbers. False, with list unchanged, on any failure.
    bool SelectFatherUnit(QueryScoreList& list, const QString& unitId, const QString& startYear,
                          const QString& endYear, const QString& scoreType) const;
};
