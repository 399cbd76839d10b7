/*
 * Holds the texts and positions that tie the program to its sheet templates, and compares a loaded
 * template with them. Items are numbered down the left half of the declaration sheet and then down
 * the right half, and the item number is the key to names, rows and messages. LoadSheetTemplate
 * reads a template, has the matching ShapeDifferences list every deviation, and turns the list
 * into one error text with ListDifferences. The lists of names and captions must therefore stay in
 * step with the templates.
 */
#include "sheets/SheetLayout.h"

#include "sheets/ItemCodes.h"

#include "cell/CellBook.h"
#include "cell/CellFormula.h"
#include "cell/io/CellTemplate.h"

namespace {

bool IsAdministrative(int kind) { return kind == 0; }

const QStringList& AdministrativeItems()
{
    // Position is meaning here: entry n - 1 names item n, and the 30 entries are twice HalfItems.
    // An empty text keeps the place of an item without a name; removing it would shift all names
    // after it.
    static const QStringList names = {
        "资产合计", "现金", "银行存款", "外币存款", "有价证券", "国债", "暂付款", "库存材料", "固定资产",
        "财政应返还额度", "其他资产", "资产清查待处理", "", "预拨下年经费", "资产部类合计", "负债合计",
        "应缴预算款", "应缴财政专户款", "暂存款", "应付工资(离退休费)", "应付地方（部门）津贴补贴",
        "应付其他个人收入", "", "净资产合计", "固定基金", "结余", "", "预收下年经费", "", "负债部类合计"};
    return names;
}

const QStringList& InstitutionItems()
{
    // Built by the same rule, with 56 entries: items 1 to 28 are the left half, 29 to 56 the
    // right.
    static const QStringList names = {
        "资产合计", "现金", "银行存款", "财政应返还额度", "应收票据", "应收账款", "预付账款", "其他应收款", "存货",
        "材料", "产成品", "未完项目成本", "对外投资", "债券投资", "固定资产原值", "累计折旧", "固定资产净值",
        "无形资产", "土地使用权", "其他资产", "资产清查待处理", "", "预拨下年补助", "", "地勘工作支出合计", "", "",
        "资产部类合计", "负债合计", "借入款项", "应付票据", "应付账款", "预收账款", "其他应付款", "应缴预算款",
        "应缴财政专户款", "应交税金", "应付工资（离退休费）", "应付地方（部门）津贴补贴", "应付其他个人收入",
        "其他负债", "", "净资产合计", "事业基金", "一般基金", "投资基金", "固定基金", "专用基金", "事业结余",
        "经营结余", "其他净资产", "", "预收下年补助", "", "地勘工作拨款", "负债部类合计"};
    return names;
}

}  // namespace

QString UnitLineText(const QString& unitName) { return QStringLiteral("&L填报单位：") + unitName; }

int SBFixSheet::HalfItems(int kind) { return IsAdministrative(kind) ? 15 : 28; }

// Turns an item number into its row and the first amount column of its half. For the
// administrative kind item 4 stands at row 12 from column 3, and item 16, the first of the right
// half, at row 16 - 15 + 8 = 9 from column 14. For a number outside the sheet row and firstCol are
// left as they were.
bool SBFixSheet::ItemPlace(int kind, int item, int& row, int& firstCol)
{
    const int h = HalfItems(kind);
    if (item < 1 || item > 2 * h) return false;
    if (item <= h) {
        row = item + 8;
        firstCol = kLeftFirstCol;
    } else {
        row = item - h + 8;
        firstCol = kRightFirstCol;
    }
    return true;
}

QString SBFixSheet::ItemName(int kind, int item)
{
    const QStringList& names = IsAdministrative(kind) ? AdministrativeItems() : InstitutionItems();
    // A number outside the list gives the same empty text as an item without a name, so callers
    // cannot tell the two apart.
    return item >= 1 && item <= names.size() ? names[item - 1] : QString();
}

QString SBFixSheet::ItemTitle(int kind, int item)
{
    const QString name = ItemName(kind, item);
    // Administrative item 13 has no name and becomes "第13项".
    return name.isEmpty() ? QStringLiteral("第%1项").arg(item) : name;
}

const QStringList& SBFixSheet::AmountCaptions()
{
    // Entry k - 1 belongs to amount k. AmountColumns has the same order, and ShapeDifferences
    // expects these very texts in the template, so a change here has to be made in all three.
    static const QStringList captions = {"账面数",     "清查变动增加数", "清查变动减少数", "单位已处理数", "单位待处理数",
                                         "部门已处理数", "部门待处理数",   "申报处理数",     "申报核实数"};
    return captions;
}

const QStringList& SBFixSheet::AmountColumns()
{
    static const QStringList columns = {"BOOKVALUE",  "CHKINCREASE", "CHKREDUCE", "UNITARDDPL", "UNITWAITDPL",
                                        "DEPTARDDPL", "DEPTWAITDPL", "REQDPL",    "VERDPL"};
    return columns;
}

QString SBFixSheet::Title(int kind)
{
    return IsAdministrative(kind) ? QStringLiteral("行政单位资产核实申报表") : QStringLiteral("事业单位资产核实申报表");
}

QString SBFixSheet::TemplatePath(int kind)
{
    return IsAdministrative(kind) ? QStringLiteral("ReportCell/1.cll") : QStringLiteral("ReportCell/2.cll");
}

QString SBFloatSheet::Title(int kind)
{
    return IsAdministrative(kind) ? QStringLiteral("行政单位申报处理资产损益、资金挂账事项明细表")
                                  : QStringLiteral("事业单位申报处理资产损益、资金挂账事项明细表");
}

QString SBFloatSheet::ShortTitle(int kind)
{
    return IsAdministrative(kind) ? QStringLiteral("行政单位申报处理明细表") : QStringLiteral("事业单位申报处理明细表");
}

QString SBFloatSheet::TemplatePath(int kind)
{
    return IsAdministrative(kind) ? QStringLiteral("ReportCell/3.cll") : QStringLiteral("ReportCell/4.cll");
}

QString SBFloatSheet::QueryBookLabel(int sheet)
{
    // Sheet 4, for example, is of kind 1 with handling code 2 - 4 % 3 = 1, which gives "事业单位部门处理".
    return (QueryBookKind(sheet) == 0 ? QStringLiteral("行政单位") : QStringLiteral("事业单位")) +
           TranDplType(QueryBookDplType(sheet), true);
}

const QStringList& SBFloatSheet::ColumnCaptions()
{
    static const QStringList captions = {"项目名称", "序号",     "申报损益金额", "损益类型", "资产分类或会计科目",
                                         "证据编号", "证据张数", "备注",         "处理类型"};
    return captions;
}

const QStringList& StatusListSheet::ColumnCaptions()
{
    static const QStringList captions = {"序号", "单位代码", "单位名称"};
    return captions;
}

namespace {

// Adds a difference when the cell's shown text, spaces aside, is not the expected one.
void Expect(const CellBook& book, int col, int row, const QString& expected, QStringList& differences)
{
    // A cell outside the sheet is read as empty. It is then reported only where a text was
    // expected, and a template that is too small is never read out of bounds.
    const bool inside = col < book.GetCols(0) && row < book.GetRows(0);
    const QString found = inside ? book.GetCellString(col, row, 0).simplified() : QString();
    if (found == expected.simplified()) return;
    differences << CellName(col, row) + QStringLiteral("应为“") + expected + QStringLiteral("”，表中") +
                       (found.isEmpty() ? QStringLiteral("为空") : QStringLiteral("为“") + found + QStringLiteral("”"));
}

// The columns (headings column included) and the least rows.
void ExpectSize(const CellBook& book, int cols, int rows, QStringList& differences)
{
    // The counts include the heading row and column 0, so the message subtracts one from each to
    // give the numbers a user sees.
    if (book.GetCols(0) != cols)
        differences << QStringLiteral("应有%1列，表中有%2列").arg(cols - 1).arg(book.GetCols(0) - 1);
    // Extra rows are accepted, extra columns are not.
    if (book.GetRows(0) < rows)
        differences << QStringLiteral("应至少有%1行，表中只有%2行").arg(rows - 1).arg(book.GetRows(0) - 1);
}

}  // namespace

QStringList SBFixSheet::ShapeDifferences(const CellBook& book, int kind)
{
    if (book.GetTotalSheets() < 1) return {QStringLiteral("没有表页")};
    QStringList differences;
    // The row count is one more than the last row's index: the administrative sheet ends at row 23
    // and needs 24 rows, which the message calls 23.
    ExpectSize(book, kColCount, LastItemRow(kind) + 1, differences);
    for (const bool right : {false, true}) {
        for (int k = 1; k <= kAmountCount; ++k)
            Expect(book, AmountCol(right, k), 6, AmountCaptions()[k - 1], differences);
        for (int r = kFirstItemRow; r <= LastItemRow(kind); ++r) {
            const int item = right ? RightItem(kind, r) : LeftItem(r);
            // For an item without a name the expected text is empty, so a template that has a text
            // in that place is reported as well.
            Expect(book, right ? kRightNameCol : kLeftNameCol, r, ItemName(kind, item), differences);
            Expect(book, right ? kRightNumberCol : kLeftNumberCol, r, QString::number(item), differences);
        }
    }
    return differences;
}

QStringList SBFloatSheet::ShapeDifferences(const CellBook& book)
{
    if (book.GetTotalSheets() < 1) return {QStringLiteral("没有表页")};
    QStringList differences;
    // Requires the rows down to the first line, row 10: 11 rows counted with row 0.
    ExpectSize(book, kColCount, kFirstLineRow + 1, differences);
    for (int c = 1; c < kColCount; ++c) Expect(book, c, kHeadingRow1, ColumnCaptions()[c - 1], differences);
    return differences;
}

QString ListDifferences(const QString& head, const QStringList& differences)
{
    constexpr int kNamed = 5;
    QString text = head + differences.mid(0, kNamed).join(QStringLiteral("\r\n"));
    // The number is the total, not the rest: with seven differences five are written out and the
    // last line says 共7处不同.
    if (differences.size() > kNamed) text += QStringLiteral("\r\n……共%1处不同").arg(differences.size());
    return text;
}

bool LoadSheetTemplate(CellBook& book, const QString& path, bool declaration, int kind, QString& error)
{
    if (!LoadCellTemplate(book, path, &error)) return false;
    // The kind matters only for the declaration sheet; both kinds of detail sheet share one set of
    // headings.
    const QStringList differences =
        declaration ? SBFixSheet::ShapeDifferences(book, kind) : SBFloatSheet::ShapeDifferences(book);
    if (differences.isEmpty()) return true;
    // By now the book already holds the rejected template, so a caller must not go on using it
    // after false.
    error =
        ListDifferences(QStringLiteral("报表模板“") + path + QStringLiteral("”与程序的表样不符：\r\n"), differences);
    return false;
}
