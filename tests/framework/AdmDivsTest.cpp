/*
 * Checks the record and data access of administrative divisions, a table with a numeric key and
 * one text. The first test compares generated statement texts without touching the tables; the
 * second runs the same kinds of calls and reads the rows back. Both depend on the difference
 * between an unset property and a set one, where code 0 counts as set.
 */
#include "FrameworkFixture.h"
#include "framework/AdmDivs.h"

namespace {

// Without a name the property stays unset, and kUnsetInt32 as the code does the same for the
// number.
std::shared_ptr<CAdmDiv> Div(qint32 code, const char* name = nullptr)
{
    auto d = std::make_shared<CAdmDiv>();
    d->SetAdmDivCode(code);
    if (name) d->SetAdmDivName(QString::fromUtf8(name));
    return d;
}

class AdmDivsTest : public FrameworkTest {
protected:
    CAdmDivDAO dao;
};

TEST(AdmDivRecord, StatementTextsOfTheWorkedExamples)
{
    // A nullptr expectation means that no statement is produced. Deletes needs that for an empty
    // pattern, which would otherwise address the whole table.
    ExpectTexts({
        {"key", [&] { return CAdmDivDAO().getPKSql(*Div(61)); }, "AdmDivCode=61"},
        {"key, unset", [&] { return CAdmDivDAO().getPKSql(CAdmDiv()); }, "AdmDivCode=-2147483648"},
        {"insert", [&] { return EntitySql::Insert(*Div(61, "Xi'an")); },
         "INSERT INTO AdmDiv(AdmDivCode,AdmDivName) VALUES(61,'Xi''an')"},
        {"insert, code only", [&] { return EntitySql::Insert(*Div(61)); }, "INSERT INTO AdmDiv(AdmDivCode) VALUES(61)"},
        {"insert, name only", [&] { return EntitySql::Insert(*Div(kUnsetInt32, "Xi'an")); },
         "INSERT INTO AdmDiv(AdmDivName) VALUES('Xi''an')"},
        {"insert, nothing set", [&] { return EntitySql::Insert(CAdmDiv()); }, "INSERT INTO AdmDiv() VALUES()"},
        {"update, no name", [&] { return EntitySql::Update(*Div(61)); }, nullptr},
        {"update", [&] { return EntitySql::Update(*Div(61, "Xi'an")); },
         "UPDATE AdmDiv SET AdmDivName='Xi''an' WHERE AdmDivCode=61"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(CAdmDiv()); }, nullptr},
        {"deletes, code 0", [&] { return EntitySql::Deletes(*Div(0)); }, "DELETE FROM AdmDiv WHERE AdmDivCode=0 AND 1=1"},
        {"selects", [&] { return EntitySql::Selects(*Div(kUnsetInt32, "Xi'an"), QString()); },
         "SELECT * FROM AdmDiv a WHERE a.AdmDivName='Xi''an' AND 1=1 ORDER BY a.AdmDivCode"},
        {"select all", [&] { return EntitySql::SelectAll(CAdmDiv::Description(), QString()); },
         "SELECT * FROM AdmDiv ORDER BY AdmDivCode"},
    });
    EXPECT_FALSE(CAdmDiv().Clone()->IsSet(CAdmDiv::kAdmDivCode));
}

TEST_F(AdmDivsTest, DivisionsRunAndReadBack)
{
    ASSERT_TRUE(dao.Insert(*Div(61, "Xi'an")));
    ASSERT_TRUE(dao.Insert(*Div(0)));
    // A record with nothing set is not stored, so the lists below hold two rows.
    EXPECT_FALSE(dao.Insert(CAdmDiv()));

    CAdmDivDAO::List list;
    ASSERT_TRUE(dao.Selects(*Div(kUnsetInt32, "Xi'an"), list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->AdmDivCode(), 61);
    ASSERT_TRUE(dao.SelectAll(list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->AdmDivCode(), 0);
    EXPECT_FALSE(list[0]->IsSet(CAdmDiv::kAdmDivName));

    // Row 0 gains a name and row 61 is removed by its name, which leaves 0|Shaanxi.
    ASSERT_TRUE(dao.Update(*Div(0, "Shaanxi")));
    ASSERT_TRUE(dao.Deletes(*Div(kUnsetInt32, "Xi'an")));
    EXPECT_EQ(Rows(QStringLiteral("SELECT AdmDivCode,AdmDivName FROM AdmDiv")), QStringList({"0|Shaanxi"}));
    CAdmDivDAO::Ptr back;
    EXPECT_FALSE(dao.SelectByPK(*Div(61), back));
    EXPECT_EQ(back, nullptr);
    ASSERT_TRUE(dao.Delete(*Div(0)));
    ASSERT_TRUE(dao.SelectAll(list));
    EXPECT_TRUE(list.empty());
}

}  // namespace
