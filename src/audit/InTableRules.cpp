/*
 * Holds the in-table rules of the two kinds as constant text and turns them into lists.
 * InTableRules picks the table of the kind and joins its fixed rules with one generated rule per
 * item row. InTableTotals parses those same rules with ReadSumSide to find which items add up to
 * which total, so a rule edited in a table can change both lists. Each side is text of the form
 * "aggregate as vu@condition", and the parser depends on it.
 */
#include "audit/InTableRules.h"

#include "platform/RuntimeError.h"
#include "sheets/SheetLayout.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace {

// A rule written out whole.
struct FixedRule {
    const char* left;
    const char* right;
    // Item, column and message, parted by @. Columns count on through both halves of the sheet:
    // bookvalue is column 1 for item 1 on the left but column 10 for item 16 on the right.
    const char* finding;
};

// Rules of one item row each: the change found by the inventory equals what has been handled and
// declared for it. The column of a finding is empty unless the row names one.
struct RowFamily {
    std::vector<int> items;
    std::vector<std::pair<int, int>> columnOf;  // item, column
};

// A table: its rules before the family, the family, its rules after the family.
struct TableDesc {
    std::vector<FixedRule> before;
    RowFamily family;
    std::vector<FixedRule> after;
};

// In SQL a sum over no rows or only NULLs is NULL, and one NULL would make the whole difference
// NULL, so each sum falls back to 0.
const char* const kFamilyLeft = "(coalesce(sum(chkincrease),0)-coalesce(sum(chkreduce),0)) as vu@pjpos='%1'";
const char* const kFamilyRight =
    "(coalesce(sum(unitarddpl),0)+coalesce(sum(unitwaitdpl),0)+coalesce(sum(deptarddpl),0)+"
    "coalesce(sum(deptwaitdpl),0)+coalesce(sum(reqdpl),0)) as vu@pjpos='%1'";
const char* const kFamilyFinding = "%1@%2@清查变动增加数-清查变动减少数应等于单位已处理数+单位待处理数+部门已处理数+部门待处理数+申报处理数";

// Macros rather than constants, since the compiler joins only neighbouring literals:
// "sum(bookvalue) as vu@" ADM_ASSETS becomes one text. The findings name the items in separate
// texts, so a changed item list needs its findings changed too.
#define ADM_ASSETS "pjpos='2' or pjpos='3' or pjpos='5' or pjpos='7' or pjpos='8' or pjpos='9' or pjpos='10' or pjpos='11'"
#define ADM_DEBTS "pjpos='17' or pjpos='18' or pjpos='19' or pjpos='20' or pjpos='21' or pjpos='22'"
#define ADM_DEBT_NAMES "应缴预算款+应缴财政专户款+暂存款+应付工资（离退休费）+应付地方（部门）津贴补贴+应付其他个人收入"
#define ADM_SIDE_TOTAL "pjpos='16' or pjpos='24' or pjpos='28'"
// Fixed assets enter by their net value, item 17. Items 15 and 16, cost and depreciation, stay out
// because the net value already contains them.
#define INS_ASSETS                                                                                                   \
    "pjpos='2' or pjpos='3' or pjpos='4' or pjpos='5' or pjpos='6' or pjpos='7' or pjpos='8' or pjpos='9' or pjpos='12' " \
    "or pjpos='13' or pjpos='17' or pjpos='18' or pjpos='20'"
#define INS_ASSET_NAMES \
    "现金+银行存款+财政应返还额度+应收票据+应收账款+预付账款+其他应收款+存货+未完项目成本+对外投资+固定资产净值+无形资产+其他资产"

// Built on the first call and kept until the program ends, so the reference stays valid. A fixed
// rule compares one amount, so item 1 needs separate rules for bookvalue, chkincrease and
// chkreduce.
const TableDesc& Administrative()
{
    static const TableDesc table{
        {
            {"sum(bookvalue) as vu@pjpos='1'", "sum(bookvalue) as vu@" ADM_ASSETS,
             "1@1@资产合计账面数应等于行现金+银行存款+有价证券+暂付款+库存材料+固定资产+财政应返还额度+其他资产"},
            // The local database compares the text column with the numbers as texts.
            {"sum(bookvalue) as vu@pjpos='15'", "sum(bookvalue) as vu@pjpos=1 or pjpos=14",
             "15@1@资产部类合计账面数应等于资产合计+预拨下年经费"},
            {"sum(bookvalue) as vu@pjpos='16'", "sum(bookvalue) as vu@" ADM_DEBTS, "16@10@负债合计账面数应等于" ADM_DEBT_NAMES},
            {"sum(chkincrease) as vu@pjpos='24'", "sum(chkincrease) as vu@pjpos='25' or pjpos='26'",
             "24@11@净资产合计清查变动增加应等于固定基金+结余"},
            {"sum(bookvalue) as vu@pjpos='24'", "sum(bookvalue) as vu@pjpos='25' or pjpos='26'",
             "24@10@净资产合计账面数应等于固定基金+结余"},
            {"sum(chkreduce) as vu@pjpos='24'", "sum(chkreduce) as vu@pjpos='25' or pjpos='26'",
             "24@12@净资产合计清查变动减少应等于固定基金+结余"},
            {"sum(bookvalue) as vu@pjpos='30'", "sum(bookvalue) as vu@" ADM_SIDE_TOTAL,
             "30@10@负债部类合计账面数应等于负债合计+净资产合计+预收下年经费"},
            {"sum(chkincrease) as vu@pjpos='30'", "sum(chkincrease) as vu@" ADM_SIDE_TOTAL,
             "30@11@负债部类合计清查变动增加应等于负债合计+净资产合计+预收下年经费"},
            {"sum(chkreduce) as vu@pjpos='30'", "sum(chkreduce) as vu@" ADM_SIDE_TOTAL,
             "30@12@负债部类合计清查变动减少应等于负债合计+净资产合计+预收下年经费"},
            {"sum(bookvalue) as vu@pjpos='15'", "sum(bookvalue) as vu@pjpos='30'",
             "15@1@资产部类合计账面数(^num1)应等于负债部类合计账面数(^num2)"},
            {"sum(chkincrease) as vu@pjpos='1'", "sum(chkincrease) as vu@" ADM_ASSETS,
             "1@2@资产合计清查变动增加应等于现金+银行存款+有价证券+暂付款+库存材料+固定资产+财政应返还额度+其他资产"},
            {"sum(chkreduce) as vu@pjpos='1'", "sum(chkreduce) as vu@" ADM_ASSETS,
             "1@3@资产合计清查变动减少应等于现金+银行存款+有价证券+暂付款+库存材料+固定资产+财政应返还额度+其他资产"},
            {"sum(chkincrease) as vu@pjpos='16'", "sum(chkincrease) as vu@" ADM_DEBTS,
             "16@11@负债合计清查变动增加应等于" ADM_DEBT_NAMES},
            {"sum(chkreduce) as vu@pjpos='16'", "sum(chkreduce) as vu@" ADM_DEBTS,
             "16@12@负债合计清查变动减少应等于" ADM_DEBT_NAMES},
            {"sum(chkincrease) as vu@pjpos='15'", "sum(chkincrease) as vu@pjpos='1' or pjpos='14'",
             "15@2@资产部类合计清查变动增加应等于资产合计+预拨下年经费"},
            {"sum(chkreduce) as vu@pjpos='15'", "sum(chkreduce) as vu@pjpos='1' or pjpos='14'",
             "15@3@资产部类合计清查变动减少应等于资产合计+预拨下年经费"},
        },
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 20, 21, 22, 28}, {}},
        {
            {"sum(VERDPL) as vu@pjpos='15'", "sum(VERDPL) as vu@pjpos='30'",
             "15@9@资产部类合计申报核实数(^num1)应等于负债部类合计申报核实数(^num2)"},
        },
    };
    return table;
}

// Here only item 1 is added up in bookvalue, chkincrease and chkreduce; items 28, 29, 43 and 56
// are added up in bookvalue alone. The rules of 28 against 56 compare the two sides of the sheet
// and name no parts.
const TableDesc& Institution()
{
    static const TableDesc table{
        {
            {"sum(bookvalue) as vu@pjpos='1'", "sum(bookvalue) as vu@" INS_ASSETS, "1@1@资产合计账面数应等于" INS_ASSET_NAMES},
            {"sum(chkincrease) as vu@pjpos='1'", "sum(chkincrease) as vu@" INS_ASSETS,
             "1@2@资产合计清查变动增加应等于" INS_ASSET_NAMES},
            {"sum(chkreduce) as vu@pjpos='1'", "sum(chkreduce) as vu@" INS_ASSETS,
             "1@3@资产合计清查变动减少应等于" INS_ASSET_NAMES},
            {"sum(bookvalue) as vu@pjpos='28'", "sum(bookvalue) as vu@pjpos='1' or pjpos='23' or pjpos='25'",
             "28@1@资产部类合计账面数应等于资产合计+预拨下年补助+地勘工作支出合计"},
            {"sum(bookvalue) as vu@pjpos='29'",
             "sum(bookvalue) as vu@pjpos='30' or pjpos='31' or pjpos='32' or pjpos='33' or pjpos='34' or pjpos='35' or "
             "pjpos='36' or pjpos='37' or pjpos='38' or pjpos='39' or pjpos='40' or pjpos='41'",
             "29@10@负债合计账面数应等于借入款项+应付票据+应付账款+预收账款+其他应付款+应缴预算款+应缴财政专户款+应交税金+"
             "应付工资 (离退休费)+应付地方（部门）津贴补贴+应付其他个人收入+其他负债        "},
            {"sum(bookvalue) as vu@pjpos='43'",
             "sum(bookvalue) as vu@pjpos='44' or pjpos='47' or pjpos='48' or pjpos='49' or pjpos='50' or pjpos='51'",
             "43@10@净资产合计账面数应等于事业基金+固定基金+专用基金+事业结余+经营结余+其他净资产"},
            {"sum(bookvalue) as vu@pjpos='56'", "sum(bookvalue) as vu@pjpos='29' or pjpos='43' or pjpos='53' or pjpos='55'",
             "56@10@负债部类合计账面数应等于负债合计+净资产合计+预收下年补助+地勘工作拨款"},
            {"sum(bookvalue) as vu@pjpos='28'", "sum(bookvalue) as vu@pjpos='56'",
             "28@1@资产部类合计账面数(^num1)应等于负债部类合计账面数(^num2)"},
        },
        {{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
          20, 23, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 53, 55, 25},
         {{38, 11}}},
        {
            {"sum(VERDPL) as vu@pjpos='28'", "sum(VERDPL) as vu@pjpos='56'",
             "28@9@资产部类合计申报核实数(^num1)应等于负债部类合计申报核实数(^num2)"},
        },
    };
    return table;
}

void AddFixed(std::vector<CheckRule>& rules, const std::vector<FixedRule>& fixed)
{
    for (const FixedRule& r : fixed)
        rules.push_back({QString::fromUtf8(r.left), QString::fromUtf8(r.right), QString::fromUtf8(r.finding)});
}

void AddFamily(std::vector<CheckRule>& rules, const RowFamily& family)
{
    for (const int item : family.items) {
        QString column;
        for (const auto& [i, c] : family.columnOf)
            if (i == item) column = QString::number(c);
        const QString n = QString::number(item);
        // One call fills both places of the finding, giving "38@11@..." for item 38 and "7@@..."
        // for item 7, which has no column. The second @ stays, so the message remains the third
        // part.
        rules.push_back({QString::fromUtf8(kFamilyLeft).arg(n), QString::fromUtf8(kFamilyRight).arg(n),
                         QString::fromUtf8(kFamilyFinding).arg(n, column)});
    }
}

// A side "sum(<column>) as vu@pjpos='a' or pjpos=b ...": the amount (1 to 9) and the items; false
// for any other side.
bool ReadSumSide(const QString& side, int& amount, std::vector<int>& items)
{
    // Anchored at both ends, so the sides of the item-row family, which open with a bracket and
    // coalesce, do not match.
    static const QRegularExpression sum(QStringLiteral("^sum\\((\\w+)\\)$"), QRegularExpression::CaseInsensitiveOption);
    // The quotes are optional because one rule writes "pjpos=1 or pjpos=14", which must give items
    // 1 and 14 like the quoted form.
    static const QRegularExpression item(QStringLiteral("^pjpos='?([0-9]+)'?$"), QRegularExpression::CaseInsensitiveOption);
    const RuleSide read = ReadRuleSide(side);
    const auto m = sum.match(read.aggregate);
    if (!m.hasMatch() || read.condition.isEmpty()) return false;
    // An unknown column gives index -1 and so amount 0, refused below. The name is upper-cased
    // because the search minds case while the rules write both bookvalue and VERDPL.
    amount = int(SBFixSheet::AmountColumns().indexOf(m.captured(1).toUpper())) + 1;
    if (amount < 1) return false;
    items.clear();
    // Only a lower-case "or" between spaces splits the terms. Any other joining leaves a term the
    // anchored pattern refuses, so the whole side fails instead of losing an item. After false the
    // items may be half filled and must not be used.
    for (const QString& term : read.condition.split(QStringLiteral(" or "))) {
        const auto t = item.match(term.trimmed());
        if (!t.hasMatch()) return false;
        items.push_back(t.captured(1).toInt());
    }
    return true;
}

}  // namespace

std::vector<RuleTotal> InTableTotals(qint16 kind)
{
    std::vector<RuleTotal> totals;
    for (const CheckRule& rule : InTableRules(kind)) {
        RuleTotal total;
        std::vector<int> left;
        int rightAmount = 0;
        // Keeps a rule only when one item stands against two or more in the same amount. Item 24
        // against 25 and 26 passes; 15 against 30 has a single part, so it is a comparison and not
        // a breakdown.
        if (!ReadSumSide(rule.left, total.amount, left) || !ReadSumSide(rule.right, rightAmount, total.parts) ||
            left.size() != 1 || total.parts.size() < 2 || rightAmount != total.amount)
            continue;
        total.item = left.front();
        // The first rule for an item and amount wins. Different amounts stay apart, so
        // administrative item 24 is listed once each for bookvalue, chkincrease and chkreduce.
        const auto known = std::find_if(totals.begin(), totals.end(), [&](const RuleTotal& t) {
            return t.item == total.item && t.amount == total.amount;
        });
        if (known != totals.end()) continue;
        // Parts come out ascending, whatever order the rule text names them in.
        std::sort(total.parts.begin(), total.parts.end());
        totals.push_back(std::move(total));
    }
    return totals;
}

std::vector<CheckRule> InTableRules(qint16 kind)
{
    // The choice below would take any kind but 0 for an institution, so other values must stop
    // here. InTableTotals throws for them too, as it starts from this list.
    if (kind != 0 && kind != 1) throw StandardError(kErrSubscript);
    const TableDesc& table = kind == 0 ? Administrative() : Institution();
    std::vector<CheckRule> rules;
    // The list keeps the table's order: fixed rules, item rows, then the VERDPL comparison.
    AddFixed(rules, table.before);
    AddFamily(rules, table.family);
    AddFixed(rules, table.after);
    return rules;
}
