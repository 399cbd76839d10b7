#include "NamedControl.h"
#include "EntryFixture.h"
#include "../support/WindowPicture.h"

#include "app/MainWindow.h"
#include "appcore/Globals.h"
#include "cell/io/CellXlsx.h"
#include "cellui/CellView.h"
#include "platformui/Modal.h"
#include "windows/WindowsRegistry.h"
#include "windows/query/DataQuery.h"
#include "windows/query/QueryWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>

namespace {

const QString kIllegal = QStringLiteral("资产分类代码录入非法，请重新选择");
const QString kNoSuchClass = QStringLiteral("资产分类代码不存在，请重新选择");

}  // namespace

class QueryTest : public EntryTest {
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        // Item 2 (现金), which item 1 adds up, of the administrative declaration in four units, one outside every unit set but 1101's.
        const std::pair<const char*, int> items[] = {{"110100", 1}, {"110110", 10}, {"11014110", 100}, {"11014120", 1000}};
        for (const auto& [unit, value] : items)
            Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('%1', 0, '2', %2)")
                     .arg(QString::fromUtf8(unit))
                     .arg(value));
        Line(QStringLiteral("110100"), 1, 0, QStringLiteral("公务轿车"), -156000, 1, QStringLiteral("2"), QStringLiteral("0401"),
             QStringLiteral("载客汽车"));
        Line(QStringLiteral("110100"), 2, 0, QStringLiteral("复印机"), 12500, 0, QStringLiteral("2"), QStringLiteral("0202"),
             QStringLiteral("办公设备"));
        Line(QStringLiteral("110100"), 3, 0, QStringLiteral("台式计算机"), 6800, 0, QStringLiteral("0"));
        Line(QStringLiteral("110110"), 1, 0, QStringLiteral("暂付款"), 500, 2, QStringLiteral("1"), QStringLiteral("xzkm104"),
             QStringLiteral("暂付款"));
        Line(QStringLiteral("11014110"), 1, 1, QStringLiteral("学校的"), 7, 0, QStringLiteral("0"));
        MakeCurrent(QStringLiteral("110100"));
        query = std::make_unique<DataQuery>(sheet, gCurUnit.Ref(), QueryHooks());
        query->Open();
        // The unit sets as every unit's figures give them; on a server the sheet says so.
        query->Filter().summed = SummedUnits::EveryUnitsCurrent;
    }
    // The unit line of an answered query; that of a summary unit on a server says which units it sums.
    static QString AnsweredLine(const QString& name, bool summary)
    {
        return UnitLineText(name) +
               (summary && DataQuery::SummedUnitsOffered() ? SummedUnitsNote(SummedUnits::EveryUnitsCurrent) : QString());
    }
    void TearDown() override
    {
        query.reset();
        EntryTest::TearDown();
    }
    DataQuery::Hooks QueryHooks()
    {
        DataQuery::Hooks hooks;
        hooks.progress = [this](const QString& text) { progress << text; };
        hooks.pickUnit = [this] { return pickedUnit; };
        hooks.pickAssetClass = [this](const QString& kindText) {
            pickerKinds << kindText;
            return pickedClass;
        };
        hooks.chooseWorkbook = [this](const QString& fileName) {
            offeredNames << fileName;
            return workbook;
        };
        hooks.printing = PrintHooks();
        hooks.focusAssets = [this] { ++assetFocus; };
        return hooks;
    }
    // The unit the query covers, as the unit picker would hand it over.
    void Choose(const QString& code, const QString& name)
    {
        pickedUnit = {code, name};
        query->PickUnit();
    }
    // Column 2 (item names) of the listed rows.
    QStringList Listed() const
    {
        QStringList names;
        for (int r = 11; r < sheet.GetRows(0); ++r) names << sheet.GetCellString(2, r, 0);
        return names;
    }

    std::unique_ptr<DataQuery> query;
    std::pair<QString, QString> pickedUnit;
    std::optional<QString> pickedClass;
    int assetFocus = 0;
};

// The query's sums and lists as the local file and a real server answer them, on the same demo data.
class QueryOnEveryKind : public QueryTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, QueryOnEveryKind, ::testing::Values(0, kDBTypePostgreSql), DatabaseKindName);

TEST_F(QueryTest, OpensOnTheEmptyDeclarationAndEnablesTheFiltersOnDetailTabs)
{
    EXPECT_EQ(query->CurrentTab(), 0);
    EXPECT_FALSE(query->FiltersEnabled());
    EXPECT_EQ(sheet.GetCellString(1, 4, 0), QStringLiteral("&L填报单位：江北省教育厅机关"));
    EXPECT_EQ(sheet.GetCellString(3, 9, 0), QString());
    EXPECT_TRUE(sheet.ReadOnly());
    EXPECT_EQ(progress, (QStringList{"正在载入行政单位资产核实申报表...", ""}));

    query->SelectTab(1);
    EXPECT_TRUE(query->FiltersEnabled());
    EXPECT_EQ(sheet.GetCols(0), SBFloatSheet::kColCount + 1);
    EXPECT_EQ(sheet.GetCellString(1, 7, 0), QStringLiteral("单位"));
    EXPECT_EQ(sheet.GetCellString(2, 7, 0), QStringLiteral("项目名称"));
    EXPECT_EQ(sheet.GetCellString(1, 6, 0), QStringLiteral("&L填报单位：江北省教育厅机关"));
    EXPECT_EQ(sheet.GetRows(0), SBFloatSheet::kFirstLineRow + 1);  // no lines before a query
    EXPECT_EQ(sheet.GetFrozenRow(0), 9);
    // The new column is dressed like its neighbour.
    EXPECT_EQ(sheet.GetCellInput(1, 7, 0), kCellInputDisplay);
    EXPECT_EQ(sheet.GetCellBackColor(1, 7, 0), sheet.GetCellBackColor(2, 7, 0));
    EXPECT_EQ(sheet.GetCellBorder(1, 10, 0, kCellSideLeft).style, 3);
    // The title and the unit line still begin at the left edge.
    CellMerge title, unitLine;
    ASSERT_TRUE(sheet.GetMergeRange(1, 1, 0, title));
    EXPECT_EQ(title.col1, 1);
    EXPECT_EQ(sheet.GetCellString(1, 1, 0), SBFloatSheet::Title(0));
    ASSERT_TRUE(sheet.GetMergeRange(1, 6, 0, unitLine));
    EXPECT_EQ(unitLine.col2, 6);

    query->SelectTab(2);
    EXPECT_FALSE(query->FiltersEnabled());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_P(QueryOnEveryKind, DeclarationQuerySumsTheUnitSetOfTheChosenUnit)
{
    struct Case {
        QString code, name;
        double item1;
    } cases[] = {
        {"110100", "江北省教育厅机关", 1},          // a reporting unit: its own figures
        {"110141", "江北省教育厅直属学校汇总", 1100},  // a summary unit: its reporting units
        {"1101", "江北省教育厅汇总", 1111},          // the top: every reporting unit
    };
    for (const Case& c : cases) {
        Choose(c.code, c.name);
        query->Query();
        EXPECT_EQ(sheet.GetCellDouble(3, 9, 0), c.item1) << c.code.toStdString();
        EXPECT_EQ(sheet.GetCellString(1, 4, 0), AnsweredLine(c.name, c.code.endsWith(QLatin1Char('1'))));
        EXPECT_TRUE(sheet.ReadOnly());
    }
    // A picker that never held a unit: the query falls back on the current unit.
    Choose(QString(), QString());
    query->Query();
    EXPECT_EQ(query->UnitId(), QStringLiteral("110100"));
    EXPECT_EQ(sheet.GetCellDouble(3, 9, 0), 1);
    EXPECT_TRUE(messages.boxes.empty());
}

// On a server every unit's clerk saves his own figures: a summary unit's sheet sums either the
// units collected whose audit passed, or every unit's current figures, and says which, on the sheet
// and in its workbook. A reporting unit's sheet is its own figures, whatever the choice.
class QueryOnAServer : public QueryTest {
protected:
    int Kind() const override { return kDBTypePostgreSql; }
};

TEST_F(QueryOnAServer, ASummarySumsTheUnitsChosenAndSaysWhich)
{
    // 110110 collected and audited; 11014110 collected, its audit failed since; 11014120 audited,
    // never collected; 110100 neither.
    Exec(QStringLiteral("update TBLUNIT set UNITFLAG=1, XCHECKFLAG=1 where UNITID='110110'"));
    Exec(QStringLiteral("update TBLUNIT set UNITFLAG=1, XCHECKFLAG=0 where UNITID='11014110'"));
    Exec(QStringLiteral("update TBLUNIT set UNITFLAG=0, XCHECKFLAG=1 where UNITID='11014120'"));
    // The institution flag does not let an administrative sheet sum a unit.
    Exec(QStringLiteral("update TBLUNIT set UNITFLAG=1, SCHECKFLAG=1 where UNITID='110100'"));
    const QString collected = QStringLiteral("（汇总范围：已收集且审核通过的单位）");
    const QString every = QStringLiteral("（汇总范围：各单位当前数据）");
    const struct {
        const char* code;
        SummedUnits summed;
        int tab;
        QString answer, note;
    } cases[] = {
        {"1101", SummedUnits::CollectedAndAudited, 0, "10.00", collected},
        {"1101", SummedUnits::EveryUnitsCurrent, 0, "1,111.00", every},
        {"110141", SummedUnits::CollectedAndAudited, 0, "", collected},
        {"110141", SummedUnits::EveryUnitsCurrent, 0, "1,100.00", every},
        {"110100", SummedUnits::CollectedAndAudited, 0, "1.00", ""},
        {"1101", SummedUnits::CollectedAndAudited, 1, "暂付款|500.00", collected},
        {"1101", SummedUnits::EveryUnitsCurrent, 1, "公务轿车,复印机,台式计算机,暂付款|-136,200.00", every},
    };
    for (const auto& c : cases) {
        const QString code = QString::fromLatin1(c.code);
        SCOPED_TRACE(code.toStdString() + " " + std::to_string(int(c.summed)) + " tab " + std::to_string(c.tab));
        Choose(code, QStringLiteral("单位"));
        EXPECT_EQ(query->SummedUnitsApply(), !c.note.isEmpty());
        query->Filter().summed = c.summed;
        query->SelectTab(c.tab);
        query->Query();
        const int unitRow = c.tab == 0 ? SBFixSheet::kUnitLineRow : SBFloatSheet::kUnitLineRow;
        EXPECT_EQ(sheet.GetCellString(1, unitRow, 0), UnitLineText(QStringLiteral("单位")) + c.note);
        EXPECT_EQ(c.tab == 0 ? sheet.GetCellString(3, 9, 0) : Listed().join(',') + '|' + sheet.GetCellString(4, 10, 0),
                  c.answer);
    }
    // The workbook of the sheet says it too.
    Choose(QStringLiteral("1101"), QStringLiteral("单位"));
    query->Filter().summed = SummedUnits::CollectedAndAudited;
    query->SelectTab(0);
    query->Query();
    workbook = PathIn(QStringLiteral("查询.xlsx"));
    query->ExportWorkbook();
    CellBook back;
    ASSERT_TRUE(ImportCellXlsx(back, workbook));
    EXPECT_EQ(back.GetCellString(1, 4, 0), UnitLineText(QStringLiteral("单位")) + collected);
    EXPECT_EQ(messages.Texts(), QStringList{"成功转出Excel文件"});
}

// A query whose read fails (told once) shows none of what it read, nor a total of 0.00: the sheet is
// its empty template again, the unit line saying it holds no answer; the next query answers.
TEST_P(QueryOnEveryKind, AQueryThatFailsShowsNoFigures)
{
    const struct {
        int tab;
        QString table;  // whose read fails
        int unitRow;
    } cases[] = {{0, QStringLiteral("TBLASDE"), SBFixSheet::kUnitLineRow}, {1, QStringLiteral("TBLDETAIL"), SBFloatSheet::kUnitLineRow}};
    const QString name = QStringLiteral("江北省教育厅汇总");
    Choose(QStringLiteral("1101"), name);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table.toStdString());
        query->SelectTab(c.tab);
        // What the sheet shows where the answer's figures go: item 1, or the total row.
        const auto answer = [&] {
            return c.tab == 0 ? sheet.GetCellString(3, 9, 0)
                              : sheet.GetCellString(1, 10, 0) + QLatin1Char('|') + sheet.GetCellString(4, 10, 0);
        };
        query->Query();
        const QString answered = answer();
        EXPECT_EQ(answered, c.tab == 0 ? QStringLiteral("1,111.00") : QStringLiteral("合计|-136,200.00"));
        messages.Clear();
        Exec(QStringLiteral("alter table %1 rename to GONE").arg(c.table));
        query->Query();
        Exec(QStringLiteral("alter table GONE rename to %1").arg(c.table));
        EXPECT_EQ(messages.boxes.size(), 1u) << messages.Texts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(sheet.GetCellString(1, c.unitRow, 0), UnitLineText(name) + QStringLiteral("（查询未能完成，表中没有查询结果）"));
        EXPECT_EQ(answer(), c.tab == 0 ? QString() : QStringLiteral("|"));
        if (c.tab != 0) {
            EXPECT_EQ(sheet.GetRows(0), SBFloatSheet::kFirstLineRow + 1);
        }
        EXPECT_TRUE(sheet.ReadOnly());

        messages.Clear();
        query->Query();
        EXPECT_EQ(answer(), answered);
        EXPECT_EQ(sheet.GetCellString(1, c.unitRow, 0), AnsweredLine(name, true));
        EXPECT_TRUE(messages.boxes.empty());
    }
}

// A summary unit's item shows an amount of its units that is no figure as it is stored, rather
// than the sum that would read it as 0 or by its start; an empty text adds nothing, and items of
// empty amounts only stay empty.
TEST_F(QueryTest, ASummaryShowsAnAmountOfItsUnitsThatIsNoFigure)
{
    const struct {
        const char *first, *second;  // item 2's BOOKVALUE of 110141's two reporting units
        const char* shown;
    } cases[] = {
        {"'1,5'", "1000", "1,5"},   {"1e400", "1000", "inf"}, {"1000", "-1e400", "-inf"},
        {"''", "1000", "1,000.00"}, {"''", "''", ""},
    };
    Choose(QStringLiteral("110141"), QStringLiteral("江北省教育厅直属学校汇总"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first + std::string(" ") + c.second);
        for (const auto& [unit, value] : {std::pair{"11014110", c.first}, std::pair{"11014120", c.second}})
            Exec(QStringLiteral("update TBLASDE set BOOKVALUE=%1 where UNITID='%2'")
                     .arg(QLatin1String(value), QLatin1String(unit)));
        query->Query();
        EXPECT_EQ(sheet.GetCellString(3, 10, 0), QLatin1String(c.shown));
    }
}

// Whatever the database's sum, largest and smallest value make of a mix (a text between a number
// and a blob, infinite numbers of both signs), a summary reads each unit's amount as the reading
// does: it shows the one that is no figure, and a blob of digits counts as the figure its text
// is. The query and the entry window fill a summary alike.
TEST_F(QueryTest, ASummaryReadsEveryUnitsAmountAsTheReadingDoes)
{
    Exec(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('11014130', "
                        "'第三中学', '0', 3, '110141')"));
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('11014130', 0, '2', 0)"));
    const struct {
        const char* values[3];  // item 2's BOOKVALUE of 110141's three reporting units
        const char* shown;
    } cases[] = {
        {{"'1,5'", "100.5", "x'3132'"}, "1,5"},
        {{"9e999", "-9e999", "100.5"}, "inf"},
        {{"x'3132'", "100.5", "''"}, "112.50"},
    };
    const char* units[] = {"11014110", "11014120", "11014130"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        for (int i = 0; i < 3; ++i)
            Exec(QStringLiteral("update TBLASDE set BOOKVALUE=%1 where UNITID='%2'")
                     .arg(QLatin1String(c.values[i]), QLatin1String(units[i])));
        Choose(QStringLiteral("110141"), QStringLiteral("江北省教育厅直属学校汇总"));
        query->Query();
        EXPECT_EQ(sheet.GetCellString(3, 10, 0), QLatin1String(c.shown)) << "数据查询";
        OpenDataEntry(QStringLiteral("110141"));
        EXPECT_EQ(sheet.GetCellString(3, 10, 0), QLatin1String(c.shown)) << "数据录入";
        entry.reset();
    }
}

TEST_P(QueryOnEveryKind, ATopUnitCoversTheUnitsUnderTheOtherTopUnitToo)
{
    Exec(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('9901', '别省汇总', '1', 0, NULL)"));
    Exec(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('990100', '别省机关', '0', 1, '9901')"));
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('990100', 0, '2', 10000)"));
    Line(QStringLiteral("990100"), 1, 0, QStringLiteral("别省的"), 3, 0, QStringLiteral("0"));
    for (const QString& top : {QStringLiteral("1101"), QStringLiteral("9901")}) {
        Choose(top, QStringLiteral("汇总"));
        query->SelectTab(0);
        query->Query();
        EXPECT_EQ(sheet.GetCellDouble(3, 9, 0), 11111) << top.toStdString();
        query->SelectTab(1);
        query->Query();
        EXPECT_EQ(Listed(), (QStringList{"公务轿车", "复印机", "台式计算机", "暂付款", "别省的"})) << top.toStdString();
        EXPECT_DOUBLE_EQ(sheet.GetCellDouble(4, 10, 0), -136197) << top.toStdString();
    }
    // A summary unit with a parent still covers only its own reporting units.
    Choose(QStringLiteral("110141"), QStringLiteral("江北省教育厅直属学校汇总"));
    query->SelectTab(0);
    query->Query();
    EXPECT_EQ(sheet.GetCellDouble(3, 9, 0), 1100);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_P(QueryOnEveryKind, DetailQueryNarrowsByEachFilterUnderATotalRow)
{
    struct Case {
        QString pal, dpl, assets;
        QStringList names;
        double total;
    } cases[] = {
        {"全部", "全部", "", {"公务轿车", "复印机", "台式计算机", "暂付款"}, -136200},
        {"盘盈", "全部", "", {"复印机", "台式计算机"}, 19300},
        {"全部", "财政部处理", "", {"公务轿车", "复印机"}, -143500},
        {"损失", "部门处理", "", {""}, 0},  // the empty line of the template stays
        {"全部", "全部", "计算机设备", {"台式计算机"}, 6800},      // a class by name
        {"全部", "全部", "通用设备", {"复印机", "台式计算机"}, 19300},  // a parent class takes its sub-classes
        {"全部", "全部", "02", {"复印机", "台式计算机"}, 19300},        // the same by code
        {"全部", "全部", " xzkm104 ", {"暂付款"}, 500},               // an account code, trimmed
    };
    Choose(QStringLiteral("1101"), QStringLiteral("江北省教育厅汇总"));
    query->SelectTab(1);
    for (const Case& c : cases) {
        query->Filter().palType = c.pal;
        query->Filter().dplType = c.dpl;
        query->Filter().assets = c.assets;
        query->Query();
        const std::string what = (c.pal + "/" + c.dpl + "/" + c.assets).toStdString();
        EXPECT_EQ(Listed(), c.names) << what;
        EXPECT_EQ(sheet.GetCellString(1, 10, 0), QStringLiteral("合计")) << what;
        EXPECT_DOUBLE_EQ(sheet.GetCellDouble(4, 10, 0), c.total) << what;
    }
    // The unit's name stands beside each line, the filters stay as typed.
    query->Filter().palType = QStringLiteral("全部");
    query->Filter().dplType = QStringLiteral("全部");
    query->Filter().assets.clear();
    query->Query();
    EXPECT_EQ(sheet.GetCellString(1, 11, 0), QStringLiteral("江北省教育厅机关"));
    EXPECT_EQ(sheet.GetCellString(1, 14, 0), QStringLiteral("江北省人民政府教育督导室"));
    EXPECT_EQ(sheet.GetFrozenRow(0), 10);
    EXPECT_TRUE(messages.boxes.empty());
}

// A listing past the window's line limit shows its first lines in order, totals every line and
// says how many it shows of how many, on the screen and in the sheet that is printed and exported;
// at or under the limit it says nothing.
TEST_P(QueryOnEveryKind, AListingPastTheLimitShowsItsFirstLinesAndTotalsEveryLine)
{
    const QStringList all = {"公务轿车", "复印机", "台式计算机", "暂付款"};
    struct Case {
        int limit;
        QStringList names;
        QString note;  // beside "合计"
    } cases[] = {
        {1, {"公务轿车"}, "共4行，列出前1行"},
        {3, {"公务轿车", "复印机", "台式计算机"}, "共4行，列出前3行"},
        {4, all, "--"},
        {5, all, "--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        messages.Clear();
        query = std::make_unique<DataQuery>(sheet, gCurUnit.Ref(), QueryHooks(), c.limit);
        query->Open();
        query->Filter().summed = SummedUnits::EveryUnitsCurrent;
        Choose(QStringLiteral("1101"), QStringLiteral("江北省教育厅汇总"));
        query->SelectTab(1);
        query->Query();
        EXPECT_EQ(Listed(), c.names);
        EXPECT_EQ(sheet.GetCellString(1, 10, 0), QStringLiteral("合计"));
        EXPECT_EQ(sheet.GetCellString(4, 10, 0), QStringLiteral("-136,200.00"));
        EXPECT_EQ(sheet.GetCellString(2, 10, 0), c.note);
        if (c.names.size() == all.size()) {
            EXPECT_TRUE(messages.boxes.empty());
            continue;
        }
        EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("符合条件的明细共4行，表中只列出前%1行，合计为全部4行之和。"
                                                               "请选择下级单位，或按损益类型、处理类型、资产分类缩小查询范围。")
                                                    .arg(c.limit)});
        // The workbook of the shown sheet says the same of itself.
        messages.Clear();
        workbook = PathIn(QStringLiteral("列出%1行.xlsx").arg(c.limit));
        query->ExportWorkbook();
        CellBook back;
        ASSERT_TRUE(ImportCellXlsx(back, workbook));
        EXPECT_EQ(back.GetCellString(2, 10, 0), c.note);
        EXPECT_DOUBLE_EQ(back.GetCellDouble(4, 10, 0), -136200);
    }
}

// The total is the exact sum of the stored amounts, where the shown cells, and a sum in doubles,
// would give another: whole numbers beyond a double's digits, and cents that doubles add up wrong.
TEST_P(QueryOnEveryKind, TheTotalIsTheExactSumOfTheStoredAmounts)
{
    struct Case {
        const char* amounts[4];  // 110100's lines 1 to 3, then 110110's line 1
        QString total;
    } cases[] = {
        {{"-156000", "9007199254740993", "-9007199254740992", "500"}, "-155,499.00"},
        {{"9999999999999.50", "8888888888888.13", "0.26", "-8888888888888.28"}, "9,999,999,999,999.61"},
    };
    Choose(QStringLiteral("1101"), QStringLiteral("江北省教育厅汇总"));
    query->SelectTab(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total.toStdString());
        const std::pair<const char*, int> lines[] = {{"110100", 1}, {"110100", 2}, {"110100", 3}, {"110110", 1}};
        for (int i = 0; i < 4; ++i)
            Exec(QStringLiteral("update TBLDETAIL set DPMONEY=%1 where UNITID='%2' and PJID=%3")
                     .arg(QLatin1String(c.amounts[i]), QLatin1String(lines[i].first))
                     .arg(lines[i].second));
        query->Query();
        ASSERT_EQ(Listed().size(), 4);
        EXPECT_EQ(sheet.GetCellString(4, 10, 0), c.total);
    }
    EXPECT_TRUE(messages.boxes.empty());
}

// A line whose amount is no figure shows as it is stored, and the total leaves it out as a
// spreadsheet's sum leaves out a text, rather than counting it by its leading digits.
TEST_F(QueryTest, TheTotalLeavesOutAnAmountThatIsNoFigure)
{
    const std::pair<const char*, const char*> cases[] = {
        {"'1,5'", "1,5"}, {"'1,234.50'", "1,234.50"}, {"1e400", "inf"}};
    for (const auto& [stored, shown] : cases) {
        SCOPED_TRACE(stored);
        for (const auto& [line, amount] : {std::pair{1, "100.50"}, std::pair{2, stored}, std::pair{3, "300.00"}})
            Exec(QStringLiteral("update TBLDETAIL set DPMONEY=%1 where UNITID='110100' and PJID=%2")
                     .arg(QLatin1String(amount))
                     .arg(line));
        query->SelectTab(1);
        query->Query();
        EXPECT_EQ(sheet.GetCellString(4, 12, 0), QLatin1String(shown));
        EXPECT_EQ(sheet.GetCellString(4, 10, 0), QStringLiteral("400.50"));
    }
}

TEST_F(QueryTest, AnAssetClassTheKindDoesNotKnowIsRefusedBeforeAnythingChanges)
{
    struct Case {
        int tab;
        QString text, message;
    } cases[] = {
        {1, "办公'设备", kIllegal},
        {1, "不存在的分类", kNoSuchClass},
        {1, "   ", kNoSuchClass},
        {1, "sykm101", kNoSuchClass},  // an institution account on the administrative tab
        {3, "xzkm104", kNoSuchClass},  // and the reverse
    };
    for (const Case& c : cases) {
        query->SelectTab(c.tab);
        query->Filter().assets = QStringLiteral("0202");
        query->Query();
        const QString before = query->AssetCode();
        const int rows = sheet.GetRows(0);
        messages.Clear();
        assetFocus = 0;
        query->Filter().assets = c.text;
        query->Query();
        ASSERT_EQ(messages.boxes.size(), 1u) << c.text.toStdString();
        EXPECT_EQ(messages.Last().text, c.message);
        EXPECT_EQ(messages.Last().title, QStringLiteral("错误提示"));
        EXPECT_EQ(assetFocus, 1);
        EXPECT_EQ(query->AssetCode(), before);
        EXPECT_EQ(sheet.GetRows(0), rows);
    }
    // The accepted sides of the two kinds.
    messages.Clear();
    query->SelectTab(3);
    query->Filter().assets = QStringLiteral("sykm101");
    query->Query();
    EXPECT_EQ(query->AssetCode(), QStringLiteral("sykm101"));
    query->Filter().assets = QStringLiteral("0201");
    query->Query();
    EXPECT_EQ(query->AssetCode(), QStringLiteral("0201"));
    EXPECT_TRUE(messages.boxes.empty());
}

// A look-up that cannot run is one failure: the gateway's box, no second look-up by code and no
// word that the class does not exist.
TEST_F(QueryTest, AnAssetClassLookUpThatCannotRunIsToldOnce)
{
    query->SelectTab(1);
    query->Filter().assets = QStringLiteral("0202");
    query->Query();
    const QString before = query->AssetCode();
    Exec(QStringLiteral("drop table CodeTable"));
    messages.Clear();
    assetFocus = 0;
    query->Filter().assets = QStringLiteral("现金");
    query->Query();
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.Last().text.startsWith("[ExecQuery]:")) << messages.Last().text.toStdString();
    EXPECT_EQ(assetFocus, 1);
    EXPECT_EQ(query->AssetCode(), before);
}

TEST_F(QueryTest, PickedAssetClassGoesIntoTheBoxOnlyWhenConfirmed)
{
    query->SelectTab(3);
    pickedClass = QStringLiteral("计算机设备");
    query->PickAssetClass();
    EXPECT_EQ(query->Filter().assets, QStringLiteral("计算机设备"));
    pickedClass.reset();
    query->PickAssetClass();
    EXPECT_EQ(query->Filter().assets, QStringLiteral("计算机设备"));
    EXPECT_EQ(pickerKinds, (QStringList{"1", "1"}));
    EXPECT_TRUE(query->AssetCode().isEmpty());  // it counts at the next query
}

TEST_F(QueryTest, ColumnBoxesActAtOnceAndAtEveryLoad)
{
    query->SelectTab(1);
    query->SetShowUnit(false);
    EXPECT_TRUE(sheet.IsColHidden(1, 0));
    EXPECT_FALSE(sheet.IsColHidden(10, 0));
    query->SetShowDplType(false);
    EXPECT_TRUE(sheet.IsColHidden(10, 0));
    query->SelectTab(3);
    query->Query();
    EXPECT_TRUE(sheet.IsColHidden(1, 0));
    EXPECT_TRUE(sheet.IsColHidden(10, 0));
    query->SetShowUnit(true);
    EXPECT_FALSE(sheet.IsColHidden(1, 0));
    // A declaration sheet has no such columns to hide.
    query->SelectTab(0);
    EXPECT_FALSE(sheet.IsColHidden(1, 0));
    EXPECT_FALSE(sheet.IsColHidden(10, 0));
}

TEST_F(QueryTest, DoubleClickOnAHeadingSortsTheLinesInTurnBelowTheTotalRow)
{
    Choose(QStringLiteral("1101"), QStringLiteral("江北省教育厅汇总"));
    query->SelectTab(1);
    query->Query();
    query->DoubleClick(4, 7);
    EXPECT_EQ(Listed(), (QStringList{"公务轿车", "暂付款", "台式计算机", "复印机"}));
    EXPECT_EQ(sheet.GetCellString(1, 10, 0), QStringLiteral("合计"));
    query->DoubleClick(4, 8);
    EXPECT_EQ(Listed(), (QStringList{"复印机", "台式计算机", "暂付款", "公务轿车"}));
    // Elsewhere, and on a declaration sheet, a double click does nothing.
    query->DoubleClick(4, 11);
    EXPECT_EQ(Listed(), (QStringList{"复印机", "台式计算机", "暂付款", "公务轿车"}));
    // ... and the next sort of the lines goes on in turn from where it was.
    query->SelectTab(0);
    query->DoubleClick(3, 7);
    query->SelectTab(1);
    query->Query();
    query->DoubleClick(4, 7);
    EXPECT_EQ(Listed(), (QStringList{"公务轿车", "暂付款", "台式计算机", "复印机"}));
}

TEST_F(QueryTest, ExportWritesTheShownSheetOrNothing)
{
    query->SelectTab(1);
    query->Query();
    workbook = PathIn(QStringLiteral("查询.xlsx"));
    query->ExportWorkbook();
    EXPECT_EQ(offeredNames, (QStringList{"行政单位申报处理明细表.xlsx"}));
    ASSERT_TRUE(QFileInfo::exists(workbook));
    EXPECT_EQ(messages.Texts(), (QStringList{"成功转出Excel文件"}));
    CellBook back;
    ASSERT_TRUE(ImportCellXlsx(back, workbook));
    EXPECT_EQ(back.GetCellString(2, 11, 0), QStringLiteral("公务轿车"));

    // An existing file kept by No, and a cancelled dialog: nothing written, nothing more said.
    messages.Clear();
    const QDateTime written = QFileInfo(workbook).lastModified();
    messages.Answer(kAnswerNo);
    query->ExportWorkbook();
    EXPECT_EQ(messages.Texts(), (QStringList{"文件已存在是否覆盖"}));
    EXPECT_EQ(QFileInfo(workbook).lastModified(), written);
    messages.Clear();
    workbook.clear();
    query->ExportWorkbook();
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(progress.last(), QString());
}

TEST_F(QueryTest, PrintSaysItWentToThePrinterOnlyWhenItDid)
{
    query->Print(false);
    query->Print(true);
    printOutcome = PrintOutcome::Failed;
    query->Print(false);
    EXPECT_EQ(printed, (std::vector<std::pair<int, bool>>{{0, false}, {0, true}, {0, false}}));
    EXPECT_EQ(messages.Texts(), (QStringList{"数据已发往打印机处理", "打印未能完成"}));
    EXPECT_EQ(sheet.PageSetup(), (std::array<int, 4>{1, 1, 0, 0}));
}

// The window from the main window's menu, a detail query through its controls, and its picture.
TEST_F(QueryTest, TheMainWindowOpensItAndItsControlsDriveTheQuery)
{
    RegisterSheetWindows();
    MainWindow main;
    main.resize(1366, 768);
    bool opened = false;
    ScopedModalRunner runner([&](QDialog& d) {
        auto* w = qobject_cast<QueryWindow*>(&d);
        EXPECT_NE(w, nullptr);
        if (!w) return 0;
        opened = true;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("数据查询"));
        EXPECT_EQ(Named<QLineEdit>(*w, "TxtUnit")->text(), QStringLiteral("江北省教育厅机关"));
        EXPECT_FALSE(Named<QComboBox>(*w, "CobPaltType")->isEnabled());
        // On the local file the units below are there only as collected: no choice to make.
        EXPECT_TRUE(Named<QComboBox>(*w, "CobSummed")->isHidden());
        EXPECT_EQ(Named<QComboBox>(*w, "CobPaltType")->currentText(), QStringLiteral("全部"));
        Named<QTabBar>(*w, "ST")->setCurrentIndex(1);
        for (QWidget* c :
             std::initializer_list<QWidget*>{Named<QComboBox>(*w, "CobPaltType"), Named<QComboBox>(*w, "CobDplType"),
                                             Named<QLineEdit>(*w, "TxtAssets"), Named<QPushButton>(*w, "CmdSelAssets"),
                                             Named<QCheckBox>(*w, "ChkUnit"), Named<QCheckBox>(*w, "ChkDplType")})
            EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
        Named<QComboBox>(*w, "CobPaltType")->setCurrentText(QStringLiteral("盘盈"));
        Named<QPushButton>(*w, "CmdOk")->click();
        const CellBook& b = *Named<CellView>(*w, "CellMain")->Book();
        EXPECT_EQ(b.GetCellString(2, 11, 0), QStringLiteral("复印机"));
        EXPECT_EQ(b.GetCellString(2, 12, 0), QStringLiteral("台式计算机"));
        Named<QCheckBox>(*w, "ChkDplType")->setChecked(false);
        EXPECT_TRUE(b.IsColHidden(10, 0));
        SavePicture(*w, QStringLiteral("query-window.png"), {}, [&] {
            QCoreApplication::processEvents();
            EXPECT_EQ(Named<CellView>(*w, "CellMain")->horizontalScrollBar()->maximum(), 0);
            EXPECT_GE(Named<QTabBar>(*w, "ST")->width(),
                      Named<QTabBar>(*w, "ST")->sizeHint().width());  // every tab whole
        });
        return 0;
    });
    main.Item(QStringLiteral("mnuSimpleQuery"))->trigger();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(messages.boxes.empty());
}
