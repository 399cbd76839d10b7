/*
 * Checks the rows of a detail sheet and appends what it finds to an audit-result sheet.
 * CheckValidFloat goes through sheet 0 row by row and collects messages and column numbers, so
 * that a row with several faults still gives one finding. On the way it fills in missing asset
 * class codes as cell notes. CheckDplTypeRule reads that code for the single row, and
 * CheckClassSumRule reads the notes again once the rows are done, so the class look-up has to come
 * before both.
 */
#include "sheets/RowChecks.h"

#include "appcore/ErrorTrap.h"
#include "db/CodeTables.h"
#include "cell/CellBook.h"
#include "sheets/CheckCell.h"
#include "sheets/HandlingRules.h"
#include "sheets/ItemCodes.h"
#include "sheets/SheetLayout.h"
#include "units/NewUnit.h"

#include <cmath>

namespace {

using S = SBFloatSheet;

const QString kNotANumber = QStringLiteral("申报损益金额必须为数字");
const QString kOutOfRange = QStringLiteral("申报损益金额超出范围");
const QString kNoSuchClass = QStringLiteral("资产分类不存在");
const QString kNoSuchDplType = QStringLiteral("处理类型不存在");
const QString kInstitutionRule = QStringLiteral("申报损益金额大于等于800万或小于等于-800万必须设置为财政部处理");
const QString kFixedAssetRule =
    QStringLiteral("当资金分类为固定资产时申报损益金额大于等于200万或小于等于-200万必须设置为财政部处理");
const QString kOnAccountRule = QStringLiteral("当损益类型为挂账时必须设置为财政部处理");
const QString kGroupRule = QStringLiteral("当资产类别合计绝对值之和大于等于50万时必须设置为财政部处理");
const QString kOnAccount = QStringLiteral("挂账");

QString DetailTableName(qint16 kind)
{
    return kind == 0 ? QStringLiteral("行政单位申报明细表") : QStringLiteral("事业单位申报明细表");
}

// A row counts when any of its columns but the line number holds a text.
bool IsFilledRow(const CellBook& b, int row)
{
    // The line number is left out because SetEntryLine writes one into a row that is still empty;
    // such a row must not be checked.
    for (int c = S::kNameCol; c <= S::kDplTypeCol; ++c)
        if (c != S::kLineCol && !b.GetCellString(c, row, 0).isEmpty()) return true;
    return false;
}

}  // namespace

QString CheckDplTypeRule(qint16 kind, const QString& assetCode, double amount, const QString& palTypeName,
                         const QString& dplTypeName)
{
    // The limits apply to the size of the amount, so a loss of a given size is treated like a gain
    // of that size.
    const double a = std::abs(amount);
    const bool ministry = dplTypeName == kDplTypeMinistry;
    QStringList messages;
    // For an institution the amount alone decides. For the administrative kind this limit applies
    // only to a numeric class code; its accounts are judged by their group's sum in
    // CheckClassSumRule.
    if (kind != 0) {
        if (a >= kInstitutionMinistryAmount && !ministry) messages << kInstitutionRule;
    } else if (IsFixedAssetCode(assetCode) && a >= kFixedAssetMinistryAmount && !ministry) {
        messages << kFixedAssetRule;
    }
    // This applies to both kinds and at any amount, so one row can bring two messages, which are
    // joined by a comma into one text.
    if (palTypeName == kOnAccount && !ministry) messages << kOnAccountRule;
    return messages.join(QLatin1Char(','));
}

bool CheckClassSumRule(QStringList& messages, QStringList& lines, qint16 kind, const CellBook& b)
{
    messages.clear();
    lines.clear();
    // The lists are emptied before this return, so an institution gets true with no entries left
    // over from an earlier call.
    if (kind != 0) return true;
    const auto& groups = AdministrativeAccountGroups();
    struct Sum {
        double total = 0;
        QStringList lines;
        bool marked = false;
    };
    // One sum per group, at the index AccountGroupOf gives, which keeps the results in group
    // order.
    std::vector<Sum> sums(groups.size());
    const int s = b.GetCurSheet();
    for (int r = S::kFirstLineRow; r < b.GetRows(s); ++r) {
        const int g = AccountGroupOf(b.GetCellNote(S::kAssetTypeCol, r, s));
        if (g < 0) continue;
        // Absolute amounts keep gains and losses from cancelling out: -300000 and 250000 count as
        // 550000 and reach the limit of 500000, although their plain sum is only -50000.
        sums[g].total += std::abs(b.GetCellAmount(S::kAmountCol, r, s).Number());
        sums[g].lines << b.GetCellString(S::kLineCol, r, s);
        // A row with an empty handling type marks its group too, since only the ministry's name
        // passes.
        if (b.GetCellString(S::kDplTypeCol, r, s) != kDplTypeMinistry) sums[g].marked = true;
    }
    for (const Sum& sum : sums) {
        if (!sum.marked || sum.total < kAccountGroupMinistrySum) continue;
        // Every row of the group is listed, those already handled by the ministry included,
        // because together they make up the sum.
        lines << sum.lines.join(QLatin1Char(','));
        messages << kGroupRule;
    }
    return messages.isEmpty();
}

bool CheckValidFloat(const CNewUnit& unit, qint16 kind, CellBook& sheet, CellBook& checkCell, QString* why)
{
    bool lookUpFailed = false;
    QString lookUpWhy;
    const bool passed = ModelTrap(QStringLiteral("[CheckValidFloat]:"), false, why, [&] {
        const QString table = DetailTableName(kind);
        const QString unitName = unit.UnitName().toString();
        bool clean = true;
        for (int r = S::kFirstLineRow; r < sheet.GetRows(0); ++r) {
            if (!IsFilledRow(sheet, r)) continue;
            QStringList messages, columns;
            // Stays 0 when the cell holds no usable amount, so the handling check below adds no
            // limit message based on a figure already refused. The rule for 挂账 still applies.
            double amount = 0;
            const AmountReading stated = sheet.GetCellAmount(S::kAmountCol, r, 0);
            if (stated.IsNoFigure()) {
                messages << kNotANumber;
                columns << QStringLiteral("3");
            } else if (std::abs(stated.Number()) > kDetailAmountCeiling) {
                messages << kOutOfRange;
                columns << QStringLiteral("3");
            } else {
                amount = stated.Number();
            }
            const QString className = sheet.GetCellString(S::kAssetTypeCol, r, 0).trimmed();
            // Only a class without a code in its note is looked up; a code that is already there
            // is kept and used as it stands.
            if (!className.isEmpty() && sheet.GetCellNote(S::kAssetTypeCol, r, 0).trimmed().isEmpty()) {
                auto code = std::make_shared<CCodeTable>();
                code->SetCodeTableID(kAllAssets);
                code->SetName(className);
                // A look-up that failed would fail again for each row, each time told.
                const AssetLookup found =
                    lookUpFailed ? AssetLookup::Failed
                                 : TranAssetType(code, QString::number(kind == 0 ? 0 : 1), false, why ? &lookUpWhy : nullptr);
                // Once true it stays true, because the skipped look-ups of later rows also give
                // Failed.
                lookUpFailed = found == AssetLookup::Failed;
                if (found == AssetLookup::Found) {
                    // The note must be written before the handling check and the group sums, which
                    // both read the code from it.
                    sheet.SetCellNote(S::kAssetTypeCol, r, 0, code->Code().toString());
                } else {
                    messages << kNoSuchClass;
                    columns << QStringLiteral("5");
                    sheet.SetCellNote(S::kAssetTypeCol, r, 0, QString());
                }
            }
            const QString dplName = sheet.GetCellString(S::kDplTypeCol, r, 0).trimmed();
            // An empty handling type gives no message for the row, but it still counts against the
            // row's group in CheckClassSumRule.
            if (!dplName.isEmpty()) {
                QString message;
                // An unknown name gets only this message; the ministry rules are tried on known
                // names alone.
                if (TranDplType(dplName, false).isEmpty())
                    message = kNoSuchDplType;
                else
                    message = CheckDplTypeRule(kind, sheet.GetCellNote(S::kAssetTypeCol, r, 0), amount,
                                               sheet.GetCellString(S::kPalTypeCol, r, 0).trimmed(), dplName);
                if (!message.isEmpty()) {
                    messages << message;
                    columns << QStringLiteral("9");
                }
            }
            if (messages.isEmpty()) continue;
            clean = false;
            // The column numbers and messages of the row are joined in the order of the checks: a
            // bad amount with an unknown class gives columns "3,5".
            CheckCell::AppendKeepingEmptyRow(
                checkCell, {{unitName, table, sheet.GetCellString(S::kLineCol, r, 0).trimmed(), columns.join(QLatin1Char(',')),
                             messages.join(QLatin1Char(',')), CheckCell::kRequired}});
        }
        QStringList messages, lines;
        // Runs after the loop because it groups the rows by the codes that the loop has just
        // written into the notes.
        if (!CheckClassSumRule(messages, lines, kind, sheet)) {
            clean = false;
            for (qsizetype i = 0; i < messages.size(); ++i)
                CheckCell::AppendKeepingEmptyRow(
                    checkCell, {{unitName, table, lines[i], QStringLiteral("7"), messages[i], CheckCell::kRequired}});
        }
        return clean;
    });
    // The look-up's failure came first; an error of the check after it is in the log.
    if (why && !lookUpWhy.isEmpty()) *why = lookUpWhy;
    return passed;
}
