/*
 * Checks the department record and its data access, first as statement texts and then against the
 * tables. Filters, updates and deletes are built from whichever properties are set, so a grade of
 * 0 takes part and an unset one does not. The last test makes sure that choosing a current report
 * set does not narrow the list of departments.
 */
#include "FrameworkFixture.h"
#include "framework/Depts.h"
#include "framework/FrameworkGlobals.h"

namespace {

// Texts are set only when given. The grade can be passed on unconditionally, because setting
// kUnsetInt32 is the same as leaving it unset.
std::shared_ptr<CDept> Dept(const char* id, const char* name = nullptr, qint32 grade = kUnsetInt32,
                            const char* father = nullptr)
{
    auto d = std::make_shared<CDept>();
    if (id) d->SetDeptid(QString::fromUtf8(id));
    if (name) d->SetDeptName(QString::fromUtf8(name));
    d->SetGrade(grade);
    if (father) d->SetFatherDeptID(QString::fromUtf8(father));
    return d;
}

class DeptsTest : public FrameworkTest {
protected:
    CDeptDAO dao;
};

TEST(DeptRecord, StatementTextsOfTheWorkedExamples)
{
    const auto full = Dept("01", "Office", 2, "00");
    // An unset id still gives a condition, DeptID='', so Delete by key does not widen to all rows.
    // Deletes with an empty pattern yields no statement at all. An order given by the caller
    // replaces the default one.
    ExpectTexts({
        {"insert, id only", [&] { return EntitySql::Insert(*Dept("01")); }, "INSERT INTO Dept(DeptID) VALUES('01')"},
        {"insert, all", [&] { return EntitySql::Insert(*full); },
         "INSERT INTO Dept(DeptID,DeptName,Grade,FatherDeptID) VALUES('01','Office',2,'00')"},
        {"insert, nothing set", [&] { return EntitySql::Insert(CDept()); }, "INSERT INTO Dept() VALUES()"},
        {"update, id only", [&] { return EntitySql::Update(*Dept("01")); }, nullptr},
        {"update", [&] { return EntitySql::Update(*Dept("01", "Office", 2)); },
         "UPDATE Dept SET DeptName='Office',Grade=2 WHERE DeptID='01'"},
        {"update, grade 0", [&] { return EntitySql::Update(*Dept("01", nullptr, 0)); },
         "UPDATE Dept SET Grade=0 WHERE DeptID='01'"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(CDept()); }, nullptr},
        {"deletes, grade", [&] { return EntitySql::Deletes(*Dept(nullptr, nullptr, 2)); },
         "DELETE FROM Dept WHERE Grade=2 AND 1=1"},
        {"delete, unset id", [&] { return EntitySql::Delete(CDept()); }, "DELETE FROM Dept WHERE DeptID=''"},
        {"select by key, unset id", [&] { return EntitySql::SelectByPK(CDept()); }, "SELECT * FROM Dept WHERE DeptID=''"},
        {"select all", [&] { return EntitySql::SelectAll(CDept::Description(), QString()); },
         "SELECT * FROM Dept ORDER BY DeptID"},
        {"select all, caller's order", [&] { return EntitySql::SelectAll(CDept::Description(), "DeptName DESC"); },
         "SELECT * FROM Dept ORDER BY DeptName DESC"},
        {"selects", [&] { return EntitySql::Selects(*Dept(nullptr, nullptr, kUnsetInt32, "00"), QString()); },
         "SELECT * FROM Dept a WHERE a.FatherDeptID='00' AND 1=1 ORDER BY a.DeptID"},
        {"a quote in a value", [&] { return EntitySql::Update(*Dept("01", "Mary's")); },
         "UPDATE Dept SET DeptName='Mary''s' WHERE DeptID='01'"},
    });
    EXPECT_FALSE(CDept().Clone()->IsSet(CDept::kGrade));
    EXPECT_EQ(CDept().deptid().toString(), QString());
}

TEST_F(DeptsTest, DepartmentsRunAndReadBack)
{
    ASSERT_TRUE(dao.Insert(*Dept("01", "Mary's office", 0, "00")));
    ASSERT_TRUE(dao.Insert(*Dept("00", "Head")));
    EXPECT_FALSE(dao.Insert(CDept()));

    CDeptDAO::List list;
    // Grade 0 finds "01" alone. The grade of "00" is NULL in the table, which reads back as 0 but
    // does not satisfy Grade=0 in SQL.
    ASSERT_TRUE(dao.Selects(*Dept(nullptr, nullptr, 0), list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->DeptName(), "Mary's office");
    // A NULL grade reads as 0, a NULL text leaves its property unset.
    CDeptDAO::Ptr head;
    ASSERT_TRUE(dao.SelectByPK(*Dept("00"), head));
    EXPECT_EQ(head->Grade(), 0);
    EXPECT_FALSE(head->IsSet(CDept::kFatherDeptID));

    ASSERT_TRUE(dao.Update(*Dept("00", nullptr, 1)));
    EXPECT_FALSE(dao.Deletes(CDept()));
    // Removes "01" through its father id. The head office has a NULL there and does not match, so
    // it is the row that remains.
    ASSERT_TRUE(dao.Deletes(*Dept(nullptr, nullptr, kUnsetInt32, "00")));
    EXPECT_EQ(Rows(QStringLiteral("SELECT DeptID,DeptName,Grade,FatherDeptID FROM Dept")), QStringList({"00|Head|1|<null>"}));
    // Starting from a filled pointer shows that a key without a row leaves the caller's result in
    // place.
    CDeptDAO::Ptr kept = head;
    EXPECT_FALSE(dao.SelectByPK(*Dept("01"), kept));
    EXPECT_EQ(kept, head);
}

TEST_F(DeptsTest, AllDepartmentsAreListedWithOrWithoutACurrentReportSet)
{
    ASSERT_TRUE(dao.Insert(*Dept("02", "B")));
    ASSERT_TRUE(dao.Insert(*Dept("01", "A")));
    CDeptDAO::List list;
    ASSERT_TRUE(dao.SelectAll(list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->deptid(), "01");

    auto set = std::make_shared<CReportSet>();
    set->SetRsid(3);
    SetCurReportSet(set);
    // The filter for report set 3 is empty, so the list below still has both departments. They
    // come in the order asked for: name B, which is "02", before name A.
    EXPECT_EQ(GetRsidDeptFilter(3), QString());
    ASSERT_TRUE(dao.SelectAll(list, QStringLiteral("DeptName DESC")));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->deptid(), "02");
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(ErrLog().isEmpty());
}

}  // namespace
