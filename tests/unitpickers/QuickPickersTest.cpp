/*
 * Tests the dialog that picks a unit from one expanded tree, the tree widget itself, and the small
 * box that locates a code. Drive shows a dialog and runs a lambda as the user, so expectations
 * inside the lambda see it open and those after it see what it left. The dialogs are reached
 * through Instance() and their state outlasts a showing, so fixtures and tests reset what they
 * rely on.
 */
#include "Liveness.h"
#include "NamedControl.h"
#include "PickersFixture.h"
#include "platform/MessageBox.h"
#include "unitpickers/QuickLocateBox.h"
#include "unitpickers/QuickUnitPicker.h"
#include "unitpickers/UnitNodeTree.h"
#include "unitpickers/UnitPicker.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

namespace {

class QuickUnitPickerTest : public PickersTest {
protected:
    void SetUp() override
    {
        PickersTest::SetUp();
        // The picker keeps its confirmed unit between showings, so a choice from an earlier test
        // is wiped here.
        QuickUnitPicker::Instance().SetUnitID(QString(), QString());
    }
    QuickUnitPicker& picker = QuickUnitPicker::Instance();
};

TEST_F(QuickUnitPickerTest, ShowsEveryUnitAsOneExpandedTreeColouredByTheCode)
{
    // First in level order although it names a parent; an orphan and its child; a code ending in
    // "1" on a reporting unit.
    AddUnit(QStringLiteral("0990"), QStringLiteral("0"), -1, QStringLiteral("ZZ"));
    AddUnit(QStringLiteral("110199"), QStringLiteral("0"), 1, QStringLiteral("9999"));
    AddUnit(QStringLiteral("11019910"), QStringLiteral("0"), 2, QStringLiteral("110199"));
    AddUnit(QStringLiteral("110161"), QStringLiteral("0"), 1, QStringLiteral("1101"));
    Drive(picker, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "选择单位");
        const UnitNodeTree& tree = *Named<UnitNodeTree>(picker, "TreUnit");
        // 0990 names ZZ, which has no node, yet stands as a root; 110199 names 9999 and is left
        // out, and its child 11019910 with it. Nodes come level by level, so 110161 precedes
        // 11014110 although its code sorts after.
        EXPECT_EQ(Shape(tree), QStringList({"0990", "1101", "110100<1101", "110110<1101", "110120<1101", "110130<1101",
                                            "110141<1101", "110161<1101", "11014110<110141", "11014120<110141"}));
        EXPECT_EQ(tree.Selected(), tree.Nodes().front());
        EXPECT_TRUE(Node(tree, "110141")->isExpanded());
        EXPECT_EQ(Node(tree, "1101")->icon(0).cacheKey(), tree.Image(1).cacheKey());
        EXPECT_EQ(Node(tree, "110100")->icon(0).cacheKey(), tree.Image(2).cacheKey());
        EXPECT_EQ(RedOf(Node(tree, "110141")), kRed);
        // 110161 was added as a reporting unit, yet is red: the colour follows the ending 1 of the
        // code, not the unit's kind.
        EXPECT_EQ(RedOf(Node(tree, "110161")), kRed);
        EXPECT_EQ(RedOf(Node(tree, "110100")), kBlack);
        // Coloured again while shown and expanded: every node keeps its place in the view.
        const QRect deep = Named<UnitNodeTree>(picker, "TreUnit")->visualItemRect(Node(tree, "11014120"));
        Named<UnitNodeTree>(picker, "TreUnit")->SetNodeLook();
        EXPECT_FALSE(deep.isEmpty());
        EXPECT_EQ(Named<UnitNodeTree>(picker, "TreUnit")->visualItemRect(Node(tree, "11014120")), deep);
        EXPECT_EQ(RedOf(Node(tree, "110141")), kRed);
    });
    EXPECT_TRUE(messages.boxes.empty());
}

// A child's link to its parent is matched as the local file matches it, without regard to case:
// the child and everything below it are shown under the parent.
TEST_F(QuickUnitPickerTest, AChildWhoseLinkDiffersInCaseIsShownUnderItsParent)
{
    AddUnit(QStringLiteral("Ab1"), QStringLiteral("1"), 1, QStringLiteral("1101"));
    AddUnit(QStringLiteral("Ab11"), QStringLiteral("1"), 2, QStringLiteral("aB1"));
    AddUnit(QStringLiteral("Ab110"), QStringLiteral("0"), 3, QStringLiteral("AB11"));
    Drive(picker, [&](QDialog&) {
        // Shape prints the parent node's own code, so a row linked to aB1 shows as Ab11<Ab1 once
        // matched. Ab110 checks that the match carries on a level deeper.
        const QStringList shape = Shape(*Named<UnitNodeTree>(picker, "TreUnit"));
        EXPECT_TRUE(shape.contains("Ab11<Ab1")) << shape.join(' ').toStdString();
        EXPECT_TRUE(shape.contains("Ab110<Ab11")) << shape.join(' ').toStdString();
    });
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(QuickUnitPickerTest, KeepsTheConfirmedUnitAcrossShowingsAndCancel)
{
    EXPECT_EQ(Drive(picker, [](QDialog&) {}), QDialog::Rejected);
    EXPECT_EQ(picker.GetUnitId(), "");

    // Spaces around the stored name: the picker has to give it back trimmed, as checked below.
    Exec(QStringLiteral("UPDATE TBLUNIT SET UNITNAME='  江北省实验中学 ' WHERE UNITID='11014110'"));
    EXPECT_EQ(Drive(picker,
                    [&](QDialog& d) {
                        Named<UnitNodeTree>(picker, "TreUnit")
                            ->Select(Node(*Named<UnitNodeTree>(picker, "TreUnit"), "11014110"));
                        Click(d, "CmdOk");
                    }),
              QDialog::Accepted);
    EXPECT_EQ(picker.GetUnitId(), "11014110");
    EXPECT_EQ(picker.GetUnitName(), "江北省实验中学");

    // The table is read afresh: a unit added since is there; Cancel keeps the choice.
    AddUnit(QStringLiteral("110170"), QStringLiteral("0"), 1, QStringLiteral("1101"));
    Drive(picker, [&](QDialog& d) {
        EXPECT_NE(Node(*Named<UnitNodeTree>(picker, "TreUnit"), "110170"), nullptr);
        Click(d, "cmdQuit");
    });
    EXPECT_EQ(picker.GetUnitId(), "11014110");

    picker.SetUnitID(QStringLiteral("110100"), QStringLiteral("江北省教育厅机关"));
    Drive(picker, [](QDialog&) {});
    EXPECT_EQ(picker.GetUnitId(), "110100");
    EXPECT_EQ(picker.GetUnitName(), "江北省教育厅机关");
}

TEST_F(QuickUnitPickerTest, DoubleClickOnAUnitChoosesItWithoutFoldingIt)
{
    bool expandedAfter = false;
    // Drive rejects only a dialog that is still visible, so Accepted shows that the double click
    // itself closed it.
    EXPECT_EQ(Drive(picker,
                    [&](QDialog&) {
                        UnitNodeTree& tree = *Named<UnitNodeTree>(picker, "TreUnit");
                        QTreeWidgetItem* node = Node(tree, "110141");
                        // What a double click delivers: press, release, double click, release.
                        const QPoint at = tree.visualItemRect(node).center();
                        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
                            // The held buttons are those still down after the event, so the left
                            // button is missing from both releases.
                            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
                            QMouseEvent e(type, at, tree.viewport()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
                            QApplication::sendEvent(tree.viewport(), &e);
                        }
                        // 110141 has children, and a tree view by default folds such an expanded
                        // node on a double click; the state is taken here, right after the events.
                        expandedAfter = node->isExpanded();
                    }),
              QDialog::Accepted);
    EXPECT_EQ(picker.GetUnitId(), "110141");
    EXPECT_TRUE(expandedAfter);
}

TEST_F(QuickUnitPickerTest, EmptyOrUnreadableTableLeavesNothingToPick)
{
    Exec(QStringLiteral("DELETE FROM TBLUNIT"));
    Drive(picker, [&](QDialog& d) {
        EXPECT_TRUE(Named<UnitNodeTree>(picker, "TreUnit")->Nodes().empty());
        // OK with nothing selected gives one error and leaves the dialog open; Drive then cancels
        // it, which is why the unit is still empty below.
        Click(d, "CmdOk");
        EXPECT_TRUE(d.isVisible());
    });
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, "请选择单位");
    EXPECT_EQ(messages.Last().kind, "error");
    EXPECT_EQ(picker.GetUnitId(), "");

    messages.Clear();
    Exec(QStringLiteral("DROP TABLE TBLUNIT"));
    Drive(picker, [&](QDialog&) { EXPECT_TRUE(Named<UnitNodeTree>(picker, "TreUnit")->Nodes().empty()); });
    EXPECT_TRUE(messages.Texts().contains("取单位信息出错"));
}

// The tree of a province's hundred thousand units is read and built with the window's event
// loop turning all along, its rows read and its nodes made; every unit has its node.
TEST_F(QuickUnitPickerTest, ATreeOfManyUnitsKeepsTheWindowAlive)
{
    // 100000 units below 110141, beside the 8 of the demo tree: 1101, its five children and the
    // two under 110141, hence the 100008 nodes expected.
    AddChildren(QStringLiteral("110141"), 2, QStringLiteral("x"), 100000);
    const UnitNodeTree& nodes = *Named<UnitNodeTree>(picker, "TreUnit");
    // Progress is counted as statement steps plus nodes, so it moves on both while rows are read
    // and while nodes are made; either count alone could stand still during the other part.
    LoopTurns turns([&] { return StatementSteps() + qint64(nodes.Nodes().size()); });
    picker.Load();
    turns.Stop();
    ExpectTurnsThroughout(turns);
    EXPECT_EQ(nodes.Nodes().size(), 100008u);
    // The last node belongs to the added mass, so the end of the fill is checked as well as the
    // number.
    EXPECT_EQ(UnitNodeTree::Code(nodes.Nodes().back()->parent()), "110141");
    EXPECT_TRUE(messages.boxes.empty());
}

// A node that a fill left without children takes one added later, and shows and expands it; each
// node shows its unit's name, and a name set on a node afterwards stands.
TEST(UnitNodeTree, ALeafOfAFillTakesAChildAddedLater)
{
    UnitNodeTree tree;
    {
        const TreeFill fill(&tree);
        tree.Add(QString(), QStringLiteral("a11"), QStringLiteral("省"));
        tree.Add(QStringLiteral("a11"), QStringLiteral("a1101"), QStringLiteral("市"));
    }
    tree.ExpandWhole();
    QTreeWidgetItem* leaf = tree.Find(QStringLiteral("a1101"));
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->text(0), "市");
    QTreeWidgetItem* child = tree.Add(QStringLiteral("a1101"), QStringLiteral("a110101"), QStringLiteral("县"));
    ASSERT_NE(child, nullptr);
    // a1101 had no children at the first call, so the tree is expanded again before the leaf is
    // checked.
    tree.ExpandWhole();
    EXPECT_TRUE(leaf->isExpanded());
    // The tree is not shown in this test; a size gives it a viewport in which the child's row can
    // have a rectangle.
    tree.resize(300, 300);
    EXPECT_FALSE(tree.visualItemRect(child).isEmpty());
    EXPECT_EQ(tree.model()->rowCount(tree.indexFromItem(leaf)), 1);
    child->setText(0, QStringLiteral("区"));
    EXPECT_EQ(child->text(0), "区");
    // setText changes the node alone; the text kept in Checks() is still the one given to Add.
    EXPECT_EQ(tree.Checks().At(tree.Checks().Find(QStringLiteral("a110101"))).text, "县");
}

// Stands in for the code-table picker: records what it was handed and whether the box was open.
struct CodeTableStandIn : CodeLocateTarget {
    bool FastFind(const QString& code) override
    {
        codes << code;
        // Read at the moment of the call, which tells whether the box was closed before the
        // search. The false returned below does not keep the box from ending in Accepted.
        boxOpen << QuickLocateBox::Instance().isVisible();
        return false;
    }
    QStringList codes;
    QList<bool> boxOpen;
};

// Records whether the quick-locate box was open when each message came.
struct BoxStateRecorder : RecordingPresenter {
    int Present(const MessageRecord& box) override
    {
        // Noted before the base class handles the message, so the last entry here goes with the
        // last one in boxes.
        boxOpen << QuickLocateBox::Instance().isVisible();
        return RecordingPresenter::Present(box);
    }
    QList<bool> boxOpen;
};

class QuickLocateBoxTest : public PickersTest {
protected:
    void TearDown() override
    {
        QuickLocateBox::SetCodeTarget(nullptr);
        PickersTest::TearDown();
    }
    QuickLocateBox& box = QuickLocateBox::Instance();
};

TEST_F(QuickLocateBoxTest, CodeModeClosesTheBoxBeforeTheCodeTablePickerSearches)
{
    CodeTableStandIn codeTable;
    QuickLocateBox::SetCodeTarget(&codeTable);
    box.Mode = QuickLocateBox::Target::Code;
    EXPECT_EQ(Drive(box,
                    [&](QDialog& d) {
                        EXPECT_EQ(d.windowTitle(), "快速定位");
                        Named<QLineEdit>(box, "TxtFind")->clear();
                        QTest::keyClicks(Named<QLineEdit>(box, "TxtFind"), QStringLiteral(" 0101 "));
                        // Typing alone hands nothing over in code mode; Enter does, and the spaces
                        // around 0101 are cut off.
                        EXPECT_TRUE(codeTable.codes.isEmpty());
                        QTest::keyClick(Named<QLineEdit>(box, "TxtFind"), Qt::Key_Return);
                    }),
              QDialog::Accepted);
    EXPECT_EQ(codeTable.codes, QStringList({"0101"}));
    EXPECT_EQ(codeTable.boxOpen, QList<bool>({false}));
    // Closing without Enter hands nothing over.
    Drive(box, [&](QDialog&) { QTest::keyClicks(Named<QLineEdit>(box, "TxtFind"), QStringLiteral("02")); });
    EXPECT_EQ(codeTable.codes.size(), 1);
    EXPECT_EQ(box.Mode, QuickLocateBox::Target::Code);
}

TEST_F(QuickLocateBoxTest, EveryShowingStartsWithAnEmptyBox)
{
    CodeTableStandIn codeTable;
    QuickLocateBox::SetCodeTarget(&codeTable);
    box.Mode = QuickLocateBox::Target::Code;
    const struct {
        const char* typed;
        bool enter;
    } showings[] = {{"0101", true}, {"7", false}, {"02", true}};
    // The three showings follow each other on one box. The field is checked before typing, so 0101
    // sent by Enter and 7 left by cancelling must both be gone; 7 also never reaches the target.
    for (const auto& s : showings)
        Drive(box, [&](QDialog&) {
            EXPECT_EQ(Named<QLineEdit>(box, "TxtFind")->text(), "") << s.typed;
            QTest::keyClicks(Named<QLineEdit>(box, "TxtFind"), QString::fromLatin1(s.typed));
            if (s.enter) QTest::keyClick(Named<QLineEdit>(box, "TxtFind"), Qt::Key_Return);
        });
    EXPECT_EQ(codeTable.codes, QStringList({"0101", "02"}));
}

TEST_F(QuickLocateBoxTest, UnitModeLocatesInTheUnitPickerWhileTheBoxIsOpen)
{
    BoxStateRecorder recorder;
    UnitPicker& picker = UnitPicker::Instance();
    picker.SetInitValue(UnitPickerMode{.withinCurrentUnit = true});
    Drive(picker, [&](QDialog& d) {
        // Cmdlocation opens the box inside the picker's own showing, so this lambda runs again for
        // it, nested in the Click below. The code to type travels as a property on the box.
        if (&d == &box) {
            Named<QLineEdit>(box, "TxtFind")->clear();
            QTest::keyClicks(Named<QLineEdit>(box, "TxtFind"), d.property("code").toString());
            QTest::keyClick(Named<QLineEdit>(box, "TxtFind"), Qt::Key_Enter);
            return;
        }
        for (const char* code : {"110141", "99"}) {
            box.setProperty("code", QString::fromLatin1(code));
            Click(d, "Cmdlocation");
            // Click returns once the nested showing is over; after 99 the box may have been closed
            // by Drive's cancel rather than by a find.
            EXPECT_FALSE(box.isVisible());
            EXPECT_EQ(box.Mode, QuickLocateBox::Target::Unit);
        }
        // 99 is no unit: the level found before stays.
        EXPECT_EQ(gSelUnits[1]->UnitID().toString(), "110141");
        EXPECT_EQ(UnitNodeTree::Code(Named<UnitNodeTree>(picker, "TreUnit")->Selected()), "110141");
    });
    AddUnit(QStringLiteral("99"), QStringLiteral("0"), 0, QString());
    // 99 is now a unit, but the current unit is 110141, so the code exists and still lies outside.
    MakeCurrent(QStringLiteral("110141"));
    Drive(picker, [&](QDialog& d) {
        if (&d == &box) {
            QTest::keyClicks(Named<QLineEdit>(box, "TxtFind"), QStringLiteral("99"));
            QTest::keyClick(Named<QLineEdit>(box, "TxtFind"), Qt::Key_Enter);
            return;
        }
        Named<QLineEdit>(box, "TxtFind")->clear();
        Click(d, "Cmdlocation");
    });
    // A unit outside the current unit is refused while the box is still open.
    EXPECT_EQ(recorder.boxes.back().text, "定位编码越界");
    EXPECT_EQ(recorder.boxOpen.back(), true);
}

TEST_F(QuickLocateBoxTest, UnitModeRefusesEveryKeyWhileThePickerShowsALevelTooDeep)
{
    ASSERT_TRUE(InitSelUnitInfo(QStringLiteral("11014110")));  // level 2 below the current unit's 0
    box.Mode = QuickLocateBox::Target::Unit;
    Drive(box, [&](QDialog& d) {
        Named<QLineEdit>(box, "TxtFind")->clear();
        QTest::keyClicks(Named<QLineEdit>(box, "TxtFind"), QStringLiteral("11"));
        QTest::keyClick(Named<QLineEdit>(box, "TxtFind"), Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
    });
    // Three messages: one for each of the two typed keys and one for Return, which also leaves the
    // box open.
    EXPECT_EQ(messages.Texts(), QStringList(3, QStringLiteral("请输入正确单位编码！")));
    EXPECT_EQ(messages.Last().kind, "error");
    EXPECT_EQ(Named<QLineEdit>(box, "TxtFind")->text(), "11");  // the typed keys are kept
    EXPECT_EQ(gSelUnits[1]->UnitID().toString(), "11014110");

    // One level below is still the current unit's level: no message.
    messages.Clear();
    ASSERT_TRUE(InitSelUnitInfo(QStringLiteral("110141")));
    Drive(box, [&](QDialog&) { QTest::keyClicks(Named<QLineEdit>(box, "TxtFind"), QStringLiteral("1")); });
    EXPECT_TRUE(messages.boxes.empty());
}

}  // namespace
