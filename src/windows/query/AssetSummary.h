#pragma once
#include "platform/AmountReading.h"

#include <QString>
#include <map>
#include <vector>

// The logic of the window 资产汇总图 (AssetSummaryWindow), without a screen: for a unit and a sheet
// kind, the detail lines' amounts by asset class (the fixed-asset code tables' first level) of each
// unit one level below it, and of the unit itself as the total, each figure the one 数据查询's
// listing at that unit sums (SumDetailLines). Reads TBLUNIT, TBLDETAIL, CodeTable; writes nothing.
class AssetSummary {
public:
    struct AssetClass {
        QString code, name;
        bool inCodeTable = true;  // false: lines under a code the code table has no class of
    };
    struct Row {
        QString code, name;
        AmountReading total;
        std::map<QString, AmountReading> byClass;  // by class code; a code of no class under its first characters
    };

    // Reads the classes, the units below the unit and their sums. False when a read failed or was
    // stopped (told); nothing is then shown.
    bool Read(const QString& unit, qint16 kind);

    const std::vector<AssetClass>& Classes() const { return classes_; }
    const std::vector<Row>& Rows() const { return rows_; }
    // The unit's own sums: what 数据查询 shows at it.
    const Row& Total() const { return total_; }
    // The figure of a class in a row (a class without lines: empty).
    static AmountReading Figure(const Row& row, const QString& classCode);

private:
    bool ReadRow(qint16 kind, Row& row) const;

    int prefix_ = 2;
    std::vector<AssetClass> classes_;
    std::vector<Row> rows_;
    Row total_;
};
