/*
 * Checks how entities turn into SQL text and how rows turn back into entities, with each test run
 * on four database kinds. An entity's Description lists its columns; EntitySql builds statements
 * from the properties that are set, and the DAO sends them and hands rows back as entities.
 * CSample covers the property kinds, while CCodeTable works on a real reference table. Tests
 * compare exact SQL texts, then the stored rows through Codes(), and use gErrMsg and the recorded
 * message boxes to tell a quiet refusal from a logged failure and from one shown to the user.
 */
#include "ReferenceTablesFixture.h"
#include "PgTestServer.h"
#include "appcore/Globals.h"
#include "appcore/Messages.h"
#include "db/CodeTables.h"
#include "db/Entity.h"
#include "db/ServerMove.h"
#include "platform/RuntimeError.h"

#include <QFile>
#include <bit>

namespace {

// A member with every kind of property and a key condition joined by " AND ", declared the
// way any new member is: a description and its typed accessors.
class CSample : public EntityOf<CSample> {
public:
    // Each value is the position of its property in the props list below, so the two must keep the
    // same order: kSmall is 2 and has to meet Column("Small"). A property added to one side alone
    // shifts the values after it onto the wrong columns.
    enum Prop { kID, kLabel, kSmall, kAmount, kParent, kItems };
    static const TableDesc& Description()
    {
        // Built on the first call and kept for the whole run, so the returned reference stays
        // valid for every entity of the type.
        static const TableDesc d{
            .table = QStringLiteral("Sample"),
            .props = {KeyColumn("ID", PropKind::Int32), Column("Label"), Column("Small", PropKind::Int16),
                      Column("Amount", PropKind::Double), Column("Parent", PropKind::Reference),
                      Column("Items", PropKind::Collection)},
            .keyJoin = QStringLiteral(" AND "),
            .selectAllOrder = QStringLiteral("ID"),
            .selectsOrder = QStringLiteral("a.ID"),
            .selectAllRestriction = QString(),
            .selectsRestriction = nullptr,
        };
        return d;
    }
    // The cast is unchecked: it holds as long as nothing but a CSample is stored under kParent.
    std::shared_ptr<CSample> Parent() const { return std::static_pointer_cast<CSample>(ReferenceAt(kParent)); }
    CollectionPtr Items() const { return CollectionAt(kItems); }
};

class CSampleDAO : public EntityDAO<CSample> {};

// The entity of the worked examples.
std::shared_ptr<CCodeTable> Example()
{
    auto e = std::make_shared<CCodeTable>();
    e->SetCodeTableID(QStringLiteral("xzkm1"));
    e->SetCode(QStringLiteral("01"));
    e->SetName(QStringLiteral("abc"));
    e->SetGrade(1);
    return e;
}

// The data-access family on each database kind, the server kinds through ODBC.
class EntityTest : public ReferenceTablesTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
    // A row comes back as one string, its fields joined by "|" and a NULL written as <null>, for
    // example "xzkm1|01|<null>|0". Ordering by Code keeps the comparisons independent of the order
    // of storage.
    QStringList Codes() { return Rows(QStringLiteral("SELECT CodeTableID,Code,Name,Grade FROM CodeTable ORDER BY Code")); }
    CCodeTableDAO dao;
};

TEST_P(EntityTest, WorkedExamplesSendTheirTextsAndDoWhatTheySay)
{
    const auto example = Example();
    const CCodeTable& e = *example;
    EXPECT_EQ(EntitySql::Insert(e), "INSERT INTO CodeTable(CodeTableID,Code,Name,Grade) VALUES('xzkm1','01','abc',1)");
    // Key properties go to the WHERE clause and the other set ones to SET. CCodeTable joins its
    // key with a lower-case " and ", whereas CSample declares " AND ".
    EXPECT_EQ(EntitySql::Update(e).value_or("<none>"),
              "UPDATE CodeTable SET Name='abc',Grade=1 WHERE CodeTableID='xzkm1' and Code='01'");
    EXPECT_EQ(EntitySql::Delete(e), "DELETE FROM CodeTable WHERE CodeTableID='xzkm1' and Code='01'");
    // Unlike Delete, which looks at the key alone, Deletes makes a condition of each set property,
    // the key included, and closes the list with 1=1.
    EXPECT_EQ(EntitySql::Deletes(e).value_or("<none>"),
              "DELETE FROM CodeTable WHERE CodeTableID='xzkm1' AND Code='01' AND Name='abc' AND Grade=1 AND 1=1");
    EXPECT_EQ(dao.getPKSql(e), "CodeTableID='xzkm1' and Code='01'");

    ASSERT_TRUE(dao.Insert(e));
    // Differs from the example in Code and Name, so the update below has something visible to
    // change, and row 01 shows that only the row of that key is touched.
    Exec(QStringLiteral("INSERT INTO CodeTable(CodeTableID,Code,Name,Grade) VALUES('xzkm1','02','x',1)"));
    EXPECT_EQ(Codes(), QStringList({"xzkm1|01|abc|1", "xzkm1|02|x|1"}));

    CCodeTable changed;
    changed.SetCodeTableID(QStringLiteral("xzkm1"));
    changed.SetCode(QStringLiteral("02"));
    changed.SetName(QStringLiteral("abc"));
    changed.SetGrade(1);
    EXPECT_TRUE(dao.Update(changed));
    EXPECT_EQ(Codes(), QStringList({"xzkm1|01|abc|1", "xzkm1|02|abc|1"}));

    EXPECT_TRUE(dao.Delete(e));
    EXPECT_EQ(Codes(), QStringList({"xzkm1|02|abc|1"}));

    // With the Name alone set, the condition is Name='abc'. Row 02 matches because the update
    // above renamed it from 'x'.
    CCodeTable byName;
    byName.SetName(QStringLiteral("abc"));
    EXPECT_TRUE(dao.Deletes(byName));
    EXPECT_TRUE(Codes().isEmpty());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_P(EntityTest, NumbersEqualToTheirMarkersAreUnsetAndTakeNoPart)
{
    // Pins the marker to the last bit, since an unset double is known by being equal to it; the
    // case below that sets -1.79E+308 must produce this very number.
    EXPECT_EQ(std::bit_cast<quint64>(kUnsetDouble), 0xFFEFDCF158ADBB99ull);

    struct Case {
        const char* what;
        std::function<void(CSample&)> set;
        const char* insert;
    };
    // The markers are the lowest values of the integer types, so the next one up must already
    // count as data: -2147483648 is left out of the insert, -2147483647 is written. Zero and empty
    // text are values too, and a whole double is written without an exponent, -1e6 as -1000000.
    const Case cases[] = {
        {"new entity", [](CSample&) {}, "INSERT INTO Sample() VALUES()"},
        {"int32 marker", [](CSample& s) { s.SetValue(CSample::kID, kUnsetInt32); }, "INSERT INTO Sample() VALUES()"},
        {"int32 above marker", [](CSample& s) { s.SetValue(CSample::kID, kUnsetInt32 + 1); },
         "INSERT INTO Sample(ID) VALUES(-2147483647)"},
        {"int16 marker", [](CSample& s) { s.SetValue(CSample::kSmall, kUnsetInt16); }, "INSERT INTO Sample() VALUES()"},
        {"int16 above marker", [](CSample& s) { s.SetValue(CSample::kSmall, qint16(-32767)); },
         "INSERT INTO Sample(Small) VALUES(-32767)"},
        {"double marker", [](CSample& s) { s.SetValue(CSample::kAmount, -1.79E+308); }, "INSERT INTO Sample() VALUES()"},
        {"double fraction", [](CSample& s) { s.SetValue(CSample::kAmount, 0.1); }, "INSERT INTO Sample(Amount) VALUES(0.1)"},
        {"double whole", [](CSample& s) { s.SetValue(CSample::kAmount, -1e6); },
         "INSERT INTO Sample(Amount) VALUES(-1000000)"},
        {"zero", [](CSample& s) { s.SetValue(CSample::kID, 0); }, "INSERT INTO Sample(ID) VALUES(0)"},
        {"empty text", [](CSample& s) { s.SetValue(CSample::kLabel, QString("")); },
         "INSERT INTO Sample(Label) VALUES('')"},
        {"number in a variant", [](CSample& s) { s.SetValue(CSample::kLabel, QVariant(12)); },
         "INSERT INTO Sample(Label) VALUES('12')"},
        // References and collections have no column.
        {"reference", [](CSample& s) { s.SetValue(CSample::kParent, std::make_shared<CSample>()); },
         "INSERT INTO Sample() VALUES()"},
    };
    for (const Case& c : cases) {
        // A fresh entity for each case, so that no value set by an earlier one reaches the
        // expected text.
        CSample s;
        c.set(s);
        EXPECT_EQ(EntitySql::Insert(s), c.insert) << c.what;
    }

    // The key condition names every key property, set or not.
    EXPECT_EQ(EntitySql::KeyCondition(CSample()), "ID=-2147483648");
    // An unset text key is written as '', where an unset number shows its marker.
    EXPECT_EQ(CCodeInfoTableDAO().getPKSql(CCodeInfoTable()), "CodeTableID=''");
}

TEST_P(EntityTest, EmptyTextIsAValueAndIsSearchedFor)
{
    Exec(QStringLiteral("INSERT INTO CodeTable(CodeTableID,Code,Name) VALUES('xzkm1','01','')"));
    Exec(QStringLiteral("INSERT INTO CodeTable(CodeTableID,Code,Name) VALUES('xzkm1','02',NULL)"));
    CCodeTable example;
    example.SetName(QString(""));
    // The table's own restriction comes first and the example's conditions follow it. Row 02 drops
    // out because a NULL Name is not equal to '' in SQL.
    EXPECT_EQ(EntitySql::Selects(example, QString()),
              "SELECT * FROM CodeTable a WHERE  a.CodeTableID in " + UsedCodeTablesList() +
                  " and a.Name='' AND 1=1 ORDER BY a.CodeTableID,a.Code");
    CCodeTableDAO::List rows;
    ASSERT_TRUE(dao.Selects(example, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->Code(), "01");
    EXPECT_TRUE(rows[0]->IsSet(CCodeTable::kName));
}

TEST_P(EntityTest, NullColumnsReadAsUnsetOrZeroAndZeroIsWrittenBack)
{
    Exec(QStringLiteral("INSERT INTO CodeTable(CodeTableID,Code) VALUES('xzkm1','01')"));
    CCodeTableDAO::Ptr row;
    // Example() also carries a Name and a Grade, but the lookup goes by the key, so the row is
    // found although both columns are NULL.
    ASSERT_TRUE(dao.SelectByPK(*Example(), row));
    EXPECT_FALSE(row->Name().isValid());
    EXPECT_FALSE(row->IsSet(CCodeTable::kFatherCode));
    EXPECT_EQ(row->Grade(), 0);
    EXPECT_TRUE(row->IsSet(CCodeTable::kGrade));

    // The NULL Grade was read as 0, which counts as set, so the update stores 0 in its place; the
    // Name stays NULL.
    EXPECT_TRUE(dao.Update(*row));
    EXPECT_EQ(Codes(), QStringList({"xzkm1|01|<null>|0"}));
}

TEST_P(EntityTest, UpdateAndDeletesWithNothingToSendSendNothing)
{
    Exec(QStringLiteral("INSERT INTO CodeTable(CodeTableID,Code,Name,Grade) VALUES('xzkm1','01','abc',1)"));
    CCodeTable keyOnly;
    keyOnly.SetCodeTableID(QStringLiteral("xzkm1"));
    keyOnly.SetCode(QStringLiteral("01"));
    // Grade holds its marker and Name was never set, which leaves no column for SET.
    keyOnly.SetGrade(kUnsetInt32);
    EXPECT_FALSE(EntitySql::Update(keyOnly).has_value());
    EXPECT_FALSE(dao.Update(keyOnly));
    // With no property set, the condition would shrink to 1=1 and match the whole table; no
    // statement is made instead, and row 01 is still there afterwards.
    EXPECT_FALSE(EntitySql::Deletes(CCodeTable()).has_value());
    EXPECT_FALSE(dao.Deletes(CCodeTable()));
    EXPECT_EQ(Codes(), QStringList({"xzkm1|01|abc|1"}));
    EXPECT_TRUE(gErrMsg.isEmpty());

    // An insert with nothing set is sent and refused by the database.
    EXPECT_FALSE(dao.Insert(CCodeTable()));
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_P(EntityTest, TextsWithQuotesAreStoredAndFoundIntact)
{
    CCodeTable e;
    e.SetCodeTableID(QStringLiteral("xzkm1"));
    e.SetCode(QStringLiteral("0'1"));
    e.SetName(QStringLiteral("it's 'quoted'"));
    ASSERT_TRUE(dao.Insert(e));

    CCodeTableDAO::Ptr back;
    ASSERT_TRUE(dao.SelectByPK(e, back));
    EXPECT_EQ(back->Code(), "0'1");
    EXPECT_EQ(back->Name(), "it's 'quoted'");

    e.SetName(QStringLiteral("'"));
    ASSERT_TRUE(dao.Update(e));
    CCodeTableDAO::List rows;
    // The entity now serves as the search example, so its Code 0'1 and its Name, a single quote,
    // must both be escaped in the conditions as well.
    ASSERT_TRUE(dao.Selects(e, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->Name(), "'");
    EXPECT_TRUE(dao.Deletes(e));
    EXPECT_TRUE(Codes().isEmpty());
}

TEST_P(EntityTest, ReadsReplaceTheCollectionOnlyWhenTheyReadEverything)
{
    Exec(QStringLiteral("INSERT INTO CodeTable(CodeTableID,Code,Grade) VALUES('xzkm1','01',1)"));
    CCodeTableDAO::List rows;
    ASSERT_TRUE(dao.SelectAll(rows));
    ASSERT_EQ(rows.size(), 1u);
    // Kept to compare with after each failed read below.
    const CCodeTableDAO::List before = rows;

    // A text in a numeric column stops the read: logged under the operation's tag, no box. Only
    // the local database can hold one; a server's driver refuses it or hands a number.
    if (Kind() == 0) {
        // Row 01 is still readable, so a read that filled the caller's list as it went would leave
        // it changed when row 02 fails.
        Exec(QStringLiteral("INSERT INTO CodeTable(CodeTableID,Code,Grade) VALUES('xzkm1','02','abc')"));
        EXPECT_FALSE(dao.SelectAll(rows));
        EXPECT_EQ(rows, before);
        EXPECT_EQ(gErrMsg, "[SelectAll]:13-类型不匹配");
        EXPECT_TRUE(ErrorLogText().contains("[SelectAll]:13-类型不匹配"));
        EXPECT_TRUE(messages.boxes.empty());
    }

    // A query the gateway cannot run: the gateway reports it, the collection stays.
    Exec(QStringLiteral("DROP TABLE CodeTable"));
    EXPECT_FALSE(dao.Selects(CCodeTable(), rows));
    EXPECT_EQ(rows, before);
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.Last().text.startsWith("[ExecQuery]:"));

    // An empty table gives an empty collection.
    const QString table = ReferenceTablesTest::Schema()[1];
    Exec(Kind() == kDBTypePostgreSql ? ForPostgreSql(table) : table);
    // The list still holds the row from the first read, so its being empty afterwards shows that a
    // successful read of no rows replaces it.
    EXPECT_TRUE(dao.Selects(CCodeTable(), rows));
    EXPECT_TRUE(rows.empty());
}

TEST_P(EntityTest, SelectByPKWithoutARowKeepsTheCallersEntity)
{
    Exec(QStringLiteral("INSERT INTO CodeTable(CodeTableID,Code,Name) VALUES('xzkm1','02','two')"));
    // Neither row has Code 01, so the lookup for xzkm1 and 01 finds nothing, whether or not the
    // database tells XZKM1 from xzkm1.
    Exec(QStringLiteral("INSERT INTO CodeTable(CodeTableID,Code,Name) VALUES('XZKM1','03','three')"));
    auto kept = std::make_shared<CCodeTable>();
    auto out = kept;
    EXPECT_FALSE(dao.SelectByPK(*Example(), out));
    EXPECT_EQ(out, kept);

    CCodeTable key;
    key.SetCodeTableID(QStringLiteral("xzkm1"));
    key.SetCode(QStringLiteral("02"));
    ASSERT_TRUE(dao.SelectByPK(key, out));
    // A hit puts another entity in the caller's pointer and does not fill the one it held.
    EXPECT_NE(out, kept);
    EXPECT_EQ(out->Name(), "two");
}

TEST_P(EntityTest, MissingColumnsAndNumbersOutOfRangeFailTheReadAndDebugPassesThemOn)
{
    // Amount is left out on purpose, so the read fails on a column it cannot find. Parent and
    // Items have no column either, yet are not asked for: once Amount is added, the next failure
    // is about a number.
    Exec(QStringLiteral("CREATE TABLE Sample (ID INTEGER, Label TEXT, Small INTEGER)"));
    Exec(QStringLiteral("INSERT INTO Sample VALUES (1, 'a', 2)"));
    CSampleDAO samples;
    CSampleDAO::List rows;
    EXPECT_FALSE(samples.SelectAll(rows));
    EXPECT_TRUE(gErrMsg.startsWith("[SelectAll]:3265-")) << gErrMsg.toStdString();

    Exec(QStringLiteral("ALTER TABLE Sample ADD COLUMN Amount REAL"));
    // 40000 fits the INTEGER column but not the 16-bit property, whose highest value is 32767.
    Exec(QStringLiteral("UPDATE Sample SET Small = 40000"));
    EXPECT_FALSE(samples.Selects(CSample(), rows));
    EXPECT_EQ(gErrMsg, "[Selects]:6-溢出");
    EXPECT_TRUE(messages.boxes.empty());

    // With the flag on, the same overflow leaves the DAO as an exception and is not turned into a
    // false result.
    gDebugFlag = true;
    EXPECT_THROW(samples.SelectAll(rows), RuntimeError);

    Exec(QStringLiteral("UPDATE Sample SET Small = -7, Amount = 2.5"));
    ASSERT_TRUE(samples.SelectAll(rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(std::get<qint16>(rows[0]->Value(CSample::kSmall)), -7);
    EXPECT_EQ(std::get<double>(rows[0]->Value(CSample::kAmount)), 2.5);
    EXPECT_EQ(EntitySql::Update(*rows[0]).value_or("<none>"),
              "UPDATE Sample SET Label='a',Small=-7,Amount=2.5 WHERE ID=1");
}

TEST_P(EntityTest, CloneCopiesReferencesAndSharesCollections)
{
    CSample s;
    auto parent = std::make_shared<CSample>();
    parent->SetValue(CSample::kLabel, QStringLiteral("parent"));
    s.SetValue(CSample::kParent, parent);
    s.SetValue(CSample::kLabel, QStringLiteral("child"));
    // The collection is there without having been set, so it can be appended to on a new entity.
    s.Items()->append(1);

    const std::shared_ptr<CSample> copy = s.Clone();
    EXPECT_EQ(copy->Value(CSample::kLabel), s.Value(CSample::kLabel));
    EXPECT_FALSE(copy->IsSet(CSample::kID));
    EXPECT_EQ(copy->Items(), s.Items());
    ASSERT_NE(copy->Parent(), parent);
    // The copy has a parent entity of its own, so the new label must not show in the original's
    // parent.
    copy->Parent()->SetValue(CSample::kLabel, QStringLiteral("changed"));
    EXPECT_EQ(std::get<QVariant>(parent->Value(CSample::kLabel)), "parent");

    // Reset gives the entity another, empty collection. Clearing the old one in place would also
    // empty the copy's, which still holds its one item.
    s.Reset();
    EXPECT_FALSE(s.IsSet(CSample::kParent));
    EXPECT_TRUE(s.Items()->isEmpty());
    EXPECT_EQ(copy->Items()->size(), 1);
    EXPECT_THROW(s.SetValue(CSample::kSmall, 1), RuntimeError);  // an int32 is not a 16-bit property
}

// A database kind is covered by these tests only if its number is listed here.
INSTANTIATE_TEST_SUITE_P(Kinds, EntityTest, ::testing::Values(0, 1, 2, kDBTypePostgreSql), DatabaseKindName);

}  // namespace
