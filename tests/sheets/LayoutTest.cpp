/*
 * Holds the sheet layout rules against positions written out by hand, then opens the shipped
 * templates and looks for captions, numbers and input cells where those rules point. Column widths
 * are measured with the same text fitting that the cell view offers, and the last test compares
 * the shipped files with a new run of the generator. The layout functions are thus the common
 * reference: a changed rule shows up first in the position test, then in the templates. The tests
 * need the source tree and, beside the test program, the generator.
 */
#include "cell/CellBook.h"
#include "cell/io/CellTemplate.h"
#include "cellui/CellView.h"
#include "sheets/SheetLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The macro is a string literal joined to the next one at compile time, so the templates come from
// the source tree and not from the build directory.
const QString kShipped = QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/");

void Open(CellBook& book, const QString& relative)
{
    // A failed assertion leaves only this helper; the calling test goes on with the book as the
    // load left it.
    ASSERT_TRUE(LoadCellTemplate(book, kShipped + relative)) << relative.toStdString();
}

}  // namespace

TEST(SheetLayout, ItemsStandWhereThePositionRulesPutThem)
{
    // Items run down the left half from row 9 and go on at row 9 of the right half. Kind 0 has 15
    // per half, so item 30 lands in row 9 + (30 - 16) = 23; kind 1 has 28, so item 56 lands in row
    // 9 + (56 - 29) = 36.
    struct Case {
        int kind, item, row, firstCol;
    } cases[] = {
        {0, 1, 9, 3},   {0, 2, 10, 3},  {0, 15, 23, 3}, {0, 16, 9, 14},
        {0, 30, 23, 14}, {1, 28, 36, 3}, {1, 29, 9, 14}, {1, 56, 36, 14},
    };
    for (const Case& c : cases) {
        int row = 0, col = 0;
        ASSERT_TRUE(SBFixSheet::ItemPlace(c.kind, c.item, row, col)) << c.kind << "/" << c.item;
        EXPECT_EQ(row, c.row) << c.kind << "/" << c.item;
        EXPECT_EQ(col, c.firstCol) << c.kind << "/" << c.item;
        // The row gives the item back.
        EXPECT_EQ(col == SBFixSheet::kLeftFirstCol ? SBFixSheet::LeftItem(row) : SBFixSheet::RightItem(c.kind, row), c.item);
    }
    // Item numbers start at 1 and end with the kind's count: 31 is past the end for kind 0 but
    // valid for kind 1.
    int row = 0, col = 0;
    EXPECT_FALSE(SBFixSheet::ItemPlace(0, 31, row, col));
    EXPECT_FALSE(SBFixSheet::ItemPlace(1, 0, row, col));
    EXPECT_TRUE(SBFixSheet::ItemPlace(1, 31, row, col));
    EXPECT_EQ(SBFixSheet::LastItemRow(0), 23);
    EXPECT_EQ(SBFixSheet::LastItemRow(1), 36);
    // Amounts count from 1, so the ninth on the right is column 14 + 9 - 1 = 22. The printed
    // column numbers run on across the halves, which makes the right half's first amount number
    // 10.
    EXPECT_EQ(SBFixSheet::AmountCol(true, 9), 22);
    EXPECT_EQ(SBFixSheet::ColumnNumber(true, 1), 10);
    EXPECT_EQ(SBFloatSheet::LineOfRow(10), 1);
}

// The program reads and writes fixed cells of the shipped templates: their captions, item names and
// numbers must stand where the layout says, amounts must be plain editable cells, and detail sheets
// end with their one empty data row.
TEST(SheetTemplates, DeclarationTemplatesCarryEveryItemAndAmountCaption)
{
    for (int kind = 0; kind <= 1; ++kind) {
        SCOPED_TRACE(kind);
        CellBook b;
        Open(b, SBFixSheet::TemplatePath(kind));
        EXPECT_EQ(b.GetCellString(1, 1, 0), SBFixSheet::Title(kind));
        EXPECT_EQ(b.GetCellString(SBFixSheet::kUnitLineCol, SBFixSheet::kUnitLineRow, 0), QStringLiteral("&L填报单位："));
        // Extra columns are accepted here, while the detail sheets must match their count exactly.
        EXPECT_GE(b.GetCols(0), SBFixSheet::kColCount);
        for (int item = 1; item <= SBFixSheet::ItemCount(kind); ++item) {
            int row = 0, first = 0;
            ASSERT_TRUE(SBFixSheet::ItemPlace(kind, item, row, first));
            // The first amount column tells the half, and with it where the item's name and number
            // stand.
            const bool right = first == SBFixSheet::kRightFirstCol;
            EXPECT_EQ(b.GetCellString(right ? SBFixSheet::kRightNameCol : SBFixSheet::kLeftNameCol, row, 0),
                      SBFixSheet::ItemName(kind, item)) << item;
            EXPECT_EQ(b.GetCellString(right ? SBFixSheet::kRightNumberCol : SBFixSheet::kLeftNumberCol, row, 0),
                      QString::number(item));
            for (int k = 1; k <= SBFixSheet::kAmountCount; ++k) {
                const int c = first + k - 1;
                // A total adds up its items and is not for editing; every other amount is.
                const bool total = b.IsFormulaCell(c, row, 0) >= 1;
                EXPECT_EQ(b.IsCellEditable(c, row, 0), !total) << item << "/" << k;
                EXPECT_EQ(b.GetCellInput(c, row, 0) == kCellInputDisplay, total) << item << "/" << k;
                // Totals must read as empty too while there is nothing to add up.
                EXPECT_EQ(b.GetCellString(c, row, 0), QString()) << item << "/" << k;
            }
        }
        // Both halves repeat the same captions in row 6; only the numbers in row 8 differ.
        for (const bool right : {false, true})
            for (int k = 1; k <= SBFixSheet::kAmountCount; ++k) {
                const int c = SBFixSheet::AmountCol(right, k);
                EXPECT_EQ(b.GetCellString(c, 6, 0), SBFixSheet::AmountCaptions()[k - 1]);
                EXPECT_EQ(b.GetCellString(c, 8, 0), QString::number(SBFixSheet::ColumnNumber(right, k)));
            }
        // The last item of each half is its total: items 15 and 30 for kind 0, 28 and 56 for kind
        // 1.
        EXPECT_EQ(SBFixSheet::ItemName(kind, SBFixSheet::HalfItems(kind)), QStringLiteral("资产部类合计"));
        EXPECT_EQ(SBFixSheet::ItemName(kind, SBFixSheet::ItemCount(kind)), QStringLiteral("负债部类合计"));
    }
}

TEST(SheetTemplates, DetailTemplatesEndWithOneEmptyDataRow)
{
    for (int kind = 0; kind <= 1; ++kind) {
        SCOPED_TRACE(kind);
        CellBook b;
        Open(b, SBFloatSheet::TemplatePath(kind));
        EXPECT_EQ(b.GetCellString(1, 1, 0), SBFloatSheet::Title(kind));
        // Rows count from 0, so the last index is the count less one. Equality means that the
        // first data row is also the last row of the sheet.
        EXPECT_EQ(b.GetRows(0) - 1, SBFloatSheet::kFirstLineRow);
        EXPECT_EQ(b.GetCols(0), SBFloatSheet::kColCount);
        EXPECT_EQ(b.GetCellString(SBFloatSheet::kUnitLineCol, SBFloatSheet::kUnitLineRow, 0), QStringLiteral("&L填报单位："));
        // The caption list begins with column 1, hence the start at 1 and the index c - 1.
        for (int c = 1; c < SBFloatSheet::kColCount; ++c) {
            EXPECT_EQ(b.GetCellString(c, 7, 0), SBFloatSheet::ColumnCaptions()[c - 1]);
            EXPECT_EQ(b.GetCellString(c, SBFloatSheet::kFirstLineRow, 0), QString());
            EXPECT_TRUE(b.IsCellEditable(c, SBFloatSheet::kFirstLineRow, 0)) << c;
        }
    }
}

// The largest amount a declaration holds shows whole, at the sheet's font and size, in every
// amount column of the shipped sheets.
TEST(SheetTemplates, EveryAmountColumnShowsTheLargestAmountWhole)
{
    const QString largest = QStringLiteral("-999,999,999,999.99");
    // Both results matter: the text must come back unchanged and the font must still be the
    // sheet's, so a number that fits only in a smaller font fails. The font is a new copy on each
    // call, which keeps one column's fitting from affecting the next.
    const auto showsWhole = [&](const CellBook& b, int sheet, int col) {
        QFont font = CellSheetFont();
        const int margins = 6;  // the cell's, as it is painted
        return FitNumberText(largest, b.GetColWidth(1, col, sheet) - margins, font, nullptr) == largest &&
               font == CellSheetFont();
    };
    for (int kind = 0; kind <= 1; ++kind) {
        CellBook declaration, detail;
        Open(declaration, SBFixSheet::TemplatePath(kind));
        Open(detail, SBFloatSheet::TemplatePath(kind));
        for (const bool right : {false, true})
            for (int k = 1; k <= SBFixSheet::kAmountCount; ++k)
                EXPECT_TRUE(showsWhole(declaration, 0, SBFixSheet::AmountCol(right, k)))
                    << kind << "/" << right << "/" << k;
        EXPECT_TRUE(showsWhole(detail, 0, SBFloatSheet::kAmountCol)) << kind;
    }
    // Each sheet of the query book has column widths of its own, so each is measured.
    CellBook query;
    Open(query, SBFloatSheet::QueryBookPath());
    for (int s = 0; s < SBFloatSheet::kQueryBookSheets; ++s)
        EXPECT_TRUE(showsWhole(query, s, SBFloatSheet::kAmountCol)) << s;
}

// The shipped files are the generator's output: a layout change without regenerating them fails here.
TEST(SheetTemplates, ShippedFilesAreWhatTheGeneratorWrites)
{
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel-mktemplates");
    ASSERT_TRUE(QFile::exists(tool)) << tool.toStdString();
    QTemporaryDir out;
    // The call waits for the generator to end, so its files are complete before they are read. A
    // tool that can't start or crashes gives a negative result and stops the test here.
    ASSERT_EQ(QProcess::execute(tool, {out.path()}), 0);
    for (const int n : {1, 2, 3, 4, 5, 6, 7}) {
        const QString name = QStringLiteral("ReportCell/%1.cll").arg(n);
        // The generator writes straight into the given directory, whereas the shipped copies lie
        // under ReportCell.
        QFile made(out.path() + QStringLiteral("/%1.cll").arg(n)), shipped(kShipped + name);
        ASSERT_TRUE(made.open(QIODevice::ReadOnly));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        // The comparison is byte for byte, so the generator must give identical output on every
        // run.
        EXPECT_TRUE(made.readAll() == shipped.readAll()) << name.toStdString() << " differs: run quorvel-mktemplates";
    }
}
