/*
 * Holds the rule texts that compare a declared amount with the sum of its detail rows, one fixed
 * list per declaration kind. BetweenTableRules picks the list, turns its UTF-8 literals into
 * CheckRules and fills in the one side that depends on the database. The texts are plain data
 * here: RuleTable later splits them at "@", so their layout must suit ReadRuleSide and the split
 * of the finding.
 */
#include "audit/BetweenTableRules.h"

#include "platform/RuntimeError.h"

namespace {

// A rule written out whole; a right side of nullptr is the fixed-asset side of the database kind.
struct FixedRule {
    // Names the item row by its pjpos, the same number that opens the finding. For "REQDPL as
    // vu@pjpos='2'" ReadRuleSide gives the aggregate "REQDPL" and the condition "pjpos='2'".
    const char* left;
    // The DPLTYPE=2 condition belongs to each right side, as nothing later adds it. A nullptr must
    // be replaced before the text is converted, since an empty side would carry neither aggregate
    // nor condition.
    const char* right;
    // Split at "@" into row, column and message: "2@8@..." points at row 2, column 8. The message
    // itself must hold no "@", because RuleTable takes only the third part and would cut the rest
    // off. Column 8 goes with the asset items and column 17 with the negated ones.
    const char* finding;
};

// The rules of kind 0: nine asset items, then seven whose detail sum is negated. A new rule needs
// the same item number in the left condition and at the start of the finding, otherwise the
// finding points at another row than the one compared.
const std::vector<FixedRule>& Administrative()
{
    // The negated sums start with a blank, " -1*sum(DPMONEY)", which ReadRuleSide trims away. The
    // sign turns a detail total of -500 into 500, so that it agrees with a declared 500. Item 9
    // has no account code of its own and leaves its right side to FixedAssetDetailSide. Item 28 is
    // also one of the items that the balance check of this kind subtracts.
    static const std::vector<FixedRule> rules{
            {"REQDPL as vu@pjpos='2'", "sum(DPMONEY) as vu@ASSETSTYPE='xzkm101' and DPLTYPE=2",
             "2@8@行政单位资产核实申报表中现金申报处理数(^num1)应等于行政单位申报处理明细表中现金财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='3'", "sum(DPMONEY) as vu@ASSETSTYPE='xzkm102' and DPLTYPE=2",
             "3@8@行政单位资产核实申报表中银行存款申报处理数(^num1)应等于行政单位申报处理明细表中银行存款财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='5'", "sum(DPMONEY) as vu@ASSETSTYPE='xzkm103' and DPLTYPE=2",
             "5@8@行政单位资产核实申报表中有价证券申报处理数(^num1)应等于行政单位申报处理明细表中有价证券财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='7'", "sum(DPMONEY) as vu@ASSETSTYPE='xzkm104' and DPLTYPE=2",
             "7@8@行政单位资产核实申报表中暂付款申报处理数(^num1)应等于行政单位申报处理明细表中暂付款财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='8'", "sum(DPMONEY) as vu@ASSETSTYPE='xzkm105' and DPLTYPE=2",
             "8@8@行政单位资产核实申报表中库存材料申报处理数(^num1)应等于行政单位申报处理明细表中库存材料财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='9'", nullptr,
             "9@8@行政单位资产核实申报表中固定资产申报处理(^num1)数应等于行政单位申报处理明细表中所有固定资产类别的财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='10'", "sum(DPMONEY) as vu@ASSETSTYPE='xzkm107' and DPLTYPE=2 ",
             "10@8@行政单位资产核实申报表中财政应返还额度申报处理数(^num1)应等于行政单位申报处理明细表中财政应返还额度财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='11'", "sum(DPMONEY) as vu@ASSETSTYPE='xzkm108' and DPLTYPE=2",
             "11@8@行政单位资产核实申报表中其他资产申报处理数(^num1)应等于行政单位申报处理明细表中其他资产财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='14'", "sum(DPMONEY) as vu@ASSETSTYPE='xzkm2' and DPLTYPE=2",
             "14@8@行政单位资产核实申报表中预拨下年经费申报处理数(^num1)应等于行政单位申报处理明细表中预拨下年经费财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='17'", " -1*sum(DPMONEY) as vu@ASSETSTYPE='xzkm301' and DPLTYPE=2",
             "17@17@行政单位资产核实申报表中应缴预算款申报处理数(^num1)应等于行政单位申报处理明细表中应缴预算款财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='18'", " -1*sum(DPMONEY) as vu@ASSETSTYPE='xzkm302' and DPLTYPE=2",
             "18@17@行政单位资产核实申报表中应缴财政专户款申报处理数应等于行政单位申报处理明细表中应缴财政专户款财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='19'", " -1*sum(DPMONEY) as vu@ASSETSTYPE='xzkm303' and DPLTYPE=2",
             "19@17@行政单位资产核实申报表中 暂存款申报处理数(^num1)应等于行政单位申报处理明细表中 暂存款财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='20'", " -1*sum(DPMONEY) as vu@ASSETSTYPE='xzkm304' and DPLTYPE=2",
             "20@17@行政单位资产核实申报表中应付工资申报处理数(^num1)应等于行政单位申报处理明细表中应付工资财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='21'", " -1*sum(DPMONEY) as vu@ASSETSTYPE='xzkm305' and DPLTYPE=2",
             "21@17@行政单位资产核实申报表中应付地方（部门）津贴补贴申报处理数(^num1)应等于行政单位申报处理明细表中应付地方（部门）津贴补贴财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='22'", " -1*sum(DPMONEY) as vu@ASSETSTYPE='xzkm306' and DPLTYPE=2",
             "22@17@行政单位资产核实申报表中应付其他个人收入申报处理数(^num1)应等于行政单位申报处理明细表中应付其他个人收入财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='28'", " -1*sum(DPMONEY) as vu@ASSETSTYPE='xzkm4' and DPLTYPE=2",
             "28@17@行政单位资产核实申报表中预收下年经费申报处理数(^num1)应等于行政单位申报处理明细表中预收下年经费财政处理合计数(^num2)"},
    };
    return rules;
}

// The rules of kind 1: sixteen asset items, then fourteen whose detail sum is negated. The account
// codes start with sykm here and with xzkm in the other list, so a rule cannot be copied between
// the lists unchanged.
const std::vector<FixedRule>& Institution()
{
    // The account code cannot be worked out from the item number: item 4 goes with sykm129, item
    // 12 with sykm118 and item 13 with sykm117. Item 17 is the fixed-asset rule of this kind. The
    // negation is written behind the sum, "sum(DPMONEY)*-1", with the same result as the leading
    // -1 of the other list. Items 53 and 55 are also subtracted by this kind's balance check.
    static const std::vector<FixedRule> rules{
            {"REQDPL as vu@pjpos='2'", "sum(DPMONEY) as vu@ASSETSTYPE='sykm101' and DPLTYPE=2",
             "2@8@事业单位资产核实申报表中现金申报处理数(^num1)应等于事业单位申报处理明细表中现金财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='3'", "sum(DPMONEY) as vu@ASSETSTYPE='sykm102' and DPLTYPE=2",
             "3@8@事业单位资产核实申报表中银行存款申报处理数(^num1)应等于事业单位申报处理明细表中银行存款财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='4'", "sum(DPMONEY) as vu@ASSETSTYPE='sykm129' and DPLTYPE=2",
             "4@8@事业单位资产核实申报表中财政应返还额度申报处理数(^num1)应等于事业单位申报处理明细表中财政应返还额度财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='5'", "sum(DPMONEY) as vu@ASSETSTYPE='sykm105' and DPLTYPE=2",
             "5@8@事业单位资产核实申报表中应收票据申报处理数(^num1)应等于事业单位申报处理明细表中应收票据财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='6'", "sum(DPMONEY) as vu@ASSETSTYPE='sykm106' and DPLTYPE=2",
             "6@8@事业单位资产核实申报表中应收账款申报处理数(^num1)应等于事业单位申报处理明细表中应收账款财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='7'", "sum(DPMONEY) as vu@ASSETSTYPE='sykm108' and DPLTYPE=2",
             "7@8@事业单位资产核实申报表中预付账款申报处理数(^num1)应等于事业单位申报处理明细表中预付账款财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='8'", "sum(DPMONEY) as vu@ASSETSTYPE='sykm110' and DPLTYPE=2",
             "8@8@事业单位资产核实申报表中其他应收款申报处理数(^num1)应等于事业单位申报处理明细表中其他应收款财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='10'", "sum(DPMONEY) as vu@ASSETSTYPE='sykm115' and DPLTYPE=2",
             "10@8@事业单位资产核实申报表中材料申报处理数(^num1)应等于事业单位申报处理明细表中材料财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='11'", "sum(DPMONEY) as vu@ASSETSTYPE='sykm116' and DPLTYPE=2",
             "11@8@事业单位资产核实申报表中产成品申报处理数(^num1)应等于事业单位申报处理明细表中产成品财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='12'", "sum(DPMONEY) as vu@ASSETSTYPE='sykm118' and DPLTYPE=2",
             "12@8@事业单位资产核实申报表中未完项目成本申报处理数(^num1)应等于事业单位申报处理明细表中未完项目成本财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='13'", "sum(DPMONEY) as vu@ASSETSTYPE='sykm117' and DPLTYPE=2",
             "13@8@事业单位资产核实申报表中对外投资申报处理数(^num1)应等于事业单位申报处理明细表中对外投资财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='17'", nullptr,
             "17@8@事业单位资产核实申报表中固定资产申报处理数(^num1)应等于事业单位申报处理明细表中所有固定资产类别的财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='18'", "sum(DPMONEY) as vu@ASSETSTYPE='sykm124' and DPLTYPE=2",
             "18@8@事业单位资产核实申报表中无形资产申报处理数(^num1)应等于事业单位申报处理明细表中无形资产财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='20'", "sum(DPMONEY) as vu@ASSETSTYPE='sykm128' and DPLTYPE=2",
             "20@8@事业单位资产核实申报表中其他资产申报处理数(^num1)应等于事业单位申报处理明细表中其他资产财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='23'", "sum(DPMONEY) as vu@ASSETSTYPE='sykm2' and DPLTYPE=2",
             "23@8@事业单位资产核实申报表中预拨下年补助申报处理数(^num1)应等于事业单位申报处理明细表中预拨下年补助财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='25'", "sum(DPMONEY) as vu@ASSETSTYPE='sykm3' and DPLTYPE=2",
             "25@8@事业单位资产核实申报表中地勘工作支出合计申报处理数(^num1)应等于事业单位申报处理明细表中地勘工作支出合计财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='30'", "sum(DPMONEY)*-1 as vu@ASSETSTYPE='sykm401' and DPLTYPE=2",
             "30@17@事业单位资产核实申报表中借入款项申报处理数(^num1)应等于事业单位申报处理明细表中借入款项财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='31'", "sum(DPMONEY)*-1 as vu@ASSETSTYPE='sykm402' and DPLTYPE=2",
             "31@17@事业单位资产核实申报表中应付票据申报处理数(^num1)应等于事业单位申报处理明细表中应付票据财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='32'", "sum(DPMONEY)*-1 as vu@ASSETSTYPE='sykm403' and DPLTYPE=2",
             "32@17@事业单位资产核实申报表中应付账款申报处理数(^num1)应等于事业单位申报处理明细表中应付账款财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='33'", "sum(DPMONEY)*-1 as vu@ASSETSTYPE='sykm404' and DPLTYPE=2",
             "33@17@事业单位资产核实申报表中预收账款申报处理数(^num1)应等于事业单位申报处理明细表中预收账款财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='34'", "sum(DPMONEY)*-1 as vu@ASSETSTYPE='sykm407' and DPLTYPE=2",
             "34@17@事业单位资产核实申报表中其他应付款申报处理数(^num1)应等于事业单位申报处理明细表中其他应付款财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='35'", "sum(DPMONEY)*-1 as vu@ASSETSTYPE='sykm408' and DPLTYPE=2",
             "35@17@事业单位资产核实申报表中应缴预算款申报处理数(^num1)应等于事业单位申报处理明细表中应缴预算款财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='36'", "sum(DPMONEY)*-1 as vu@ASSETSTYPE='sykm409' and DPLTYPE=2",
             "36@17@事业单位资产核实申报表中应缴财政专户款申报处理数(^num1)应等于事业单位申报处理明细表中应缴财政专户款财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='37'", "sum(DPMONEY)*-1 as vu@ASSETSTYPE='sykm410' and DPLTYPE=2",
             "37@17@事业单位资产核实申报表中应交税金申报处理数(^num1)应等于事业单位申报处理明细表中应交税金财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='38'", "sum(DPMONEY)*-1 as vu@ASSETSTYPE='sykm411' and DPLTYPE=2",
             "38@17@事业单位资产核实申报表中应付工资申报处理数(^num1)应等于事业单位申报处理明细表中应付工资财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='39'", "sum(DPMONEY)*-1 as vu@ASSETSTYPE='sykm412' and DPLTYPE=2",
             "39@17@事业单位资产核实申报表中应付地方（部门）津贴补贴申报处理数(^num1)应等于事业单位申报处理明细表中应付地方（部门）津贴补贴财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='40'", "sum(DPMONEY)*-1 as vu@ASSETSTYPE='sykm413' and DPLTYPE=2",
             "40@17@事业单位资产核实申报表中应付其他个人收入申报处理数(^num1)应等于事业单位申报处理明细表中应付其他个人收入财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='41'", "sum(DPMONEY)*-1 as vu@ASSETSTYPE='sykm428' and DPLTYPE=2",
             "41@17@事业单位资产核实申报表中其他负债申报处理数(^num1)应等于事业单位申报处理明细表中其他负债财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='53'", "sum(DPMONEY)*-1 as vu@ASSETSTYPE='sykm5' and DPLTYPE=2",
             "53@17@事业单位资产核实申报表中预收下年补助申报处理数(^num1)应等于事业单位申报处理明细表中预收下年补助财政处理合计数(^num2)"},
            {"REQDPL as vu@pjpos='55'", "sum(DPMONEY)*-1 as vu@ASSETSTYPE='sykm6' and DPLTYPE=2",
             "55@17@事业单位资产核实申报表中地勘工作拨款申报处理数(^num1)应等于事业单位申报处理明细表中地勘工作拨款财政处理合计数(^num2)"},
    };
    return rules;
}

}  // namespace

// Joins the dialect's test for a code of digits with the DPLTYPE condition. The test must keep its
// meaning with " and DPLTYPE=2" behind it: a bare "or" in it would bind looser than the "and" and
// let in rows of other types. Codes such as xzkm101 hold letters and fail the test, so a detail
// row counted under a named account is not counted again as a fixed asset.
QString FixedAssetDetailSide(const Dialect& dialect)
{
    // Only a code of digits is a fixed-asset class: an empty or missing code, and one that a
    // looser numeric test would take ("1e3", "-", " 12"), is none, on every database kind.
    return QStringLiteral("sum(DPMONEY) as vu@") + dialect.assetTypeOfDigits + QStringLiteral(" and DPLTYPE=2");
}

// Builds a new list on each call, which the caller owns. The dialect is needed only during the
// call, because its text is copied into the one rule that uses it.
std::vector<CheckRule> BetweenTableRules(qint16 kind, const Dialect& dialect)
{
    // The choice below tells only 0 from the rest, so without this test a kind of 2 would silently
    // get the institution rules.
    if (kind != 0 && kind != 1) throw StandardError(kErrSubscript);
    std::vector<CheckRule> rules;
    // Keeps the list's order, which is the order in which RuleTable evaluates the rules and
    // appends their findings.
    for (const FixedRule& r : kind == 0 ? Administrative() : Institution())
        rules.push_back({QString::fromUtf8(r.left),
                         r.right ? QString::fromUtf8(r.right) : FixedAssetDetailSide(dialect),
                         QString::fromUtf8(r.finding)});
    return rules;
}
