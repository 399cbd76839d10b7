/*
 * These tests load reference tables from a database into the global caches gCodeInfoTables,
 * gCodeTables and gSysConfigs, then check both the caches and the lookups that read them. A test
 * typically writes rows with SQL, runs a loader such as InitReportSet or InitGlobalSysConfig, and
 * inspects the result. Rows inserted after a load stay invisible to cached lookups until the next
 * load. Failures are observed through return values, the recorded message boxes and what the
 * caches still hold.
 */
#include "ReferenceTablesFixture.h"
#include "appcore/Globals.h"
#include "db/RefCaches.h"
#include "db/SqlText.h"

namespace {

// The caches are globals that outlive a single test, so they are emptied both before and after
// each one. Otherwise entries loaded by one test could satisfy a lookup in the next.
class RefCachesTest : public ReferenceTablesTest {
protected:
    void SetUp() override
    {
        ReferenceTablesTest::SetUp();
        ClearCaches();
    }
    void TearDown() override
    {
        ClearCaches();
        ReferenceTablesTest::TearDown();
    }
    static void ClearCaches()
    {
        gCodeInfoTables.Clear();
        gCodeTables.Clear();
        gSysConfigs.Clear();
    }

    // Values pass through SqlQuote, which lets a test store a code containing an apostrophe, such
    // as A'1.
    void AddCode(const QString& table, const QString& code, const QString& name)
    {
        Exec(QStringLiteral("INSERT INTO CodeTable(CodeTableID,Code,Name) VALUES(%1,%2,%3)")
                 .arg(SqlQuote(table), SqlQuote(code), SqlQuote(name)));
    }
    // Leaves exactly one configuration row and reloads the cache from it. A null QString is stored
    // as SQL NULL, while an empty one goes through SqlQuote. A failed ASSERT_TRUE here returns
    // only from this helper, so the calling test carries on.
    void SetConfig(const QString& name, const QString& value)
    {
        Exec(QStringLiteral("DELETE FROM GlobalSysConfig"));
        Exec(QStringLiteral("INSERT INTO GlobalSysConfig(SysCfgName,SysCfgValue) VALUES(%1,%2)")
                 .arg(SqlQuote(name), value.isNull() ? QStringLiteral("NULL") : SqlQuote(value)));
        ASSERT_TRUE(InitGlobalSysConfig());
    }
};

// A successful load of no rows still gives bounds 0 to 0, with an unset placeholder at index 0.
// Real rows start at index 1, so an upper bound of 0 means no data, and lookups must then answer
// empty or null without showing a message.
TEST_F(RefCachesTest, EmptyTablesLeaveOneUnsetEntryAtIndexZero)
{
    ASSERT_TRUE(InitGlobalSysConfig());
    ASSERT_TRUE(InitReportSet());
    EXPECT_EQ(gCodeInfoTables.LBound(), 0);
    EXPECT_EQ(gCodeInfoTables.UBound(), 0);
    EXPECT_EQ(gCodeTables.UBound(), 0);
    EXPECT_FALSE(gCodeTables[0]->IsSet(CCodeTable::kCodeTableID));
    EXPECT_EQ(gCodeTables[0]->Grade(), kUnsetInt32);
    EXPECT_EQ(gSysConfigs.UBound(), 0);

    EXPECT_EQ(TransId(QStringLiteral("xzkm1"), QStringLiteral("01")), "");
    EXPECT_EQ(GetCodeInfoTables(QString(), QStringLiteral("N")), nullptr);
    EXPECT_EQ(GetSysConfig(QStringLiteral("UnitShow")), "");
    EXPECT_TRUE(messages.boxes.empty());
}

// Rows go in unsorted and are expected back ordered by table and then code: sykm1/01, xzkm1/01,
// xzkm1/02. The UnitType code must be left out, which makes the upper bound 3 although four codes
// were inserted.
TEST_F(RefCachesTest, LoadersReplaceTheCachesInTheOrderOfTheirReads)
{
    ASSERT_TRUE(InitReportSet());
    AddCode("xzkm1", "02", "b");
    AddCode("sykm1", "01", "c");
    AddCode("xzkm1", "01", "a");
    AddCode("UnitType", "0", "reporting");
    // Three catalogue rows are stored but two are expected in the cache, because 'other' is
    // filtered out.
    Exec(QStringLiteral("INSERT INTO CodeInfoTable(CodeTableID,CodeTableName) VALUES('xzkm1','x'),('sykm1','s'),('other','o')"));

    // Loading twice shows that each load ended its transaction.
    ASSERT_TRUE(InitReportSet());
    ASSERT_TRUE(InitReportSet());
    // The bounds are asserted, not just expected, because the loop below indexes entries 1 to 3.
    ASSERT_EQ(gCodeTables.LBound(), 1);
    ASSERT_EQ(gCodeTables.UBound(), 3);
    QStringList codes;
    for (int i = 1; i <= 3; ++i) codes << gCodeTables[i]->CodeTableID().toString() + "/" + gCodeTables[i]->Code().toString();
    EXPECT_EQ(codes, QStringList({"sykm1/01", "xzkm1/01", "xzkm1/02"}));
    ASSERT_EQ(gCodeInfoTables.UBound(), 2);
    EXPECT_EQ(gCodeInfoTables[1]->CodeTableID(), "sykm1");
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(RefCachesTest, AFailedReadShowsTheLoadersMessageAndKeepsTheCache)
{
    AddCode("xzkm1", "01", "a");
    ASSERT_TRUE(InitGlobalSysConfig());
    ASSERT_TRUE(InitReportSet());
    // Kept so that the check after the failed load can prove the entry is still the same one, not
    // an equal replacement.
    const auto cachedCode = gCodeTables[1];

    Exec(QStringLiteral("DROP TABLE CodeTable"));
    EXPECT_FALSE(InitReportSet());
    // A failed read gives two boxes: first the query layer's error, then the loader's own message.
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_TRUE(messages.boxes[0].text.startsWith("[ExecQuery]:"));
    EXPECT_EQ(messages.boxes[1].text, "取编码表出错");
    EXPECT_EQ(messages.boxes[1].title, "错误提示");
    EXPECT_EQ(messages.boxes[1].style, kMsgCritical);
    EXPECT_EQ(gCodeTables.UBound(), 1);
    EXPECT_EQ(gCodeTables[1], cachedCode);

    // The failed load rolled its transaction back, so the next one runs clean.
    messages.Clear();
    Exec(QStringLiteral("DROP TABLE GlobalSysConfig"));
    EXPECT_FALSE(InitGlobalSysConfig());
    EXPECT_EQ(messages.Texts().value(1), "取全局配置表出错");
    // The bound of 0 comes from the successful empty load at the start of the test, which the
    // failed load left in place.
    EXPECT_EQ(gSysConfigs.UBound(), 0);

    // Without the catalogue the codes are not read at all.
    messages.Clear();
    // The caches are emptied first so that Loaded() can only be true if this load filled them.
    // CodeTable is already dropped as well, so an attempt to read it would fail too; exactly two
    // boxes show that the load stopped at the catalogue.
    ClearCaches();
    Exec(QStringLiteral("DROP TABLE CodeInfoTable"));
    EXPECT_FALSE(InitReportSet());
    EXPECT_EQ(messages.Texts().value(1), "取编码信息表出错");
    EXPECT_EQ(messages.boxes.size(), 2u);
    EXPECT_FALSE(gCodeTables.Loaded());
}

TEST_F(RefCachesTest, MoreRowsThanTheCacheCanIndexFailTheLoad)
{
    // The recursive query counts from 1 to %1 and inserts one named item per number, avoiding
    // thousands of separate statements.
    const QString fill = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO GlobalSysConfig(SysCfgName) SELECT 'item' || i FROM n");
    // 32766 rows is the largest load accepted here; the single row added below makes 32767, which
    // must fail and leave the earlier 32766 entries cached.
    Exec(fill.arg(32766));
    ASSERT_TRUE(InitGlobalSysConfig());
    EXPECT_EQ(gSysConfigs.UBound(), 32766);

    Exec(QStringLiteral("INSERT INTO GlobalSysConfig(SysCfgName) VALUES('one more')"));
    EXPECT_FALSE(InitGlobalSysConfig());
    EXPECT_EQ(gErrMsg, "[InitGlobalSysConfig]:6-溢出");
    EXPECT_EQ(messages.Texts(), QStringList({"[InitGlobalSysConfig]:6-溢出"}));
    EXPECT_EQ(gSysConfigs.UBound(), 32766);
    // The transaction was rolled back, so the next load begins its own without complaint.
    messages.Clear();
    EXPECT_TRUE(InitCodeInfo());
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(RefCachesTest, TransIdTurnsCachedCodesIntoNames)
{
    AddCode("xzkm1", "01", "现金");
    AddCode("xzkm1", "02", "银行存款");
    AddCode("xzkm1", "03", "");
    AddCode("sykm1", "99", "事业");
    AddCode("UnitType", "0", "基层单位");
    ASSERT_TRUE(InitReportSet());

    // Expected names follow the order of the requested codes, not the cache order. Table names
    // match in any letter case and blanks around a code are ignored. An empty name vanishes at the
    // front of the list, but between two names it leaves a doubled separator, as 02^03^01 shows.
    const struct {
        const char *table, *codes, *names;
    } cases[] = {
        {"xzkm1", "01^99^02", "现金^银行存款"},  // a code of another table drops out
        {"XZKM1", " 02 ", "银行存款"},
        {"xzkm1", "03^02", "银行存款"},  // an empty name adds no separator
        {"xzkm1", "02^03^01", "银行存款^^现金"},
        {"xzkm1", "", ""},
        {"xzkm1", "^", ""},
        {"UnitType", "0", ""},  // not a table in use, so never cached
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransId(QString::fromUtf8(c.table), QString::fromUtf8(c.codes)), QString::fromUtf8(c.names))
            << c.table << " " << c.codes;
    EXPECT_TRUE(messages.boxes.empty());
}

// No loader runs here, so the caches are empty and the answers must come from a query. The
// allassets name finds a code stored under realtyassets but not one stored under xzkm1.
TEST_F(RefCachesTest, TransIdAsksTheFixedAssetTablesDirectly)
{
    AddCode("realtyassets", "A'1", "land");
    AddCode("xzkm1", "B1", "account");
    EXPECT_EQ(TransId(QStringLiteral("ALLASSETS"), QStringLiteral("A'1")), "land");
    EXPECT_EQ(TransId(QStringLiteral("allassets"), QStringLiteral("B1")), "");
    EXPECT_EQ(TransId(QStringLiteral("allassets"), QStringLiteral("A'1^B1")), "");  // one code, not a list
    EXPECT_TRUE(messages.boxes.empty());

    // With the table gone, a query would raise message boxes, so silence for the blank code proves
    // none was sent. The non-blank code then fails visibly and still returns an empty string.
    Exec(QStringLiteral("DROP TABLE CodeTable"));
    EXPECT_EQ(TransId(QStringLiteral("allassets"), QStringLiteral("   ")), "") << "no query for blanks";
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(TransId(QStringLiteral("allassets"), QStringLiteral("A1")), "");
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_TRUE(messages.boxes[0].text.startsWith("[ExecQuery]:"));
    EXPECT_TRUE(messages.boxes[1].text.startsWith("[TransId]:3704-"));
}

TEST_F(RefCachesTest, ConfigurationLookupsIgnoreLetterCaseOfNameAndValue)
{
    // Only letter case is forgiven: "all " with a trailing blank is returned unchanged but does
    // not switch on showing all units. A NULL value and a missing item both read as an empty
    // string.
    const struct {
        const char *name, *value;  // the one stored item; a null value is NULL
        const char* found;         // what GetSysConfig("uNITsHOW") answers
        bool showAll;
    } cases[] = {
        {"UnitShow", "all", "all", true},     {"UNITSHOW", "All", "All", true},   {"unitshow", "all ", "all ", false},
        {"UnitShow", "none", "none", false}, {"UnitShow", nullptr, "", false}, {"OtherItem", "all", "", false},
    };
    for (const auto& c : cases) {
        SetConfig(c.name, c.value ? QString::fromLatin1(c.value) : QString());
        EXPECT_EQ(IsShowAllUnit(), c.showAll) << c.name << "=" << (c.value ? c.value : "NULL");
        EXPECT_EQ(GetSysConfig(QStringLiteral("uNITsHOW")), QString::fromLatin1(c.found)) << c.name;
    }
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(RefCachesTest, CatalogueEntriesAreFoundByIdentifierOrByName)
{
    Exec(QStringLiteral("INSERT INTO CodeInfoTable(CodeTableID,CodeTableName) VALUES('xzkm1','行政科目'),"
                        "('xzkm2','行政科目'),('sykm1','事业科目')"));
    ASSERT_TRUE(InitCodeInfo());
    const auto xzkm1 = GetCodeInfoTables(QStringLiteral("XZKM1"), QStringLiteral("N"));
    ASSERT_NE(xzkm1, nullptr);
    EXPECT_EQ(xzkm1->CodeTableName(), "行政科目");
    // In the sorted cache sykm1 is entry 1, xzkm1 entry 2 and xzkm2 entry 3.
    EXPECT_EQ(xzkm1, gCodeInfoTables[2]) << "the cached entity itself";

    // Of adjacent entries with one name the last answers.
    const auto byName = GetCodeInfoTables(QStringLiteral("行政科目"), QStringLiteral("Y"));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->CodeTableID(), "xzkm2");
    // With "Y" only names are searched, so a valid identifier finds nothing.
    EXPECT_EQ(GetCodeInfoTables(QStringLiteral("xzkm1"), QStringLiteral("Y")), nullptr);
    EXPECT_EQ(GetCodeInfoTables(QStringLiteral("xzkm9"), QStringLiteral("N")), nullptr);
}

}  // namespace
