/*
 * Checks how list texts turn into codes and back, which code tables stand behind the all-assets
 * id, and how an asset class or account is searched by code or name. The converters and the table
 * list are compared as plain text without a database. The searches run through TranAssetType on
 * the fixture's database: the entity carries the search term in and the found row out, so a test
 * reads its answer from the same variable it passed.
 */
#include "SheetsFixture.h"
#include "db/CodeTables.h"
#include "sheets/ItemCodes.h"

TEST(ItemCodes, ListConvertersCompareExactly)
{
    // Each text goes through both converters, so a row also shows that one list's texts are
    // unknown to the other: 损失 gives code 1 in the first and an empty string in the second.
    struct Case {
        QString text;
        bool codeToName;
        QString pal, dpl;
    } cases[] = {
        {"1", true, "损失", "部门处理"},
        {"2", true, "挂账", "财政部处理"},
        {"损失", false, "1", ""},
        {"财政部处理", false, "", "2"},
        {"财政部", false, "", ""},
        {"3", true, "", ""},
        {"", true, "", ""},
        {"", false, "", ""},
        {" 1", true, "", ""},
        {"盘盈 ", false, "", ""},
        {"损失", true, "", ""},  // a name is not a code
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranPalType(c.text, c.codeToName), c.pal) << c.text.toStdString();
        EXPECT_EQ(TranDplType(c.text, c.codeToName), c.dpl) << c.text.toStdString();
    }
    // A name's place in the list, counted from 0, is its code: 损失 stands second and has code 1.
    // The last item ends with a line break too.
    EXPECT_EQ(DropListItems(PalTypeNames()), QStringLiteral("盘盈\r\n损失\r\n挂账\r\n"));
    EXPECT_EQ(DropListItems(DplTypeNames()), QStringLiteral("单位处理\r\n部门处理\r\n财政部处理\r\n"));
}

// The code tables `allassets` stands for, as the text that follows "CodeTableID in ".
TEST(ItemCodes, AllAssetsListsByKindAndSearch)
{
    // The lists are compared character by character, so the uneven spacing around the commas
    // belongs to the expected text.
    const QString fixed = QStringLiteral(
        "'artsptequassets' , 'culequassets', 'elecomequassets', 'furnitureassets', 'instruequassets', 'realtyassets', "
        "'speequassets', 'uniequassets', 'vehicleassets','wiringassets'");
    const QString admin = QStringLiteral("'xzkm1' , 'xzkm2', 'xzkm3','xzkm4'");
    const QString inst = QStringLiteral("'sykm1', 'sykm2', 'sykm3', 'sykm4', 'sykm5', 'sykm6'");
    // By code, the form of the code picks the group: 0201 gives the fixed classes for every kind,
    // sykm117 the accounts alone. By name the fixed classes come first and the kind adds its
    // accounts. An empty kind takes both account groups.
    struct Case {
        bool byCode;
        QString code, kind, list;
    } cases[] = {
        {true, "0201", "", "(" + fixed + ")"},
        {true, "0201", "0", "(" + fixed + ")"},
        {true, "0201", "1", "(" + fixed + ")"},
        {true, "sykm117", "", "(" + admin + ", " + inst + ")"},
        {true, "sykm117", "0", "(" + admin + ")"},
        {true, "sykm117", "1", "(" + inst + ")"},
        {false, "", "", "(" + fixed + "," + admin + ", " + inst + ")"},
        {false, "", "0", "(" + fixed + "," + admin + ")"},
        {false, "", "1", "(" + fixed + ", " + inst + ")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AllAssetsList(c.byCode, c.code, c.kind), c.list) << c.byCode << " " << c.kind.toStdString();
}

class AssetTypeTest : public SheetsTest {
protected:
    // Searches as the callers do and gives the code found, or "-" when nothing was.
    QString Find(const QString& text, const QString& kind, bool byCode)
    {
        // A fresh entity per search keeps fields of an earlier result out of the next one.
        auto e = std::make_shared<CCodeTable>();
        e->SetCodeTableID(kAllAssets);
        if (byCode)
            e->SetCode(text);
        else
            e->SetName(text);
        const AssetLookup got = TranAssetType(e, kind, byCode);
        // A failed query also ends up here, but the check below then reports it, so it can't pass
        // for a search without a match.
        if (got != AssetLookup::Found) {
            EXPECT_EQ(got, AssetLookup::NotFound);
            // The table id was set before the call, so finding it unset shows that the search
            // cleared it.
            EXPECT_FALSE(e->IsSet(CCodeTable::kCodeTableID)) << "a search that finds nothing leaves an unset entity";
            EXPECT_FALSE(e->IsSet(CCodeTable::kName));
            return QStringLiteral("-");
        }
        // The table id now names the row's own table instead of the group searched, as in
        // uniequassets:0201.
        return e->CodeTableID().toString() + QLatin1Char(':') + e->Code().toString();
    }
};

TEST_F(AssetTypeTest, KindChoosesTheTablesSearched)
{
    struct Case {
        QString text, kind;
        bool byCode;
        QString found;
    } cases[] = {
        // A numeric code is a fixed-asset class whatever the kind.
        {"0201", "0", true, "uniequassets:0201"},
        {"0201", "1", true, "uniequassets:0201"},
        // An account code only among the kind's accounts.
        {"sykm117", "0", true, "-"},
        {"sykm117", "1", true, "sykm1:sykm117"},
        {"sykm117", "", true, "sykm1:sykm117"},
        {"xzkm2", "1", true, "-"},
        // A name among the fixed-asset classes and the kind's accounts.
        {"现金", "0", false, "xzkm1:xzkm101"},
        {"现金", "1", false, "sykm1:sykm101"},
        {"应收账款", "0", false, "-"},
        {"载客汽车", "1", false, "vehicleassets:0401"},
        {"土地", "0", true, "-"},  // a name is not a code
        {"它's", "0", false, "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Find(c.text, c.kind, c.byCode), c.found) << c.text.toStdString() << " kind " << c.kind.toStdString();
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(AssetTypeTest, NamesWithQuotesAreSearchedAsTheyAre)
{
    // The doubled quotes are SQL escapes; the stored name has single ones. The NULL grade and the
    // omitted father code serve the checks below.
    Exec(QStringLiteral("insert into CodeTable (CodeTableID, Code, Name, Grade) values ('xzkm1', 'xzkm109', 'O''Brien''s 资产', NULL)"));
    EXPECT_EQ(Find(QStringLiteral("O'Brien's 资产"), QStringLiteral("0"), false), QStringLiteral("xzkm1:xzkm109"));
    auto e = std::make_shared<CCodeTable>();
    e->SetName(QStringLiteral("O'Brien's 资产"));
    ASSERT_EQ(TranAssetType(e, QStringLiteral("0"), false), AssetLookup::Found);
    EXPECT_EQ(e->Grade(), 0);  // a NULL level reads as 0
    EXPECT_FALSE(e->IsSet(CCodeTable::kFatherCode));
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(AssetTypeTest, FailedQueryLeavesTheEntityAsItWas)
{
    // Without the table the query itself fails, which must stay distinct from finding nothing.
    Exec(QStringLiteral("drop table CodeTable"));
    auto e = std::make_shared<CCodeTable>();
    e->SetCodeTableID(kAllAssets);
    e->SetName(QStringLiteral("现金"));
    // This second pointer to the same entity reveals a replaced object; the name check further
    // down reveals one changed in place.
    const auto before = e;
    EXPECT_EQ(TranAssetType(e, QStringLiteral("0"), false), AssetLookup::Failed);
    EXPECT_EQ(e, before);
    EXPECT_EQ(e->Name().toString(), QStringLiteral("现金"));
    ASSERT_EQ(messages.boxes.size(), 1u);  // the gateway's report
}
