#include "SheetsFixture.h"
#include "appcore/Globals.h"
#include "cell/io/CellXlsx.h"
#include "db/SqlText.h"
#include "sheets/DeclarationFill.h"
#include "sheets/DeclarationSave.h"
#include "sheets/ItemCodes.h"
#include "sheets/SheetLayout.h"

#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <optional>
#include <zip.h>

namespace {

using Amounts = std::vector<std::optional<double>>;

QString Sql(const std::optional<double>& v) { return v ? RoundToCentsText(*v) : QStringLiteral("NULL"); }
QString Sql(const char* text) { return text ? SqlQuote(QString::fromUtf8(text)) : QStringLiteral("NULL"); }

// The unit the calling window works for; the fills are handed it and never read the current unit.
const SheetUnit kCurrent{QStringLiteral("110100"), QStringLiteral("江北省教育厅机关")};

}  // namespace

class FillTest : public SheetsTest {
protected:
    static void Item(const char* unit, int kind, int item, const Amounts& amounts)
    {
        QStringList values;
        for (int k = 0; k < 9; ++k) values << Sql(k < int(amounts.size()) ? amounts[k] : std::nullopt);
        Exec(QStringLiteral("insert into TBLASDE values ('%1', %2, '%3', %4)")
                 .arg(QString::fromUtf8(unit)).arg(kind).arg(item).arg(values.join(QLatin1Char(','))));
    }
    struct Line {
        int pjid;
        const char* unit;
        int kind;
        const char* name;
        std::optional<double> money;
        const char *pal, *code, *className, *evidence, *count, *memo;
        std::optional<int> dpl;
    };
    static void Add(const Line& l)
    {
        Exec(QStringLiteral("insert into TBLDETAIL values (%1, '%2', %3, %4, %5, %6, %7, %8, %9, %10, %11, %12)")
                 .arg(l.pjid).arg(QString::fromUtf8(l.unit)).arg(l.kind)
                 .arg(Sql(l.name), Sql(l.money), Sql(l.pal), Sql(l.code), Sql(l.className), Sql(l.evidence), Sql(l.count),
                      Sql(l.memo), l.dpl ? QString::number(*l.dpl) : QStringLiteral("NULL")));
    }
    // The amounts of a half row as shown, empty cells as "".
    static QStringList Half(const CellBook& b, int row, int firstCol)
    {
        QStringList cells;
        for (int c = firstCol; c < firstCol + 9; ++c) cells << b.GetCellString(c, row, 0);
        return cells;
    }
    // Columns 0 to 9 of a detail row.
    static QStringList DetailRow(const CellBook& b, int row, int sheet = 0, int cols = SBFloatSheet::kColCount)
    {
        QStringList cells;
        for (int c = 0; c < cols; ++c) cells << b.GetCellString(c, row, sheet);
        return cells;
    }
    ProgressText Recorder() { return [this](const QString& t) { progress.push_back(t); }; }

    QStringList progress;
};

const QStringList kNone(9, QString());

// The fills as the local file and a real server answer them: the server's amount columns are
// DECIMAL, its type codes texts compared with texts only.
class FillOnEveryKind : public FillTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, FillOnEveryKind, ::testing::Values(0, kDBTypePostgreSql), DatabaseKindName);

TEST_F(FillTest, DeclarationOfAReportingUnitFillsItsItemsOnly)
{
    // Items that are no total's part: the totals stay empty.
    Item("110100", 0, 4, {1000, 20.5, 3, 4, 5, 6, 7, 8, 9});
    Item("110100", 0, 23, {1600, std::nullopt, 0});
    Item("110100", 0, 31, {31});           // outside the sheet: goes nowhere
    // A code an older version or another program wrote: no item as stored, so not item 2 either.
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('110100', 0, '2 ', 2)"));
    Item("110100", 1, 2, {999});           // the other kind
    Item("110110", 0, 2, {777});           // another unit
    CellBook b;
    OpenTemplate(b, SBFixSheet::TemplatePath(0));
    ASSERT_TRUE(gdxzOut(b, 0, QStringLiteral("110100"), Recorder(), QStringLiteral("机关"), kCurrent));
    EXPECT_EQ(b.GetCellString(1, 4, 0), QStringLiteral("&L填报单位：机关"));
    EXPECT_EQ(Half(b, 12, 3), (QStringList{"1,000.00", "20.50", "3.00", "4.00", "5.00", "6.00", "7.00", "8.00", "9.00"}));
    EXPECT_EQ(Half(b, 16, 14), (QStringList{"1,600.00", "", "0.00", "", "", "", "", "", ""}));  // a NULL amount leaves the cell empty
    for (int r = 9; r <= 23; ++r) {
        if (r != 12) {
            EXPECT_EQ(Half(b, r, 3), kNone) << r;
        }
        if (r != 16) {
            EXPECT_EQ(Half(b, r, 14), kNone) << r;
        }
    }
    EXPECT_EQ(b.GetCellString(1, 24, 0), QStringLiteral("单位负责人："));
    EXPECT_EQ(progress, (QStringList{"获取下级填报单位列表...", "数据计算...", "数据展现..."}));
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_P(FillOnEveryKind, SummaryUnitSumsItsReportingUnitsAndATopSummaryUnitEveryUnit)
{
    // Items 42 and 54 are no total's part; item 1 adds up item 2.
    Item("110100", 1, 42, {1, 1});
    Item("110120", 1, 42, {10, std::nullopt, 10});
    Item("11014110", 1, 42, {100});
    Item("11014120", 1, 54, {5, 5, 5, 5, 5, 5, 5, 5, 5});
    Item("11014120", 1, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    Item("11014120", 1, 2, {1});
    Item("990100", 1, 42, {100000});  // a unit outside the tree
    Exec(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('9901', '别的汇总', '1', 0, NULL)"));
    Exec(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('990100', '别的', '0', 1, '9901')"));

    CellBook b;
    OpenTemplate(b, SBFixSheet::TemplatePath(1));
    b.SetFormula(4, 9, 0, QStringLiteral("C9*2"));                  // item 1, a formula cell
    b.SetCellString(5, 9, 0, QStringLiteral("不填"));
    b.SetCellInput(5, 9, 0, kCellInputDisplay);                     // item 1, a shown text
    // The top unit 1101 has no parent: the units under the other top unit count as well.
    ASSERT_TRUE(gdxzOut(b, 1, QStringLiteral("1101"), {}, QStringLiteral("汇总"), kCurrent));
    EXPECT_EQ(Half(b, 22, 14), (QStringList{"100,111.00", "1.00", "10.00", "", "", "", "", "", ""}));
    EXPECT_EQ(Half(b, 34, 14), QStringList(9, QStringLiteral("5.00")));
    EXPECT_EQ(b.GetCellString(3, 9, 0), QStringLiteral("1.00"));
    EXPECT_EQ(b.GetFormula(4, 9, 0), QStringLiteral("=C9*2"));
    EXPECT_EQ(b.GetCellString(4, 9, 0), QStringLiteral("2.00"));
    EXPECT_EQ(b.GetCellString(5, 9, 0), QStringLiteral("不填"));
    EXPECT_EQ(b.GetCellString(6, 9, 0), QStringLiteral("4.00"));

    // The summary unit below it: its two schools only.
    CellBook s;
    OpenTemplate(s, SBFixSheet::TemplatePath(1));
    ASSERT_TRUE(gdxzOut(s, 1, QStringLiteral("110141"), {}, QStringLiteral("直属学校"), kCurrent));
    EXPECT_EQ(Half(s, 22, 14), (QStringList{"100.00", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(Half(s, 10, 3), (QStringList{"1.00", "", "", "", "", "", "", "", ""}));
    // So does the other top unit: the sums are the same as 1101's.
    CellBook other;
    OpenTemplate(other, SBFixSheet::TemplatePath(1));
    ASSERT_TRUE(gdxzOut(other, 1, QStringLiteral("9901"), {}, QStringLiteral("别的汇总"), kCurrent));
    EXPECT_EQ(Half(other, 22, 14), Half(b, 22, 14));
    EXPECT_TRUE(messages.boxes.empty());
}

// A summary's sums are the exact sums of its units' figures: whole numbers beyond a double's
// digits, and cents that doubles add up wrong.
TEST_P(FillOnEveryKind, SummaryUnitSumsToTheCent)
{
    const char* units[] = {"110100", "110120", "11014110", "11014120"};
    const char* amounts[] = {"9999999999999.50", "8888888888888.13", "0.26", "-8888888888888.28"};
    const char* whole[] = {"-156000", "9007199254740993", "-9007199254740992", "500"};
    for (int i = 0; i < 4; ++i)
        Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE, CHKINCREASE) values ('%1', 1, '42', %2, %3)")
                 .arg(QString::fromUtf8(units[i]), QString::fromUtf8(amounts[i]), QString::fromUtf8(whole[i])));
    CellBook b;
    OpenTemplate(b, SBFixSheet::TemplatePath(1));
    ASSERT_TRUE(gdxzOut(b, 1, QStringLiteral("1101"), {}, QStringLiteral("汇总"), kCurrent));
    EXPECT_EQ(Half(b, 22, 14).mid(0, 2), (QStringList{"9,999,999,999,999.61", "-155,499.00"}));
    EXPECT_TRUE(messages.boxes.empty());
}

// Whatever another tool left in the local file's amount columns: a summary's item shows the value
// of its units' rows that is no figure, as stored (the greatest of several), and otherwise adds up
// the figures, texts among them; empty values and blank texts add nothing and show nothing.
TEST_F(FillTest, SummaryItemShowsAStoredValueThatIsNoFigureOrElseTheSumOfTheFigures)
{
    const struct {
        const char *first, *second, *shown;
    } cases[] = {
        {"'1,5'", "2", "1,5"},       {"'1,5'", "'abc'", "abc"},   {"1e400", "2", "inf"},
        {"''", "2", "2.00"},         {"' '", "'12.'", "12.00"},   {"0.125", "'0.125'", "0.25"},
        {"-1e400", "' '", "-inf"},   {"NULL", "''", ""},          {"'\t'", "' '", ""},
        {"'-.5'", "-7", "-7.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " " + c.second);
        Exec(QStringLiteral("delete from TBLASDE"));
        for (const auto& [unit, value] : {std::pair{"11014110", c.first}, std::pair{"11014120", c.second}})
            Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('%1', 1, '42', %2)")
                     .arg(QString::fromUtf8(unit), QString::fromUtf8(value)));
        CellBook b;
        OpenTemplate(b, SBFixSheet::TemplatePath(1));
        ASSERT_TRUE(gdxzOut(b, 1, QStringLiteral("110141"), {}, QStringLiteral("直属学校"), kCurrent));
        EXPECT_EQ(b.GetCellString(14, 22, 0), QString::fromUtf8(c.shown));
    }
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(FillTest, DeclarationWithoutCodeShowsTheCurrentUnitAndReportsAFailedQuery)
{
    Item("110100", 0, 14, {15});
    Item("110110", 0, 14, {99});
    CellBook b;
    OpenTemplate(b, SBFixSheet::TemplatePath(0));
    ASSERT_TRUE(gdxzOut(b, 0, QString(), Recorder(), QString(), kCurrent));
    EXPECT_EQ(b.GetCellString(1, 4, 0), QStringLiteral("&L填报单位：江北省教育厅机关"));
    EXPECT_EQ(b.GetCellString(3, 22, 0), QStringLiteral("15.00"));
    EXPECT_EQ(progress, (QStringList{"数据计算...", "数据展现..."}));

    Exec(QStringLiteral("drop table TBLASDE"));
    CellBook f;
    OpenTemplate(f, SBFixSheet::TemplatePath(0));
    progress.clear();
    EXPECT_FALSE(gdxzOut(f, 0, QString(), Recorder(), QString(), kCurrent));
    EXPECT_EQ(progress, QStringList{"数据计算..."});
    EXPECT_EQ(messages.boxes.size(), 1u);  // the gateway's report
    EXPECT_EQ(f.GetCellString(1, 4, 0), QStringLiteral("&L填报单位：江北省教育厅机关"));
}

// Whichever read of a fill fails (the units', the unit's row, the declaration's, the lines'), the
// fill says so after the failure's one box: a sheet filled in part would pass for the unit's.
TEST_P(FillOnEveryKind, EveryFillReportsAReadThatFailedAsAFailure)
{
    Item("110100", 0, 2, {5});
    Item("11014110", 0, 2, {7});
    Add({1, "110100", 0, "机关的", 1, "0", nullptr, nullptr, nullptr, nullptr, nullptr, 0});
    Add({1, "11014110", 0, "学校的", 2, "0", nullptr, nullptr, nullptr, nullptr, nullptr, 0});
    const auto declaration = [](const QString& unit) {
        CellBook b;
        OpenTemplate(b, SBFixSheet::TemplatePath(0));
        return gdxzOut(b, 0, unit, {}, QString(), kCurrent);
    };
    const auto detail = [](const QString& top) {
        CellBook b;
        OpenTemplate(b, SBFloatSheet::TemplatePath(0));
        return fdOut(b, 0, top, QString(), QString(), {}, QString(), QString(), true, QString(), kCurrent);
    };
    const auto listing = [](const QString& top) {
        CellBook b;
        OpenTemplate(b, SBFloatSheet::TemplatePath(0));
        b.InsertCol(1, 1, 0);
        const bool listed = fdOutSelect(b, 0, top, QString(), QString(), {}, QStringLiteral("x"), QString(), kCurrent);
        // No total of a failed read.
        for (int r = 0; r < b.GetRows(0) && !listed; ++r) EXPECT_NE(b.GetCellString(1, r, 0), QStringLiteral("合计")) << r;
        return listed;
    };
    const struct {
        const char* what;
        QString table;  // the table whose read fails
        bool walk;      // in the walk of the units below (GetSubUnit), which adds its own words
        std::function<bool()> fill;
    } cases[] = {
        {"declaration of a unit", QStringLiteral("TBLASDE"), false, [&] { return declaration(QStringLiteral("110100")); }},
        {"declaration of a summary unit, its row", QStringLiteral("TBLUNIT"), false,
         [&] { return declaration(QStringLiteral("110141")); }},
        {"detail of the current unit", QStringLiteral("TBLDETAIL"), false, [&] { return detail(QString()); }},
        {"detail of a summary unit, its units", QStringLiteral("TBLUNIT"), true, [&] { return detail(QStringLiteral("110141")); }},
        {"listing", QStringLiteral("TBLDETAIL"), false, [&] { return listing(QStringLiteral("110141")); }},
        {"listing of a summary unit, its row", QStringLiteral("TBLUNIT"), false, [&] { return listing(QStringLiteral("110141")); }},
        {"lines for a workbook, the units", QStringLiteral("TBLUNIT"), true,
         [] { return DetailLineStream().Open(0, QStringLiteral("110141"), {}, kCurrent); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each fill reads as it does when all is well.
        messages.Clear();
        EXPECT_TRUE(c.fill());
        EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(QStringLiteral(" | ")).toStdString();
        Exec(QStringLiteral("alter table %1 rename to GONE").arg(c.table));
        const bool filled = c.fill();
        Exec(QStringLiteral("alter table GONE rename to %1").arg(c.table));
        EXPECT_FALSE(filled);
        if (c.walk) {
            EXPECT_FALSE(messages.boxes.empty());
        } else {
            EXPECT_EQ(messages.boxes.size(), 1u) << messages.Texts().join(QStringLiteral(" | ")).toStdString();
        }
    }
}

TEST_F(FillTest, DetailLinesOfTheCurrentUnitWithTheirNamesAndLists)
{
    Add({2, "110100", 0, "打印机", -3200, "1", "0202", "办公设备", "E-1", "2", nullptr, 3});
    Add({1, "110100", 0, "现金短款", -50.5, "2", "xzkm101", "现金", nullptr, nullptr, "备注'引号", 2});
    Add({5, "110100", 0, nullptr, std::nullopt, "", nullptr, nullptr, nullptr, nullptr, nullptr, std::nullopt});
    Add({1, "110100", 1, "事业的", 1, "0", nullptr, nullptr, nullptr, nullptr, nullptr, 0});
    CellBook b;
    OpenTemplate(b, SBFloatSheet::TemplatePath(0));
    ASSERT_TRUE(fdOut(b, 0, QString(), QString(), QString(), Recorder(), QString(), QString(), true, QString(), kCurrent));
    EXPECT_EQ(b.GetCellString(1, 6, 0), QStringLiteral("&L填报单位：江北省教育厅机关"));
    EXPECT_EQ(b.GetCellString(2, 6, 0), QString());
    EXPECT_EQ(b.GetRows(0), 13);  // lines in rows 10 to 12, nothing after them
    EXPECT_EQ(DetailRow(b, 10), (QStringList{"110100", "现金短款", "1", "-50.50", "挂账", "现金", "", "", "备注'引号", "财政部处理"}));
    EXPECT_EQ(DetailRow(b, 11), (QStringList{"110100", "打印机", "2", "-3,200.00", "损失", "办公设备", "E-1", "2", "", ""}));
    EXPECT_EQ(DetailRow(b, 12), (QStringList{"110100", "", "3", "", "", "", "", "", "", ""}));
    EXPECT_EQ(b.GetCellNote(5, 10, 0), QStringLiteral("xzkm101"));
    EXPECT_EQ(b.GetCellNote(5, 12, 0), QString());
    for (int r = 10; r <= 12; ++r) {
        EXPECT_EQ(b.GetDroplistItems(4, r, 0), PalTypeNames()) << r;
        EXPECT_EQ(b.GetDroplistItems(9, r, 0), DplTypeNames()) << r;
        EXPECT_EQ(b.GetCellBorder(3, r, 0, kCellSideBottom).style, b.GetCellBorder(3, 10, 0, kCellSideBottom).style);
    }
    EXPECT_EQ(progress, (QStringList{"数据计算...", "数据展现..."}));

    // No line: the template's empty row stays; a sheet for entry makes it line 1, with the lists.
    for (const bool editable : {true, false}) {
        CellBook e;
        OpenTemplate(e, SBFloatSheet::TemplatePath(1));
        ASSERT_TRUE(fdOut(e, 1, QStringLiteral("110130"), QString(), QString(), {}, QStringLiteral("电教馆"), QString(), editable,
                          QString(), kCurrent));
        EXPECT_EQ(e.GetRows(0), 11);
        QStringList line(10, QString());
        if (editable) line[2] = QStringLiteral("1");
        EXPECT_EQ(DetailRow(e, 10), line);
        EXPECT_EQ(e.GetCellControl(4, 10, 0), editable ? kCellControlDropList : kCellControlNone);
        EXPECT_EQ(e.GetCellControl(9, 10, 0), editable ? kCellControlDropList : kCellControlNone);
    }
    EXPECT_TRUE(messages.boxes.empty());
}

// The rows of the lines are appended in blocks (1,024 rows after the template's line row): the
// line that fills a block and the one that opens the next stand in order, in rows that look like
// the template's line row, with their own notes, and no row follows the last.
TEST_F(FillTest, DetailLinesAcrossTheBlocksOfAppendedRowsStandInOrder)
{
    using S = SBFloatSheet;
    CellBook tpl;
    OpenTemplate(tpl, S::TemplatePath(0));
    const CellBorder lineBorder = tpl.GetCellBorder(S::kAmountCol, S::kFirstLineRow, 0, kCellSideBottom);
    const int amountDigits = tpl.Cell(S::kAmountCol, S::kFirstLineRow, 0)->digits;
    for (const int lines : {1, 1025, 1026}) {
        SCOPED_TRACE(lines);
        Exec(QStringLiteral("delete from TBLDETAIL"));
        // Every other line has an asset code, three codes in turn.
        Exec(QStringLiteral("insert into TBLDETAIL select pjid, '110100', 0, 'L' || pjid, pjid + 0.25, '1',"
                            " case when pjid % 2 = 1 then 'c' || (pjid % 3) end, 'K', NULL, NULL, 'm' || pjid, 2 from"
                            " (select a.d + 10 * b.d + 100 * c.d + 1000 * e.d + 1 as pjid from"
                            " (select 0 as d union all select 1 union all select 2 union all select 3 union all select 4"
                            " union all select 5 union all select 6 union all select 7 union all select 8 union all select 9) a,"
                            " (select 0 as d union all select 1 union all select 2 union all select 3 union all select 4"
                            " union all select 5 union all select 6 union all select 7 union all select 8 union all select 9) b,"
                            " (select 0 as d union all select 1 union all select 2 union all select 3 union all select 4"
                            " union all select 5 union all select 6 union all select 7 union all select 8 union all select 9) c,"
                            " (select 0 as d union all select 1) e) n where pjid <= %1").arg(lines));
        CellBook b;
        OpenTemplate(b, S::TemplatePath(0));
        ASSERT_TRUE(fdOut(b, 0, QString(), QString(), QString(), {}, QString(), QString(), true, QString(), kCurrent));
        ASSERT_EQ(b.GetRows(0), S::RowOfLine(lines) + 1);
        for (int i = 1; i <= lines; ++i) {
            const int r = S::RowOfLine(i);
            const QString line = QString::number(i);
            ASSERT_EQ(b.GetCellString(S::kLineCol, r, 0), line);
            ASSERT_EQ(b.GetCellString(S::kNameCol, r, 0), QStringLiteral("L") + line);
            ASSERT_EQ(b.GetCellString(S::kMemoCol, r, 0), QStringLiteral("m") + line);
            ASSERT_EQ(b.GetCellNote(S::kAssetTypeCol, r, 0), i % 2 ? QStringLiteral("c%1").arg(i % 3) : QString()) << i;
            ASSERT_EQ(b.GetCellDouble(S::kAmountCol, r, 0), i + 0.25);
            ASSERT_EQ(b.Cell(S::kAmountCol, r, 0)->digits, amountDigits);
            ASSERT_EQ(b.GetCellBorder(S::kAmountCol, r, 0, kCellSideBottom), lineBorder) << i;
            ASSERT_EQ(b.GetDroplistItems(S::kDplTypeCol, r, 0), DplTypeNames()) << i;
        }
    }
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_P(FillOnEveryKind, DetailOfASummaryUnitListsItsReportingUnitsFiltered)
{
    Add({1, "11014120", 1, "乙1", 1, "0", "0401", "载客汽车", nullptr, nullptr, nullptr, 2});
    Add({1, "11014110", 1, "甲1", 2, "1", "sykm101", "现金", nullptr, nullptr, nullptr, 1});
    Add({2, "11014110", 1, "甲2", 3, "2", "sykm117", "对外投资", nullptr, nullptr, nullptr, 2});
    Add({1, "110120", 1, "不在下面", 4, "2", "sykm101", "现金", nullptr, nullptr, nullptr, 2});
    CellBook b;
    OpenTemplate(b, SBFloatSheet::TemplatePath(1));
    ASSERT_TRUE(fdOut(b, 1, QStringLiteral("110141"), QString(), QString(), Recorder(), QStringLiteral("直属学校"), QString(), false,
                      QString(), kCurrent));
    EXPECT_EQ(b.GetRows(0), 13);
    EXPECT_EQ(DetailRow(b, 10, 0, 3), (QStringList{"11014110", "甲1", "1"}));
    EXPECT_EQ(DetailRow(b, 11, 0, 3), (QStringList{"11014110", "甲2", "2"}));
    EXPECT_EQ(DetailRow(b, 12, 0, 3), (QStringList{"11014120", "乙1", "3"}));
    EXPECT_EQ(b.GetCellControl(4, 10, 0), kCellControlNone);
    EXPECT_EQ(progress, (QStringList{"获取下级填报单位列表...", "数据计算...", "数据展现..."}));

    struct Case {
        QString pal, dpl, prefix;
        QStringList names;
    } cases[] = {
        {"", "2", "", {"甲2", "乙1"}},
        {"1", "", "", {"甲1"}},
        {"", "", "sykm1", {"甲1", "甲2"}},
        {"", "", "sykm11", {"甲2"}},
        {"2", "2", "sykm1", {"甲2"}},
        {"", "", "04", {"乙1"}},
        {"", "", "x' or 1=1 --", {}},
        {"1 or 1=1", "", "", {}},
    };
    for (const Case& c : cases) {
        CellBook q;
        q.SetTotalSheets(6);
        for (int s = 0; s < 6; ++s) {
            q.SetCols(SBFloatSheet::kColCount, s);
            q.SetRows(SBFloatSheet::kFirstLineRow + 1, s);
        }
        // The query workbook: the sheet given by number, rows of height 25.
        ASSERT_TRUE(fdOut(q, 1, QStringLiteral("110141"), c.pal, c.dpl, {}, QStringLiteral("汇总"), c.prefix, false, QStringLiteral("4"), kCurrent));
        QStringList names;
        for (int r = 10; r < q.GetRows(4); ++r) names << q.GetCellString(1, r, 4);
        if (c.names.isEmpty()) names.removeAll(QString());
        EXPECT_EQ(names, c.names) << c.pal.toStdString() << "/" << c.dpl.toStdString() << "/" << c.prefix.toStdString();
        EXPECT_EQ(q.GetCellString(1, 6, 4), QStringLiteral("&L填报单位：汇总"));
        if (!c.names.isEmpty()) {
            EXPECT_EQ(q.GetRowHeight(1, 10, 4), 25);
        }
        EXPECT_EQ(q.GetCellString(1, 6, 0), QString());
    }
    EXPECT_EQ(AssetTypePrefixCond(QStringLiteral("xzkm1"), QStringLiteral("a.")), QStringLiteral(" SUBSTR(a.ASSETSTYPE,1,5)='xzkm1' "));
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join("\n").toStdString();
}

TEST_F(FillTest, SummaryUnitWithoutReportingUnitsShowsNoLines)
{
    Exec(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('110151', '空汇总', '1', 1, '1101')"));
    Add({1, "110100", 0, "机关的", 1, "0", nullptr, nullptr, nullptr, nullptr, nullptr, 0});
    Item("110100", 0, 2, {1});
    CellBook d;
    OpenTemplate(d, SBFloatSheet::TemplatePath(0));
    EXPECT_TRUE(fdOut(d, 0, QStringLiteral("110151"), QString(), QString(), {}, QStringLiteral("空汇总"), QString(), true, QString(), kCurrent));
    EXPECT_EQ(d.GetRows(0), 11);
    EXPECT_EQ(d.GetCellString(1, 10, 0), QString());
    CellBook f;
    OpenTemplate(f, SBFixSheet::TemplatePath(0));
    EXPECT_TRUE(gdxzOut(f, 0, QStringLiteral("110151"), {}, QStringLiteral("空汇总"), kCurrent));
    EXPECT_EQ(Half(f, 10, 3), kNone);
    EXPECT_TRUE(messages.boxes.empty());
}

// What a user types into a detail sheet comes back from the database as typed.
TEST_F(FillTest, SavedDetailTextsComeBackUnchanged)
{
    QString words;  // what a saver hands the window
    // Each fits the narrowest of its columns (the evidence count holds 20 bytes).
    const QStringList texts = {"O'Brien's 桌子", "\"引\" ''两个'' \\反斜", "'); delete from T;--",
                               "100% _x_ [y]",   "barcode decoder",        "DECODE(a,1)(+)'x'",
                               "表情😀"};
    CellBook b;
    OpenTemplate(b, SBFloatSheet::TemplatePath(0));
    b.InsertRow(b.GetRows(0), texts.size() - 1, 0);
    for (int i = 0; i < texts.size(); ++i) {
        const int r = 10 + i;
        for (const int c : {1, 5, 6, 7, 8}) b.SetCellString(c, r, 0, texts[i]);
        b.SetCellNote(5, r, 0, texts[i]);
        b.SetCellString(4, r, 0, QStringLiteral("损失"));
    }
    ASSERT_TRUE(SaveSBFloat2(QStringLiteral("110100"), b, 0, words));
    CellBook back;
    OpenTemplate(back, SBFloatSheet::TemplatePath(0));
    ASSERT_TRUE(fdOut(back, 0, QString(), QString(), QString(), {}, QString(), QString(), true, QString(), kCurrent));
    ASSERT_EQ(back.GetRows(0), 10 + int(texts.size()));
    for (int i = 0; i < texts.size(); ++i) {
        for (const int c : {1, 5, 6, 7, 8}) EXPECT_EQ(back.GetCellString(c, 10 + i, 0), texts[i]) << c;
        EXPECT_EQ(back.GetCellNote(5, 10 + i, 0), texts[i]);
        EXPECT_EQ(back.GetCellString(4, 10 + i, 0), QStringLiteral("损失"));
    }
    EXPECT_TRUE(messages.boxes.empty());
}

namespace {

// One member of a workbook, as text.
QString WorkbookMember(const QString& path, const char* member)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z) return QString();
    QByteArray bytes;
    if (zip_file_t* f = zip_fopen(z, member, 0)) {
        char buf[4096];
        for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) bytes.append(buf, qsizetype(n));
        zip_fclose(f);
    }
    zip_close(z);
    return QString::fromUtf8(bytes);
}

}  // namespace

// The unit caption "&L填报单位：…" shows as a left-aligned text without its code, in the workbook as on
// the screen, and the workbook reads back to the stored text.
TEST_F(FillTest, ExportedCaptionShowsItsTextLeftAlignedAndReadsBackWithItsCode)
{
    CellBook b;
    OpenTemplate(b, SBFixSheet::TemplatePath(0));
    ASSERT_TRUE(gdxzOut(b, 0, QStringLiteral("110100"), {}, QStringLiteral("江北省教育厅机关"), kCurrent));
    const QString stored = b.GetCellString(1, 4, 0);
    ASSERT_EQ(stored, QStringLiteral("&L填报单位：江北省教育厅机关"));
    const QString path = PathIn(QStringLiteral("declaration.xlsx"));
    ASSERT_TRUE(ExportCellXlsx(b, path, 0));

    // The caption is cell A4 of the workbook (the sheet's headings are not exported).
    const QString strings = WorkbookMember(path, "xl/sharedStrings.xml");
    EXPECT_TRUE(strings.contains(QStringLiteral(">填报单位：江北省教育厅机关<"))) << strings.toStdString();
    EXPECT_FALSE(strings.contains(QStringLiteral("&amp;L"))) << strings.toStdString();
    const QString sheet = WorkbookMember(path, "xl/worksheets/sheet1.xml");
    const QRegularExpression a4(QStringLiteral("<c r=\"A4\" s=\"(\\d+)\""));
    const auto m = a4.match(sheet);
    ASSERT_TRUE(m.hasMatch()) << sheet.left(2000).toStdString();
    const QString styles = WorkbookMember(path, "xl/styles.xml");
    const int xfs = int(styles.indexOf(QStringLiteral("<cellXfs")));
    QString xf = styles.mid(xfs);
    for (int i = 0; i <= m.captured(1).toInt(); ++i) xf = xf.mid(xf.indexOf(QStringLiteral("<xf "), 1));
    EXPECT_TRUE(xf.left(xf.indexOf(QStringLiteral("</xf>"))).contains(QStringLiteral("horizontal=\"left\""))) << xf.left(300).toStdString();

    CellBook back;
    ASSERT_TRUE(ImportCellXlsx(back, path));
    EXPECT_EQ(back.GetCellString(1, 4, 0), stored);
    EXPECT_EQ(back.GetCellString(3, 9, 0), b.GetCellString(3, 9, 0));
}
