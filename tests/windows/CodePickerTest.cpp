#include "../support/DemoDatabase.h"
#include "NamedControl.h"
#include "UserSettingsStore.h"
#include "appcore/Globals.h"
#include "appcore/Settings.h"
#include "appui/FormHelpers.h"
#include "db/RefCaches.h"
#include "cell/CellBook.h"
#include "cellui/CellView.h"
#include "platformui/Modal.h"
#include "unitpickers/QuickLocateBox.h"
#include "windows/codes/CodeTableChoice.h"
#include "windows/codes/CodeTablePickerWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

namespace {

const QString kLeafOnly = QStringLiteral("只能选择末级项目！");

using Col = CodeTableChoice;

// One table shown, without the table choice, both views.
CodePickerOptions TableOptions(const QString& table, bool multi = false)
{
    CodePickerOptions o;
    o.codeTableId = table;
    o.multiSelect = multi;
    o.showTree = o.showList = true;
    o.confirmOnDoubleClick = true;
    return o;
}

std::shared_ptr<CCodeTable> MakeCode(const QString& table, const QString& code, const QString& name,
                                     const QString& father = QString(), const QString& leaf = QStringLiteral("Y"))
{
    auto c = std::make_shared<CCodeTable>();
    c->SetCodeTableID(table);
    c->SetCode(code);
    c->SetName(name);
    c->SetGrade(1);
    c->SetIsLeaf(leaf);
    c->SetFatherCode(father);
    return c;
}

}  // namespace

// The demo code tables in the caches, the window colours read, nothing remembered for the user.
class CodePickerTest : public DemoDatabaseTest {
protected:
    // Nothing kept for the user: neither options nor a confirmed choice.
    static void ForgetPicker()
    {
        RemoveUserSetting(QStringLiteral("CodePickerOptions"));
        RemoveUserSetting(QStringLiteral("CodePickerChoice"));
    }
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        WriteIni(StandardIni());
        ReadWindowColours();
        ASSERT_TRUE(InitReportSet());
        ForgetPicker();
        choice = std::make_unique<CodeTableChoice>(list);
        messages.Clear();
    }
    void TearDown() override
    {
        choice.reset();
        ForgetPicker();
        gCodeTables.Clear();
        gCodeInfoTables.Clear();
        DemoDatabaseTest::TearDown();
    }

    void OpenWith(const CodePickerOptions& options)
    {
        choice->SetInitValue(options);
        choice->Open();
    }
    const CodeTree& Tree() const { return choice->Tree(); }
    int Node(const QString& code) const { return Tree().Find(QStringLiteral("a") + code); }
    // Every node in order, as code or code<parent code, "-" marking a node out of view.
    QStringList Shape() const
    {
        QStringList out;
        for (int i = 0; i < Tree().Count(); ++i) {
            const CodeTree::Node& n = Tree().At(i);
            out << CodeTree::Code(n) + (n.parent >= 0 ? QLatin1Char('<') + CodeTree::Code(Tree().At(n.parent)) : QString()) +
                       (Tree().InView(i) ? QString() : QStringLiteral("-"));
        }
        return out;
    }
    QStringList ListColumn(int col) const
    {
        QStringList out;
        for (int r = Col::kFirstCodeRow; r <= choice->LastRow(); ++r) out << list.GetCellString(col, r, 0);
        return out;
    }
    // The tables whose codes the list holds, each once.
    QStringList Tables() const
    {
        QStringList tables = ListColumn(Col::kColTable);
        tables.removeDuplicates();
        return tables;
    }
    int Row(const QString& code) const
    {
        for (int r = Col::kFirstCodeRow; r <= choice->LastRow(); ++r)
            if (list.GetCellString(Col::kColCode, r, 0) == code) return r;
        return -1;
    }
    // "code:1" for each list row and "code:1" for each node: the two views' checks.
    QStringList ListChecks() const
    {
        QStringList out;
        for (int r = Col::kFirstCodeRow; r <= choice->LastRow(); ++r)
            out << list.GetCellString(Col::kColCode, r, 0) + QLatin1Char(':') +
                       QString::number(list.GetCellDouble(Col::kColCheck, r, 0));
        return out;
    }
    QStringList TreeChecks() const
    {
        QStringList out;
        for (const CodeTree::Node& n : Tree().Nodes()) out << CodeTree::Code(n) + QLatin1Char(':') + QString::number(n.checked);
        return out;
    }
    QStringList Texts() const
    {
        QStringList out;
        for (const MessageRecord& m : messages.boxes) out << m.title + QLatin1Char('|') + m.text;
        return out;
    }

    CellBook list;
    std::unique_ptr<CodeTableChoice> choice;
};

TEST_F(CodePickerTest, TableChoiceOffersTheAssetTablesFirstThenTheKindsAccounts)
{
    const struct {
        QString unitType;
        int count;
        QString lastTable;
    } cases[] = {{"0", 14, "xzkm4"}, {"1", 16, "sykm6"}, {"", 20, "sykm6"}};
    for (const auto& c : cases) {
        OpenWith(CodePickerOptions::AssetClass(c.unitType, true));
        const QStringList names = choice->TableNames();
        ASSERT_EQ(names.size(), c.count) << c.unitType.toStdString();
        EXPECT_EQ(names.front(), "文艺体育设备分类");
        EXPECT_EQ(names[9], "电气设备分类");
        EXPECT_TRUE(choice->TableChoiceShown());
        // The first entry decides the table; its codes are loaded.
        EXPECT_EQ(choice->TableIndex(), 0);
        EXPECT_EQ(Tables(), QStringList{"artsptequassets"});
        EXPECT_EQ(ListColumn(Col::kColCode), QStringList({"08", "0801", "0802"}));
        choice->ChooseTable(c.count - 1);
        EXPECT_EQ(Tables(), QStringList{c.lastTable}) << c.unitType.toStdString();
    }
    EXPECT_EQ(choice->TableNames().indexOf("行政单位资产类科目"), 10);

    choice->ChooseTable(choice->TableNames().indexOf("事业单位资产清查待处理科目"));
    EXPECT_EQ(Tables(), QStringList{"sykm2"});
    EXPECT_EQ(ListColumn(Col::kColName), QStringList({"资产清查待处理"}));
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(CodePickerTest, TableMissingFromTheCatalogueOrNoCatalogueShowsEveryCachedCode)
{
    Exec(QStringLiteral("DELETE FROM CodeInfoTable WHERE CodeTableID='realtyassets'"));
    ASSERT_TRUE(InitReportSet());
    OpenWith(CodePickerOptions::AssetClass("0", true));
    const int missing = choice->TableNames().indexOf("");
    EXPECT_EQ(missing, 5);
    choice->ChooseTable(missing);
    EXPECT_EQ(choice->LastRow() - 1, gCodeTables.UBound());

    Exec(QStringLiteral("DELETE FROM CodeInfoTable"));
    ASSERT_TRUE(InitReportSet());
    OpenWith(CodePickerOptions::AssetClass("0", true));
    EXPECT_TRUE(choice->TableNames().isEmpty());
    EXPECT_EQ(choice->LastRow() - 1, gCodeTables.UBound());
    // The cache's order: by table, then code.
    EXPECT_EQ(list.GetCellString(Col::kColTable, Col::kFirstCodeRow, 0), "artsptequassets");
}

TEST_F(CodePickerTest, ListHoldsTitlesCodesAndHiddenColumnsWithThePresetChecked)
{
    choice->SetCodeID(QStringLiteral("0101^010202"));
    OpenWith(TableOptions(QStringLiteral("REALTYassets"), true));
    EXPECT_EQ(list.GetCols(0), 8);
    EXPECT_EQ(list.GetRows(0), 8);
    const QStringList titles = {"", "代码", "名称", "父级编码", "是否叶节点", "级次", "编码标识"};
    for (int c = 1; c <= 7; ++c) {
        EXPECT_EQ(list.GetCellString(c, 1, 0), titles[c - 1]) << c;
        EXPECT_EQ(list.GetCellAlign(c, 1, 0), 36) << c;
    }
    EXPECT_EQ(ListColumn(Col::kColCode), QStringList({"01", "0101", "0102", "010201", "010202", "0103"}));
    const int r = Row("010201");
    EXPECT_EQ(list.GetCellString(Col::kColName, r, 0), "办公用房");
    EXPECT_EQ(list.GetCellString(Col::kColFather, r, 0), "0102");
    EXPECT_EQ(list.GetCellString(Col::kColLeaf, r, 0), "Y");
    EXPECT_EQ(list.GetCellString(Col::kColGrade, r, 0), "3");
    EXPECT_EQ(list.GetCellString(Col::kColTable, r, 0), "realtyassets");
    EXPECT_EQ(list.GetCellControl(Col::kColCheck, r, 0), kCellControlCheckBox);
    EXPECT_EQ(ListChecks(), QStringList({"01:0", "0101:1", "0102:0", "010201:0", "010202:1", "0103:0"}));
    // Only the check box takes input.
    EXPECT_TRUE(list.IsCellEditable(Col::kColCheck, r, 0));
    for (int c = Col::kColCode; c <= Col::kLastCol; ++c) EXPECT_FALSE(list.IsCellEditable(c, r, 0)) << c;

    EXPECT_TRUE(list.IsRowHidden(0, 0));
    for (int c : {0, 4, 5, 6, 7}) EXPECT_TRUE(list.IsColHidden(c, 0)) << c;
    for (int c : {1, 2, 3}) EXPECT_FALSE(list.IsColHidden(c, 0)) << c;
    EXPECT_EQ(list.GetColWidth(1, 2, 0), 80);
    EXPECT_EQ(list.GetColWidth(1, 3, 0), 150);
    EXPECT_EQ(list.GetFrozenRow(0), 1);
    EXPECT_EQ(list.GetFrozenCol(0), 1);
    EXPECT_EQ(list.GetSelectMode(0), 1);
    EXPECT_TRUE(choice->CheckButtonsEnabled());

    // Single choice: no check column, no check buttons, one whole row selected.
    OpenWith(TableOptions(QStringLiteral("realtyassets")));
    EXPECT_TRUE(list.IsColHidden(Col::kColCheck, 0));
    EXPECT_FALSE(choice->CheckButtonsEnabled());
    EXPECT_FALSE(choice->TreeChecksShown());
    EXPECT_EQ(list.GetSelectMode(0), 2);
    EXPECT_EQ(list.GetCurrentRow(), Col::kFirstCodeRow);
}

TEST_F(CodePickerTest, TreeOpensBelowShortAndNonNumericCodesOnly)
{
    OpenWith(TableOptions(QStringLiteral("realtyassets")));
    // Below "01" everything shows; the children of "0102" wait until the user opens it.
    EXPECT_EQ(Shape(), QStringList({"01", "0101<01", "0102<01", "010201<0102-", "010202<0102-", "0103<01"}));
    EXPECT_EQ(Tree().selected, 0);
    EXPECT_EQ(Tree().At(Node("01")).image, 1);
    EXPECT_EQ(Tree().At(Node("0102")).image, 1);
    EXPECT_EQ(Tree().At(Node("0101")).image, 2);
    EXPECT_EQ(Tree().At(Node("01")).text, "土地、房屋及构筑物");
    // The opening tab is the tree's, with the list reachable.
    EXPECT_EQ(choice->CurrentTab(), Col::kTreeTab);
    EXPECT_TRUE(choice->TabEnabled());
    EXPECT_TRUE(choice->TreeVisible());
    EXPECT_FALSE(choice->ListVisible());

    // Codes that are not numbers open every level; a code whose parent is unknown, and its
    // children, stay out of the tree but not out of the list; a code of two tables has one node.
    gCodeTables.Assign({MakeCode("t1", "A", "甲", {}, "N"), MakeCode("t1", "A1", "甲一", "A", "N"),
                        MakeCode("t1", "A11", "甲一一", "A1"), MakeCode("t1", "B1", "乙一", "ZZ", "N"),
                        MakeCode("t1", "B11", "乙一一", "B1"), MakeCode("t1", "1234", "丙", {}, "N"),
                        MakeCode("t1", "123401", "丙一", "1234"), MakeCode("t2", "A", "甲二")});
    OpenWith(TableOptions(QString()));
    EXPECT_EQ(Shape(), QStringList({"A", "A1<A", "A11<A1", "1234", "123401<1234-"}));
    EXPECT_EQ(ListColumn(Col::kColCode), QStringList({"A", "A1", "A11", "B1", "B11", "1234", "123401", "A"}));

    gCodeTables.Assign({});
    OpenWith(TableOptions(QStringLiteral("realtyassets")));
    EXPECT_EQ(list.GetRows(0), 2);
    EXPECT_EQ(Tree().Count(), 0);
    EXPECT_EQ(Tree().selected, -1);
}

TEST_F(CodePickerTest, CheckingANodeCarriesDownToTheParentAndIntoTheList)
{
    CodePickerOptions o = TableOptions(QStringLiteral("realtyassets"), true);
    o.parentFollowsChildren = true;
    OpenWith(o);
    choice->CheckNode(Node("010201"), true);
    // The parent follows; the grandparent does not.
    EXPECT_EQ(TreeChecks(), QStringList({"01:0", "0101:0", "0102:1", "010201:1", "010202:0", "0103:0"}));
    EXPECT_EQ(ListChecks(), QStringList({"01:0", "0101:0", "0102:1", "010201:1", "010202:0", "0103:0"}));
    choice->CheckNode(Node("010201"), false);
    EXPECT_EQ(TreeChecks(), QStringList({"01:0", "0101:0", "0102:0", "010201:0", "010202:0", "0103:0"}));

    // Down through every level, whatever childrenFollowParent says.
    choice->CheckNode(Node("01"), true);
    EXPECT_EQ(ListChecks(), QStringList({"01:1", "0101:1", "0102:1", "010201:1", "010202:1", "0103:1"}));

    // Without parentFollowsChildren the parent stays; a check in the list stays in the list.
    o.parentFollowsChildren = false;
    OpenWith(o);
    choice->CheckNode(Node("0103"), true);
    EXPECT_FALSE(Tree().At(Node("01")).checked);
    ASSERT_TRUE(list.UserToggleCheck(Col::kColCheck, Row("0101"), 0));
    EXPECT_FALSE(Tree().At(Node("0101")).checked);

    // The check buttons set both views directly; inverting twice restores every check.
    const QStringList listBefore = ListChecks(), treeBefore = TreeChecks();
    choice->InvertAll();
    EXPECT_EQ(ListChecks(), QStringList({"01:1", "0101:0", "0102:1", "010201:1", "010202:1", "0103:0"}));
    EXPECT_EQ(TreeChecks(), QStringList({"01:1", "0101:1", "0102:1", "010201:1", "010202:1", "0103:0"}));
    choice->InvertAll();
    EXPECT_EQ(ListChecks(), listBefore);
    EXPECT_EQ(TreeChecks(), treeBefore);
    choice->CheckAll();
    EXPECT_FALSE(ListChecks().join(',').contains(":0"));
    EXPECT_FALSE(TreeChecks().join(',').contains(":0"));
    choice->ClearAll();
    EXPECT_FALSE(ListChecks().join(',').contains(":1"));
    EXPECT_FALSE(TreeChecks().join(',').contains(":1"));
}

TEST_F(CodePickerTest, FilterModeOkShowsOnlyTheCheckedItemsAndOkAgainShowsAll)
{
    CodePickerOptions o = TableOptions(QStringLiteral("realtyassets"), true);
    o.filterMode = true;
    choice->SetCodeID(QStringLiteral("0102^010201"));
    OpenWith(o);
    EXPECT_EQ(choice->OkCaption(), "过滤(&O)");
    EXPECT_TRUE(list.ReadOnly());
    EXPECT_FALSE(choice->TreeEnabled());
    EXPECT_FALSE(choice->CheckButtonsVisible());

    EXPECT_FALSE(choice->Ok());
    EXPECT_EQ(choice->OkCaption(), "还原(&O)");
    QStringList shownRows;
    for (int r = Col::kFirstCodeRow; r <= choice->LastRow(); ++r)
        if (!list.IsRowHidden(r, 0)) shownRows << list.GetCellString(Col::kColCode, r, 0);
    EXPECT_EQ(shownRows, QStringList({"0102", "010201"}));
    QStringList shownNodes;
    for (const CodeTree::Node& n : Tree().Nodes())
        if (!n.hidden) shownNodes << CodeTree::Code(n);
    EXPECT_EQ(shownNodes, QStringList({"0102", "010201"}));
    EXPECT_TRUE(Tree().At(Node("0102")).expanded);

    EXPECT_FALSE(choice->Ok());
    EXPECT_EQ(choice->OkCaption(), "过滤(&O)");
    EXPECT_EQ(Shape(), QStringList({"01", "0101<01", "0102<01", "010201<0102", "010202<0102", "0103<01"}));
    for (int r = Col::kFirstCodeRow; r <= choice->LastRow(); ++r) EXPECT_FALSE(list.IsRowHidden(r, 0)) << r;

    // A new showing starts unfiltered; the filter never chose anything.
    EXPECT_FALSE(choice->Ok());
    choice->Open();
    EXPECT_EQ(choice->OkCaption(), "过滤(&O)");
    EXPECT_FALSE(list.IsRowHidden(Row("0101"), 0));
    EXPECT_EQ(choice->GetCodeID(), "");
}

TEST_F(CodePickerTest, OkCollectsTheChoiceOfTheViewInFront)
{
    // Tree, single: the first node is selected at once; the leaf rule refuses it.
    OpenWith(CodePickerOptions::AssetClass("0", true));
    EXPECT_FALSE(choice->Ok());
    EXPECT_EQ(Texts(), QStringList({"操作提示|" + kLeafOnly}));
    EXPECT_EQ(choice->GetCodeID(), "");
    choice->SelectNode(Node("0801"));
    EXPECT_TRUE(choice->Ok());
    EXPECT_EQ(choice->GetCodeID(), "0801");
    EXPECT_EQ(choice->GetCodeName(), "乐器");

    // Several: the checked items in row or node order, joined with "^", trimmed.
    CodePickerOptions o = TableOptions(QStringLiteral("realtyassets"), true);
    OpenWith(o);
    choice->SelectTab(Col::kListTab);
    EXPECT_TRUE(choice->Ok());
    EXPECT_EQ(choice->GetCodeID(), "");
    EXPECT_EQ(choice->GetCodeName(), "");
    list.SetCellDouble(Col::kColCheck, Row("0103"), 0, 1);
    list.SetCellDouble(Col::kColCheck, Row("0101"), 0, 1);
    EXPECT_TRUE(choice->Ok());
    EXPECT_EQ(choice->GetCodeID(), "0101^0103");
    EXPECT_EQ(choice->GetCodeName(), "土地^构筑物");
    choice->Open();
    choice->ClearAll();
    choice->CheckNode(Node("0102"), true);
    EXPECT_TRUE(choice->Ok());
    EXPECT_EQ(choice->GetCodeID(), "0102^010201^010202");
    EXPECT_EQ(choice->GetCodeName(), "房屋^办公用房^业务用房");
    o.leafOnly = true;
    // The last choice is checked in advance, and "0102" has children.
    OpenWith(o);
    messages.Clear();
    EXPECT_FALSE(choice->Ok());
    EXPECT_EQ(Texts(), QStringList({"操作提示|" + kLeafOnly}));

    // List, single: "n" marks a parent as well as "N"; any other marker is a leaf.
    gCodeTables.Assign({MakeCode("t1", "P", " 父 ", {}, "n"), MakeCode("t1", " Q ", " 子 ", "P", "0")});
    o = TableOptions(QStringLiteral("t1"));
    o.multiSelect = false;
    o.leafOnly = true;
    OpenWith(o);
    choice->SelectTab(Col::kListTab);
    list.MoveToCell(Col::kColCode, Row("P"));
    messages.Clear();
    EXPECT_FALSE(choice->Ok());
    EXPECT_EQ(Texts(), QStringList({"操作提示|" + kLeafOnly}));
    list.MoveToCell(Col::kColCode, Row(" Q "));
    EXPECT_TRUE(choice->Ok());
    // A single choice from the list is taken as it stands.
    EXPECT_EQ(choice->GetCodeID(), " Q ");
    EXPECT_EQ(choice->GetCodeName(), " 子 ");
}

TEST_F(CodePickerTest, TitleRowEmptyTreeAndCancelGiveNoChoice)
{
    OpenWith(TableOptions(QStringLiteral("realtyassets")));
    choice->SelectNode(Node("0101"));
    ASSERT_TRUE(choice->Ok());
    ASSERT_EQ(choice->GetCodeID(), "0101");

    // Cancel never hands back the earlier choice; the earlier choice stays the preset.
    choice->Open();
    choice->SelectNode(Node("0103"));
    choice->Cancel();
    EXPECT_EQ(choice->GetCodeID(), "");
    EXPECT_EQ(choice->GetCodeName(), "");
    choice->Open();
    EXPECT_EQ(ListChecks().filter(":1"), QStringList({"0101:1"}));

    // OK with the title row current closes with no choice, not with the column titles.
    choice->Open();
    choice->SelectTab(Col::kListTab);
    list.MoveToCell(Col::kColCode, Col::kTitleRow);
    EXPECT_TRUE(choice->Ok());
    EXPECT_EQ(choice->GetCodeID(), "");
    EXPECT_EQ(choice->GetCodeName(), "");

    // An empty tree has no node to take: OK does nothing, and says why only in the log.
    gCodeTables.Assign({});
    choice->Open();
    EXPECT_FALSE(choice->Ok());
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(gErrMsg, "[CheckValue]:91-对象变量或 With 块变量未设置");
    EXPECT_TRUE(ErrorLogText().contains(gErrMsg));
}

TEST_F(CodePickerTest, DoubleClickAndEnterConfirmOnlyLeavesAndCodeRows)
{
    OpenWith(TableOptions(QStringLiteral("realtyassets")));
    EXPECT_FALSE(choice->TreeDoubleClick());  // "01" has children
    choice->SelectNode(Node("010202"));
    EXPECT_TRUE(choice->TreeEnter());
    EXPECT_EQ(choice->GetCodeID(), "010202");

    choice->Open();
    choice->SelectTab(Col::kListTab);
    EXPECT_FALSE(choice->ListDoubleClick(Col::kTitleRow));
    list.MoveToCell(Col::kColCode, Col::kTitleRow);
    EXPECT_FALSE(choice->ListEnter());
    list.MoveToCell(Col::kColCode, Row("0103"));
    EXPECT_TRUE(choice->ListEnter());
    EXPECT_EQ(choice->GetCodeID(), "0103");

    CodePickerOptions o = TableOptions(QStringLiteral("realtyassets"));
    o.confirmOnDoubleClick = false;
    OpenWith(o);
    choice->SelectNode(Node("0101"));
    EXPECT_FALSE(choice->TreeDoubleClick());
    EXPECT_EQ(choice->GetCodeID(), "");
}

TEST_F(CodePickerTest, FastFindLocatesByCodeThenByTheStartOfTheName)
{
    gCodeTables.Assign({MakeCode("t1", "01", "[x]1002号库房", {}, "N"), MakeCode("t1", "0101", "仓库", "01"),
                        MakeCode("t1", "1002", "房屋", {}, "N"), MakeCode("t1", "100201", "办公用房", "1002"),
                        MakeCode("t1", "100202", "代码本", "1002")});
    OpenWith(TableOptions(QStringLiteral("t1")));
    ASSERT_FALSE(Tree().InView(Node("100201")));
    // The exact code wins over an earlier node whose name starts with it; the node opens.
    EXPECT_TRUE(choice->FastFind(QStringLiteral("1002")));
    EXPECT_EQ(Tree().selected, Node("1002"));
    EXPECT_TRUE(Tree().InView(Node("100201")));
    // A name is compared without its leading bracketed part.
    EXPECT_TRUE(choice->FastFind(QStringLiteral("1002号")));
    EXPECT_EQ(Tree().selected, Node("01"));
    EXPECT_TRUE(choice->FastFind(QStringLiteral("办公")));
    EXPECT_EQ(Tree().selected, Node("100201"));

    choice->SelectTab(Col::kListTab);
    EXPECT_TRUE(choice->FastFind(QStringLiteral("100201")));
    EXPECT_EQ(list.GetCurrentRow(), Row("100201"));
    EXPECT_EQ(list.GetCurrentCol(), Col::kColCode);
    EXPECT_TRUE(choice->FastFind(QStringLiteral("房")));
    EXPECT_EQ(list.GetCurrentRow(), Row("1002"));
    // The title row's "代码" is no code: the code row whose name starts with it answers.
    EXPECT_TRUE(choice->FastFind(QStringLiteral("代码")));
    EXPECT_EQ(list.GetCurrentRow(), Row("100202"));
    EXPECT_TRUE(messages.boxes.empty());

    EXPECT_FALSE(choice->FastFind(QStringLiteral("名称")));
    EXPECT_EQ(list.GetCurrentRow(), Row("100202"));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().kind, "error");
    EXPECT_EQ(Texts(), QStringList({"错误提示|编码不存在"}));
}

TEST_F(CodePickerTest, OptionsAndTheConfirmedChoiceAreKeptAcrossShowingsAndRuns)
{
    CodePickerOptions o = TableOptions(QStringLiteral("realtyassets"), true);
    o.parentFollowsChildren = true;
    o.leafOnly = true;
    o.unitType = QStringLiteral("1");
    ASSERT_TRUE(choice->SetInitValue(o));
    choice->Open();
    choice->SelectTab(Col::kListTab);
    list.SetCellDouble(Col::kColCheck, Row("0103"), 0, 1);
    ASSERT_TRUE(choice->Ok());

    // The next showing, with no new set-up, and the next run of the program, which reads the
    // user's options and choice back: the same table with check boxes and no table choice, the
    // choice checked in advance, no result yet, and only leaves to be chosen.
    for (const std::string showing : {"next showing", "next run"}) {
        if (showing == "next run") choice = std::make_unique<CodeTableChoice>(list);
        choice->Open();
        choice->SelectTab(Col::kListTab);
        EXPECT_EQ(choice->GetCodeID(), "") << showing;
        EXPECT_FALSE(choice->TableChoiceShown()) << showing;
        EXPECT_TRUE(choice->TreeChecksShown()) << showing;
        EXPECT_EQ(Tables(), QStringList{"realtyassets"}) << showing;
        EXPECT_EQ(ListChecks().filter(":1"), QStringList({"0103:1"})) << showing;
        EXPECT_TRUE(Tree().At(Node("0103")).checked) << showing;
        messages.Clear();
        list.SetCellDouble(Col::kColCheck, Row("01"), 0, 1);
        EXPECT_FALSE(choice->Ok()) << showing;
        EXPECT_EQ(Texts(), QStringList{"操作提示|" + kLeafOnly}) << showing;
        choice->Cancel();
    }
}

// The window, shown as its openers show it.
class CodePickerWindowTest : public CodePickerTest {
protected:
    void SetUp() override
    {
        CodePickerTest::SetUp();
        // The instance outlives the tests: nothing chosen earlier is checked in advance.
        picker.SetCodeID(QString());
        picker.SetCodeName(QString());
    }
    static int Drive(QDialog& dialog, const std::function<void(QDialog&)>& act)
    {
        ScopedModalRunner runner([&](QDialog& d) {
            d.show();
            act(d);
            if (d.isVisible()) d.reject();
            return d.result();
        });
        return ShowModal(dialog);
    }
    int PickerNode(const QString& code) const { return picker.Choice().Tree().Find(QStringLiteral("a") + code); }
    CodeTablePicker& picker = CodeTablePicker::Instance();
};

TEST_F(CodePickerWindowTest, OpensOnTheTreeChoosesALeafAndLocatesThroughTheQuickLocateBox)
{
    EXPECT_EQ(&CodeTablePicker::Instance(), &picker);
    picker.SetInitValue(CodePickerOptions::AssetClass("0", true));
    const int result = Drive(picker, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "选择项目");
        EXPECT_EQ(Named<QTabBar>(picker, "SSTab1")->currentIndex(), 1);
        EXPECT_TRUE(Named<QTreeWidget>(picker, "TreCode")->isVisible());
        EXPECT_FALSE(Named<CellView>(picker, "CellCode")->isVisible());
        EXPECT_EQ(Named<QComboBox>(picker, "cobCodeType")->count(), 14);
        EXPECT_FALSE(Named<QPushButton>(picker, "CmdAllSel")->isEnabled());
        EXPECT_EQ(Named<QPushButton>(picker, "cmdOk")->text(), "确认(&O)");

        // The clerk reads the tables' names, without their identifiers.
        EXPECT_EQ(Named<QComboBox>(picker, "cobCodeType")->itemText(0), "文艺体育设备分类");
        for (int i = 0; i < Named<QComboBox>(picker, "cobCodeType")->count(); ++i)
            EXPECT_FALSE(Named<QComboBox>(picker, "cobCodeType")->itemText(i).contains('['))
                << Named<QComboBox>(picker, "cobCodeType")->itemText(i).toStdString();
        // The user picks the land-and-buildings table and opens "0102" in the tree.
        const int realty = Named<QComboBox>(picker, "cobCodeType")->findText("土地、房屋及构筑物分类");
        Named<QComboBox>(picker, "cobCodeType")->setCurrentIndex(realty);
        emit Named<QComboBox>(picker, "cobCodeType")->activated(realty);
        QTreeWidgetItem* buildings = picker.Item(PickerNode("0102"));
        EXPECT_EQ(buildings->text(0), "房屋");
        EXPECT_TRUE(buildings->parent()->isExpanded());
        EXPECT_FALSE(buildings->isExpanded());

        // Quick locate: the box in code mode hands the code to this picker.
        ScopedModalRunner box([&](QDialog& b) {
            EXPECT_EQ(b.objectName(), "Obj_快速定位");
            b.show();
            auto* text = b.findChild<QLineEdit*>(QStringLiteral("TxtFind"));
            text->setText(QStringLiteral(" 0102 "));
            QTest::keyClick(text, Qt::Key_Return);
            return b.result();
        });
        Named<QPushButton>(picker, "Cmdlocation")->click();
        EXPECT_EQ(QuickLocateBox::Instance().Mode, QuickLocateBox::Target::Code);
        EXPECT_EQ(Named<QTreeWidget>(picker, "TreCode")->currentItem(), buildings);
        EXPECT_TRUE(buildings->isExpanded());

        QFont f(QStringLiteral("WenQuanYi Micro Hei"));
        f.setPixelSize(12);
        d.setFont(f);
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/../code-picker.png")));

        // A double-click on a node with children opens it; on a leaf it chooses.
        QTreeWidgetItem* office = picker.Item(PickerNode("010201"));
        Named<QTreeWidget>(picker, "TreCode")->setCurrentItem(office);
        emit Named<QTreeWidget>(picker, "TreCode")->itemDoubleClicked(office, 0);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(picker.GetCodeID(), "010201");
    EXPECT_EQ(picker.GetCodeName(), "办公用房");
    EXPECT_TRUE(messages.boxes.empty());

    // Cancel: no choice, whatever was chosen before.
    EXPECT_EQ(Drive(picker, [&](QDialog& d) { d.findChild<QPushButton*>("CmdQuit")->click(); }), QDialog::Rejected);
    EXPECT_EQ(picker.GetCodeID(), "");
    EXPECT_EQ(picker.GetCodeName(), "");
}

TEST_F(CodePickerWindowTest, TreeChecksTravelFromTheUsersClickAndTheButtonsReachBothViews)
{
    CodePickerOptions o = TableOptions(QStringLiteral("realtyassets"), true);
    o.parentFollowsChildren = true;
    picker.SetInitValue(o);
    Drive(picker, [&](QDialog&) {
        EXPECT_TRUE(Named<QPushButton>(picker, "CmdAllSel")->isEnabled());
        picker.Item(PickerNode("010202"))->setCheckState(0, Qt::Checked);
        EXPECT_EQ(picker.Item(PickerNode("0102"))->checkState(0), Qt::Checked);
        EXPECT_EQ(picker.Item(PickerNode("01"))->checkState(0), Qt::Unchecked);
        CellBook& book = *Named<CellView>(picker, "CellCode")->Book();
        const int row = 6;  // 010202
        EXPECT_EQ(book.GetCellString(Col::kColCode, row, 0), "010202");
        EXPECT_EQ(book.GetCellDouble(Col::kColCheck, row, 0), 1);
        Named<QPushButton>(picker, "CmdTurnSel")->click();
        EXPECT_EQ(picker.Item(PickerNode("01"))->checkState(0), Qt::Checked);
        EXPECT_EQ(book.GetCellDouble(Col::kColCheck, row, 0), 0);
        Named<QTabBar>(picker, "SSTab1")->setCurrentIndex(0);
        EXPECT_TRUE(Named<CellView>(picker, "CellCode")->isVisible());
        EXPECT_FALSE(Named<QTreeWidget>(picker, "TreCode")->isVisible());
        Named<QPushButton>(picker, "cmdOk")->click();
    });
    EXPECT_EQ(picker.GetCodeID(), "01^0101^010201^0103");
}
