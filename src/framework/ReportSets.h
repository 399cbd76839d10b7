/*
 * Gives typed access to the rows of table ReportSet, with the loading and saving left entirely to
 * the shared entity code.
 */
#pragma once
#include "db/Entity.h"

// A numbered set of report sheets, a row of table ReportSet.
class CReportSet : public EntityOf<CReportSet> {
public:
    // These numbers are positions in the column list of Description(), so both must keep the same
    // order.
    enum Prop { kRsid, kRSName, kSheetNo, kFilename };
    static const TableDesc& Description();

    qint32 rsid() const { return Int32At(kRsid); }
    void SetRsid(qint32 v) { SetValue(kRsid, v); }
    QVariant RSName() const { return VariantAt(kRSName); }
    void SetRSName(const QVariant& v) { SetValue(kRSName, v); }
    qint32 SheetNo() const { return Int32At(kSheetNo); }
    void SetSheetNo(qint32 v) { SetValue(kSheetNo, v); }
    QVariant filename() const { return VariantAt(kFilename); }
    void SetFilename(const QVariant& v) { SetValue(kFilename, v); }
};

// Public inheritance offers the base operations unchanged.
class CReportSetDAO : public EntityDAO<CReportSet> {};
