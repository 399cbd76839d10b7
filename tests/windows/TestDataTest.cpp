/*
 * Checks how rows are copied from one template unit, either into newly numbered units or into
 * existing ones. Apart from the code rule and the menu item, the tests fill the maker's fields
 * through Run, then compare the recorded message boxes and the row counts in the database. A new
 * unit costs six rows, its unit row plus the template's five; an existing unit gets five. The
 * hooks take the window's place: they record the focused box and supply the picked unit.
 */
#include "EntryFixture.h"

#include "app/MainWindow.h"
#include "units/UnitCopy.h"
#include "windows/testdatamaker/TestDataMaker.h"

#include <QAction>

namespace {

using Box = TestDataMaker::Box;
// The text is the same whichever box is refused, so the tests tell the boxes apart by the focus.
const QString kBadInput = QStringLiteral("条件有错");

}  // namespace

class TestDataTest : public EntryTest {
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        // The template unit: two declaration rows and three detail lines.
        Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('11014110', 0, '1', 100)"));
        Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, VERDPL) values ('11014110', 1, '29', 7.5)"));
        Line(QStringLiteral("11014110"), 1, 0, QStringLiteral("车"), -90000, 1, QStringLiteral("2"));
        Line(QStringLiteral("11014110"), 2, 0, QStringLiteral("琴"), 3000, 0, QStringLiteral("0"));
        Line(QStringLiteral("11014110"), 4, 1, QStringLiteral("桌"), 12, 0);
        maker = std::make_unique<TestDataMaker>(TestDataMaker::Hooks{
            [this](Box b) { focused.push_back(b); }, [this] { return pickedUnit; }});
    }
    // EXPECT_TRUE does not stop the test, so a missing recordset has to be handled here; it gives
    // -1, which no count can equal.
    static int CountOf(const QString& sql)
    {
        RecordsetPtr rs;
        EXPECT_TRUE(gDBTable.ExecQuery(sql, rs, 3));
        return rs ? rs->Fields(0).Value().toInt() : -1;
    }
    static int Rows(const QString& table) { return CountOf(QStringLiteral("select count(*) from ") + table); }
    // Overwrites all four inputs, since one maker serves several runs in a test and a leftover
    // value would change the next result.
    void Run(const QString& unit, const QString& count, const QString& first, bool createUnits = true)
    {
        maker->templateUnit = unit;
        maker->count = count;
        maker->first = first;
        maker->createUnits = createUnits;
        maker->Run();
    }

    std::unique_ptr<TestDataMaker> maker;
    std::vector<Box> focused;
    QString pickedUnit;
};

TEST_F(TestDataTest, NewUnitCodesFollowTheCodeRule)
{
    // A new code is the number padded to six digits, up to nine trailing characters of the
    // template code, then a 0: 7 with 12345678901 gives 000007, 345678901 and 0. A minus sign
    // comes on top of the six digits.
    struct Case {
        qint64 s;
        QString templateCode, code;
    } cases[] = {
        {7, "11014110", "000007110141100"},             // a code of nine or fewer: all of it
        {7, "12345678901", "0000073456789010"},         // the last nine characters
        {1234567, "1", "123456710"},                    // more than six digits stay
        {-5, "1", "-00000510"},
    };
    for (const Case& c : cases) EXPECT_EQ(CopiedUnitCode(c.s, c.templateCode), c.code) << c.s;
}

TEST_F(TestDataTest, CreatesNumberedUnitsWithTheTemplatesRowsAfterConfirmation)
{
    const int asde = Rows(QStringLiteral("TBLASDE")), detail = Rows(QStringLiteral("TBLDETAIL"));
    // The blanks around the code have to be trimmed for the template's rows to be found. Two units
    // of 1 + 2 + 3 rows make the 12 in the question.
    Run(QStringLiteral(" 11014110 "), QStringLiteral("2"), QStringLiteral("1"));
    EXPECT_EQ(messages.Texts(), (QStringList{"将为2个单位写入12行测试数据，是否继续？", "插入完成，共写入12行"}));
    EXPECT_EQ(messages.boxes.front().title, QStringLiteral("操作提示"));
    for (const QString& code : {QStringLiteral("000001110141100"), QStringLiteral("000002110141100")}) {
        RecordsetPtr rs;
        ASSERT_TRUE(gDBTable.ExecQuery(QStringLiteral("select * from TBLUNIT where UNITID='") + code + QLatin1Char('\''), rs, 3));
        ASSERT_EQ(rs->RecordCount(), 1) << code.toStdString();
        EXPECT_EQ(rs->Fields(QStringLiteral("UNITNAME")).Text(), code);
        EXPECT_EQ(rs->Fields(QStringLiteral("UNITTYPE")).Text(), QStringLiteral("0"));
        EXPECT_EQ(rs->Fields(QStringLiteral("FATHERID")).Text(), QStringLiteral("110141"));
        EXPECT_EQ(CountOf(QStringLiteral("select count(*) from TBLDETAIL where UNITID='") + code +
                          QStringLiteral("' and PJID=4 and RPTTYPE=1 and PJNAME='桌'")),
                  1);
        EXPECT_EQ(CountOf(QStringLiteral("select count(*) from TBLASDE where UNITID='") + code +
                          QStringLiteral("' and PJPOS='29' and VERDPL=7.5")),
                  1);
    }
    EXPECT_EQ(Rows(QStringLiteral("TBLASDE")), asde + 4);
    EXPECT_EQ(Rows(QStringLiteral("TBLDETAIL")), detail + 6);
}

TEST_F(TestDataTest, AStatementTheDatabaseRefusesRollsTheWholeRunBack)
{
    // The second new unit's code is taken: its unit row breaks the key.
    Exec(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values "
                        "('000002110141100', '已有', '0', 2, '110141')"));
    // Counted after the insert above, so the clashing unit belongs to the baseline. Unchanged
    // counts show that nothing stays behind for number 1 either, although its code was free.
    const int units = Rows(QStringLiteral("TBLUNIT")), asde = Rows(QStringLiteral("TBLASDE")),
              detail = Rows(QStringLiteral("TBLDETAIL"));
    Run(QStringLiteral("11014110"), QStringLiteral("2"), QStringLiteral("1"));
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_TRUE(messages.Last().text.startsWith(QStringLiteral("插入失败，没有写入任何数据："))) << messages.Last().text.toStdString();
    EXPECT_EQ(messages.Last().title, QStringLiteral("错误提示"));
    EXPECT_EQ(Rows(QStringLiteral("TBLUNIT")), units);
    EXPECT_EQ(Rows(QStringLiteral("TBLASDE")), asde);
    EXPECT_EQ(Rows(QStringLiteral("TBLDETAIL")), detail);
}

// A number below zero would give the new codes a minus sign, which no unit code holds.
TEST_F(TestDataTest, ANewCodeWithACharacterNoUnitCodeHoldsIsRefusedBeforeAnythingIsWritten)
{
    const int units = Rows(QStringLiteral("TBLUNIT")), asde = Rows(QStringLiteral("TBLASDE"));
    // The numbers would be -1 and 0; the first gives -000001110141100, so the sign is character 1
    // in the message.
    Run(QStringLiteral("11014110"), QStringLiteral("2"), QStringLiteral("-1"));
    EXPECT_EQ(messages.Last().text, QStringLiteral("插入失败，没有写入任何数据：新单位的代码不能含有字符U+002D（第1个字符）："
                                                   "单位代码只由数字和字母组成"));
    EXPECT_EQ(Rows(QStringLiteral("TBLUNIT")), units);
    EXPECT_EQ(Rows(QStringLiteral("TBLASDE")), asde);
}

TEST_F(TestDataTest, CopiesIntoEveryOtherReportingUnitOnly)
{
    Run(QStringLiteral("11014110"), QString(), QString(), false);
    // 110100, 110110, 110120, 110130 and 11014120: five units, five rows each; no unit rows.
    EXPECT_EQ(messages.Texts(), (QStringList{"将为5个单位写入25行测试数据，是否继续？", "插入完成，共写入25行"}));
    EXPECT_EQ(CountOf(QStringLiteral("select count(*) from TBLDETAIL where UNITID='110130' and PJNAME='琴'")), 1);
    EXPECT_EQ(CountOf(QStringLiteral("select count(*) from TBLASDE where UNITID in ('1101', '110141')")), 0);
    // Still the two rows from SetUp: the template unit is not a target of its own copy.
    EXPECT_EQ(CountOf(QStringLiteral("select count(*) from TBLASDE where UNITID='11014110'")), 2);
}

TEST_F(TestDataTest, NothingIsWrittenUnlessTheBoxesHoldAWholeRun)
{
    // 2147483647 fits 32 bits, but with a count of 2 the last number would be 2147483648, and the
    // focus goes to the count, not to the first number.
    struct Case {
        QString unit, count, first;
        Box box;
    } cases[] = {
        {"  ", "1", "1", Box::TemplateUnit},
        {"11014110", "1", "abc", Box::First},
        {"11014110", "", "1", Box::Count},
        {"11014110", "1e12", "1", Box::Count},            // beyond 32 bits
        {"11014110", "2", "2147483647", Box::Count},      // the last number would be
    };
    const int units = Rows(QStringLiteral("TBLUNIT"));
    for (const Case& c : cases) {
        // Both records grow from run to run, so they are emptied for each case; the exact
        // comparison below then also proves that no question was asked.
        messages.Clear();
        focused.clear();
        Run(c.unit, c.count, c.first);
        EXPECT_EQ(messages.Texts(), QStringList{kBadInput}) << c.count.toStdString() << "/" << c.first.toStdString();
        EXPECT_EQ(messages.Last().title, QStringLiteral("错误提示"));
        EXPECT_EQ(focused, std::vector<Box>{c.box});
    }
    // No to the question, a count of none, a template code with a quote: nothing written either.
    messages.Clear();
    messages.Answer(kAnswerNo);
    Run(QStringLiteral("11014110"), QStringLiteral("1"), QStringLiteral("5"));
    Run(QStringLiteral("11014110"), QStringLiteral("-0.5"), QStringLiteral("5"));
    Run(QStringLiteral("O'Brien"), QStringLiteral("3"), QStringLiteral("5"));
    // Three runs, three messages: the answer No ends the first without a closing box, and the
    // other two report zero rows without asking. A count of -0.5 comes out as no units.
    EXPECT_EQ(messages.Texts(),
              (QStringList{"将为1个单位写入6行测试数据，是否继续？", "插入完成，共写入0行", "插入完成，共写入0行"}));
    EXPECT_EQ(Rows(QStringLiteral("TBLUNIT")), units);
}

TEST_F(TestDataTest, TheMainWindowKeepsItsMenuItemHidden)
{
    MakeCurrent(QStringLiteral("1101"));
    MainWindow main;
    EXPECT_FALSE(main.Item(QStringLiteral("mnudddd"))->isVisible());
    // The hook reads this field when it is called, so it can be set after the maker was built.
    pickedUnit = QStringLiteral("110120");
    maker->PickUnit();
    EXPECT_EQ(maker->templateUnit, QStringLiteral("110120"));
}
