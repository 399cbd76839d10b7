/*
 * Drives the unit picker window through its controls and checks what it shows, how it moves
 * between levels of units and what it hands back. A test normally sets mode flags on the shared
 * picker, opens it with Drive, whose callback works on the open window, and reads GetUnitId and
 * GetUnitName once the window has closed. The level loaded in gSelUnits feeds a tree and a list,
 * so many tests compare the three with one another. Flags and results outlive a window, so the
 * fixture clears them before a test and the order of openings within a test matters.
 */
#include "NamedControl.h"
#include "WaitFor.h"
#include "PickersFixture.h"
#include "appcore/Globals.h"
#include "cell/CellBook.h"
#include "db/Dialect.h"
#include "platform/ProfileFile.h"
#include "unitpickers/UnitPicker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QTabBar>
#include <cstdlib>

namespace {

// The level of unit 1101 as the picker loads it: the head first, then its children in the order of
// their codes. Tests compare whole lists, so the order counts; they also rely on the head being at
// index 0, taking mid(1) for the children and mid(2) for the children without 110100.
const QStringList kTopLevel{"1101", "110100", "110110", "110120", "110130", "110141"};

// Reads the three holders of a level in one form, lists of unit codes, so that a test can set the
// tree, the list and gSelUnits side by side.
class UnitPickerTest : public PickersTest {
protected:
    // The picker is one instance for the whole test program and keeps its flags and last result
    // after closing. Without this reset a test that leaves flags out, or expects nothing chosen,
    // would depend on the test that ran before it.
    void SetUp() override
    {
        PickersTest::SetUp();
        picker.SetInitValue(UnitPickerMode{});
        picker.SetUnitID(QString());
        picker.SetUnitName(QString());
    }

    CellBook& List() { return *picker.ListBook(); }
    UnitNodeTree& Tree() { return *Named<UnitNodeTree>(picker, "TreUnit"); }

    // Units start at row 2, below the hidden row 0 and the title row 1, and GetRows counts those
    // two as well: a level of 6 units has 8 rows, read as 2 to 7. Hidden rows are read too, so the
    // result is the whole level whatever the mode hides.
    QStringList ListCodes()
    {
        QStringList codes;
        for (int r = 2; r < List().GetRows(0); ++r) codes << List().GetCellString(2, r, 0);
        return codes;
    }
    // Turns a place in the level into a row: 110100 is at index 1 and so in row 3. A code that is
    // not listed gives -1 + 2 = 1, the title row, and no failure here.
    int RowOf(const QString& code) { return ListCodes().indexOf(code) + 2; }
    // gSelUnits is read from index 1, and UBound is the last index in use, so the loop includes
    // it. An empty level with an upper bound of 0 gives an empty list.
    static QStringList Level()
    {
        QStringList codes;
        for (int i = 1; i <= gSelUnits.UBound(); ++i) codes << gSelUnits[i]->UnitID().toString();
        return codes;
    }
    // A ticked box is the number 1 in column 1. Rows hidden by the mode count as well, which the
    // select-all test needs.
    QStringList CheckedRows()
    {
        QStringList codes;
        for (int r = 2; r < List().GetRows(0); ++r)
            if (List().GetCellDouble(1, r, 0) == 1) codes << List().GetCellString(2, r, 0);
        return codes;
    }
    // Follows the order of the tree's nodes, head before children, so the result can be compared
    // directly with CheckedRows.
    QStringList CheckedNodes()
    {
        QStringList codes;
        for (const QTreeWidgetItem* n : Tree().Nodes())
            if (UnitNodeTree::IsChecked(n)) codes << UnitNodeTree::Code(n);
        return codes;
    }
    // An empty code clears the selection; that is how the tests reach the state in which no unit
    // is chosen.
    void SelectNode(const QString& code) { Tree().Select(code.isEmpty() ? nullptr : Node(Tree(), code)); }
    // Takes the colour of the code's cell, column 2, through GetColor and keeps its lowest byte,
    // which the tests compare with kRed and kBlack.
    int ListRed(const QString& code) { return List().GetColor(List().GetCellTextColor(2, RowOf(code), 0)) & 255; }
    // Finds a control by its object name at any depth. The result is null when no child has both
    // that name and the type T; with T as QWidget any kind of widget matches, which is enough for
    // visibility checks.
    template <class T>
    T* Control(QDialog& d, const char* name)
    {
        return d.findChild<T*>(QLatin1String(name));
    }

    UnitPicker& picker = UnitPicker::Instance();
};

TEST_F(UnitPickerTest, OpensOnTheCurrentUnitsLevelAsTreeAndList)
{
    AddUnit(QStringLiteral("110161"), QStringLiteral("0"), 1, QStringLiteral("1101"));  // code says summary, type not
    MakeCurrent(QStringLiteral("1101"));
    Drive(picker, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "单位管理");
        // Sizes are integer divisions, as in the expected values further down: 7300 / 15 is 486,
        // the remainder dropped.
        EXPECT_EQ(d.width(), 7300 / 15);
        EXPECT_TRUE(picker.TreeInFront());
        EXPECT_TRUE(Tree().isVisible());
        EXPECT_FALSE(Control<QWidget>(d, "CellUnit")->isVisible());
        EXPECT_FALSE(Control<QLineEdit>(d, "txtComment")->isVisible());
        EXPECT_EQ(Control<QLabel>(d, "Label1")->text(), "注:红色字体表示汇总单位");

        const QStringList level = kTopLevel + QStringList{"110161"};
        EXPECT_EQ(Level(), level);
        // Shape writes a node as code<parent and a node at the top as the bare code, so one
        // comparison covers both the order and the nesting.
        EXPECT_EQ(Shape(Tree()), QStringList({"1101", "110100<1101", "110110<1101", "110120<1101", "110130<1101",
                                              "110141<1101", "110161<1101"}));
        EXPECT_EQ(ListCodes(), level);
        EXPECT_EQ(List().GetCellString(3, 2, 0), "江北省教育厅汇总");
        EXPECT_EQ(List().GetCellString(2, 1, 0), "执行单位代码");
        EXPECT_EQ(List().GetCellString(3, 1, 0), "执行单位名称");
        EXPECT_EQ(List().GetCellString(5, RowOf("110141"), 0), "1101");
        // Column 1 holds the check boxes and is hidden only because this is single selection;
        // column 5 holds the parent's code, which is read above although the user does not see it.
        for (int hiddenCol : {0, 1, 4, 5}) EXPECT_TRUE(List().IsColHidden(hiddenCol, 0)) << hiddenCol;
        EXPECT_TRUE(List().IsRowHidden(0, 0));
        EXPECT_EQ(List().GetSelectMode(0), 2);

        // The list goes by the type, the tree by the code's last character.
        EXPECT_EQ(ListRed("110141"), kRed);
        EXPECT_EQ(ListRed("110161"), kBlack);
        EXPECT_EQ(RedOf(Node(Tree(), "110161")), kRed);
        EXPECT_EQ(RedOf(Node(Tree(), "110100")), kBlack);

        // Single selection: no check boxes, only OK and Cancel.
        EXPECT_FALSE(Tree().ChecksShown());
        EXPECT_FALSE(Control<QPushButton>(d, "CmdAllSel")->isEnabled());
        // 1205 / 15 gives 80, against 2640 / 15 = 176 in multiple selection, where the frame also
        // has room for the selection buttons.
        EXPECT_EQ(Control<QFrame>(d, "Frame4")->height(), 1205 / 15);
    });
    EXPECT_TRUE(messages.boxes.empty());
}

// The note under the list and the help name the colour that the shipped settings draw summary units in.
TEST_F(UnitPickerTest, TheNoteAndTheHelpNameTheShippedSummaryUnitColour)
{
    QString value;
    ReadProfileString(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/main.ini"), QStringLiteral("WindowInfo"),
                      QStringLiteral("CellCollectFontColor"), QString(), value);
    const QStringList rgb = value.split(QLatin1Char(','));
    // Stops the test here, because the distance below reads the parts at 0, 1 and 2.
    ASSERT_EQ(rgb.size(), 3) << value.toStdString();
    const struct {
        const char* word;
        int r, g, b;
    } colours[] = {{"红色", 255, 0, 0}, {"蓝色", 0, 0, 255}, {"绿色", 0, 128, 0}, {"黑色", 0, 0, 0}};
    // Adds up the differences of the three channels. A shipped colour of 200,0,0 would be 55 from
    // red, 200 from black, 328 from green and 455 from blue, and so be called red.
    const auto distance = [&](const auto& c) {
        return std::abs(rgb[0].toInt() - c.r) + std::abs(rgb[1].toInt() - c.g) + std::abs(rgb[2].toInt() - c.b);
    };
    QString word;  // of the named colour nearest to the shipped one
    // Starts above the largest distance two colours can have, 3 * 255 = 765, so the first named
    // colour is taken at once. The strict comparison then keeps the earlier one when two are
    // equally near.
    int nearest = 3 * 256;
    for (const auto& c : colours)
        if (distance(c) < nearest) {
            nearest = distance(c);
            word = QString::fromUtf8(c.word);
        }
    MakeCurrent(QStringLiteral("1101"));
    Drive(picker, [&](QDialog& d) { EXPECT_TRUE(Control<QLabel>(d, "Label1")->text().contains(word + "字体")); });
    QFile help(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Help/资产核实用户手册.html"));
    ASSERT_TRUE(help.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(help.readAll()).contains(word + "字体的是汇总单位")) << word.toStdString();
}

TEST_F(UnitPickerTest, ModeFlagsShapeTheWindowAndStayForTheNextOpener)
{
    // Flags that are not named take their default values, so each SetInitValue replaces the whole
    // mode and does not add to the former one.
    picker.SetInitValue(UnitPickerMode{.showComment = true});
    picker.setWindowTitle(QStringLiteral("设置当前单位"));
    Drive(picker, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "设置当前单位");
        EXPECT_TRUE(Control<QLineEdit>(d, "txtComment")->isVisible());
        EXPECT_EQ(Control<QLineEdit>(d, "txtComment")->text(), "注:双击可进入下级单位列表");
    });
    // Not set again: the flags stay, the caption does not.
    Drive(picker, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "单位管理");
        EXPECT_TRUE(Control<QLineEdit>(d, "txtComment")->isVisible());
    });

    // The list-only flag wins over showComment: the comment line stays hidden although it is asked
    // for. Summary units keep their rows and are merely hidden, which is why RowOf can still find
    // them.
    picker.SetInitValue(UnitPickerMode{.showComment = true, .baseOnlyListOnly = true});
    Drive(picker, [&](QDialog& d) {
        EXPECT_FALSE(picker.TreeInFront());
        EXPECT_TRUE(Control<QWidget>(d, "CellUnit")->isVisible());
        for (const char* hidden : {"SSTab1", "TreUnit", "txtComment"}) EXPECT_FALSE(Control<QWidget>(d, hidden)->isVisible());
        EXPECT_TRUE(List().IsRowHidden(RowOf("1101"), 0));
        EXPECT_TRUE(List().IsRowHidden(RowOf("110141"), 0));
        EXPECT_FALSE(List().IsRowHidden(RowOf("110100"), 0));
    });

    // The two views apply the flag differently: the tree leaves base units out altogether, while
    // the list keeps their rows and hides them. Code that walks the list must therefore expect
    // units the tree does not have.
    picker.SetInitValue(UnitPickerMode{.summaryOnly = true});
    Drive(picker, [&](QDialog&) {
        EXPECT_EQ(Shape(Tree()), QStringList({"1101", "110141<1101"}));
        EXPECT_FALSE(List().IsRowHidden(RowOf("110141"), 0));
        EXPECT_TRUE(List().IsRowHidden(RowOf("110100"), 0));
        // Moving on rebuilds the list: a row hidden for the former level shows for the new one.
        picker.FastFind(QStringLiteral("110141"));
        EXPECT_EQ(ListCodes(), QStringList({"110141", "11014110", "11014120"}));
        EXPECT_FALSE(List().IsRowHidden(2, 0));
    });

    picker.SetInitValue(UnitPickerMode{.hideButtons = true});
    Drive(picker, [&](QDialog& d) {
        EXPECT_EQ(d.width(), 10305 / 15);
        EXPECT_FALSE(Control<QFrame>(d, "Frame4")->isVisible());
        EXPECT_FALSE(Control<QFrame>(d, "Frame5")->isVisible());
    });

    // With the upper frame gone, the navigation frame moves up into its place; equal y values show
    // that no gap is left.
    picker.SetInitValue(UnitPickerMode{.navigationOnly = true});
    Drive(picker, [&](QDialog& d) {
        EXPECT_EQ(d.width(), 7300 / 15);
        EXPECT_FALSE(Control<QFrame>(d, "Frame4")->isVisible());
        EXPECT_TRUE(Control<QFrame>(d, "Frame5")->isVisible());
        EXPECT_EQ(Control<QFrame>(d, "Frame5")->y(), Control<QFrame>(d, "Frame4")->y());
    });
}

TEST_F(UnitPickerTest, ReturnsTheConfirmedUnitAndKeepsItWhenCancelled)
{
    // The main window's change of the current unit.
    picker.SetInitValue(UnitPickerMode{.topFromInventory = true});
    // The opener hands in the current unit first, so a cancelled window still answers with it: the
    // result is replaced only on OK.
    picker.SetUnitID(gCurUnit->UnitID().toString());
    picker.SetUnitName(gCurUnit->UnitName().toString());
    picker.setWindowTitle(QStringLiteral("设置当前单位"));
    EXPECT_EQ(Drive(picker, [&](QDialog& d) { Click(d, "cmdQuit"); }), QDialog::Rejected);
    EXPECT_EQ(picker.GetUnitId(), "1101");
    EXPECT_EQ(picker.GetUnitName(), "江北省教育厅汇总");

    EXPECT_EQ(Drive(picker,
                    [&](QDialog& d) {
                        SelectNode(QStringLiteral("110141"));
                        Click(d, "CmdOk");
                    }),
              QDialog::Accepted);
    EXPECT_EQ(picker.GetUnitId(), "110141");
    EXPECT_EQ(picker.GetUnitName(), "江北省教育厅直属学校汇总");
    // Closing without confirming, after an earlier OK, leaves that earlier result in place.
    Drive(picker, [](QDialog&) {});
    EXPECT_EQ(picker.GetUnitId(), "110141");

    // The list gives the texts of the current row as they stand.
    Exec(QStringLiteral("UPDATE TBLUNIT SET UNITNAME=' 江北省教育考试院 ' WHERE UNITID='110120'"));
    MakeCurrent(QStringLiteral("1101"));
    Drive(picker, [&](QDialog& d) {
        // Tab 0 brings the list to the front and tab 1 the tree. OK takes its answer from the view
        // in front, so the tab has to be chosen before the cursor is placed.
        picker.SelectTab(0);
        List().MoveToCell(3, RowOf("110120"));
        Click(d, "CmdOk");
    });
    EXPECT_EQ(picker.GetUnitId(), "110120");
    EXPECT_EQ(picker.GetUnitName(), " 江北省教育考试院 ");

    // Nothing chosen: the message, and the window stays open.
    Drive(picker, [&](QDialog& d) {
        SelectNode(QString());
        Click(d, "CmdOk");
        EXPECT_TRUE(d.isVisible());
        picker.SelectTab(0);
        // Row 1 is the title row, which counts as no unit, just as an empty selection does in the
        // tree.
        List().MoveToCell(2, 1);
        Click(d, "CmdOk");
        EXPECT_TRUE(d.isVisible());
    });
    EXPECT_EQ(messages.Texts(), QStringList({"请选择单位", "请选择单位"}));
    EXPECT_EQ(messages.Last().kind, "error");
    EXPECT_EQ(picker.GetUnitId(), "110120");
}

// Walks one step down and back up through both views. A move that has no target must leave the
// level as it is and explain itself in a message.
TEST_F(UnitPickerTest, MovesDownAndUpBetweenLevels)
{
    Drive(picker, [&](QDialog& d) {
        SelectNode(QStringLiteral("110141"));
        Click(d, "cmdboy2");
        EXPECT_EQ(Level(), QStringList({"110141", "11014110", "11014120"}));
        EXPECT_EQ(Shape(Tree()), QStringList({"110141", "11014110<110141", "11014120<110141"}));
        EXPECT_EQ(ListCodes(), Level());

        // 11014110 has no children, so the step down is refused with a message and the level
        // stays.
        SelectNode(QStringLiteral("11014110"));
        Click(d, "cmdboy2");
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.Last().text, "江北省实验中学单位暂没有下级单位");
        EXPECT_EQ(messages.Last().style, kMsgOk);
        EXPECT_EQ(messages.Last().title, kProductTitle);
        EXPECT_EQ(Level(), QStringList({"110141", "11014110", "11014120"}));

        // Up from a child row shows the same level; up from the head row the parent's level.
        picker.SelectTab(0);
        List().MoveToCell(2, RowOf("11014120"));
        Click(d, "cmdfather2");
        EXPECT_EQ(Level(), QStringList({"110141", "11014110", "11014120"}));
        // Row 2 holds the head 110141, whose parent is 1101, so this step leaves for the level
        // above. From a child row the parent is the head already shown, and nothing changes.
        List().MoveToCell(2, 2);
        Click(d, "cmdfather2");
        EXPECT_EQ(Level(), kTopLevel);
        EXPECT_EQ(ListCodes(), kTopLevel);

        // Drops the message of the refused step down, so that the final comparison covers just the
        // two refused steps up: one from the top unit and one with nothing selected.
        messages.Clear();
        List().MoveToCell(2, 2);
        Click(d, "cmdfather2");
        picker.SelectTab(1);
        SelectNode(QString());
        Click(d, "cmdfather2");
        EXPECT_EQ(Level(), kTopLevel);
    });
    EXPECT_EQ(messages.Texts(), QStringList({"江北省教育厅汇总单位暂没有上级单位", "请先选择单位"}));
    EXPECT_EQ(messages.Last().kind, "info");
}

// A child's link to its parent is matched as the local file matches it, without regard to case.
TEST_F(UnitPickerTest, AChildWhoseLinkDiffersInCaseIsShownUnderItsParent)
{
    AddUnit(QStringLiteral("Ab1"), QStringLiteral("1"), 0, QString());
    AddUnit(QStringLiteral("Ab10"), QStringLiteral("0"), 1, QStringLiteral("aB1"));
    MakeCurrent(QStringLiteral("Ab1"));
    Drive(picker, [&](QDialog&) { EXPECT_EQ(Shape(Tree()), QStringList({"Ab1", "Ab10<Ab1"})); });
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(UnitPickerTest, UpFromAUnitWhoseParentIsMissingKeepsTheLevelAndTheViews)
{
    // The parent code 9999 belongs to no unit. The step up must not empty the views on its failed
    // search; it ends in the same message as for a top unit.
    AddUnit(QStringLiteral("110199"), QStringLiteral("0"), 1, QStringLiteral("9999"));
    Drive(picker, [&](QDialog& d) {
        picker.FastFind(QStringLiteral("110199"));
        EXPECT_EQ(Level(), QStringList({"110199"}));
        SelectNode(QStringLiteral("110199"));
        Click(d, "cmdfather2");
        EXPECT_EQ(Level(), QStringList({"110199"}));
        EXPECT_EQ(Shape(Tree()), QStringList({"110199"}));
    });
    EXPECT_EQ(messages.Texts(), QStringList({"单位110199单位暂没有上级单位"}));
}

TEST_F(UnitPickerTest, UpFromATopUnitShowsTheInventorysTopUnitsWhenAsked)
{
    // The unit goes into the inventory's table Unit and not into tblunit, so the pickers' own unit
    // table does not hold it.
    Exec(QStringLiteral("INSERT INTO Unit (UnitID, UnitName, UnitType, Grade, IsValid) VALUES ('2201', '外省汇总', '1', 0, 1)"));
    picker.SetInitValue(UnitPickerMode{.orderByLevel = true, .topFromInventory = true});
    Drive(picker, [&](QDialog& d) {
        SelectNode(QStringLiteral("1101"));
        Click(d, "cmdfather2");
        EXPECT_EQ(Shape(Tree()), QStringList({"1101", "2201"}));
        EXPECT_EQ(ListCodes(), QStringList({"1101", "2201"}));
        EXPECT_EQ(ListRed("2201"), kRed);
        // The views now show the inventory's top units while gSelUnits still holds the former
        // level. This is a state in which the views and the level differ on purpose.
        EXPECT_EQ(Level(), kTopLevel);
        // Not in the level list: re-ordering along it leaves the pick as it is.
        SelectNode(QStringLiteral("2201"));
        Click(d, "CmdOk");
    });
    EXPECT_EQ(picker.GetUnitId(), "2201");
    EXPECT_EQ(picker.GetUnitName(), "外省汇总");
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(UnitPickerTest, WithinTheCurrentUnitMovingDownStopsAtAReportingHead)
{
    // Gives the base unit 110100 a child, so that there is a level to enter whose head is not a
    // summary unit.
    AddUnit(QStringLiteral("11010010"), QStringLiteral("0"), 2, QStringLiteral("110100"));
    picker.SetInitValue(UnitPickerMode{.withinCurrentUnit = true});
    Drive(picker, [&](QDialog& d) {
        picker.SelectTab(0);
        auto* down = Control<QPushButton>(d, "cmdboy2");
        List().UserDoubleClick(2, 1);  // the title row
        EXPECT_EQ(Level(), kTopLevel);
        List().MoveToCell(2, RowOf("110100"));
        List().UserDoubleClick(2, RowOf("110100"));
        EXPECT_EQ(Level(), QStringList({"110100", "11010010"}));
        // Having entered the level of 110100, the picker switches the button off. The double-click
        // on the head and the click() below must both do nothing; Qt ignores click() on a disabled
        // button.
        EXPECT_FALSE(down->isEnabled());
        List().MoveToCell(2, 2);
        List().UserDoubleClick(2, 2);
        down->click();
        EXPECT_EQ(Level(), QStringList({"110100", "11010010"}));
        Click(d, "cmdfather2");
        EXPECT_EQ(Level(), kTopLevel);
        // Going back up lifts the stop, so the button state follows the level in view.
        EXPECT_TRUE(down->isEnabled());
    });
    // Every next opening starts with the button enabled.
    Drive(picker, [&](QDialog& d) {
        picker.FastFind(QStringLiteral("110100"));
        EXPECT_TRUE(Control<QPushButton>(d, "cmdboy2")->isEnabled());
    });

    // Showing all units: double-click never moves, the button still does.
    Exec(QStringLiteral("INSERT INTO GlobalSysConfig (SysCfgName, SysCfgValue) VALUES ('UnitShow', 'ALL')"));
    // The setting is written to the table after the program has read its configuration, so it has
    // to be read again before the picker can see it.
    ASSERT_TRUE(InitGlobalSysConfig());
    Drive(picker, [&](QDialog& d) {
        QTreeWidgetItem* node = Node(Tree(), QStringLiteral("110141"));
        SelectNode(QStringLiteral("110141"));
        emit Tree().itemDoubleClicked(node, 0);
        EXPECT_EQ(Level(), kTopLevel);
        Click(d, "cmdboy2");
        EXPECT_EQ(Level(), QStringList({"110141", "11014110", "11014120"}));
    });
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(UnitPickerTest, QuickLocateStaysWithinTheCurrentUnitWhenAsked)
{
    AddUnit(QStringLiteral("11014199"), QStringLiteral("0"), 2, QStringLiteral("110199"));  // its parent is missing
    MakeCurrent(QStringLiteral("110141"));
    const QStringList own{"110141", "11014110", "11014120"};
    // With the current unit 110141, its own level and units below it are accepted. 1101 above it
    // and 110100 beside it are refused with a message, an unknown code is passed over in silence,
    // and 11014199 reports the missing parent before it is refused. The last case looks up 1101
    // again without the limit, and there it succeeds.
    struct Case {
        const char* code;
        bool within;
        QStringList level;
        QStringList messages;
    } cases[] = {
        {"11014110", true, {"11014110"}, {}},
        {"110141", true, own, {}},
        {"1101", true, own, {"定位编码越界"}},
        {"110100", true, own, {"定位编码越界"}},
        {"11014199", true, own, {"取单位信息出错", "定位编码越界"}},
        {"5555", true, own, {}},
        {"1101", false, kTopLevel, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        messages.Clear();
        picker.SetInitValue(UnitPickerMode{.withinCurrentUnit = c.within});
        Drive(picker, [&](QDialog&) {
            picker.FastFind(QString::fromLatin1(c.code));
            EXPECT_EQ(Level(), c.level);
            EXPECT_EQ(Shape(Tree()).size(), c.level.size());
            // The code is selected in the view in front when the views hold it.
            EXPECT_EQ(UnitNodeTree::Code(Tree().Selected()), c.level.contains(c.code) ? c.code : QString());
        });
        EXPECT_EQ(messages.Texts(), c.messages);
        // Last() needs at least one message, so the kind is checked only in the cases that expect
        // some.
        if (!c.messages.isEmpty()) {
            EXPECT_EQ(messages.Last().kind, "info");
        }
    }

    // In the list view the cursor goes to the code's row, column B.
    picker.SetInitValue(UnitPickerMode{.withinCurrentUnit = true});
    Drive(picker, [&](QDialog&) {
        picker.SelectTab(0);
        picker.FastFind(QStringLiteral("11014120"));
        EXPECT_EQ(List().GetCurrentRow(), RowOf("11014120"));
        EXPECT_EQ(List().GetCurrentCol(), 2);
    });
}

// Adds multiple selection, in which units are chosen by check boxes and the answer is a list of
// codes and a list of names, both joined by a bar.
class UnitPickerMultiTest : public UnitPickerTest {
protected:
    // The order of the arguments matters, as all are plain bools: ticks travelling up to the
    // parent, ticks travelling down to the children, summary units only, and the result in
    // reversed level order.
    void Multi(bool childChecksParent, bool cascade, bool summaryOnly = false, bool order = false)
    {
        picker.SetInitValue(UnitPickerMode{.multiSelect = true,
                                           .childChecksParent = childChecksParent,
                                           .checkCascades = cascade,
                                           .summaryOnly = summaryOnly,
                                           .orderByLevel = order});
    }
    // Acts as the user's click on the box, so the tick travels as the mode says; writing the cell
    // with SetCellDouble does not do that. The ASSERT ends only this helper, and the calling test
    // goes on.
    void ToggleRow(const QString& code) { ASSERT_TRUE(List().UserToggleCheck(1, RowOf(code), 0)); }
    void CheckNode(const QString& code, bool on) { UnitNodeTree::SetChecked(Node(Tree(), code), on); }
};

TEST_F(UnitPickerMultiTest, SelectAllTakesHiddenRowsAndOkReturnsEveryCheckedUnit)
{
    Multi(false, false, true);
    Drive(picker, [&](QDialog& d) {
        EXPECT_TRUE(Tree().ChecksShown());
        EXPECT_FALSE(List().IsColHidden(1, 0));
        EXPECT_EQ(List().GetSelectMode(0), 1);
        EXPECT_EQ(Control<QFrame>(d, "Frame4")->height(), 2640 / 15);
        // Pressed with the tree in front, which holds two nodes in this mode, yet the rows of all
        // six units are ticked, the hidden ones among them. The list is then brought to the front
        // because OK reads the view in front.
        Click(d, "CmdAllSel");
        EXPECT_EQ(CheckedNodes(), QStringList({"1101", "110141"}));
        picker.SelectTab(0);
        Click(d, "CmdOk");
    });
    EXPECT_EQ(picker.GetUnitId(), kTopLevel.join('|'));
    EXPECT_EQ(picker.GetUnitName().split('|').size(), kTopLevel.size());
    EXPECT_TRUE(picker.GetUnitName().startsWith("江北省教育厅汇总|江北省教育厅机关|"));
}

TEST_F(UnitPickerMultiTest, ChecksTravelDownAndUpAndBetweenTheViews)
{
    const QStringList children = kTopLevel.mid(1);
    Multi(true, true);
    Drive(picker, [&](QDialog& d) {
        // Tree: the head's check goes to every node below; the parent follows its children.
        CheckNode("1101", true);
        EXPECT_EQ(CheckedNodes(), kTopLevel);
        EXPECT_EQ(CheckedRows(), kTopLevel);
        // The head stays checked while at least one child is, and loses its check with the last
        // one. Hence the empty result here, and hence 1101 joining again when 110120 alone is
        // checked.
        for (const QString& child : children) CheckNode(child, false);
        EXPECT_EQ(CheckedNodes(), QStringList());
        CheckNode("110120", true);
        EXPECT_EQ(CheckedNodes(), QStringList({"1101", "110120"}));
        EXPECT_EQ(CheckedRows(), QStringList({"1101", "110120"}));

        Click(d, "CmdNoSel");
        EXPECT_EQ(CheckedRows(), QStringList());
        EXPECT_EQ(CheckedNodes(), QStringList());

        // List: a toggled box travels to the rows whose father it is, and up to its father's row.
        picker.SelectTab(0);
        ToggleRow("1101");
        EXPECT_EQ(CheckedRows(), kTopLevel);
        EXPECT_EQ(CheckedNodes(), kTopLevel);
        for (const QString& child : children) ToggleRow(child);
        EXPECT_EQ(CheckedRows(), QStringList());
        ToggleRow("110130");
        EXPECT_EQ(CheckedRows(), QStringList({"1101", "110130"}));

        // Turning the selection flips each box by itself and nothing travels: from 1101 and 110130
        // it gives the other four, with the head unchecked although children of it are checked.
        Click(d, "CmdTurnSel");
        EXPECT_EQ(CheckedRows(), QStringList({"110100", "110110", "110120", "110141"}));
        EXPECT_EQ(CheckedNodes(), CheckedRows());
    });
}

// The checks that travel from a tick reach the tree without a word per node: the rows in view are
// drawn anew, and the tree's own record of its checks, by which the next tick travels, follows.
TEST_F(UnitPickerMultiTest, TravellingChecksAreDrawnAndGuideTheNextTick)
{
    // Collects the areas the watched widget is asked to paint. Returning false lets the paint
    // event through, so the drawing itself goes on as usual.
    struct Painted : QObject {
        QRegion region;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } painted;
    Multi(true, true);
    Drive(picker, [&](QDialog& d) {
        ASSERT_TRUE(Tree().isVisible());
        // Item views paint on their viewport, so the paint events arrive there and not at the tree
        // widget.
        Tree().viewport()->installEventFilter(&painted);
        ASSERT_TRUE(WaitFor("the tree drawn", [&] { return !painted.region.isEmpty(); }));
        // Forgets the first drawing of the window; what is collected from here on comes after the
        // tick.
        painted.region = QRegion();
        CheckNode("1101", true);
        const QRect child = Tree().visualItemRect(Node(Tree(), "110141"));
        // A row outside the laid-out tree would have an empty rectangle, and the wait below would
        // then say nothing about it.
        ASSERT_FALSE(child.isEmpty());
        EXPECT_TRUE(WaitFor("the checked child's row drawn", [&] { return painted.region.contains(child); }));

        // From the list, the head's check goes to every node; cleared in the tree, one child leaves
        // its parent checked while its brothers are.
        Tree().viewport()->removeEventFilter(&painted);
        Click(d, "CmdNoSel");
        picker.SelectTab(0);
        ToggleRow("1101");
        picker.SelectTab(1);
        ASSERT_EQ(CheckedNodes(), kTopLevel);
        // 1101 must stay checked because four of its children still are. That works only if the
        // tree has taken over the checks that came from the list.
        CheckNode("110100", false);
        EXPECT_EQ(CheckedNodes(), QStringList{"1101"} + kTopLevel.mid(2));
        for (const QString& child : kTopLevel.mid(2)) CheckNode(child, false);
        EXPECT_EQ(CheckedNodes(), QStringList());
    });
}

TEST_F(UnitPickerMultiTest, OnlyAMoveIntoACheckCellOutsideTheTitleRowTravels)
{
    Multi(true, true);
    Drive(picker, [&](QDialog& d) {
        picker.SelectTab(0);
        // Writes the value straight into the cell, with no click involved, so the tree does not
        // learn of it until the cursor moves.
        List().SetCellDouble(1, RowOf("1101"), 0, 1);
        List().MoveToCell(1, 1);  // the title row: nothing happens
        EXPECT_EQ(CheckedNodes(), QStringList());
        List().MoveToCell(3, RowOf("1101"));  // another column: the checks are copied to the tree
        EXPECT_EQ(CheckedNodes(), QStringList({"1101"}));
        EXPECT_EQ(CheckedRows(), QStringList({"1101"}));
        List().MoveToCell(1, RowOf("1101"));  // the check column: the check travels down
        EXPECT_EQ(CheckedRows(), kTopLevel);

        // Both views are tried with nothing checked: in either one OK gives the message and keeps
        // the window open.
        Click(d, "CmdNoSel");
        Click(d, "CmdOk");
        EXPECT_TRUE(d.isVisible());
        picker.SelectTab(1);
        Click(d, "CmdOk");
        EXPECT_TRUE(d.isVisible());
    });
    EXPECT_EQ(messages.Texts(), QStringList({"请选择单位", "请选择单位"}));
}

TEST_F(UnitPickerMultiTest, ALevelOf40000UnitsLoadsAndItsChecksTravel)
{
    AddChildren(QStringLiteral("110141"), 2, QStringLiteral("x"), 40000);
    Multi(true, true);
    Drive(picker, [&](QDialog&) {
        SelectNode("110141");
        picker.MoveDown();
        // The head 110141, its two schools and the 40000 added units make 40003; the list has two
        // more rows for its headers, 40005.
        EXPECT_EQ(gSelUnits.UBound(), 40003);
        EXPECT_EQ(List().GetRows(0), 40005);
        ASSERT_EQ(Tree().Nodes().size(), 40003u);
        EXPECT_EQ(UnitNodeTree::Code(Tree().Nodes().back()->parent()), "110141");
        CheckNode("x0400000", true);
        EXPECT_EQ(CheckedNodes(), QStringList({"110141", "x0400000"}));
        EXPECT_EQ(CheckedRows(), CheckedNodes());
        picker.SelectTab(0);
        // The head was checked by its child's tick, so this toggle turns it off, and the clearing
        // travels down to the child as well.
        ToggleRow("110141");
        EXPECT_EQ(CheckedRows().size(), 0);
        EXPECT_EQ(CheckedNodes().size(), 0);
    });
}

TEST_F(UnitPickerMultiTest, ResultsFollowTheViewOrOptionallyTheLevelReversed)
{
    Multi(false, false);
    Drive(picker, [&](QDialog& d) {
        // Checked out of order on purpose: the answer follows the order of the tree and not the
        // order of the clicks.
        for (const char* code : {"110141", "1101", "110110"}) CheckNode(QString::fromLatin1(code), true);
        Click(d, "CmdOk");
    });
    EXPECT_EQ(picker.GetUnitId(), "1101|110110|110141");

    // With the last flag on, the answer runs backwards along the level: 1101, 110100, 110110 come
    // back as 110110, 110100, 1101. The names are turned round together with the codes, so the two
    // lists still match item by item.
    Multi(false, false, false, true);
    Drive(picker, [&](QDialog& d) {
        picker.SelectTab(0);
        for (const char* code : {"1101", "110100", "110110"}) ToggleRow(QString::fromLatin1(code));
        Click(d, "CmdOk");
    });
    EXPECT_EQ(picker.GetUnitId(), "110110|110100|1101");
    EXPECT_EQ(picker.GetUnitName(), "江北省人民政府教育督导室|江北省教育厅机关|江北省教育厅汇总");
}

// Compares the text of the query only, so no Oracle server is needed. The second code shows that a
// quote inside it is doubled, 11'01 becoming 11''01, and so stays within the literal.
TEST_F(UnitPickerTest, OracleSubtreeText)
{
    EXPECT_EQ(UnitPicker::SubordinatesSql(DialectOfKind(2), QStringLiteral("1101")),
              "SELECT a.* FROM Unit a WHERE 1=1 START WITH a.UnitID='1101' CONNECT BY PRIOR a.UnitID=a.FatherID "
              "ORDER BY grade,UnitID,fatherid");
    EXPECT_EQ(UnitPicker::SubordinatesSql(DialectOfKind(2), QStringLiteral("11'01")),
              "SELECT a.* FROM Unit a WHERE 1=1 START WITH a.UnitID='11''01' CONNECT BY PRIOR a.UnitID=a.FatherID "
              "ORDER BY grade,UnitID,fatherid");
}

// Only Oracle walks the tree in the query: the local file and a real server pick from the level.
class UnitPickerOnEveryKind : public UnitPickerTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, UnitPickerOnEveryKind, ::testing::Values(0, kDBTypePostgreSql), DatabaseKindName);

// Asks for the subtree in one query on databases where that path is not taken: the level must load
// as usual, SubtreeUnits stays empty and no message appears.
TEST_P(UnitPickerOnEveryKind, TheSubtreeModeTakesTheLoadedLevelOutsideOracle)
{
    picker.SetInitValue(UnitPickerMode{.subtreeInOneQuery = true});
    Drive(picker, [&](QDialog&) { EXPECT_EQ(Level(), kTopLevel); });
    EXPECT_TRUE(picker.SubtreeUnits().empty());
    EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join("\n").toStdString();
}

// Draws the tree view into a picture to be looked at; the test itself checks only that the image
// exists and could be saved.
TEST_F(UnitPickerTest, RendersTheTreeViewToPng)
{
    picker.SetInitValue(UnitPickerMode{.showComment = true});
    // A named font in a fixed pixel size keeps the picture from depending on the desktop's default
    // font settings.
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    picker.setFont(font);
    Drive(picker, [&](QDialog& d) {
        SelectNode(QStringLiteral("110120"));
        const QImage image = d.grab().toImage();
        ASSERT_FALSE(image.isNull());
        // The path is taken from the test program's own folder, one level up, so the picture lands
        // in the same place whatever the working directory is.
        const QString path = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../unitpicker.png"));
        ASSERT_TRUE(image.save(path));
    });
}

}  // namespace
