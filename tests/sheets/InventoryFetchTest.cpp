#include "SheetsFixture.h"
#include "appcore/Globals.h"
#include "sheets/InventoryFetch.h"
#include "sheets/SheetLayout.h"

#include <algorithm>

class InventoryFetchTest : public SheetsTest {
protected:
    // The unit the window works for; the fetches are handed it and never read the current unit.
    void Use(const char* unitId) { unit = {QString::fromUtf8(unitId), QStringLiteral("当前单位")}; }
    // The shown amounts of the six fetched columns and of column 6 (not fetched) of a row.
    static QStringList Fetched(const CellBook& b, int row)
    {
        QStringList cells;
        for (const int c : {3, 4, 5, 14, 15, 16, 6}) cells << b.GetCellString(c, row, 0);
        return cells;
    }
    // Item rows as "name|amount|gain/loss|class|code", sorted: the query has no order of its own.
    static QStringList Items(const CellBook& b)
    {
        QStringList rows;
        for (int r = SBFloatSheet::kFirstLineRow; r < b.GetRows(0); ++r)
            rows << QStringList{b.GetCellString(1, r, 0), QString::number(b.GetCellDouble(3, r, 0), 'f', 2),
                                b.GetCellString(4, r, 0), b.GetCellString(5, r, 0), b.GetCellNote(5, r, 0)}
                        .join(QLatin1Char('|'));
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    SheetUnit unit;
    QString why;  // what a fetch hands the window
    static void Float(const QString& columns, const QString& values)
    {
        Exec(QStringLiteral("INSERT INTO Y2007FloatReportData (UnitID, DeptID, IndexRowPos, BaseRowPos, RSID, SheetID, ") + columns +
             QStringLiteral(") VALUES ('110110', '00', (select count(*) from Y2007FloatReportData) + 100, 16, ") + values +
             QLatin1Char(')'));
    }
};

TEST_F(InventoryFetchTest, AdministrativeFiguresLandInTheirItemCellsAndTheOtherAmountsStay)
{
    Use("110100");
    CellBook b;
    OpenTemplate(b, SBFixSheet::TemplatePath(0));
    for (int r = 9; r <= 23; ++r)
        for (const int c : {3, 14, 6})
            if (b.IsCellEditable(c, r, 0)) b.SetCellDouble(c, r, 0, 1);  // old values; the totals add them up
    // The template's totals and a cell not for editing inside the block.
    const QString total = b.GetFormula(4, 9, 0);
    ASSERT_FALSE(total.isEmpty());
    b.SetCellDouble(15, 23, 0, 77);
    b.SetCellInput(15, 23, 0, kCellInputDisplay);
    EXPECT_TRUE(XZGetFRomQC(b, unit.id, why));
    // Source row 7 is row 9 (items 1 and 16), row 10 gives row 12: column 11 holding 2500 lands in column 15.
    EXPECT_EQ(Fetched(b, 9), (QStringList{"34,661,795.60", b.GetCellString(4, 9, 0), "167,200.00", "376,000.00", "2,500.00", "", "1.00"}));
    EXPECT_EQ(b.GetFormula(4, 9, 0), total);
    EXPECT_EQ(Fetched(b, 12), (QStringList{"", "", "", "356,800.00", "2,500.00", "", "1.00"}));
    EXPECT_EQ(Fetched(b, 17), (QStringList{"28,763,500.00", "19,300.00", "159,200.00", "34,285,795.60", "19,300.00", "169,700.00", "1.00"}));
    EXPECT_EQ(Fetched(b, 23), (QStringList{"34,661,795.60", "19,300.00", "167,200.00", "34,661,795.60", "77.00", "169,700.00", "1.00"}));
    // Rows without figures end up empty in the fetched columns.
    EXPECT_EQ(Fetched(b, 20), (QStringList{"", "", "", "", "", "", "1.00"}));
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(InventoryFetchTest, InstitutionFiguresReachRow36AndNullsStayEmpty)
{
    Use("110120");
    Exec(QStringLiteral("INSERT INTO Y2007FixReportData (UnitID, DeptID, RSID, SheetID, Cell, DataValue, RowPos, ColPos) "
                        "VALUES ('110120', '00', 4, 1, 'D8', NULL, 8, 4)"));
    CellBook b;
    OpenTemplate(b, SBFixSheet::TemplatePath(1));
    b.SetCellDouble(4, 10, 0, 5);
    EXPECT_TRUE(SYGetFRomQC(b, unit.id, why));
    EXPECT_EQ(Fetched(b, 9), (QStringList{"16,510,050.00", "48,700.00", "103,400.00", "565,500.00", "", "6,000.00", ""}));
    EXPECT_EQ(b.GetCellString(4, 10, 0), QString());
    EXPECT_EQ(Fetched(b, 36), (QStringList{"16,510,050.00", "48,700.00", "103,400.00", "16,510,050.00", "54,700.00", "109,400.00", ""}));
    // The administrative report set is not read for an institution sheet.
    Use("110100");
    EXPECT_TRUE(SYGetFRomQC(b, unit.id, why));
    EXPECT_EQ(Fetched(b, 9), QStringList(7, QString()));
}

TEST_F(InventoryFetchTest, AFigureThatIsNoNumberStopsTheFetchWithALoggedError)
{
    Use("110100");
    Exec(QStringLiteral("update Y2007FixReportData set DataValue='abc' where UnitID='110100' and Cell='C13'"));
    CellBook b;
    OpenTemplate(b, SBFixSheet::TemplatePath(0));
    EXPECT_FALSE(XZGetFRomQC(b, unit.id, why));
    EXPECT_EQ(b.GetCellString(3, 9, 0), QStringLiteral("4,068,545.60"));  // the total of the items written before
    EXPECT_EQ(b.GetCellString(3, 15, 0), QString());                     // the bad one
    EXPECT_TRUE(messages.boxes.empty());  // the window tells it
    EXPECT_TRUE(why.startsWith(QStringLiteral("[XZGetFRomQC]:13-"))) << why.toStdString();
    EXPECT_TRUE(ErrorLogText().contains(QStringLiteral("[XZGetFRomQC]:")));
}

TEST_F(InventoryFetchTest, AdministrativeItemsBecomeDetailLines)
{
    Use("110100");
    CellBook b;
    OpenTemplate(b, SBFloatSheet::TemplatePath(0));
    QStringList progress;
    EXPECT_TRUE(qcToShu(b, 0, [&](const QString& t) { progress << t; }, QString(), true, unit));
    EXPECT_EQ(progress, (QStringList{"清查数据提取...", "数据展现..."}));
    EXPECT_EQ(b.GetCellString(1, 6, 0), QStringLiteral("&L填报单位：当前单位"));
    // Gains as they stand, losses negated; the liability account 暂存款 the other way round; the
    // securities row with 0 in both columns is not fetched.
    EXPECT_EQ(Items(b), (QStringList{"代收考务费|-2500.00|盘盈|暂存款|xzkm303",
                                     "公务轿车|-156000.00|损失|载客汽车|0401",
                                     "台式计算机|6800.00|盘盈|计算机设备|0201",
                                     "复印机|12500.00|盘盈|办公设备|0202",
                                     "激光打印机|-3200.00|损失|办公设备|0202",
                                     "预付会议费（对方单位已撤销）|-8000.00|损失|暂付款|xzkm104"}));
    EXPECT_EQ(b.GetRows(0), 16);  // rows 10 to 15, nothing after them
    for (int r = 10; r <= 15; ++r) {
        EXPECT_EQ(b.GetCellString(0, r, 0), QStringLiteral("110100"));
        EXPECT_EQ(b.GetCellDouble(2, r, 0), r - 9);
        EXPECT_EQ(b.GetCellString(9, r, 0), QString());
        EXPECT_EQ(b.GetDroplistItems(9, r, 0), (QStringList{"单位处理", "部门处理", "财政部处理"}));
        EXPECT_EQ(b.GetDroplistItems(4, r, 0), (QStringList{"盘盈", "损失", "挂账"}));
    }
}

TEST_F(InventoryFetchTest, InstitutionItemsOfLiabilityAccountsKeepTheLossPositive)
{
    Use("110120");
    CellBook b;
    OpenTemplate(b, SBFloatSheet::TemplatePath(1));
    EXPECT_TRUE(qcToShu(b, 1, {}, QStringLiteral("考试院"), false, unit));
    EXPECT_EQ(b.GetCellString(1, 6, 0), QStringLiteral("&L填报单位：考试院"));
    EXPECT_EQ(Items(b), (QStringList{"笔记本电脑|7200.00|盘盈|计算机设备|0201",
                                     "网上巡查监控设备|38500.00|盘盈|通信及监控设备|0601",
                                     "考务用车|-98000.00|损失|载客汽车|0401",
                                     "考场桌椅|-5400.00|损失|家具|1001",
                                     "职工个人借款|3000.00|盘盈|其他应收款|sykm110",
                                     "预收培训费|6000.00|损失|预收账款|sykm404"}));
    EXPECT_EQ(b.GetCellControl(9, 10, 0), kCellControlNone);  // not editable: no lists
}

// The inventory's rows as the local file and a real server select them.
class InventoryFetchOnEveryKind : public InventoryFetchTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, InventoryFetchOnEveryKind, ::testing::Values(0, kDBTypePostgreSql), DatabaseKindName);

TEST_P(InventoryFetchOnEveryKind, OnlyQualifyingInventoryRowsAreFetched)
{
    Use("110110");
    // Gain with its required text column empty; a code outside the sheet's table; a loss with a
    // null amount and a null name; an account row with 0.
    Float(QStringLiteral("STR2, STR5, NUM11"), QStringLiteral("1, 14, '0201', '无说明', 100"));
    Float(QStringLiteral("STR2, STR5, NUM12, STR14"), QStringLiteral("1, 15, '0401', '错表', 100, 'x'"));
    Float(QStringLiteral("STR2"), QStringLiteral("1, 15, '0203'"));
    Float(QStringLiteral("STR2, NUM9, NUM10"), QStringLiteral("1, 7, '零', 0, 0"));
    CellBook b;
    OpenTemplate(b, SBFloatSheet::TemplatePath(0));
    EXPECT_TRUE(qcToShu(b, 0, {}, QString(), true, unit));
    EXPECT_EQ(Items(b), (QStringList{"|0.00|损失|通用机械设备|0203",
                                     "多媒体投影仪|4500.00|盘盈|广播电视及录播设备|0602",
                                     "笔记本电脑|-5600.00|损失|计算机设备|0201",
                                     "职工借款|1200.00|盘盈|暂付款|xzkm104"}));
}

TEST_F(InventoryFetchTest, AUnitWithoutItemsKeepsTheEmptyRowAsLineOneWithItsLists)
{
    Use("110130");
    CellBook b;
    OpenTemplate(b, SBFloatSheet::TemplatePath(0));
    EXPECT_TRUE(qcToShu(b, 0, {}, QString(), true, unit));
    EXPECT_EQ(b.GetRows(0), 11);
    EXPECT_EQ(b.GetCellString(2, 10, 0), QStringLiteral("1"));
    EXPECT_EQ(b.GetCellControl(4, 10, 0), kCellControlDropList);
    EXPECT_EQ(b.GetCellControl(9, 10, 0), kCellControlDropList);
}

// A refused read is a failure, told once: the empty sheet it leaves is no unit's items.
TEST_F(InventoryFetchTest, ARefusedQueryWritesNoRowFailsAndLeavesTheProgressText)
{
    Use("110100");
    Exec(QStringLiteral("drop table Y2007FloatReportData"));
    CellBook b;
    OpenTemplate(b, SBFloatSheet::TemplatePath(0));
    QStringList progress;
    EXPECT_FALSE(qcToShu(b, 0, [&](const QString& t) { progress << t; }, QString(), true, unit));
    EXPECT_EQ(progress, (QStringList{"清查数据提取..."}));
    EXPECT_EQ(b.GetRows(0), 11);
    EXPECT_EQ(b.GetCellString(1, 6, 0), QStringLiteral("&L填报单位：当前单位"));
    EXPECT_EQ(messages.boxes.size(), 1u);  // the gateway's report only
}

TEST(InventoryItemsSql, PartsKeepTheirTextsAndQuoteTheUnit)
{
    gDBType = 1;
    const QString sql = InventoryItemsSql(0, QStringLiteral("O'K"));
    EXPECT_EQ(sql.count(QStringLiteral("  Union all  ")), 27);
    EXPECT_TRUE(sql.startsWith(QStringLiteral(
        "SELECT a.Str5 AS A, a.Num16 AS C, '盘盈' AS D, a.str2 as E1,b.Name AS E2 FROM Y2007FloatReportData a, CodeTable b "
        "WHERE a.unitid='O''K' and a.RSID = 1 AND a.SheetID =10 AND a.baserowpos =16 and a.Str2 = b.Code and "
        "b.codetableid='realtyassets' and  (a.Str29<>'' )  Union all  SELECT a.Str5 AS A, -1 * (a.Num18 ) AS C, '损失'")));
    EXPECT_TRUE(sql.contains(QStringLiteral(
        "SELECT a.Str2 AS A, a.Num11 AS C, '盘盈' AS D, 'xzkm103' as E1,'有价证券' AS E2 FROM Y2007FloatReportData a "
        "WHERE a.unitid='O''K' and a.RSID = 1 AND a.SheetID =6 AND a.baserowpos =16 and a.num11<>0")));
    EXPECT_EQ(InventoryItemsSql(1, QStringLiteral("x")).count(QStringLiteral("  Union all  ")), 37);
    EXPECT_EQ(NonEmptyStrCond(14), QStringLiteral(" (a.Str14<>'' )"));
    gDBType = 2;
    EXPECT_EQ(NonEmptyStrCond(22), QStringLiteral(" (a.Str22<>'' or a.Str22 is not null )"));
    gDBType = 0;
}
