#pragma once
#include <QString>
#include <QStringList>
#include <vector>

class CellBook;

// The audit-result sheet: sheet 0 of a control, one finding per row from row 2 under the titles
// of row 1; headings hidden. Checks append their findings to a sheet their caller has laid out.

// One finding: the six texts of columns 1 to 6.
struct CheckFinding {
    QString unit;     // the unit the finding concerns
    QString report;   // the table or sheet it is about
    QString row;      // a line or item number, or a comma-separated list of line numbers
    QString col;      // a column number or a comma-separated list of them
    QString message;  // several messages about one row joined by commas
    QString type;     // the audit type
};

struct CheckCell {
    enum Col : int { kUnitCol = 1, kReportCol, kRowCol, kColCol, kMessageCol, kTypeCol };
    static constexpr int kColCount = 7, kTitleRow = 1, kFirstFindingRow = 2;
    static constexpr int kTitleRowHeight = 30;
    // The width of the message column as laid out, in pixels; a list shown wider gives it more.
    static constexpr int kMessageWidth = 500;
    // Titles of columns 1 to 6.
    static const QStringList& Titles();

    // Audit types.
    static inline const QString kInTable = QStringLiteral("数据表内审核");
    static inline const QString kBetweenTables = QStringLiteral("数据表间审核");
    static inline const QString kInventory = QStringLiteral("与清查汇总表审核");
    static inline const QString kRequired = QStringLiteral("必输项判断");
    static inline const QString kRoutine = QStringLiteral("数据常规检查");

    // The append rules. Each writes on sheet 0; rows it adds look like the row before them.
    // Kept-empty-row append: writes the findings into the last row and the rows added after it,
    // so that an empty last row follows them. The last row must be empty when it starts.
    static void AppendKeepingEmptyRow(CellBook& sheet, const std::vector<CheckFinding>& findings);
    // Fill-or-add append: into the last row when its column 1 is empty, else into a new last row.
    static void FillOrAdd(CellBook& sheet, const CheckFinding& finding);
    // Add-row append: always into a new last row.
    static void AddRow(CellBook& sheet, const CheckFinding& finding);
    // Closing empty row: adds an empty last row unless column 1 of the last row is empty.
    static void CloseWithEmptyRow(CellBook& sheet);
    // The list ends with its last finding: an empty last row below the titles goes.
    static void DropEmptyLastRow(CellBook& sheet);
    // The number of findings: the rows below the titles whose column 1 holds text.
    static int FindingCount(const CellBook& sheet);
    // The finding written in a row.
    static CheckFinding Read(const CellBook& sheet, int row);
};

// Lays out sheet 0 of the control as an empty audit-result sheet: 7 columns, the titles in row 1,
// row 2 empty, read-only. A flag that is true hides its column; the others get their widths.
// A run-time error leaves the sheet as far as the layout got and gives false: it is logged and
// its words are in why (empty when told already) for the window to tell; without why its box
// shows here.
bool InitCheckCell(CellBook& sheet, bool hideUnit, bool hideReport, bool hideType, bool hideRow, bool hideCol,
                   QString* why = nullptr);
// The look of a read-only result grid on sheet 0: colours, hidden headings, borders of every row.
void InitGridStyle(CellBook& sheet);
