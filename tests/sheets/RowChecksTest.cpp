/*
 * Drives CheckValidFloat over detail sheets built from typed lines and compares the findings it
 * writes to a result sheet. Sheet fills the shared detail book, Check runs the rules, and Findings
 * turns the result rows into short texts. The check also changes the detail sheet: a class name
 * without a code gets its code as the cell's note, and the amount rules then go by that code.
 * Findings pile up in the shared result book until InitCheckCell is called, so tests with several
 * cases reset it before each one.
 */
#include "SheetsFixture.h"
#include "sheets/CheckCell.h"
#include "sheets/RowChecks.h"
#include "sheets/SheetLayout.h"
#include "appcore/Globals.h"
#include "units/NewUnit.h"

namespace {

// One detail line as typed: texts of columns 1, 3, 4, 5, 7 and 9 and the note of column 5.
struct Line {
    QString name, amount, pal, className, note, count, dpl;
};

// Handling by the unit, by the department and by the finance ministry. The four limit and
// on-account rules below are satisfied only by the last.
const QString kUnitDpl = QStringLiteral("单位处理"), kDeptDpl = QStringLiteral("部门处理"), kMinDpl = QStringLiteral("财政部处理");

// Also the answer to nan and -inf, which a plain text-to-double conversion could let through.
const QString kNotANumber = QStringLiteral("申报损益金额必须为数字");
// 999,999,999,999.99 still passes; 1,000,000,000,000 does not, with either sign.
const QString kOutOfRange = QStringLiteral("申报损益金额超出范围");
// Applies to institution sheets (kind 1). 8,000,000 itself counts, with either sign, while
// 7,999,999.99 passes.
const QString kInstitution800 = QStringLiteral("申报损益金额大于等于800万或小于等于-800万必须设置为财政部处理");
// Applies to administrative sheets (kind 0) and to fixed-asset codes such as 0201. The same
// -2,000,000 under account code xzkm106 passes.
const QString kFixed200 = QStringLiteral("当资金分类为固定资产时申报损益金额大于等于200万或小于等于-200万必须设置为财政部处理");
// Does not depend on the size of the amount: 100 is enough.
const QString kOnAccount = QStringLiteral("当损益类型为挂账时必须设置为财政部处理");
// Judged over all lines of an account group together, so a line can be at fault through its
// neighbours.
const QString kGroup50 = QStringLiteral("当资产类别合计绝对值之和大于等于50万时必须设置为财政部处理");

}  // namespace

class RowChecksTest : public SheetsTest {
protected:
    void SetUp() override
    {
        SheetsTest::SetUp();
        unit.SetUnitName(QStringLiteral("江北省教育厅机关"));
        InitCheckCell(result, true, true, true, false, true);
    }
    // Lines 1..n in rows 10..9+n of a detail template of the kind.
    void Sheet(qint16 kind, const std::vector<Line>& lines)
    {
        OpenTemplate(detail, SBFloatSheet::TemplatePath(kind));
        // Ten rows above the lines plus one for each line, with one line row kept even when there
        // are no lines.
        detail.SetRows(SBFloatSheet::kFirstLineRow + std::max<int>(1, int(lines.size())), 0);
        for (size_t i = 0; i < lines.size(); ++i) {
            const int r = SBFloatSheet::RowOfLine(int(i) + 1);
            const Line& l = lines[i];
            detail.SetCellDouble(SBFloatSheet::kLineCol, r, 0, double(i + 1));
            detail.SetCellString(SBFloatSheet::kNameCol, r, 0, l.name);
            // Set as text, not as a number, so that input such as 12a or nan reaches the check as
            // typed.
            detail.SetCellString(SBFloatSheet::kAmountCol, r, 0, l.amount);
            detail.SetCellString(SBFloatSheet::kPalTypeCol, r, 0, l.pal);
            detail.SetCellString(SBFloatSheet::kAssetTypeCol, r, 0, l.className);
            // The cell holds the class name and its note the code. Many cases give only the code,
            // which is enough for the rules.
            detail.SetCellNote(SBFloatSheet::kAssetTypeCol, r, 0, l.note);
            detail.SetCellString(SBFloatSheet::kEvidenceCntCol, r, 0, l.count);
            detail.SetCellString(SBFloatSheet::kDplTypeCol, r, 0, l.dpl);
        }
    }
    // Returns true when the sheet has no fault. A call can also set class notes in detail, so a
    // second call on the same sheet may start from different data.
    bool Check(qint16 kind) { return CheckValidFloat(unit, kind, detail, result); }
    // The findings as "row|columns|message", the closing empty row left out.
    QStringList Findings() const
    {
        QStringList out;
        for (int r = CheckCell::kFirstFindingRow; r < result.GetRows(0) - 1; ++r) {
            const CheckFinding f = CheckCell::Read(result, r);
            // The row is the line number, not the sheet row: a fault in row 10 reads as 1. Several
            // rows or columns are joined by commas.
            out << f.row + "|" + f.col + "|" + f.message;
        }
        return out;
    }

    CNewUnit unit;
    CellBook detail, result;
};

TEST_F(RowChecksTest, EachRowRuleReportsItsMessageInItsColumn)
{
    struct Case {
        const char* what;
        qint16 kind;
        Line line;
        QString finding;  // "columns|message"; empty: none
    } cases[] = {
        {"not a number", 0, {"a", "12a", "", "", "", "", ""}, "3|" + kNotANumber},
        {"nan is no number", 0, {"a", "nan", "", "", "", "", ""}, "3|" + kNotANumber},
        {"inf is no number", 1, {"a", "-inf", "", "", "", "", ""}, "3|" + kNotANumber},
        {"above the ceiling", 0, {"a", "1000000000000", "", "", "", "", ""}, "3|" + kOutOfRange},
        {"below the negative ceiling", 0, {"a", "-1000000000000", "", "", "", "", ""}, "3|" + kOutOfRange},
        {"at the ceiling", 0, {"a", "999999999999.99", "", "", "", "", ""}, ""},
        {"evidence count alone", 0, {"", "", "", "", "", "3", ""}, ""},
        {"no amount, no handling", 1, {"a", "", "损失", "", "", "", ""}, ""},
        {"unknown handling name", 0, {"a", "5", "", "", "", "", "其他"}, "9|处理类型不存在"},
        {"institution 800万", 1, {"a", "8000000", "损失", "", "sykm106", "", kUnitDpl}, "9|" + kInstitution800},
        {"institution -800万", 1, {"a", "-8000000", "损失", "", "sykm106", "", kUnitDpl}, "9|" + kInstitution800},
        {"institution below 800万", 1, {"a", "7999999.99", "损失", "", "sykm106", "", kUnitDpl}, ""},
        {"institution 800万 by the ministry", 1, {"a", "8000000", "损失", "", "", "", kMinDpl}, ""},
        {"fixed asset -200万", 0, {"a", "-2000000", "损失", "", "0201", "", kDeptDpl}, "9|" + kFixed200},
        {"account -200万", 0, {"a", "-2000000", "损失", "", "xzkm106", "", kDeptDpl}, ""},
        {"fixed asset 200万 in an institution", 1, {"a", "2000000", "损失", "", "0201", "", kDeptDpl}, ""},
        {"on account", 0, {"a", "100", "挂账", "", "", "", kUnitDpl}, "9|" + kOnAccount},
        {"on account, 900万", 1, {"a", "9000000", "挂账", "", "", "", kUnitDpl}, "9|" + kInstitution800 + "," + kOnAccount},
        {"two faults", 0, {"a", "x", "", "", "", "", "其他"}, "3,9|" + kNotANumber + ",处理类型不存在"},
        {"unknown class", 0, {"a", "5", "", "不存在的分类", "", "", ""}, "5|资产分类不存在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitCheckCell(result, true, true, true, false, true);
        Sheet(c.kind, {c.line});
        EXPECT_EQ(Check(c.kind), c.finding.isEmpty());
        // One line gives at most one finding, however many rules it breaks. 9,000,000 on account
        // breaks two rules in column 9: the column is named once and both messages follow, joined
        // by a comma.
        EXPECT_EQ(Findings(), c.finding.isEmpty() ? QStringList() : QStringList{"1|" + c.finding});
    }
}

TEST_F(RowChecksTest, FindingsCarryUnitTableAndTypeAndEveryOffendingRowGetsOne)
{
    Sheet(1, {{"a", "x", "", "", "", "", ""}, {"b", "5", "", "", "", "", ""}, {"c", "", "", "", "", "", "其他"}});
    EXPECT_FALSE(Check(1));
    EXPECT_EQ(Findings(), (QStringList{"1|3|" + kNotANumber, "3|9|处理类型不存在"}));
    const CheckFinding f = CheckCell::Read(result, 2);
    EXPECT_EQ(f.unit, QStringLiteral("江北省教育厅机关"));
    EXPECT_EQ(f.report, QStringLiteral("事业单位申报明细表"));
    EXPECT_EQ(f.type, QStringLiteral("必输项判断"));
    EXPECT_EQ(result.GetCellString(CheckCell::kUnitCol, result.GetRows(0) - 1, 0), QString());
    Sheet(0, {{"a", "x", "", "", "", "", ""}});
    Check(0);
    // No InitCheckCell came in between, so the first two findings stay in rows 2 and 3 and the new
    // one takes row 4, until now the empty closing row.
    EXPECT_EQ(CheckCell::Read(result, 4).report, QStringLiteral("行政单位申报明细表"));
}

TEST_F(RowChecksTest, TypedClassNamesGetTheirCodeOfTheSheetsKind)
{
    // 有价证券 is an administrative account; 对外投资 an institution one; 计算机设备 a fixed-asset class.
    Sheet(0, {{"a", "5", "", "有价证券", "", "", ""}, {"b", "5", "", " 计算机设备 ", "", "", ""},
              {"c", "5", "", "对外投资", "", "", ""}, {"d", "5", "", "随便", "old", "", ""}});
    EXPECT_FALSE(Check(0));
    EXPECT_EQ(detail.GetCellNote(5, 10, 0), QStringLiteral("xzkm103"));
    // The blanks typed around the name do not hinder the look-up.
    EXPECT_EQ(detail.GetCellNote(5, 11, 0), QStringLiteral("0201"));
    EXPECT_EQ(detail.GetCellNote(5, 12, 0), QString());  // not an administrative account
    EXPECT_EQ(detail.GetCellNote(5, 13, 0), QStringLiteral("old"));  // a set note is not looked up
    EXPECT_EQ(Findings(), (QStringList{"3|5|资产分类不存在"}));

    InitCheckCell(result, true, true, true, false, true);
    // The same two names change places on an institution sheet: the one refused above is found,
    // and the one found above is refused.
    Sheet(1, {{"c", "5", "", "对外投资", "", "", ""}, {"a", "5", "", "有价证券", "", "", ""}});
    EXPECT_FALSE(Check(1));
    EXPECT_EQ(detail.GetCellNote(5, 10, 0), QStringLiteral("sykm117"));
    EXPECT_EQ(Findings(), (QStringList{"2|5|资产分类不存在"}));
}

TEST_F(RowChecksTest, AClassFoundByNameDecidesTheFixedAssetRuleOfItsRow)
{
    // The note is empty, so the code comes from the name. The finding appears only if the look-up
    // runs before the amount rule: 2,500,000 is over the 2,000,000 limit, but only for a fixed
    // asset.
    Sheet(0, {{"a", "2500000", "损失", "计算机设备", "", "", kDeptDpl}});
    EXPECT_FALSE(Check(0));
    EXPECT_EQ(Findings(), (QStringList{"1|9|" + kFixed200}));
}

TEST_F(RowChecksTest, AdministrativeAccountGroupsAreJudgedByTheirTotal)
{
    // Absolute values are added: 300,000 and -250,000 make 550,000, over the limit, though their
    // plain sum is 50,000. 300,000 and 200,000 meet the limit exactly; 250,000 and -249,999.99
    // stay a cent below. One line not handled by the ministry is enough, and the finding then
    // names all lines of the group, those in order too.
    struct Case {
        const char* what;
        qint16 kind;
        std::vector<Line> lines;
        QStringList findings;
    } cases[] = {
        {"one row not by the ministry", 0,
         {{"a", "300000", "", "", "xzkm103", "", kMinDpl}, {"b", "-250000", "", "", "xzkm103", "", kDeptDpl}},
         {"1,2|7|" + kGroup50}},
        {"all by the ministry", 0,
         {{"a", "300000", "", "", "xzkm103", "", kMinDpl}, {"b", "-250000", "", "", "xzkm103", "", kMinDpl}}, {}},
        {"below the sum", 0,
         {{"a", "250000", "", "", "xzkm103", "", kDeptDpl}, {"b", "-249999.99", "", "", "xzkm103", "", kDeptDpl}}, {}},
        {"101 and 102 form one group; an empty handling marks it", 0,
         {{"a", "300000", "", "", "xzkm101", "", ""}, {"b", "200000", "", "", "xzkm102", "", kMinDpl}},
         {"1,2|7|" + kGroup50}},
        {"106 is in no group", 0,
         {{"a", "300000", "", "", "xzkm106", "", kDeptDpl}, {"b", "300000", "", "", "xzkm106", "", kDeptDpl}}, {}},
        {"groups in group order", 0,
         {{"a", "600000", "", "", "xzkm4", "", kUnitDpl}, {"b", "x", "", "", "", "", ""},
          {"c", "500000", "", "", "xzkm303", "", kUnitDpl}},
         {"2|3|" + kNotANumber, "3|7|" + kGroup50, "1|7|" + kGroup50}},
        {"institution", 1,
         {{"a", "300000", "", "", "xzkm103", "", kMinDpl}, {"b", "-250000", "", "", "xzkm103", "", kDeptDpl}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitCheckCell(result, true, true, true, false, true);
        Sheet(c.kind, c.lines);
        EXPECT_EQ(Check(c.kind), c.findings.isEmpty());
        EXPECT_EQ(Findings(), c.findings);
    }
}

// The gateway tells the failed look-up once for the check, not once a row; each class counts as
// not found.
TEST_F(RowChecksTest, AClassLookUpThatCannotRunCountsAsNotFoundAndIsToldOnce)
{
    // No line has a code in its note, so each depends on the look-up.
    Sheet(0, {{"a", "5", "", "现金", "", "", ""}, {"b", "6", "", "银行存款", "", "", ""}, {"c", "7", "", "现金", "", "", ""}});
    Exec(QStringLiteral("drop table CodeTable"));
    // Filled beforehand, so that the empty text at the end proves the check clears it.
    QString why = QStringLiteral("earlier");
    EXPECT_FALSE(CheckValidFloat(unit, 0, detail, result, &why));
    EXPECT_EQ(Findings(), (QStringList{"1|5|资产分类不存在", "2|5|资产分类不存在", "3|5|资产分类不存在"}));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.Last().text.startsWith("[ExecQuery]:")) << messages.Last().text.toStdString();
    EXPECT_TRUE(why.isEmpty()) << "the gateway's box has told it";
}

// A picture of the audit-result sheet with a few findings, to look at.
TEST_F(RowChecksTest, AuditResultSheetRendersToPng)
{
    // Set here so that the picture does not depend on what these globals held before.
    gCellForeColor = CellRGB(0, 0, 0);
    gCellWndBkColor = CellRGB(255, 255, 255);
    gCellFixedColor = CellRGB(214, 227, 242);
    gCellGridLineColor = CellRGB(160, 160, 160);
    InitCheckCell(result, false, false, false, false, false);
    Sheet(0, {{"台式计算机", "12a", "盘盈", "计算机设备", "", "", "其他"},
              {"公务轿车", "-2500000", "损失", "", "0401", "", kDeptDpl},
              {"代收考务费", "300000", "挂账", "", "xzkm303", "", kUnitDpl},
              {"暂存款", "250000", "损失", "暂存款", "", "", kMinDpl}});
    EXPECT_FALSE(Check(0));
    EXPECT_EQ(Findings().size(), 4);
    SavePng(result, 1, 1, QStringLiteral("sheets-audit-result.png"), QSize(1040, 200));
}
