/*
 * Checks the stored values of fixed cells, which may live in a plain table or in one whose name
 * starts with a year prefix. Statement texts and number formatting are tested without data; the
 * other tests read and change the demo database. A prefix comes from the call or, when that is
 * empty, from the global one, and it becomes part of the table name. Prefix and order texts
 * therefore have to pass a check before a read is run.
 */
#include "FrameworkFixture.h"
#include "framework/FixReportData.h"
#include "framework/FrameworkGlobals.h"

#include <cmath>
#include <limits>

namespace {

// Fills all five parts of the key, with the department fixed at 00. Without further values such a
// record serves for a lookup or delete but gives Update nothing to set.
std::shared_ptr<CFixReportData> Cell(const char* unit, qint32 rsid, qint32 sheet, const char* cell)
{
    auto c = std::make_shared<CFixReportData>();
    c->SetUnitID(QString::fromUtf8(unit));
    c->SetDeptid(QStringLiteral("00"));
    c->SetRsid(rsid);
    c->SetSheetid(sheet);
    c->SetCell(QString::fromUtf8(cell));
    return c;
}

TEST(FixReportDataRecord, StatementTextsOfTheWorkedExamples)
{
    const auto key = Cell("110100", 3, 1, "C7");
    const auto value = Cell("110100", 3, 1, "C7");
    value->SetDatavalue(34661795.6);
    // The clone gets the memo, so value keeps its six columns for the plain insert and update
    // cases.
    const auto memo = value->Clone();
    memo->SetMemoNo(QStringLiteral("M1"));
    const auto based = Cell("110100", 3, 1, "C7");
    based->SetBaseCell(QStringLiteral("A1"));
    based->SetBaserow(2);
    based->SetAdjustType(1);
    based->SetYearId(2007);  // held only
    CFixReportData adjusted;
    adjusted.SetAdjustType(1);
    CFixReportData unsetKey;
    unsetKey.SetUnitID(QStringLiteral("110100"));

    // Insert and update list their columns in different orders: BaseCell comes before BaseRow in
    // the first and after it in the second. Selects writes its conditions without the alias,
    // though its default order uses it. The prefix Y2007 is put straight in front of
    // FixReportData.
    ExpectTexts({
        {"key, unset parts", [&] { return CFixReportDataDAO().getPKSql(unsetKey); },
         "UnitID='110100' AND DeptID='' AND RSID=-2147483648 AND SheetID=-2147483648 AND Cell=''"},
        {"insert, six", [&] { return EntitySql::Insert(*value); },
         "INSERT INTO FixReportData(UnitID,DeptID,RSID,SheetID,Cell,DataValue) VALUES('110100','00',3,1,'C7',34661795.6)"},
        {"insert, memo last", [&] { return EntitySql::Insert(*memo); },
         "INSERT INTO FixReportData(UnitID,DeptID,RSID,SheetID,Cell,DataValue,MemoNo) "
         "VALUES('110100','00',3,1,'C7',34661795.6,'M1')"},
        {"insert, base cell before base row", [&] { return EntitySql::Insert(*based); },
         "INSERT INTO FixReportData(UnitID,DeptID,RSID,SheetID,Cell,AdjustType,BaseCell,BaseRow) "
         "VALUES('110100','00',3,1,'C7',1,'A1',2)"},
        {"update", [&] { return EntitySql::Update(*value); },
         "UPDATE FixReportData SET DataValue=34661795.6 WHERE UnitID='110100' AND DeptID='00' AND RSID=3 AND SheetID=1 "
         "AND Cell='C7'"},
        {"update, base row before base cell", [&] { return EntitySql::Update(*based); },
         "UPDATE FixReportData SET AdjustType=1,BaseRow=2,BaseCell='A1' WHERE UnitID='110100' AND DeptID='00' AND "
         "RSID=3 AND SheetID=1 AND Cell='C7'"},
        {"update, key only", [&] { return EntitySql::Update(*key); }, nullptr},
        {"delete", [&] { return EntitySql::Delete(*key); },
         "DELETE FROM FixReportData WHERE UnitID='110100' AND DeptID='00' AND RSID=3 AND SheetID=1 AND Cell='C7'"},
        {"deletes", [&] { return EntitySql::Deletes(adjusted); }, "DELETE FROM FixReportData WHERE AdjustType=1 AND 1=1"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(CFixReportData()); }, nullptr},
        {"selects, no alias", [&] { return EntitySql::Selects(adjusted, QString()); },
         "SELECT * FROM FixReportData a WHERE AdjustType=1 AND 1=1 ORDER BY a.unitid,a.deptid,a.rsid,a.SheetID,a.RowPos,a.ColPos"},
        {"selects, year table and the engine's order",
         [&] { return EntitySql::Selects(adjusted, SelectText{.order = QStringLiteral("Sheetid,rowpos,colpos"), .prefix = QStringLiteral("Y2007")}); },
         "SELECT * FROM Y2007FixReportData a WHERE AdjustType=1 AND 1=1 ORDER BY Sheetid,rowpos,colpos"},
        {"select all", [&] { return EntitySql::SelectAll(CFixReportData::Description(), QString()); },
         "SELECT * FROM FixReportData ORDER BY UnitID,DeptId,RSID,SheetID,Cell"},
        {"select by key, year table", [&] { return EntitySql::SelectByPK(*key, QStringLiteral("Y2008")); },
         "SELECT * FROM Y2008FixReportData WHERE UnitID='110100' AND DeptID='00' AND RSID=3 AND SheetID=1 AND Cell='C7'"},
    });
}

TEST(FixReportDataRecord, NumbersAreWrittenShortestAndReadBackTheSame)
{
    // The values include a fraction without a finite decimal form, very small and very large
    // exponents and the largest double. Each must return exactly, hence the strict comparison
    // below.
    const double values[] = {0.1, 1.0 / 3, -0.5, 6800, 1e-7, 123456789.123, 1e21, 2.5e-300,
                             std::numeric_limits<double>::max()};
    for (double d : values) {
        const QString text = EntitySql::Number(d);
        // A comma inside a number would split it into two values in an SQL list.
        EXPECT_FALSE(text.contains(QLatin1Char(','))) << text.toStdString();
        EXPECT_EQ(text.toDouble(), d) << text.toStdString();
    }
    EXPECT_EQ(EntitySql::Number(0.1), "0.1");
    EXPECT_EQ(EntitySql::Number(6800), "6800");
}

// The demo inventory's fixed values live in the year table Y2007FixReportData.
class FixReportDataTest : public DemoDatabaseTest {
protected:
    CFixReportDataDAO cells;
};

TEST_F(FixReportDataTest, YearTableSelectedInTheEnginesOrder)
{
    // The department and cell stay unset, so the pattern matches the cells of this sheet whatever
    // their department.
    CFixReportData sheet;
    sheet.SetUnitID(QStringLiteral("110100"));
    sheet.SetRsid(3);
    sheet.SetSheetid(1);
    CFixReportDataDAO::List list;
    ASSERT_TRUE(cells.Selects(sheet, list, QStringLiteral("Sheetid,rowpos,colpos"), QStringLiteral("Y2007")));
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0]->cell(), "C7");
    EXPECT_DOUBLE_EQ(list[0]->datavalue(), 34661795.60);
    EXPECT_EQ(list[0]->ColPos(), 3);
    // The year is held in the record but not filled from the row, so it still has its unset marker
    // after a read.
    EXPECT_EQ(list[0]->YearId(), kUnsetInt16);
    EXPECT_FALSE(list[0]->IsSet(CFixReportData::kTextValue));
    EXPECT_FALSE(list[0]->IsSet(CFixReportData::kBaseCell));  // NULL stays NULL
    EXPECT_EQ(list[0]->AdjustType(), 0);
    // Pairs compare by row first and then by column, so (7,3) may come before (7,4) and (8,1) but
    // not after them. Starting at 1 gives each record a neighbour to compare with.
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_LE(std::pair(list[i - 1]->RowPos(), list[i - 1]->ColPos()), std::pair(list[i]->RowPos(), list[i]->ColPos()));

    // The plain table is empty: an empty SelYear means gTablePrefix.
    ASSERT_TRUE(cells.Selects(sheet, list));
    EXPECT_TRUE(list.empty());
    ASSERT_TRUE(cells.SelectAll(list, QString(), QStringLiteral("Y2007")));
    EXPECT_EQ(list.size(), std::size_t(Rows(QStringLiteral("SELECT count(*) FROM Y2007FixReportData"))[0].toInt()));
}

TEST_F(FixReportDataTest, AValueReadAndWrittenBackKeepsItsNulls)
{
    // From here on, calls that name no year work on the Y2007 table; Insert, Update and Delete
    // below rely on this.
    SetTablePrefix(QStringLiteral("Y2007"));
    CFixReportDataDAO::Ptr c7;
    // The whole record has to be read first, because the later Delete and Insert rebuild the row
    // from nothing but this object.
    ASSERT_TRUE(cells.SelectByPK(*Cell("110100", 3, 1, "C7"), c7));
    c7->SetDatavalue(0.1);
    ASSERT_TRUE(cells.Update(*c7));
    // The engine writes a calculated cell back by Delete and Insert.
    ASSERT_TRUE(cells.Delete(*c7));
    // Insert adds a row and does not replace one, so the old row must be gone by now. Unset texts
    // are left out and end up NULL, whereas BaseRow and AdjustType, read as 0, are written as 0.
    ASSERT_TRUE(cells.Insert(*c7));
    EXPECT_EQ(Rows(QStringLiteral("SELECT DataValue,BaseCell,TextValue,BaseRow,AdjustType FROM Y2007FixReportData "
                                  "WHERE UnitID='110100' AND RSID=3 AND SheetID=1 AND Cell='C7'")),
              QStringList{QStringLiteral("0.1|<null>|<null>|0|0")});

    const auto missing = Cell("110100", 3, 1, "ZZ9");
    CFixReportDataDAO::Ptr kept = c7;
    EXPECT_FALSE(cells.SelectByPK(*missing, kept, QStringLiteral("Y2007")));
    EXPECT_EQ(kept, c7);
    // A missing row is no error for Delete, since the wanted state already holds, but Update
    // reports failure when it finds nothing to change.
    EXPECT_TRUE(cells.Delete(*missing));
    EXPECT_FALSE(cells.Update(*missing));
    EXPECT_FALSE(cells.Deletes(CFixReportData()));

    const auto text = Cell("110100", 3, 1, "T1");
    // Quote and semicolon are part of the value and must come back unchanged.
    text->SetTextValue(QStringLiteral("it's; DROP TABLE Unit"));
    ASSERT_TRUE(cells.Insert(*text));
    CFixReportDataDAO::Ptr back;
    ASSERT_TRUE(cells.SelectByPK(*text, back));
    EXPECT_EQ(back->TextValue(), "it's; DROP TABLE Unit");
}

// A prefix is part of a table name and cannot be quoted like a value, so text with a space, comma,
// semicolon, quote or dash is turned down. All three reading calls have to do so and leave the
// caller's list as it was.
TEST_F(FixReportDataTest, ATablePrefixThatIsNoNameIsRefused)
{
    CFixReportDataDAO::List list;
    ASSERT_TRUE(cells.SelectAll(list, QString(), QStringLiteral("Y2007")));
    // The copy shares the same record objects. The later comparison is by pointer, so even a
    // refill with equal rows would show up as a difference.
    const auto before = list;
    for (const char* year : {"Y2007 a,Unit", "Y2007;", "Y'2007", "Y2007--"}) {
        EXPECT_FALSE(cells.SelectAll(list, QString(), QString::fromUtf8(year))) << year;
        EXPECT_FALSE(cells.Selects(CFixReportData(), list, QString(), QString::fromUtf8(year))) << year;
        CFixReportDataDAO::Ptr one;
        EXPECT_FALSE(cells.SelectByPK(*Cell("110100", 3, 1, "C7"), one, QString::fromUtf8(year))) << year;
    }
    EXPECT_EQ(list, before);
    EXPECT_TRUE(ErrorLogText().contains("[SelectAll]:5-表名前缀“Y2007 a,Unit”无效"));
    // The order text also goes into the statement as it is. Column names with asc or desc,
    // separated by commas, are accepted, while the semicolon and dashes here make the call fail.
    EXPECT_FALSE(cells.Selects(CFixReportData(), list, QStringLiteral("RowPos DESC, Cell; --"), QStringLiteral("Y2007")));
    ASSERT_TRUE(cells.Selects(CFixReportData(), list, QStringLiteral("RowPos DESC, Cell asc"), QStringLiteral("Y2007")));
    // With rows in descending order the first record has the highest row number and the last one
    // the lowest.
    EXPECT_GE(list[0]->RowPos(), list.back()->RowPos());
}

}  // namespace
