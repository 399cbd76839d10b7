#include "EntryFixture.h"
#include "NamedControl.h"
#include "db/RefCaches.h"

#include "platform/MessageBox.h"
#include "platformui/Modal.h"
#include "windows/codes/AssetClassPicking.h"
#include "windows/codes/CodeTablePickerWindow.h"

#include <QComboBox>

namespace {

using S = SBFloatSheet;
constexpr int kEnter = 13, kCtrl = 2;

}  // namespace

// 数据录入 on its administrative detail tab with three saved lines of 110100 (rows 10 to 12).
class SheetEditingTest : public EntryTest {
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        Line(QStringLiteral("110100"), 1, 0, QStringLiteral("复印机"), 12500, 0);
        Line(QStringLiteral("110100"), 2, 0, QStringLiteral("公务轿车"), -156000, 1, QStringLiteral("1"), QStringLiteral("0401"),
             QStringLiteral("载客汽车"));
        Line(QStringLiteral("110100"), 3, 0, QStringLiteral("台式计算机"), 6800, 0);
        OpenDataEntry(QStringLiteral("110100"));
        ASSERT_EQ(entry->ChangeTab(1), 1);
        ASSERT_EQ(sheet.GetRows(0), 13);
        messages.Clear();
        endEdits = 0;
    }
    QStringList Names() const
    {
        QStringList out;
        for (int r = S::kFirstLineRow; r < sheet.GetRows(0); ++r) out << sheet.GetCellString(S::kNameCol, r, 0);
        return out;
    }
    QStringList Numbers() const
    {
        QStringList out;
        for (int r = S::kFirstLineRow; r < sheet.GetRows(0); ++r) out << sheet.GetCellString(S::kLineCol, r, 0);
        return out;
    }
};

TEST_F(SheetEditingTest, EnterMovesRightThenToTheNextLineAndCtrlEnterMovesDown)
{
    struct Case {
        int col, row, shift, toCol, toRow;
    } cases[] = {
        {3, 10, 0, 4, 10},
        {9, 10, 0, 1, 11},      // the last column of a line that is not the last
        {9, 12, 0, 9, 12},      // the last cell of the sheet: nowhere to go
        {3, 10, kCtrl, 3, 11},
        {3, 12, kCtrl, 3, 12},  // no line below the last
    };
    for (const Case& c : cases) {
        sheet.MoveToCell(c.col, c.row, 0);
        EXPECT_EQ(sheet.UserKeyDown(kEnter, c.shift), kEnter);
        EXPECT_EQ(sheet.GetCurrentCol(), c.toCol) << c.col << "," << c.row << " shift " << c.shift;
        EXPECT_EQ(sheet.GetCurrentRow(), c.toRow) << c.col << "," << c.row << " shift " << c.shift;
    }
    EXPECT_FALSE(entry->Changed());
}

// Whatever is typed or pasted over an asset-class name no longer matches its stored code: any key
// on the cell drops it, and so does a pasted block that reaches the cell from another column.
// Ctrl+V goes on to the view's paste, which the window's rules judge.
TEST_F(SheetEditingTest, AnyKeyOrPasteOnTheAssetClassDropsItsCode)
{
    sheet.MoveToCell(S::kNameCol, 10, 0);
    EXPECT_EQ(sheet.UserKeyDown('V', kCtrl), 'V');
    EXPECT_EQ(sheet.GetCellNote(S::kAssetTypeCol, 10, 0), "0201");  // a key elsewhere keeps it

    sheet.MoveToCell(S::kAssetTypeCol, 11, 0);
    EXPECT_EQ(sheet.UserKeyDown(37, 0), 37);  // even an arrow key
    EXPECT_EQ(sheet.GetCellNote(S::kAssetTypeCol, 11, 0), "");
    EXPECT_EQ(sheet.GetCellString(S::kAssetTypeCol, 11, 0), "载客汽车");
    EXPECT_EQ(sheet.GetCellNote(S::kAssetTypeCol, 10, 0), "0201");

    ASSERT_TRUE(sheet.UserPaste(S::kPalTypeCol, 10, 0, QStringLiteral("盘盈\t房屋\r\n盘盈\t计算机设备\r\n")));
    EXPECT_EQ(sheet.GetCellString(S::kAssetTypeCol, 10, 0), "房屋");
    EXPECT_EQ(sheet.GetCellNote(S::kAssetTypeCol, 10, 0), "");
    // A pasted text the cell already held changes nothing, its code included.
    EXPECT_EQ(sheet.GetCellNote(S::kAssetTypeCol, 12, 0), "0201");
    ASSERT_TRUE(sheet.UserPaste(S::kAssetTypeCol, 12, 0, QStringLiteral("计算机设备")));
    EXPECT_EQ(sheet.GetCellNote(S::kAssetTypeCol, 12, 0), "0201");
}

TEST_F(SheetEditingTest, AHeaderDoubleClickSortsTheLinesOneWayThenTheOther)
{
    sheet.UserDoubleClick(S::kAmountCol, 7);
    EXPECT_EQ(Names(), (QStringList{"公务轿车", "台式计算机", "复印机"}));
    sheet.UserDoubleClick(S::kAmountCol, 8);
    EXPECT_EQ(Names(), (QStringList{"复印机", "台式计算机", "公务轿车"}));
    // Whole rows move: the code of each line goes with it.
    EXPECT_EQ(sheet.GetCellNote(S::kAssetTypeCol, 12, 0), "0401");
    // Only the header rows sort; sorting is no edit.
    sheet.UserDoubleClick(S::kNameCol, 9);
    sheet.UserDoubleClick(S::kNameCol, 10);
    EXPECT_EQ(Names(), (QStringList{"复印机", "台式计算机", "公务轿车"}));
    EXPECT_FALSE(entry->Changed());

    // A declaration tab does not sort, and the next sort of the lines goes on from where it was.
    ASSERT_EQ(entry->ChangeTab(0), 0);
    sheet.UserDoubleClick(3, 7);
    ASSERT_EQ(entry->ChangeTab(1), 1);
    sheet.UserDoubleClick(S::kAmountCol, 7);
    EXPECT_EQ(Names(), (QStringList{"公务轿车", "台式计算机", "复印机"}));
}

TEST_F(SheetEditingTest, AddingALineNeedsANamedLastLine)
{
    sheet.MoveToCell(S::kAmountCol, 10, 0);
    entry->Editing().AddDetailRow();
    ASSERT_EQ(sheet.GetRows(0), 14);
    EXPECT_EQ(sheet.GetCellString(S::kLineCol, 13, 0), "4");
    EXPECT_EQ(sheet.GetDroplistItems(S::kPalTypeCol, 13, 0), (QStringList{"盘盈", "损失", "挂账"}));
    EXPECT_EQ(sheet.GetDroplistItems(S::kDplTypeCol, 13, 0), (QStringList{"单位处理", "部门处理", "财政部处理"}));
    EXPECT_EQ(sheet.Cell(S::kAmountCol, 13, 0)->numType, 1);  // looks like the lines above
    EXPECT_EQ(sheet.GetCurrentCol(), S::kNameCol);
    EXPECT_EQ(sheet.GetCurrentRow(), 13);
    EXPECT_EQ(endEdits, 1);

    // The new line has no name yet: no second one, the cursor goes back to its name.
    sheet.MoveToCell(S::kAmountCol, 10, 0);
    entry->Editing().AddDetailRow();
    EXPECT_EQ(sheet.GetRows(0), 14);
    EXPECT_EQ(sheet.GetCurrentRow(), 13);
    EXPECT_EQ(sheet.GetCurrentCol(), S::kNameCol);
    EXPECT_FALSE(entry->Changed());
}

// The one line of a detail sheet without lines is line 1, so the line added after it is line 2.
TEST_F(SheetEditingTest, AnEmptySheetsLineIsLineOneAndTheNextLineTwo)
{
    Exec(QStringLiteral("delete from TBLDETAIL"));
    entry->LoadTab(1, true);
    ASSERT_EQ(sheet.GetRows(0), 11);
    EXPECT_EQ(Numbers(), QStringList{"1"});
    ASSERT_TRUE(sheet.UserEdit(S::kNameCol, 10, 0, QStringLiteral("复印机")));
    entry->Editing().AddDetailRow();
    EXPECT_EQ(Numbers(), (QStringList{"1", "2"}));
}

TEST_F(SheetEditingTest, DeletingRemovesTheFirstSelectedLineAfterAskingAndRenumbers)
{
    struct Case {
        const char* what;
        int row1, row2, answer;
        QStringList names;
        bool asked, changed;
    } cases[] = {
        {"lines 11 to 12 selected", 11, 12, kAnswerYes, {"复印机", "台式计算机"}, true, true},
        {"answered No", 11, 11, kAnswerNo, {"复印机", "公务轿车", "台式计算机"}, true, false},
        {"a header row selected", 8, 11, kAnswerYes, {"复印机", "公务轿车", "台式计算机"}, false, false},
    };
    for (const Case& c : cases) {
        entry->LoadTab(1, true);
        messages.Clear();
        messages.answers.clear();
        messages.Answer(c.answer);
        sheet.SetSelectRange(1, c.row1, 9, c.row2);
        entry->Editing().DeleteDetailRow();
        EXPECT_EQ(Names(), c.names) << c.what;
        EXPECT_EQ(Numbers().join(','), QStringList({"1", "2", "3"}).mid(0, int(c.names.size())).join(',')) << c.what;
        EXPECT_EQ(messages.Texts(), c.asked ? QStringList{"是否删除该行数据？"} : QStringList{}) << c.what;
        EXPECT_EQ(entry->Changed(), c.changed) << c.what;
    }
}

TEST_F(SheetEditingTest, DeletingTheOnlyLineEmptiesItAndKeepsItsNumberAndLists)
{
    Exec(QStringLiteral("delete from TBLDETAIL where PJID > 1"));
    entry->LoadTab(1, true);
    ASSERT_EQ(sheet.GetRows(0), 11);
    messages.Answer(kAnswerYes);
    sheet.SetSelectRange(1, 10, 9, 10);
    entry->Editing().DeleteDetailRow();
    EXPECT_EQ(sheet.GetRows(0), 11);
    EXPECT_EQ(Lines(), QStringList{"|1|||||||"});
    EXPECT_EQ(sheet.GetCellNote(S::kAssetTypeCol, 10, 0), "");
    EXPECT_EQ(sheet.GetDroplistItems(S::kPalTypeCol, 10, 0).size(), 3);
    EXPECT_EQ(sheet.GetDroplistItems(S::kDplTypeCol, 10, 0).size(), 3);
    EXPECT_EQ(sheet.GetCellString(S::kUnitCol, 10, 0), "110100");
    EXPECT_TRUE(entry->Changed());
}

TEST_F(SheetEditingTest, ThePickerButtonSitsOnlyOnTheAssetClassOfALine)
{
    struct Case {
        int col, row;
        bool shown;
    } cases[] = {{S::kAssetTypeCol, 10, true}, {S::kAssetTypeCol, 12, true}, {S::kAssetTypeCol, 8, false}, {S::kMemoCol, 10, false}};
    for (const Case& c : cases) {
        sheet.MoveToCell(c.col, c.row, 0);
        EXPECT_EQ(pickerPlaced, c.shown) << c.col << "," << c.row;
    }
    sheet.MoveToCell(S::kAssetTypeCol, 10, 0);
    ASSERT_EQ(entry->ChangeTab(0), 0);
    EXPECT_FALSE(pickerPlaced);
    sheet.MoveToCell(S::kAssetTypeCol, 10, 0);
    EXPECT_FALSE(pickerPlaced);
}

TEST_F(SheetEditingTest, APickedAssetClassReplacesNameAndCodeAndCancelLeavesTheLine)
{
    sheet.MoveToCell(S::kAssetTypeCol, 11, 0);
    pick = AssetClassChoice{QStringLiteral("办公设备"), QStringLiteral("0202")};
    entry->Editing().PickAssetClass();
    EXPECT_EQ(pickerKinds, QStringList{"0"});
    EXPECT_EQ(sheet.GetCellString(S::kAssetTypeCol, 11, 0), "办公设备");
    EXPECT_EQ(sheet.GetCellNote(S::kAssetTypeCol, 11, 0), "0202");
    EXPECT_TRUE(entry->Changed());

    // Cancelled: the line stays as it is, also with an earlier choice in the picker.
    entry->LoadTab(1, true);
    pick.reset();
    sheet.MoveToCell(S::kAssetTypeCol, 11, 0);
    entry->Editing().PickAssetClass();
    EXPECT_EQ(sheet.GetCellString(S::kAssetTypeCol, 11, 0), "载客汽车");
    EXPECT_EQ(sheet.GetCellNote(S::kAssetTypeCol, 11, 0), "0401");
    EXPECT_FALSE(entry->Changed());

    // The same class again is no change; the institution tab asks for kind "1".
    pick = AssetClassChoice{QStringLiteral("载客汽车"), QStringLiteral("0401")};
    entry->Editing().PickAssetClass();
    EXPECT_FALSE(entry->Changed());
    ASSERT_EQ(entry->ChangeTab(3), 3);
    sheet.MoveToCell(S::kAssetTypeCol, 10, 0);
    entry->Editing().PickAssetClass();
    EXPECT_EQ(pickerKinds.last(), "1");
}

TEST_F(SheetEditingTest, TheCellsMenuOpensAndTheSheetTabsMenuStaysClosed)
{
    EXPECT_TRUE(sheet.UserMenuStart(1, 10));
    EXPECT_FALSE(sheet.UserSheetMenuStart(0));
    EXPECT_TRUE(sheet.UserEditStart(1, 10));
}

// The program's picker hook: the code-table picker asked for one leaf class of the kind; only a
// confirmed choice comes back, never the earlier one a cancel leaves in the picker.
TEST_F(SheetEditingTest, TheCodeTablePickerGivesOnlyAConfirmedChoice)
{
    ASSERT_TRUE(InitReportSet());  // the code tables, as the start-up loads them
    CodeTablePicker& picker = CodeTablePicker::Instance();
    picker.SetCodeID(QStringLiteral("0401"));
    picker.SetCodeName(QStringLiteral("载客汽车"));
    {
        // The table choice offers the asset classes and the institution kind's accounts.
        QStringList offered;
        ScopedModalRunner cancel([&](QDialog& d) {
            d.show();  // the picker loads as it shows
            const auto* tables = Named<QComboBox>(d, "cobCodeType");
            for (int i = 0; tables && i < tables->count(); ++i) offered << tables->itemText(i);
            d.hide();
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(PickAssetClassInCodeTables(QStringLiteral("1"), true));
        EXPECT_EQ(offered.size(), 16);
        EXPECT_EQ(offered.value(15), QStringLiteral("事业单位预收及拨款科目"));
    }
    ScopedModalRunner confirm([&](QDialog&) {
        picker.SetCodeID(QStringLiteral("0202"));
        picker.SetCodeName(QStringLiteral("办公设备"));
        return int(QDialog::Accepted);
    });
    const std::optional<AssetClassChoice> choice = PickAssetClassInCodeTables(QStringLiteral("0"), true);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->name, "办公设备");
    EXPECT_EQ(choice->code, "0202");
    picker.SetCodeID(QString());
    picker.SetCodeName(QString());
    gCodeTables.Clear();
    gCodeInfoTables.Clear();
}
