#pragma once
#include "db/Entity.h"

// One floating row of a unit's sheet, a row of the table gTablePrefix + "FloatReportData": its
// key (unit, department, report set, sheet, IndexRowPos), its place and template row, and per
// column i of the sheet a text (StrColValue item i, column STRi) and a number (DouColValue item
// i, column NUMi). A template row has InitBaseRowPos > 0; a row the unit added has 0, less or
// NULL. MaxCol, the number of column pairs read, and YearId are held with the record only. The
// two collections are shared with a clone and given up, not emptied, by Reset.
class CFloatReportData : public EntityOf<CFloatReportData> {
public:
    enum Prop { kUnitID, kDeptid, kRsid, kSheetid, kIndexRowPos, kRowPos, kBaseRowPos, kInitBaseRowPos, kInitBaseRowType, kAdjustType, kMemoNo, kMaxCol, kYearId, kStrColValue, kDouColValue };
    static const TableDesc& Description();

    QVariant UnitID() const { return VariantAt(kUnitID); }
    void SetUnitID(const QVariant& v) { SetValue(kUnitID, v); }
    QVariant deptid() const { return VariantAt(kDeptid); }
    void SetDeptid(const QVariant& v) { SetValue(kDeptid, v); }
    qint32 rsid() const { return Int32At(kRsid); }
    void SetRsid(qint32 v) { SetValue(kRsid, v); }
    qint32 sheetid() const { return Int32At(kSheetid); }
    void SetSheetid(qint32 v) { SetValue(kSheetid, v); }
    qint32 IndexRowPos() const { return Int32At(kIndexRowPos); }
    void SetIndexRowPos(qint32 v) { SetValue(kIndexRowPos, v); }
    qint32 RowPos() const { return Int32At(kRowPos); }
    void SetRowPos(qint32 v) { SetValue(kRowPos, v); }
    qint32 BaseRowPos() const { return Int32At(kBaseRowPos); }
    void SetBaseRowPos(qint32 v) { SetValue(kBaseRowPos, v); }
    qint32 InitBaseRowPos() const { return Int32At(kInitBaseRowPos); }
    void SetInitBaseRowPos(qint32 v) { SetValue(kInitBaseRowPos, v); }
    QVariant InitBaseRowType() const { return VariantAt(kInitBaseRowType); }
    void SetInitBaseRowType(const QVariant& v) { SetValue(kInitBaseRowType, v); }
    qint16 AdjustType() const { return Int16At(kAdjustType); }
    void SetAdjustType(qint16 v) { SetValue(kAdjustType, v); }
    qint16 MaxCol() const { return Int16At(kMaxCol); }
    void SetMaxCol(qint16 v) { SetValue(kMaxCol, v); }
    // Never null: a record that was given none makes a new, empty one and keeps it.
    CollectionPtr StrColValue() { return Collection(kStrColValue); }
    void SetStrColValue(CollectionPtr items) { SetValue(kStrColValue, std::move(items)); }
    CollectionPtr DouColValue() { return Collection(kDouColValue); }
    void SetDouColValue(CollectionPtr items) { SetValue(kDouColValue, std::move(items)); }
    qint16 YearId() const { return Int16At(kYearId); }
    void SetYearId(qint16 v) { SetValue(kYearId, v); }
    QVariant MemoNo() const { return VariantAt(kMemoNo); }
    void SetMemoNo(const QVariant& v) { SetValue(kMemoNo, v); }

private:
    CollectionPtr Collection(int prop);
};

// The kinds of floating row a selection or count takes.
enum class FloatRows { All, Template, Added };

// The texts of the floating-row selections. n is the number of column pairs that the condition
// and the rows take (FloatColumnPairs); SelYear, when not empty, replaces gTablePrefix.
namespace FloatReportSql {
// The condition that picks the rows of a kind; empty for all rows.
QString RowsCondition(FloatRows kind);
QString Selects(const CFloatReportData& condValue, FloatRows kind, const QString& orderBy, const QString& SelYear, int n);
QString Count(const CFloatReportData& condValue, FloatRows kind, const QString& SelYear, int n);
// Rows BeginInfo to BeginInfo + AllInfo - 1, counted from 1, of the unit's, department's, set's and
// sheet's rows in IndexRowPos order: LIMIT/OFFSET on the local database, ROW_NUMBER() on the servers.
QString Page(const CFloatReportData& condValue, qint32 BeginInfo, qint32 AllInfo, const QString& SelYear);
}  // namespace FloatReportSql

// The column pairs a selection for condValue handles: the ColNumber of its sheet in the current
// report set when both rsid and sheetid are set, else orElse. A failed look-up gives gMaxCol and is
// logged, its words left in why when given (shown nowhere).
int FloatColumnPairs(const CFloatReportData& condValue, int orElse, QString* why = nullptr);

// The writes use gTablePrefix and take the column pairs the record's collections hold; the
// selections take SelYear and the pairs of FloatColumnPairs (with gMaxCol, and 0 for
// SelectByPK, when the condition names no sheet). Every record read carries that number in MaxCol.
class CFloatReportDataDAO : public EntityDAO<CFloatReportData> {
public:
    // With Flg only template rows go; without a condition nothing is sent and the result is false.
    bool Deletes(const CFloatReportData& condValue, bool Flg = false) const;
    bool SelectAll(List& retColl, const QString& orderBy = QString(), const QString& SelYear = QString()) const;
    // The template rows that match. Unlike the other selections, which only log, these five hand
    // the words of a run-time error back in why (cleared at entry) for the caller to tell; without
    // why its box shows here.
    bool SelectsHeji(const CFloatReportData& condValue, List& retColl, const QString& orderBy = QString(),
                     const QString& SelYear = QString(), QString* why = nullptr) const;
    // How many rows match: template rows, added rows, all.
    bool SelectsHjRecs(const CFloatReportData& condValue, qint32& Recs, const QString& orderBy = QString(),
                       const QString& SelYear = QString(), QString* why = nullptr) const;
    bool SelectsFdRecs(const CFloatReportData& condValue, qint32& Recs, const QString& orderBy = QString(),
                       const QString& SelYear = QString(), QString* why = nullptr) const;
    bool SelectsRecs(const CFloatReportData& condValue, qint32& Recs, const QString& orderBy = QString(),
                     const QString& SelYear = QString(), QString* why = nullptr) const;
    // The added rows that match.
    bool SelectsFD(const CFloatReportData& condValue, List& retColl, const QString& orderBy = QString(),
                   const QString& SelYear = QString(), QString* why = nullptr) const;
    // Appends one page of the rows of condValue's unit, department, report set and sheet to
    // retColl. A page past the end is empty and true; BeginInfo or AllInfo below 1 is refused.
    bool SelectsByPageInfo(const CFloatReportData& condValue, List& retColl, qint32 BeginInfo, qint32 AllInfo,
                           const QString& orderBy = QString(), const QString& SelYear = QString()) const;
    bool Selects(const CFloatReportData& condValue, List& retColl, const QString& orderBy = QString(),
                 const QString& SelYear = QString()) const;
    bool SelectByPK(const CFloatReportData& condValue, Ptr& returnValue, const QString& SelYear = QString()) const;

private:
    // With handBack a run-time error's words go to why; else it is only logged.
    bool Rows(const QString& tag, FloatRows kind, const CFloatReportData& condValue, List& retColl,
              const QString& orderBy, const QString& SelYear, bool handBack, QString* why) const;
    bool Count(const QString& tag, FloatRows kind, const CFloatReportData& condValue, qint32& Recs,
               const QString& SelYear, QString* why) const;
};
