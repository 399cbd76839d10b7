// quorvel-mktemplates [folder]: writes the declaration sheet templates 1.cll to 4.cll, the query
// book 5.cll of the detail-entry window, the handling-limits workbook 6.cll and the collection-status
// list 7.cll into the folder (default: programdir/ReportCell of the source tree). The totals of the
// declaration sheets are formulas made from the audit's in-table sum rules. The shipped files are its
// output; run it again after changing a layout or those rules.
#include "audit/InTableRules.h"
#include "cell/CellBook.h"
#include "cell/CellFormula.h"
#include "cell/io/CellTemplate.h"
#include "sheets/HandlingRules.h"
#include "sheets/SheetLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>

namespace {

struct Looks {
    int caption = 0;  // palette index of the caption background
    int border = 0;   // palette index of the borders
};

// The caption background and border colours, added to b's palette when missing.
Looks LooksIn(CellBook& b)
{
    return Looks{b.FindColorIndex(CellRGB(235, 235, 225)), b.FindColorIndex(CellRGB(128, 128, 128))};
}

void Box(CellBook& b, int col1, int row1, int col2, int row2, const Looks& looks)
{
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c)
            for (int side = kCellSideLeft; side <= kCellSideBottom; ++side) {
                b.SetCellBorder(c, r, 0, side, 1);
                b.SetCellBorderClr(c, r, 0, side, looks.border);
            }
}

// A caption: shown text, not for editing, centred, on the caption background.
void Caption(CellBook& b, int col1, int row1, int col2, int row2, const QString& text, const Looks& looks,
             int align = kCellAlignCenter | kCellAlignVCenter)
{
    if (col2 > col1 || row2 > row1) b.MergeCells(col1, row1, col2, row2, 0);
    b.SetCellString(col1, row1, 0, text);
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c) {
            b.SetCellInput(c, r, 0, kCellInputDisplay);
            b.SetCellAlign(c, r, 0, align);
            if (looks.caption >= 0) b.SetCellBackColor(c, r, 0, looks.caption);
        }
}

// An amount column shows -999,999,999,999.99 whole at the sheet font, within the cell's margins.
constexpr int kAmountWidth = 118;

void Amount(CellBook& b, int col, int row)
{
    b.SetCellNumType(col, row, 0, 1);
    b.SetCellDigital(col, row, 0, 2);
    b.SetCellSeparator(col, row, 0, 1);
    b.SetCellAlign(col, row, 0, kCellAlignRight | kCellAlignVCenter);
}

// Title, blank rows and the unit line, then the column headings below.
void Title(CellBook& b, int lastCol, const QString& title, int unitRow, int unitLastCol)
{
    b.MergeCells(1, 1, lastCol, 1, 0);
    b.SetCellString(1, 1, 0, title);
    b.SetCellAlign(1, 1, 0, kCellAlignCenter | kCellAlignVCenter);
    b.SetCellInput(1, 1, 0, kCellInputDisplay);
    b.SetRowHeight(1, 40, 1, 0);
    for (int r = 2; r < unitRow; ++r) b.SetRowHeight(1, 6, r, 0);
    b.MergeCells(1, unitRow, unitLastCol, unitRow, 0);
    b.SetCellString(1, unitRow, 0, UnitLineText(QString()));
    b.SetCellInput(1, unitRow, 0, kCellInputDisplay);
    b.MergeCells(lastCol - 1, unitRow, lastCol, unitRow, 0);
    b.SetCellString(lastCol - 1, unitRow, 0, QStringLiteral("金额单位：元"));
    b.SetCellAlign(lastCol - 1, unitRow, 0, kCellAlignRight | kCellAlignVCenter);
    b.SetCellInput(lastCol - 1, unitRow, 0, kCellInputDisplay);
}

// The cells of a total's parts, consecutive rows of one column as one range: "C10:C11,C13:C13".
// Ranges, not single cells, so that COUNT counts only the parts that hold a figure.
QString PartRanges(int kind, const RuleTotal& total)
{
    QStringList ranges;
    int col = 0, first = 0, last = 0;
    const auto close = [&] {
        if (col > 0) ranges << CellName(col, first) + QLatin1Char(':') + CellName(col, last);
    };
    for (const int item : total.parts) {
        int row = 0, firstCol = 0;
        if (!SBFixSheet::ItemPlace(kind, item, row, firstCol)) continue;
        const int c = firstCol + total.amount - 1;
        if (c == col && row == last + 1) {
            last = row;
            continue;
        }
        close();
        col = c;
        first = last = row;
    }
    close();
    return ranges.join(QLatin1Char(','));
}

// Every total the in-table rules define adds up its parts as the clerk types them and is not for
// editing; it stays empty while no part holds a figure, so an empty sheet stores no row.
void Totals(CellBook& b, int kind)
{
    for (const RuleTotal& total : InTableTotals(qint16(kind))) {
        int row = 0, firstCol = 0;
        if (!SBFixSheet::ItemPlace(kind, total.item, row, firstCol)) continue;
        const int col = firstCol + total.amount - 1;
        const QString parts = PartRanges(kind, total);
        b.SetFormula(col, row, 0, QStringLiteral("IF(COUNT(%1)=0,\"\",SUM(%1))").arg(parts));
        b.SetCellInput(col, row, 0, kCellInputDisplay);
    }
}

void DeclarationSheet(CellBook& b, int kind, const Looks& looks)
{
    using S = SBFixSheet;
    const int last = S::LastItemRow(kind);
    b.SetCols(S::kColCount, 0);
    b.SetRows(last + 2, 0);
    b.SetSheetLabel(0, S::Title(kind));
    Title(b, S::kColCount - 1, S::Title(kind), S::kUnitLineRow, S::kLeftFirstCol + 4);
    for (const bool right : {false, true}) {
        const int nameCol = right ? S::kRightNameCol : S::kLeftNameCol;
        const int numberCol = right ? S::kRightNumberCol : S::kLeftNumberCol;
        const int lastAmount = S::AmountCol(right, S::kAmountCount);
        Caption(b, nameCol, 5, lastAmount, 5, right ? QStringLiteral("负债部类") : QStringLiteral("资产部类"), looks);
        Caption(b, nameCol, 6, nameCol, 7, QStringLiteral("项目"), looks);
        Caption(b, numberCol, 6, numberCol, 7, QStringLiteral("行次"), looks);
        Caption(b, nameCol, 8, nameCol, 8, QStringLiteral("栏次"), looks);
        Caption(b, numberCol, 8, numberCol, 8, QStringLiteral("—"), looks);
        b.SetColWidth(1, 150, nameCol, 0);
        b.SetColWidth(1, 34, numberCol, 0);
        for (int k = 1; k <= S::kAmountCount; ++k) {
            const int c = S::AmountCol(right, k);
            Caption(b, c, 6, c, 7, S::AmountCaptions()[k - 1], looks);
            Caption(b, c, 8, c, 8, QString::number(S::ColumnNumber(right, k)), looks);
            b.SetColWidth(1, kAmountWidth, c, 0);
        }
        for (int r = S::kFirstItemRow; r <= last; ++r) {
            const int item = right ? S::RightItem(kind, r) : S::LeftItem(r);
            Caption(b, nameCol, r, nameCol, r, S::ItemName(kind, item), Looks{-1, looks.border},
                    kCellAlignLeft | kCellAlignVCenter);
            Caption(b, numberCol, r, numberCol, r, QString::number(item), Looks{-1, looks.border});
            for (int k = 1; k <= S::kAmountCount; ++k) Amount(b, S::AmountCol(right, k), r);
        }
    }
    Totals(b, kind);
    b.SetRowHeight(1, 30, 6, 0);
    b.SetRowHeight(1, 30, 7, 0);
    Box(b, 1, 5, S::kColCount - 1, last, looks);
    b.SetCellString(1, last + 1, 0, QStringLiteral("单位负责人："));
    b.SetCellString(8, last + 1, 0, QStringLiteral("财务负责人："));
    b.SetCellString(16, last + 1, 0, QStringLiteral("填表人："));
    for (const int c : {1, 8, 16}) b.SetCellInput(c, last + 1, 0, kCellInputDisplay);
    b.FreezePanes(S::kFreezeCol, S::kFreezeRow, 0);
}

void DetailSheet(CellBook& b, int kind, const Looks& looks)
{
    using S = SBFloatSheet;
    b.SetCols(S::kColCount, 0);
    b.SetRows(S::kFirstLineRow + 1, 0);
    b.SetSheetLabel(0, S::ShortTitle(kind));
    Title(b, S::kColCount - 1, S::Title(kind), S::kUnitLineRow, 5);
    const int widths[] = {0, 170, 40, kAmountWidth, 70, 160, 90, 70, 150, 90};
    for (int c = 1; c < S::kColCount; ++c) {
        Caption(b, c, 7, c, 8, S::ColumnCaptions()[c - 1], looks);
        Caption(b, c, 9, c, 9, QString::number(c), looks);
        b.SetColWidth(1, widths[c], c, 0);
    }
    b.SetColWidth(1, 70, S::kUnitCol, 0);
    const int row = S::kFirstLineRow;
    b.SetCellAlign(S::kLineCol, row, 0, kCellAlignCenter | kCellAlignVCenter);
    Amount(b, S::kAmountCol, row);
    Box(b, 1, 7, S::kColCount - 1, row, looks);
    b.FreezePanes(S::kFreezeCol, S::kFreezeRow, 0);
}

// Six detail sheets in one book, labelled by kind and handling type.
void QueryBook(CellBook& book)
{
    std::vector<CellSheet> sheets;
    std::vector<int> palette;
    for (int s = 0; s < SBFloatSheet::kQueryBookSheets; ++s) {
        CellBook b;
        const Looks looks = LooksIn(b);
        DetailSheet(b, SBFloatSheet::QueryBookKind(s), looks);
        b.MoveToCell(SBFloatSheet::kNameCol, SBFloatSheet::kFirstLineRow, 0);
        sheets.push_back(b.Sheets()[0]);
        sheets.back().name = SBFloatSheet::QueryBookLabel(s);
        palette = b.Palette();
    }
    book.ReplaceContent(std::move(sheets), std::move(palette));
}

// The title row and one bordered unit row; the list copies that row for every unit.
void StatusList(CellBook& b)
{
    using S = StatusListSheet;
    const Looks looks = LooksIn(b);
    b.SetCols(S::kColCount, 0);
    b.SetRows(S::kFirstRow + 1, 0);
    b.SetSheetLabel(0, QStringLiteral("单位上报情况"));
    const int widths[] = {0, 50, 120, 320};
    for (int c = S::kNumberCol; c < S::kColCount; ++c) {
        Caption(b, c, S::kTitleRow, c, S::kTitleRow, S::ColumnCaptions()[c - 1], looks);
        b.SetColWidth(1, widths[c], c, 0);
        b.SetCellInput(c, S::kFirstRow, 0, kCellInputDisplay);
    }
    b.SetCellAlign(S::kNumberCol, S::kFirstRow, 0, kCellAlignCenter | kCellAlignVCenter);
    b.SetRowHeight(1, 28, S::kTitleRow, 0);
    b.SetRowHeight(1, 22, S::kFirstRow, 0);
    Box(b, S::kNumberCol, S::kTitleRow, S::kColCount - 1, S::kFirstRow, looks);
    b.FreezePanes(0, S::kTitleRow, 0);
}

bool Save(const CellBook& book, const QString& folder, const QString& path)
{
    if (SaveCellTemplate(book, folder + QLatin1Char('/') + path.section(u'/', -1))) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/ReportCell");
    QDir().mkpath(folder);
    for (int kind = 0; kind <= 1; ++kind) {
        for (const bool detail : {false, true}) {
            CellBook b;
            const Looks looks = LooksIn(b);
            if (detail)
                DetailSheet(b, kind, looks);
            else
                DeclarationSheet(b, kind, looks);
            b.MoveToCell(detail ? SBFloatSheet::kNameCol : SBFixSheet::kLeftFirstCol,
                         detail ? SBFloatSheet::kFirstLineRow : SBFixSheet::kFirstItemRow, 0);
            if (!Save(b, folder, detail ? SBFloatSheet::TemplatePath(kind) : SBFixSheet::TemplatePath(kind))) return 1;
        }
    }
    CellBook query;
    QueryBook(query);
    if (!Save(query, folder, SBFloatSheet::QueryBookPath())) return 1;
    CellBook limits;
    LayOutLimitsWorkbook(limits);
    if (!Save(limits, folder, kLimitsWorkbook)) return 1;
    CellBook status;
    StatusList(status);
    return Save(status, folder, StatusListSheet::TemplatePath()) ? 0 : 1;
}
