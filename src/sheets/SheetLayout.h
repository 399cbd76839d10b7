#pragma once
#include <QString>
#include <QStringList>

class CellBook;

// The cells of the four declaration sheets that the program reads and writes, all on sheet 0 of
// the spreadsheet control. Kind 0 is the administrative unit (行政), 1 the institution (事业); any
// kind other than 0 counts as 1.

// "&L填报单位：" followed by the unit's name: the unit line of every sheet.
QString UnitLineText(const QString& unitName);

// What a tab of an entry window shows, as far as editing goes.
enum class EntrySheet {
    Declaration,  // the fixed declaration sheet: typed amounts only
    Detail,       // the detail sheet: lines from row 10, rows added and deleted, asset classes picked
    QueryBook,    // the read-only book of saved lines, one sheet per kind and handling type
};

// The declaration sheet: a fixed grid of balance-sheet items, two per row, nine amounts each.
struct SBFixSheet {
    static constexpr int kFirstItemRow = 9;
    static constexpr int kUnitLineCol = 1, kUnitLineRow = 4;
    static constexpr int kFreezeCol = 1, kFreezeRow = 8;
    // Item name and item number of each half (template text).
    static constexpr int kLeftNameCol = 1, kLeftNumberCol = 2, kRightNameCol = 12, kRightNumberCol = 13;
    // First amount column of each half; amount k (1 to 9) is first column + k - 1.
    static constexpr int kLeftFirstCol = 3, kRightFirstCol = 14;
    static constexpr int kAmountCount = 9;
    static constexpr int kColCount = 23;  // headings column included

    // Items of the left half: 15 administrative, 28 institution.
    static int HalfItems(int kind);
    static int ItemCount(int kind) { return 2 * HalfItems(kind); }
    static int LastItemRow(int kind) { return kFirstItemRow + HalfItems(kind) - 1; }
    // Where item p (1 to ItemCount) stands; false for an item outside the sheet.
    static bool ItemPlace(int kind, int item, int& row, int& firstCol);
    // The items of an item row.
    static int LeftItem(int row) { return row - 8; }
    static int RightItem(int kind, int row) { return row - 8 + HalfItems(kind); }
    // Amount columns of a half, and the number of an amount column in findings (1-9 left, 10-18 right).
    static int AmountCol(bool right, int k) { return (right ? kRightFirstCol : kLeftFirstCol) + k - 1; }
    static int ColumnNumber(bool right, int k) { return right ? 9 + k : k; }

    // The item's name in messages; empty for the items addressed only by number.
    static QString ItemName(int kind, int item);
    // The item as a message names it: its name, or "第16项" for one addressed only by number.
    static QString ItemTitle(int kind, int item);
    // The nine amounts in table order: captions in messages and TBLASDE column names.
    static const QStringList& AmountCaptions();
    static const QStringList& AmountColumns();
    static QString Title(int kind);
    static QString TemplatePath(int kind);  // "ReportCell/1.cll" or "ReportCell/2.cll"
    // What sets sheet 0 of the book apart from the layout that filling and saving read: the
    // number of columns, enough rows for every item, each item's name and number, the amount
    // headings. Each difference in words ("C6应为“账面数”，表中为“…”"); none when it fits.
    static QStringList ShapeDifferences(const CellBook& book, int kind);
};

// The detail sheet: one row per gain, loss or held-on-account item, from row 10.
struct SBFloatSheet {
    static constexpr int kFirstLineRow = 10;
    static constexpr int kUnitLineCol = 1, kUnitLineRow = 6;
    static constexpr int kFreezeCol = 1, kFreezeRow = 9;
    // The two rows of column headings; a double click on them sorts the lines.
    static constexpr int kHeadingRow1 = 7, kHeadingRow2 = 8;
    enum Col : int {
        kUnitCol = 0,       // code of the line's unit (the heading column)
        kNameCol = 1,       // PJNAME
        kLineCol = 2,       // line number shown
        kAmountCol = 3,     // DPMONEY
        kPalTypeCol = 4,    // gain/loss name
        kAssetTypeCol = 5,  // asset class name; the note holds its code
        kEvidenceIdCol = 6,
        kEvidenceCntCol = 7,
        kMemoCol = 8,
        kDplTypeCol = 9,    // handling name
    };
    static constexpr int kColCount = 10;
    static int LineOfRow(int row) { return row - 9; }  // PJID
    static int RowOfLine(int line) { return line + 9; }

    // The query listing: the detail template with a unit-name column inserted at column 1, a
    // total row at row 10 and the lines from row 11.
    static constexpr int kListingUnitNameCol = 1;
    static constexpr int kListingAmountCol = 4;
    static constexpr int kListingTotalRow = 10;
    static constexpr int kListingFreezeCol = 1, kListingFreezeRow = 10;

    static QString Title(int kind);
    static QString ShortTitle(int kind);
    static QString TemplatePath(int kind);  // "ReportCell/3.cll" or "ReportCell/4.cll"
    // As SBFixSheet::ShapeDifferences: the number of columns, the rows down to the first line,
    // the column headings.
    static QStringList ShapeDifferences(const CellBook& book);

    // The query book (ReportCell/5.cll): six sheets laid out like the detail sheet, one per kind
    // and handling type (administrative 2, 1, 0, then institution 2, 1, 0), each with a total row
    // 10 over its lines from row 11 once filled.
    static constexpr int kQueryBookSheets = 6;
    static constexpr int kQueryTotalRow = 10;
    static constexpr int kQueryFirstLineRow = kQueryTotalRow + 1;
    static qint16 QueryBookKind(int sheet) { return sheet < 3 ? 0 : 1; }
    static QString QueryBookDplType(int sheet) { return QString::number(2 - sheet % 3); }
    static QString QueryBookLabel(int sheet);
    static QString QueryBookPath() { return QStringLiteral("ReportCell/5.cll"); }
    // Column headings of the detail columns 1 to 9.
    static const QStringList& ColumnCaptions();
};

// head followed by the first differences, one a line, and their number when there are more.
QString ListDifferences(const QString& head, const QStringList& differences);

// Opens the template at path of a declaration sheet (declaration) or a detail sheet of the kind and
// checks it against the layout (ShapeDifferences): a template of another shape would have its
// cells read as the wrong items. False, with the reason naming the file and what differs, when it
// cannot be read or does not fit.
bool LoadSheetTemplate(CellBook& book, const QString& path, bool declaration, int kind, QString& error);

// The collection-status list (ReportCell/7.cll): a title row over one template row that every
// listed unit copies, with its height.
struct StatusListSheet {
    static constexpr int kTitleRow = 1;
    static constexpr int kFirstRow = 2;
    enum Col : int { kNumberCol = 1, kCodeCol = 2, kNameCol = 3 };
    static constexpr int kColCount = 4;
    static QString TemplatePath() { return QStringLiteral("ReportCell/7.cll"); }
    static const QStringList& ColumnCaptions();
};
