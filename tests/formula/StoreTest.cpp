/*
 * Exercises the store that holds one unit's fixed and floating figures in memory, and the list
 * helpers that work on such records. The first fixture seeds a database and follows figures from
 * loading through changing to writing back. The second builds records by hand and checks insertion
 * order, column padding, conversion by cell type and lookups. Lists hold shared pointers, so a
 * list copied or filtered from the store still refers to the same records. Some failures appear as
 * message boxes and others wait in the engine until they are taken, and the tests check which is
 * which.
 */
#include "../framework/FrameworkFixture.h"
#include "db/DBTable.h"
#include "framework/FrameworkGlobals.h"
#include "formula/CountUtils.h"

namespace {

// Gives each record as sheet!cell=value, so that one comparison covers both content and order.
QStringList FixCells(const FixList& list)
{
    QStringList out;
    for (const auto& r : list) out << QStringLiteral("%1!%2=%3").arg(r->sheetid()).arg(r->cell().toString()).arg(r->datavalue());
    return out;
}

// Shows an invalid variant as <unset>, which keeps a place never filled apart from one holding an
// empty string.
QStringList Items(const CollectionPtr& items)
{
    QStringList out;
    for (const QVariant& v : *items) out << (v.isValid() ? v.toString() : QStringLiteral("<unset>"));
    return out;
}

// Unit 110100 has figures in report sets 1 and 2; set 1 is current. Sheet 2 of set 1 has three
// column pairs, sheet 3 two; sheet 2 of set 2 has five.
class UnitStore : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        Exec(QStringLiteral("INSERT INTO Unit(UnitID,UnitName,UnitType,IsValid) VALUES('110100','A','0',1)"));
        Exec(QStringLiteral("INSERT INTO Sheet(RSID,SheetID,ColNumber) VALUES(1,1,0),(1,2,3),(1,3,2),(2,2,5)"));
        // The rows are out of sheet order on purpose of the checks below, and include a second
        // department, a second report set and another unit, so a load that misses a filter or the
        // ordering shows up.
        Exec(QStringLiteral("INSERT INTO FixReportData(UnitID,DeptID,RSID,SheetID,Cell,DataValue,RowPos,ColPos) VALUES"
                            "('110100','00',1,3,'A1',7,1,1),('110100','00',1,1,'B5',1,5,2),"
                            "('110100','01',1,1,'C5',2,5,3),('110100','00',2,1,'B5',99,5,2),"
                            "('110110','00',1,1,'B5',50,5,2)"));
        // All five number columns are filled although the sheets of set 1 declare three and two,
        // so the load has to cut each row to its sheet's count.
        Exec(QStringLiteral("INSERT INTO FloatReportData(UnitID,DeptID,RSID,SheetID,IndexRowPos,RowPos,BaseRowPos,"
                            "STR1,NUM1,NUM2,NUM3,NUM4,NUM5) VALUES"
                            "('110100','00',1,2,1,13,12,'a',1,2,3,4,5),('110100','00',1,3,1,5,4,'x',4,5,6,7,8),"
                            "('110100','00',2,2,1,13,12,'z',9,9,9,9,9)"));
        auto set = std::make_shared<CReportSet>();
        set->SetRsid(1);
        SetCurReportSet(set);
    }
    CCountUtils engine;
};

TEST_F(UnitStore, ALoadTakesTheCurrentReportSetAndEachSheetsColumnCount)
{
    // An empty department takes in all departments, which is why C5 of department 01 appears
    // below. The last argument limits the sheets: 100 lets sheets 1 to 3 through, while 1 further
    // down leaves only sheet 1.
    ASSERT_TRUE(engine.InitUnitData(QStringLiteral("110100"), QString(), 100));
    EXPECT_EQ(engine.LoadedUnit(), QStringLiteral("110100"));
    // Sheet 3 was inserted first but comes last. The 99 of report set 2 and the 50 of unit 110110
    // are absent.
    EXPECT_EQ(FixCells(*engine.UnitFixData()), (QStringList{"1!B5=1", "1!C5=2", "3!A1=7"}));
    const FloatList& rows = *engine.UnitFloatData();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->sheetid(), 2);
    EXPECT_EQ(Items(rows[0]->DouColValue()), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(rows[1]->sheetid(), 3);
    EXPECT_EQ(Items(rows[1]->DouColValue()), (QStringList{"4", "5"}));
    // The second text column is null in the database and arrives as an invalid variant, not as an
    // empty string.
    EXPECT_EQ(Items(rows[1]->StrColValue()), (QStringList{"x", "<unset>"}));
    EXPECT_TRUE(messages.boxes.empty());

    ASSERT_TRUE(engine.InitUnitData(QStringLiteral("110100"), QStringLiteral("00"), 1));
    EXPECT_EQ(FixCells(*engine.UnitFixData()), (QStringList{"1!B5=1"}));
    EXPECT_TRUE(engine.UnitFloatData()->empty());
}

TEST_F(UnitStore, AFailedLoadLeavesNoFiguresOfTheUnitBeforeAndHandsBackItsWords)
{
    ASSERT_TRUE(engine.InitUnitData(QStringLiteral("110100"), QString(), 100));
    // Keeps the first list alive through its shared pointer. Its size at the end shows that a new
    // load puts another list in place instead of emptying the one handed out.
    const FixListPtr handedOut = engine.UnitFixData();
    Exec(QStringLiteral("DROP TABLE FloatReportData"));

    EXPECT_FALSE(engine.InitUnitData(QStringLiteral("110110"), QString(), 100));
    // Unit 110110 does have a fixed figure, so the empty list shows that a failed floating read
    // leaves no fixed figures either.
    EXPECT_TRUE(engine.UnitFixData()->empty());
    EXPECT_TRUE(engine.UnitFloatData()->empty());
    EXPECT_TRUE(engine.LoadedUnit().isEmpty());
    // The unit cannot be read either, and the gateway says what the database refused: both tell
    // it themselves. The load's own failure is the caller's to tell.
    EXPECT_EQ(messages.Texts(), (QStringList{QStringLiteral("取单位信息出错"),
                                             QStringLiteral("[ExecQuery]:1-no such table: FloatReportData")}));
    EXPECT_EQ(engine.TakeFailures(), QStringList{QStringLiteral("单位110110的报表数据读取失败，未计算。")});
    // The list handed out before is the caller's and stays as it was.
    EXPECT_EQ(handedOut->size(), 3u);
}

TEST_F(UnitStore, WithoutCurrentReportSetNothingIsLoaded)
{
    SetCurReportSet(nullptr);
    EXPECT_FALSE(engine.InitUnitData(QStringLiteral("110100"), QString(), 100));
    EXPECT_TRUE(engine.UnitFixData()->empty());
    EXPECT_TRUE(messages.boxes.empty());
    // Both steps record error 91, object not set: first the refresh of the unit, then the load
    // itself. Neither opens a box.
    const QStringList failures = engine.TakeFailures();
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("[RefreshUnitInfo]:91-")));
    EXPECT_TRUE(failures[1].startsWith(QStringLiteral("[InitUnitData]:91-")));
}

TEST_F(UnitStore, AnUnreadableUnitIsSaidAndTheCallersTransactionIsLeftToTheCaller)
{
    EXPECT_NE(RefreshUnitInfo(QStringLiteral("110100")), nullptr);
    // The failed lookup happens inside an open transaction. The commit below can only succeed if
    // the lookup has neither committed nor rolled it back.
    ASSERT_TRUE(gDBTable.BeginTrans());
    EXPECT_EQ(RefreshUnitInfo(QStringLiteral("999")), nullptr);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral("取单位信息出错"));
    EXPECT_TRUE(gDBTable.CommitTrans());
}

TEST_F(UnitStore, RecordsAreWrittenBackThroughTheDataAccessClasses)
{
    ASSERT_TRUE(engine.InitUnitData(QStringLiteral("110100"), QStringLiteral("00"), 100));
    // The copies are new lists of the same records, so the changes below act on the records the
    // engine loaded.
    const FixList fixed = *engine.UnitFixData();
    const FloatList floating = *engine.UnitFloatData();
    DeleteFixData(fixed);
    DeleteFloatData(floating);
    // The one row left is C5 of department 01, which was not loaded and so must not be deleted.
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM FixReportData WHERE RSID=1 AND UnitID='110100'")), QStringList{"1"});
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM FloatReportData WHERE RSID=1")), QStringList{"0"});

    // The list is in sheet order, so the first record is B5 of sheet 1.
    fixed[0]->SetDatavalue(11);
    // Column places count from 1, so place 2 is NUM2.
    SetFloatRowSubValue(floating[0]->DouColValue(), 2, QStringLiteral("20"));
    InsertFixData(fixed);
    InsertFloatData(floating);
    EXPECT_EQ(Rows(QStringLiteral("SELECT Cell,DataValue FROM FixReportData WHERE RSID=1 AND DeptID='00' AND UnitID='110100' ORDER BY SheetID")),
              (QStringList{"B5|11", "A1|7"}));
    // The row of sheet 3 was loaded with two number columns, so the 6 it had in NUM3 is not
    // written back and the column is null.
    EXPECT_EQ(Rows(QStringLiteral("SELECT SheetID,NUM1,NUM2,NUM3 FROM FloatReportData WHERE RSID=1 ORDER BY SheetID")),
              (QStringList{"2|1|20|3", "3|4|5|<null>"}));
}

class StoreLists : public FrameworkTest {
protected:
    // Sets the value to 0, so these records print as =0 in the comparisons.
    static std::shared_ptr<CFixReportData> Fix(qint32 sheet, const char* cell, qint32 row = 0)
    {
        auto r = std::make_shared<CFixReportData>();
        r->SetSheetid(sheet);
        r->SetCell(QString::fromLatin1(cell));
        r->SetRowPos(row);
        r->SetDatavalue(0);
        return r;
    }
    static std::shared_ptr<CFloatReportData> Row(qint32 sheet, qint32 index, qint32 base = 12)
    {
        auto r = std::make_shared<CFloatReportData>();
        r->SetSheetid(sheet);
        r->SetIndexRowPos(index);
        r->SetBaseRowPos(base);
        return r;
    }
    CCountUtils engine;
};

TEST_F(StoreLists, AdditionsKeepSheetOrderAndAFloatingRowReplacesItsKey)
{
    // A new record goes behind the last one of its sheet, or to the end when its sheet is the
    // highest. Fixed cells are not matched by name, so the second A1 of sheet 3 is kept beside the
    // first.
    FixList fixed{Fix(1, "A1"), Fix(3, "A1"), Fix(3, "B1"), Fix(5, "A1")};
    AddColl(fixed, Fix(3, "C1"));
    AddColl(fixed, Fix(9, "A1"));
    AddColl(fixed, Fix(3, "A1"));
    EXPECT_EQ(FixCells(fixed), (QStringList{"1!A1=0", "3!A1=0", "3!B1=0", "3!C1=0", "3!A1=0", "5!A1=0", "9!A1=0"}));

    FloatList floating{Row(1, 1), Row(2, 1), Row(2, 2), Row(4, 1)};
    const auto later = Row(2, 1);
    // A floating row is identified by sheet and index. The old row (2,1) is taken out and the new
    // one goes behind the remaining row of sheet 2, so it ends at position 2 and the size stays 4.
    engine.AddFloatColl(floating, later);
    ASSERT_EQ(floating.size(), 4u);
    EXPECT_EQ(floating[2], later);
    EXPECT_EQ(floating[1]->IndexRowPos(), 2);
    EXPECT_EQ(floating[3]->sheetid(), 4);

    FixLists units{std::make_shared<FixList>(FixList{Fix(2, "A1")}), std::make_shared<FixList>(FixList{Fix(4, "A1")}),
                   std::make_shared<FixList>(FixList{Fix(2, "B1")})};
    RemoveFixSheetColl(units, 2);
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0]->front()->sheetid(), 4);
}

TEST_F(StoreLists, AColumnValueTakesItsOwnPlacePaddingAShorterRow)
{
    auto items = std::make_shared<EntityCollection>(EntityCollection{"a", "b", "c"});
    // Place 5 in a list of three first needs a fourth place, which is padded with an invalid
    // variant.
    SetFloatRowSubValue(items, 5, QStringLiteral("e"));
    EXPECT_EQ(Items(items), (QStringList{"a", "b", "c", "<unset>", "e"}));
    SetFloatRowSubValue(items, 1, QStringLiteral("z"));
    EXPECT_EQ(Items(items), (QStringList{"z", "b", "c", "<unset>", "e"}));
    // A null list is ignored and raises no message.
    SetFloatRowSubValue(nullptr, 1, QStringLiteral("z"));
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(StoreLists, ComputedAndEnteredValuesFillRecordsByCellType)
{
    struct FixCase {
        const char* type;
        bool valueSet;
        const char* text;
        double datavalue;
        const char* textValue;  // nullptr: none
    };
    // When a value is set it is stored and the text is ignored, even for type S. Otherwise the
    // type decides: D turns 2007-03-15 into 20070315, M turns 2007/3/15 into 200703, text that is
    // no date gives 0, A is read as a number, and S keeps the text itself.
    const FixCase cases[] = {
        {"N", true, "", 2.5, nullptr},
        {"D", false, "2007-03-15", 20070315, nullptr},
        {"M", false, "2007/3/15", 200703, nullptr},
        {"D", false, "not a date", 0, nullptr},
        {"A", false, "12.5", 12.5, nullptr},
        {"S", false, "text", 0, "text"},
        {"S", true, "text", 2.5, nullptr},
    };
    for (const FixCase& c : cases) {
        CCell cell;
        cell.SetRsid(1);
        cell.SetSheetid(4);
        cell.SetCell(QStringLiteral("B7"));
        cell.SetRowPos(7);
        cell.SetColPos(2);
        cell.SetCellType(QString::fromLatin1(c.type));
        CFixReportData record;
        engine.SetFixDataValue(record, cell, QStringLiteral("110100"), QStringLiteral("00"), c.valueSet, 2.5, true,
                               QString::fromUtf8(c.text));
        EXPECT_EQ(record.datavalue(), c.datavalue) << c.type << " " << c.text;
        EXPECT_EQ(record.TextValue().isValid(), c.textValue != nullptr) << c.type << " " << c.text;
        if (c.textValue) {
            EXPECT_EQ(record.TextValue().toString(), QString::fromUtf8(c.textValue));
        }
        EXPECT_EQ(record.cell().toString(), QStringLiteral("B7"));
        EXPECT_EQ(record.RowPos(), 7);
        EXPECT_EQ(record.sheetid(), 4);
    }

    CCell month;
    month.SetRsid(1);
    month.SetSheetid(4);
    month.SetRowPos(12);
    month.SetColPos(3);
    month.SetCellType(QStringLiteral("M"));
    CSheet sheet;
    sheet.SetColNumber(4);
    CFloatReportData row;
    // Creates one place for each declared column, filled with empty strings, not invalid variants.
    engine.InitInsertFloatSD(row, sheet);
    EXPECT_EQ(Items(row.DouColValue()), (QStringList{"", "", "", ""}));
    // Column position 3 selects the third place. The index is the row passed in, 15, while the
    // base row comes from the cell definition, 12. Unlike the fixed case above, a type M cell in a
    // floating row keeps the day.
    engine.SetFloatDataValue(row, 15, month, QStringLiteral("110100"), QStringLiteral("00"), false, 0, true,
                             QStringLiteral("2007-03-15"));
    EXPECT_EQ(Items(row.DouColValue()), (QStringList{"", "", "20070315", ""}));
    EXPECT_EQ(row.IndexRowPos(), 15);
    EXPECT_EQ(row.BaseRowPos(), 12);
    month.SetCellType(QStringLiteral("S"));
    // The set value wins over the text here too and goes to the number columns. It is stored as
    // 0.3, without the binary remainder of 0.1 + 0.2.
    engine.SetFloatDataValue(row, 15, month, QStringLiteral("110100"), QStringLiteral("00"), true, 0.1 + 0.2, true,
                             QStringLiteral("ignored"));
    EXPECT_EQ(Items(row.DouColValue()), (QStringList{"", "", "0.3", ""}));
    EXPECT_TRUE(Items(row.StrColValue()).join(QString()).isEmpty());

    // A sheet whose column count was never set gives error 6. The row then loses its four places,
    // and the failure waits in the engine without a box.
    CSheet neverRead;
    engine.InitInsertFloatSD(row, neverRead);
    EXPECT_TRUE(row.DouColValue()->isEmpty());
    EXPECT_TRUE(messages.boxes.empty());
    const QStringList failures = engine.TakeFailures();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("[InitInsertFloatSD]:6-")));
}

TEST_F(StoreLists, LookupsAndRowFiltersReturnTheStoresOwnRecords)
{
    FixList fixed{Fix(2, "A5", 5), Fix(2, "A6", 6), Fix(2, "A7", 7), Fix(2, "Z0", 0), Fix(3, "A5", 5)};
    // The last five arguments are row numbers to match. Zero is no neutral filler, since it
    // matches the record Z0 in row 0.
    const FixListPtr rows57 = GetCellValues(fixed, 2, 5, 7, 0, 0, 0);
    ASSERT_NE(rows57, nullptr);
    EXPECT_EQ(FixCells(*rows57), (QStringList{"2!A5=0", "2!A7=0", "2!Z0=0"}));
    // Compares pointers: the result shares the store's records and does not copy them.
    EXPECT_EQ(rows57->front(), fixed.front());

    FloatList floating{Row(4, 1, 12), Row(4, 2, 12), Row(4, 3, 13), Row(5, 1, 12)};
    // Only the row number of C12 matters: it is compared with the base row, which selects the
    // first two rows of sheet 4.
    const FloatListPtr group = GetFloatCellValues(floating, nullptr, 4, QStringLiteral("C12"));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->size(), 2u);
    EXPECT_EQ((*group)[1], floating[1]);
    CCell def;
    def.SetSheetid(4);
    def.SetRowPos(13);
    // With a cell definition given, sheet and row come from it, and the -1 and the empty name go
    // unused.
    EXPECT_EQ(GetFloatCellValues(floating, &def, -1, QString())->size(), 1u);

    const FloatLists units{std::make_shared<FloatList>(FloatList{Row(4, 1, 12)}),
                           std::make_shared<FloatList>(FloatList{Row(4, 1, 14)}),
                           std::make_shared<FloatList>(FloatList{Row(4, 1, 13), Row(4, 2, 12)})};
    // Selects whole units, not rows: a unit stays if at least one of its rows has the base row
    // asked for. The third unit qualifies through its second row, and the result holds its
    // complete list. The 99s match nothing.
    const FloatListsPtr withRow12 = GetCellValues2(units, 4, 12, 99, 99, 99, 99);
    ASSERT_NE(withRow12, nullptr);
    ASSERT_EQ(withRow12->size(), 2u);
    EXPECT_EQ((*withRow12)[1], units[2]);

    const FixLists fixedUnits{std::make_shared<FixList>(FixList{Fix(2, "A5")}),
                              std::make_shared<FixList>(FixList{Fix(2, "B5"), Fix(2, "A5")})};
    // The overload for several units finds the cell in each of them, whatever its position in the
    // list.
    EXPECT_EQ(GetFixCellValues(fixedUnits, nullptr, 2, QStringLiteral("A5"))->size(), 2u);

    // A lookup that fails is logged only and gives no list.
    EXPECT_EQ(GetFixCellValues(fixed, nullptr, -1, QString()), nullptr);
    EXPECT_TRUE(messages.boxes.empty());
    // With neither a definition nor a sheet number the lookup ends in error 91.
    EXPECT_TRUE(ErrLog().contains(QStringLiteral("[GetFixCellValues]:91-")));
}

}  // namespace
