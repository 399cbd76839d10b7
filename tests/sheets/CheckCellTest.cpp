/*
 * Checks the findings sheet on an in-memory CellBook: first its layout, then the ways findings are
 * added to it. InitCheckCell has to run first, because it makes the title row and the one empty
 * row that the append calls start from. The append rules differ in whether they use that empty row
 * and whether they leave one at the end, so the tests read column 1 back after each step and
 * compare the whole list.
 */
#include "cell/CellBook.h"
#include "sheets/CheckCell.h"

#include <gtest/gtest.h>

namespace {

// Widths of columns 1 to 6, 0 for a hidden column.
std::vector<int> Widths(const CellBook& b)
{
    std::vector<int> w;
    for (int c = 1; c <= 6; ++c) w.push_back(b.IsColHidden(c, 0) ? 0 : b.GetColWidth(1, c, 0));
    return w;
}

// Only the unit varies, so the unit column alone shows which finding landed in which row.
CheckFinding Finding(const QString& unit) { return {unit, "报表", "1", "3", "消息", CheckCell::kRequired}; }

// Column 1 of rows 2 to the last row.
QStringList Units(const CellBook& b)
{
    QStringList units;
    // An empty row yields an empty string here, so a trailing "" in the expected lists stands for
    // a kept empty row.
    for (int r = CheckCell::kFirstFindingRow; r < b.GetRows(0); ++r) units << b.GetCellString(CheckCell::kUnitCol, r, 0);
    return units;
}

}  // namespace

TEST(CheckCell, LayoutShowsTheTitledColumnsTheFlagsLeaveVisible)
{
    CellBook b;
    InitCheckCell(b, false, false, false, false, false);
    EXPECT_EQ(b.GetCols(0), 7);
    EXPECT_EQ(b.GetRows(0), 3);
    EXPECT_EQ(Widths(b), (std::vector<int>{140, 150, 50, 50, 500, 120}));
    for (int c = 1; c <= 6; ++c) {
        // Columns count from 1 and the titles from 0: column 1 shows Titles()[0].
        EXPECT_EQ(b.GetCellString(c, 1, 0), CheckCell::Titles()[c - 1]);
        EXPECT_EQ(b.GetCellAlign(c, 1, 0), 36);
        EXPECT_EQ(b.GetCellString(c, 2, 0), QString());
    }
    EXPECT_TRUE(b.IsColHidden(0, 0));
    EXPECT_TRUE(b.IsRowHidden(0, 0));
    EXPECT_EQ(b.GetRowHeight(1, 1, 0), 30);
    EXPECT_EQ(b.GetFrozenCol(0), 1);
    EXPECT_EQ(b.GetFrozenRow(0), 1);
    EXPECT_TRUE(b.ReadOnly());
    EXPECT_EQ(b.GetCellBorder(3, 2, 0, kCellSideBottom).style, 2);

    // The entry windows keep only 行次 and 审核结果; laying the same sheet out again shows the
    // hidden columns again and drops the findings of the earlier run.
    CheckCell::AppendKeepingEmptyRow(b, {Finding("甲"), Finding("乙")});
    InitCheckCell(b, true, true, true, false, true);
    EXPECT_EQ(Widths(b), (std::vector<int>{0, 0, 50, 0, 500, 0}));
    // The two findings and their empty row had made it 5 rows; a fresh layout is back to 3.
    EXPECT_EQ(b.GetRows(0), 3);
    EXPECT_EQ(b.GetCellString(CheckCell::kUnitCol, 2, 0), QString());
    InitCheckCell(b, false, false, false, false, false);
    EXPECT_EQ(Widths(b), (std::vector<int>{140, 150, 50, 50, 500, 120}));
}

TEST(CheckCell, AppendRulesWriteWhereTheirCallersExpect)
{
    {
        SCOPED_TRACE("kept-empty-row append: one at a time, then a batch");
        CellBook b;
        InitCheckCell(b, false, false, false, false, false);
        CheckCell::AppendKeepingEmptyRow(b, {Finding("甲")});
        EXPECT_EQ(Units(b), (QStringList{"甲", ""}));
        CheckCell::AppendKeepingEmptyRow(b, {Finding("乙")});
        // The batch starts in the empty row 4, fills rows 4 to 6 and leaves row 7 empty.
        CheckCell::AppendKeepingEmptyRow(b, {Finding("丙"), Finding("丁"), Finding("戊")});
        EXPECT_EQ(Units(b), (QStringList{"甲", "乙", "丙", "丁", "戊", ""}));
        const CheckFinding f = CheckCell::Read(b, 3);
        EXPECT_EQ(f.report, QStringLiteral("报表"));
        EXPECT_EQ(f.type, CheckCell::kRequired);
        // Rows added later look like the laid-out ones.
        EXPECT_EQ(b.GetCellBorder(5, 6, 0, kCellSideLeft).style, 2);
    }
    {
        SCOPED_TRACE("fill-or-add append, then the closing empty row");
        CellBook b;
        InitCheckCell(b, false, false, false, false, false);
        // The first finding takes the laid-out row 2 and no empty row follows; the second finds no
        // empty row and adds row 3.
        CheckCell::FillOrAdd(b, Finding("甲"));
        EXPECT_EQ(Units(b), (QStringList{"甲"}));
        CheckCell::FillOrAdd(b, Finding("乙"));
        EXPECT_EQ(Units(b), (QStringList{"甲", "乙"}));
        CheckCell::CloseWithEmptyRow(b);
        EXPECT_EQ(Units(b), (QStringList{"甲", "乙", ""}));
        CheckCell::CloseWithEmptyRow(b);  // already closed
        // Rows 0 and 1 plus two findings and one empty row: the second close added nothing.
        EXPECT_EQ(b.GetRows(0), 5);
        // After the closing row a kept-empty-row append writes into it.
        CheckCell::AppendKeepingEmptyRow(b, {Finding("丙")});
        EXPECT_EQ(Units(b), (QStringList{"甲", "乙", "丙", ""}));
    }
    {
        SCOPED_TRACE("add-row append leaves the laid-out row empty");
        CellBook b;
        InitCheckCell(b, false, false, false, false, false);
        // Row 2 is not reused even though it is empty, so the finding goes into a new row 3.
        CheckCell::AddRow(b, Finding("甲"));
        EXPECT_EQ(Units(b), (QStringList{"", "甲"}));
    }
}
