/*
 * Exercises the operator record at three levels: the statement texts built from it, rows written
 * and read through COperatorDAO, and the rules for passwords and new ids. A password goes in as
 * plain text, is stored as a salted hash, and from then on is verified, not compared as text.
 * Where the DAO's own view is not enough, the tests go round it with Exec and Rows to plant or
 * inspect raw column values. Failures are observed through return values, the error log and the
 * recorded message boxes.
 */
#include "FrameworkFixture.h"
#include "appcore/ErrorTrap.h"
#include "framework/Operators.h"
#include "platform/PasswordHash.h"

namespace {

// Only the arguments given are set on the record. The tests rely on this, because an unset
// property is neither written by an update nor used as a condition.
std::shared_ptr<COperator> Operator(const char* id, const char* name = nullptr, const char* pw = nullptr)
{
    auto o = std::make_shared<COperator>();
    if (id) o->SetOperatorId(QString::fromUtf8(id));
    if (name) o->SetOperatorName(QString::fromUtf8(name));
    if (pw) o->SetOperatorPW(QString::fromUtf8(pw));
    return o;
}

class OperatorsTest : public FrameworkTest {
protected:
    // Reads the column by plain SQL, so the hash is seen exactly as stored. The id goes into the
    // text unescaped, so it must not contain a quote. No matching row gives a null string.
    QString StoredPW(const char* id)
    {
        const QStringList rows = Rows(QStringLiteral("SELECT PW FROM OPERATOR WHERE OperatorId='%1'").arg(QString::fromUtf8(id)));
        return rows.isEmpty() ? QString() : rows.front();
    }
    COperatorDAO dao;
};

TEST(OperatorRecord, StatementTextsOfTheWorkedExamples)
{
    const auto named = Operator("7", "Name");
    auto withStatus = Operator("7");
    withStatus->SetStatus(QStringLiteral("1"));
    const auto quoted = Operator("7", "O'Brien");

    // An insert with nothing set still yields a text, with empty lists, whereas an update with
    // only the id or a Deletes with no condition yields none, written here as nullptr. A delete by
    // key with an unset id compares with '' and so cannot widen to the whole table.
    ExpectTexts({
        {"insert, id and name", [&] { return EntitySql::Insert(*named); },
         "INSERT INTO OPERATOR(OperatorId,OperatorName) VALUES('7','Name')"},
        {"insert, id and status", [&] { return EntitySql::Insert(*withStatus); },
         "INSERT INTO OPERATOR(OperatorId,Status) VALUES('7','1')"},
        {"insert, nothing set", [&] { return EntitySql::Insert(COperator()); }, "INSERT INTO OPERATOR() VALUES()"},
        {"update, name", [&] { return EntitySql::Update(*named); },
         "UPDATE OPERATOR SET OperatorName='Name' WHERE Operatorid='7'"},
        {"update, status", [&] { return EntitySql::Update(*withStatus); },
         "UPDATE OPERATOR SET Status='1' WHERE Operatorid='7'"},
        {"update, id only", [&] { return EntitySql::Update(*Operator("7")); }, nullptr},
        {"update, a quote in the value", [&] { return EntitySql::Update(*quoted); },
         "UPDATE OPERATOR SET OperatorName='O''Brien' WHERE Operatorid='7'"},
        {"delete, unset id", [&] { return EntitySql::Delete(COperator()); }, "DELETE FROM OPERATOR WHERE Operatorid=''"},
        {"deletes", [&] { return EntitySql::Deletes(*named); },
         "DELETE FROM OPERATOR WHERE OperatorId='7' AND OperatorName='Name' AND 1=1"},
        {"deletes, nothing set", [&] { return EntitySql::Deletes(COperator()); }, nullptr},
        {"selects, nothing set", [&] { return EntitySql::Selects(COperator(), QString()); },
         "SELECT * FROM OPERATOR a WHERE 1=1 ORDER BY Operatorid"},
        {"selects", [&] { return EntitySql::Selects(*named, QString()); },
         "SELECT * FROM OPERATOR a WHERE a.OperatorId='7' AND a.OperatorName='Name' AND 1=1 ORDER BY Operatorid"},
        {"select all", [&] { return EntitySql::SelectAll(COperator::Description(), QString()); },
         "SELECT * FROM OPERATOR ORDER BY Operatorid"},
        {"select all, caller's order", [&] { return EntitySql::SelectAll(COperator::Description(), "OperatorName DESC"); },
         "SELECT * FROM OPERATOR ORDER BY OperatorName DESC"},
        {"select by key", [&] { return EntitySql::SelectByPK(*named); }, "SELECT * FROM OPERATOR WHERE Operatorid='7'"},
    });
}

TEST_F(OperatorsTest, OperatorsRunAndReadBack)
{
    auto clerk = Operator("7", "O'Brien");
    clerk->SetStatus(QStringLiteral("1"));
    ASSERT_TRUE(dao.Insert(*clerk));
    // Written by SQL with the id alone, so that the other columns are NULL when the DAO reads
    // them.
    Exec(QStringLiteral("INSERT INTO OPERATOR(OperatorId) VALUES('3')"));
    EXPECT_FALSE(dao.Insert(COperator()));
    EXPECT_FALSE(dao.Insert(*Operator("7")));  // the key is taken

    COperatorDAO::List rows;
    ASSERT_TRUE(dao.Selects(COperator(), rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->OperatorId(), "3");
    // A NULL column leaves its property unset.
    EXPECT_FALSE(rows[0]->IsSet(COperator::kOperatorName));
    EXPECT_FALSE(rows[0]->IsSet(COperator::kOperatorPW));
    EXPECT_EQ(rows[1]->OperatorName(), "O'Brien");

    // Only the name is set, so Status must stay NULL, which the row dump below shows as <null>.
    ASSERT_TRUE(dao.Update(*Operator("3", "Clerk")));
    EXPECT_FALSE(dao.Update(*Operator("3")));
    EXPECT_TRUE(dao.Update(*Operator("99", "Nobody")));  // runs, matches no row
    EXPECT_EQ(Rows(QStringLiteral("SELECT OperatorId,OperatorName,Status FROM OPERATOR ORDER BY OperatorId")),
              QStringList({"3|Clerk|<null>", "7|O'Brien|1"}));

    // Starts out pointing at a known record, so that a failed read which replaced or cleared the
    // pointer would be noticed.
    COperatorDAO::Ptr back = clerk;
    EXPECT_FALSE(dao.SelectByPK(*Operator("99"), back));
    EXPECT_EQ(back, clerk);
    // If this delete ran without a condition, both operators would go and the single row expected
    // below would be missing.
    EXPECT_FALSE(dao.Deletes(COperator()));
    ASSERT_TRUE(dao.Delete(*Operator("3")));
    ASSERT_TRUE(dao.SelectAll(rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->OperatorId(), "7");
}

TEST_F(OperatorsTest, APasswordIsStoredAsAHashAndVerified)
{
    // The quote in the password checks that it survives the way into the hash and back through
    // verification unchanged.
    ASSERT_TRUE(dao.Insert(*Operator("7", "Clerk", "s3cret'pw")));
    const QString stored = StoredPW("7");
    EXPECT_TRUE(IsPasswordHash(stored)) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));

    EXPECT_TRUE(dao.CheckPassword(QStringLiteral("7"), QStringLiteral("s3cret'pw")));
    EXPECT_FALSE(dao.CheckPassword(QStringLiteral("7"), QStringLiteral("s3cret")));
    // An unknown operator fails the check just as a wrong password does.
    EXPECT_FALSE(dao.CheckPassword(QStringLiteral("8"), QStringLiteral("s3cret'pw")));
    // The stored form is no password.
    EXPECT_FALSE(dao.CheckPassword(QStringLiteral("7"), stored));

    // A record read back and written again keeps its password.
    COperatorDAO::Ptr back;
    ASSERT_TRUE(dao.SelectByPK(*Operator("7"), back));
    // The record read back carries the hash in its password property, so the update below hands
    // Update a hash instead of a plain password. Hashing it a second time would change the column
    // and lock the operator out.
    EXPECT_EQ(back->OperatorPW(), stored);
    back->SetOperatorName(QStringLiteral("Chief clerk"));
    ASSERT_TRUE(dao.Update(*back));
    EXPECT_EQ(StoredPW("7"), stored);
    EXPECT_TRUE(dao.CheckPassword(QStringLiteral("7"), QStringLiteral("s3cret'pw")));

    // A new password replaces it; two hashes of one password differ by their salt.
    ASSERT_TRUE(dao.Update(*Operator("7", nullptr, "s3cret'pw")));
    EXPECT_NE(StoredPW("7"), stored);
    // After a real change of password the old one must stop working, which the last two checks
    // confirm.
    ASSERT_TRUE(dao.Update(*Operator("7", nullptr, "new")));
    EXPECT_TRUE(dao.CheckPassword(QStringLiteral("7"), QStringLiteral("new")));
    EXPECT_FALSE(dao.CheckPassword(QStringLiteral("7"), QStringLiteral("s3cret'pw")));
}

TEST_F(OperatorsTest, APasswordAmongTheConditionsIsVerifiedNotCompared)
{
    // Operators 1 and 2 share a password, but their salts make the stored hashes differ. No single
    // text comparison in SQL could find both, so the match has to come from verifying each row.
    ASSERT_TRUE(dao.Insert(*Operator("1", "A", "same")));
    ASSERT_TRUE(dao.Insert(*Operator("2", "B", "same")));
    ASSERT_TRUE(dao.Insert(*Operator("3", "C", "other")));

    COperatorDAO::List rows;
    ASSERT_TRUE(dao.Selects(*Operator(nullptr, nullptr, "same"), rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]->OperatorId(), "2");
    // The id selects operator 3, whose password is "other". Finding nobody still counts as
    // success, and the two rows from the previous call are gone from the list.
    ASSERT_TRUE(dao.Selects(*Operator("3", nullptr, "same"), rows));
    EXPECT_TRUE(rows.empty());
    ASSERT_TRUE(dao.Selects(*Operator("3", nullptr, "other"), rows));
    ASSERT_EQ(rows.size(), 1u);

    // A wrong password deletes nothing; the right one deletes only the rows it verifies for.
    EXPECT_TRUE(dao.Deletes(*Operator("1", nullptr, "other")));
    EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM OPERATOR")), QStringList({"3"}));
    // With no id given, each row is judged by its own hash; 1 and 2 go, 3 stays.
    EXPECT_TRUE(dao.Deletes(*Operator(nullptr, nullptr, "same")));
    EXPECT_EQ(Rows(QStringLiteral("SELECT OperatorId FROM OPERATOR")), QStringList({"3"}));
}

TEST_F(OperatorsTest, NoPasswordReachesTheErrorLog)
{
    // Without the table each of the three calls below has to fail, which exercises the paths that
    // write to the error log.
    Exec(QStringLiteral("DROP TABLE OPERATOR"));
    COperatorDAO::List rows;
    EXPECT_FALSE(dao.Selects(*Operator("7", nullptr, "topsecret"), rows));
    EXPECT_FALSE(dao.Deletes(*Operator("7", nullptr, "topsecret")));
    EXPECT_FALSE(dao.CheckPassword(QStringLiteral("7"), QStringLiteral("topsecret")));
    // Guards the next check, which would pass for nothing if the log were empty.
    EXPECT_FALSE(ErrLog().isEmpty());
    EXPECT_FALSE(ErrLog().contains(QStringLiteral("topsecret")));
    for (const MessageRecord& box : messages.boxes) EXPECT_FALSE(box.text.contains(QStringLiteral("topsecret")));
}

TEST_F(OperatorsTest, TheNextIdIsTheGreatestNumericIdPlusOne)
{
    // The greatest id is found by number, not by text: as texts "9" sorts after "10" and would
    // lead to 10, which is taken. Ids that are not numbers are passed over, so "A1", "5", "x"
    // gives 6. The last two cases go past 16 bits and up to the largest signed 64-bit value.
    const struct {
        QStringList ids;
        const char* next;
    } cases[] = {
        {{}, "1"},
        {{"9", "10"}, "11"},
        {{"41"}, "42"},
        {{"A1", "5", "x"}, "6"},
        {{"32767"}, "32768"},
        {{"9223372036854775806"}, "9223372036854775807"},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty table, otherwise the greatest id of an earlier case would
        // decide the result.
        Exec(QStringLiteral("DELETE FROM OPERATOR"));
        for (const QString& id : c.ids) Exec(QStringLiteral("INSERT INTO OPERATOR(OperatorId) VALUES('%1')").arg(id));
        EXPECT_EQ(dao.GetMaxOperId(), QString::fromUtf8(c.next)) << c.ids.join(',').toStdString();
        // Nothing is reserved.
        EXPECT_EQ(dao.GetMaxOperId(), QString::fromUtf8(c.next));
    }
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(OperatorsTest, NoNextIdWhenTheIdsCannotBeReadOrTheNextOverflows)
{
    // This is the largest signed 64-bit value, so there is no next id to give out.
    Exec(QStringLiteral("INSERT INTO OPERATOR(OperatorId) VALUES('9223372036854775807')"));
    QString why;
    // Qt treats a null and an empty string as equal here, so callers should test for emptiness.
    // The reason arrives through the argument, and the checks below show that it is logged but not
    // shown in a box.
    EXPECT_EQ(dao.GetMaxOperId(&why), QString());
    EXPECT_EQ(why, "[GetMaxOperId]:6-溢出");
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(ErrLog().contains(QStringLiteral("[GetMaxOperId]:6-溢出")));
    // The window's box for them is the trap's, as it was when the routine showed it.
    TellFailure(why);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "[GetMaxOperId]:6-溢出");
    EXPECT_EQ(messages.Last().title, "错误提示");
    EXPECT_EQ(messages.Last().style, kMsgCritical);

    // Drops the box shown above, so that the count of 1 below belongs to the failed read alone.
    messages.Clear();
    Exec(QStringLiteral("DROP TABLE OPERATOR"));
    EXPECT_EQ(dao.GetMaxOperId(), QString());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.Last().text.startsWith(QStringLiteral("[ExecQuery]:"))) << messages.Last().text.toStdString();
}

}  // namespace
