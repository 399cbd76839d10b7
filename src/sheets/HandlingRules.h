#pragma once
#include <QString>
#include <QStringList>
#include <vector>

class CellBook;

// Who must handle a declared item: the fixed ministry thresholds, the account groups of the
// administrative kind and the asset categories whose limits the user sets (workbook ReportCell/6.cll).
// Amounts are compared by absolute value; reaching a threshold counts.

// The largest amount a detail line may carry, either sign.
inline constexpr double kDetailAmountCeiling = 999999999999.99;
// From these amounts on the ministry of finance (财政部处理) must handle the item.
inline constexpr double kInstitutionMinistryAmount = 8000000;   // any institution line
inline constexpr double kFixedAssetMinistryAmount = 2000000;    // an administrative fixed-asset line
inline constexpr double kAccountGroupMinistrySum = 500000;      // an administrative account group's total

// Asset categories of the handling limits.
inline const QString kCatCurrent = QStringLiteral("流动资产");
inline const QString kCatFixed = QStringLiteral("固定资产");
inline const QString kCatOther = QStringLiteral("其他资产");
inline const QString kCatLiability = QStringLiteral("负债类");
inline const QString kCatInvestment = QStringLiteral("对外投资");
inline const QString kCatIntangible = QStringLiteral("无形资产");

// An account group of the administrative kind: lines whose code equals one of its codes exactly
// are judged together by the sum of their absolute amounts.
struct AccountGroup {
    QStringList codes;
    QString category;
};
// The fourteen groups, in order.
const std::vector<AccountGroup>& AdministrativeAccountGroups();
// The index of the group a code belongs to; -1 for none (fixed-asset classes, other accounts).
int AccountGroupOf(const QString& code);
// The limit category of an institution line's code (not empty).
QString InstitutionCategory(const QString& code);

// One limit of the workbook: category name in column 1, the limit in column 2 of its row.
struct LimitRow {
    int row;
    QString category;
    double ceiling;            // a limit must stay below it
    QString message;           // shown when it does not
    bool emptyMeansNoLimit;    // an empty cell gives the limit -1 rather than 0
};
inline constexpr int kLimitNameCol = 1, kLimitCol = 2, kLimitCaptionRow = 1, kFirstLimitRow = 2;
// The limits of a kind (0 administrative on sheet 0, any other institution on sheet 1), in row order.
const std::vector<LimitRow>& LimitRows(int kind);
inline int LimitSheet(int kind) { return kind == 0 ? 0 : 1; }
inline const QString kLimitsWorkbook = QStringLiteral("ReportCell/6.cll");
// Lays out the limits workbook with every limit empty: what ships as ReportCell/6.cll.
void LayOutLimitsWorkbook(CellBook& book);

// One limit taken from the workbook: the category and its limit as text ("-1": no limit).
struct ClfsEntry {
    QString name;
    QString limit;
};
using ClfsEntries = std::vector<ClfsEntry>;
// The limits of both kinds as the last confirmed OK of the run left them; empty before it.
struct ClfsTable {
    ClfsEntries administrative;
    ClfsEntries institution;
};
// The limit of one category of a kind (0 administrative, any other institution); 0 when the category
// is not in the table, the table is empty, or its text is not a number.
double ClfsLimit(const ClfsTable& table, int kind, const QString& categoryName);
