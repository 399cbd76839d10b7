#include "../support/ProgramFolderFixture.h"
#include "audit/RoutineCheck.h"
#include "cell/CellBook.h"
#include "cell/io/CellTemplate.h"
#include "sheets/CheckCell.h"
#include "sheets/SheetLayout.h"

namespace {

// One typed cell of a declaration sheet.
struct Typed {
    int col, row;
    QString text;
};

class RoutineCheckTest : public ProgramFolderTest {
protected:
    void Sheet(qint16 kind, const std::vector<Typed>& cells)
    {
        ASSERT_TRUE(LoadCellTemplate(sheet, QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/") + SBFixSheet::TemplatePath(kind)));
        // Typed where the clerk can type; elsewhere put in as a template or the program would.
        for (const Typed& t : cells)
            if (!sheet.UserEdit(t.col, t.row, 0, t.text)) sheet.SetCellString(t.col, t.row, 0, t.text);
    }
    // The findings as "row|column label|message", in the order written.
    QStringList Findings() const
    {
        QStringList out;
        for (int r = CheckCell::kFirstFindingRow; r < result.GetRows(0); ++r) {
            const CheckFinding f = CheckCell::Read(result, r);
            if (!f.message.isEmpty()) out << f.row + "|" + f.col + "|" + f.message;
        }
        return out;
    }
    CellBook sheet, result;
};

}  // namespace

TEST_F(RoutineCheckTest, ALetterInAnAmountIsOneFindingBelowTheEmptyRow)
{
    Sheet(0, {{3, 12, QStringLiteral("12a")}});
    // A layout left by an earlier check is replaced: all six columns show.
    InitCheckCell(result, true, true, true, false, true);
    EXPECT_FALSE(chkGdValue(sheet, result, 0, QStringLiteral("江北省教育厅机关")));
    ASSERT_EQ(result.GetRows(0), 4);
    EXPECT_EQ(CheckCell::Read(result, 2).message, "");
    const CheckFinding f = CheckCell::Read(result, 3);
    EXPECT_EQ(f.unit, "江北省教育厅机关");
    EXPECT_EQ(f.report, "行政单位资产核实申报表");
    EXPECT_EQ(f.row, sheet.GetCellString(2, 12, 0));
    EXPECT_EQ(f.row, "4");
    EXPECT_EQ(f.col, "1");  // the label of column 3 in row 8
    EXPECT_EQ(f.message, "单元格要求填写数字");
    EXPECT_EQ(f.type, "数据常规检查");
    for (int c = CheckCell::kUnitCol; c <= CheckCell::kTypeCol; ++c) EXPECT_FALSE(result.IsColHidden(c, 0)) << c;
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(RoutineCheckTest, WhatIsExaminedAndWhatPasses)
{
    const struct {
        const char* name;
        qint16 kind;
        std::vector<Typed> cells;
        QStringList findings;
    } cases[] = {
        {"numbers as the savers read them, blanks and empty cells pass", 0,
         {{3, 12, "12.5"}, {4, 12, " -7 "}, {5, 12, "1,234.56"}, {6, 12, "1e3"}, {7, 12, "   "}, {22, 23, "0"}},
         {}},
        {"words the savers do not store are reported", 0,
         {{3, 10, "nan"}, {4, 10, "inf"}, {5, 10, ","}},
         {"2|1|单元格要求填写数字", "2|2|单元格要求填写数字", "2|3|单元格要求填写数字"}},
        {"left half before right half, row by row", 0,
         {{14, 16, "x"}, {11, 9, "y"}, {3, 11, "z"}},
         {"1|9|单元格要求填写数字", "3|1|单元格要求填写数字", "23|10|单元格要求填写数字"}},
        {"label, spare and outer columns are never examined", 0,
         {{1, 9, "a"}, {2, 9, "a"}, {12, 9, "a"}, {13, 9, "a"}, {23, 9, "a"}},
         {}},
        {"rows after the administrative items are not examined", 0, {{3, 24, "a"}, {3, 30, "a"}}, {}},
        {"an institution's rows go on to row 36", 1, {{3, 24, "a"}, {22, 36, "b"}},
         {"16|1|单元格要求填写数字", "56|18|单元格要求填写数字"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sheet(c.kind, c.cells);
        EXPECT_EQ(chkGdValue(sheet, result, c.kind, QStringLiteral("u")), c.findings.isEmpty());
        EXPECT_EQ(Findings(), c.findings);
        // The titles and the empty row under them when nothing was found.
        if (c.findings.isEmpty()) {
            EXPECT_EQ(result.GetRows(0), 3);
        }
    }
}

// A typed figure is stored as a number; a text in an amount cell is a figure only in the plain
// notation the databases keep, so a text read back from a database that reads as another figure
// ("1,234.56") is reported for the clerk to type the figure meant.
TEST_F(RoutineCheckTest, ATextThatIsNoStoredFigureIsReported)
{
    Sheet(0, {});
    sheet.SetCellString(3, 12, 0, QStringLiteral("1,234.56"));
    sheet.SetCellString(4, 12, 0, QStringLiteral("-12.5"));
    sheet.SetCellString(5, 12, 0, QStringLiteral("1,5"));
    EXPECT_FALSE(chkGdValue(sheet, result, 0, QStringLiteral("u")));
    EXPECT_EQ(Findings(), (QStringList{"4|1|单元格要求填写数字", "4|3|单元格要求填写数字"}));
}

TEST_F(RoutineCheckTest, FormulaAndShownTextCellsAreNeverReported)
{
    Sheet(1, {{4, 9, "abc"}});
    sheet.SetFormula(3, 9, 0, QStringLiteral("\"abc\""));
    sheet.SetCellInput(4, 9, 0, kCellInputDisplay);
    ASSERT_EQ(sheet.GetCellString(3, 9, 0), "abc");
    EXPECT_TRUE(chkGdValue(sheet, result, 1, QStringLiteral("u")));
    EXPECT_TRUE(RoutineCheckFindings(sheet, 1, QStringLiteral("u")).empty());
}
