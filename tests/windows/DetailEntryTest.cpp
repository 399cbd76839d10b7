/*
 * Tests how saved detail lines reach the sheet, get their handling types and are totalled in the
 * query book. A test first writes rows into TBLDETAIL and only then opens the entry, since opening
 * is what loads the sheet. DetailEntry is mostly driven directly on the fixture's book, with
 * dialogs and printing answered by the recording hooks. The last two tests go through the real
 * window and the main window's menu instead, to check that buttons, tabs and picker are wired to
 * the same logic.
 */
#include "NamedControl.h"
#include "EntryFixture.h"
#include "../support/WindowPicture.h"

#include "app/MainWindow.h"
#include "audit/DetailPresence.h"
#include "platform/MessageBox.h"
#include "cellui/CellView.h"
#include "platformui/Modal.h"
#include "windows/WindowsRegistry.h"
#include "windows/entry/DetailEntryWindow.h"
#include "windows/entry/HandlingLimitsWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>

namespace {

using S = SBFloatSheet;
// Compared as the exact and only message, so an additional box during a refill fails the test as
// well.
const QString kAskRefill = QStringLiteral("此操作将清空本表数据，是否继续？");

}  // namespace

// Adds detail rows, handling limits and a short view of the resulting types to the entry fixture.
// Both QueryLines and Limits only prepare data, so they are called before the step that reads it.
class DetailEntryTest : public EntryTest {
protected:
    // Lines of 110100 for every sheet of the query book but one, and a line of another unit.
    static void QueryLines()
    {
        const QString unit = QStringLiteral("110100");
        Line(unit, 1, 0, QStringLiteral("公务轿车"), -156000, 1, QStringLiteral("2"));
        Line(unit, 2, 0, QStringLiteral("复印机"), 12500, 0, QStringLiteral("2"));
        Line(unit, 3, 0, QStringLiteral("激光打印机"), -3200.5, 1, QStringLiteral("1"));
        Line(unit, 4, 0, QStringLiteral("台式计算机"), 6800, 0, QStringLiteral("0"));
        Line(unit, 5, 0, QStringLiteral("无处理方式"), 99, 0);
        Line(unit, 1, 1, QStringLiteral("考务用车"), -98000, 1, QStringLiteral("2"));
        Line(unit, 2, 1, QStringLiteral("考场桌椅"), -5400, 1, QStringLiteral("0"));
        // Same kind and code as the first query sheet. Were the unit filter lost, that sheet's
        // total would become 856,500.00 instead of -143,500.00.
        Line(QStringLiteral("110110"), 1, 0, QStringLiteral("别的单位"), 1000000, 1, QStringLiteral("2"));
    }
    // The administrative limits of the handling-limits window.
    void Limits()
    {
        // Only the administrative list is filled, which is the one the tests of kind 0 need. The
        // hook hands the table over when the limits window would be shown, so it must be set
        // before HandlingAuthority runs.
        limits.administrative = {{kCatCurrent, QStringLiteral("5000")},
                                 {kCatFixed, QStringLiteral("100000")},
                                 {kCatLiability, QStringLiteral("1000")}};
    }
    // Reads sheet 0 from the first line row down as "name=type". A line without a type keeps its
    // place and ends in "=", as "新增=" does.
    QStringList HandlingTypes() const
    {
        QStringList out;
        for (int r = S::kFirstLineRow; r < sheet.GetRows(0); ++r)
            out << sheet.GetCellString(S::kNameCol, r, 0) + "=" + sheet.GetCellString(S::kDplTypeCol, r, 0);
        return out;
    }
};

TEST_F(DetailEntryTest, TheQueryBookTotalsTheUnitsLinesPerKindAndHandlingType)
{
    QueryLines();
    DetailEntry& d = OpenDetailEntry(QStringLiteral("110100"));
    EXPECT_EQ(d.CurrentTab(), 0);
    // Five lines of kind 0, the one without a handling code included. That line shows on the
    // detail tab but on no sheet of the query book.
    EXPECT_EQ(Lines().size(), 5);
    EXPECT_TRUE(d.Editable());
    ASSERT_EQ(d.ChangeTab(DetailEntry::kQueryTab), DetailEntry::kQueryTab);
    EXPECT_TRUE(progress.contains("正在载入数据"));
    ASSERT_EQ(sheet.GetTotalSheets(), 6);
    EXPECT_EQ(sheet.GetCurSheet(), 0);
    EXPECT_TRUE(sheet.SheetLabelShown());

    // The sheets run through the kinds, and within a kind through codes 2, 1, 0, so the index is
    // kind * 3 + 2 - code. 考场桌椅 has kind 1 and code 0: 3 + 2 - 0 = 5, the last sheet. Kind 1 with
    // code 1 has no line, which leaves sheet 4 at 0.00.
    struct Expect {
        QString label;
        QStringList names;
        QString total;
    } expected[] = {
        {"行政单位财政部处理", {"公务轿车", "复印机"}, "-143,500.00"},
        {"行政单位部门处理", {"激光打印机"}, "-3,200.50"},
        {"行政单位单位处理", {"台式计算机"}, "6,800.00"},
        {"事业单位财政部处理", {"考务用车"}, "-98,000.00"},
        {"事业单位部门处理", {}, "0.00"},
        {"事业单位单位处理", {"考场桌椅"}, "-5,400.00"},
    };
    for (int s = 0; s < 6; ++s) {
        const Expect& e = expected[s];
        EXPECT_EQ(sheet.GetSheetLabel(s), e.label);
        EXPECT_EQ(sheet.GetCellString(S::kUnitLineCol, S::kUnitLineRow, s), "&L填报单位：江北省教育厅机关");
        EXPECT_EQ(sheet.GetCellString(1, 10, s), "合计") << s;
        EXPECT_EQ(sheet.GetCellString(3, 10, s), e.total) << s;
        // The sum starts at row 11, directly below the total in row 10, so the total never adds
        // itself.
        EXPECT_EQ(sheet.GetFormula(3, 10, s), QStringLiteral("=SUM(C11:C%1)").arg(sheet.GetRows(s))) << s;
        EXPECT_EQ(sheet.GetCellInput(3, 10, s), kCellInputDisplay);
        EXPECT_EQ(sheet.GetCellAlign(3, 10, s), 34);
        // Column 3 holds the only figure of the total row; the other columns carry a dash mark.
        for (const int c : {2, 4, 5, 6, 7, 8, 9}) EXPECT_EQ(sheet.GetCellString(c, 10, s), "--") << s << "," << c;
        QStringList names;
        // Blank names are skipped, so the sheet without lines compares equal to an empty list even
        // if it keeps a blank row.
        for (int r = 11; r < sheet.GetRows(s); ++r)
            if (!sheet.GetCellString(1, r, s).isEmpty()) names << sheet.GetCellString(1, r, s);
        EXPECT_EQ(names, e.names) << s;
        EXPECT_EQ(sheet.GetCellControl(9, 11, s), kCellControlNone);  // no lists in the book
    }
    // Nothing can be edited there; the first query sheet keeps its heading row hidden.
    EXPECT_TRUE(sheet.ReadOnly());
    // UserEdit takes the path of a typed change, so its false shows that the read-only state
    // really refuses input.
    EXPECT_FALSE(sheet.UserEdit(1, 11, 0, QStringLiteral("x")));
    EXPECT_FALSE(d.Editable());
    EXPECT_FALSE(d.RowButtonsEnabled());
    EXPECT_TRUE(sheet.IsRowHidden(0, 0));
    sheet.SetCurSheet(4);
    EXPECT_TRUE(sheet.IsColHidden(0, 4));

    // The shown sheet of the book prints with all its columns.
    onPrint = [](const CellBook& book, int s) { EXPECT_FALSE(book.IsColHidden(S::kDplTypeCol, s)); };
    // Sheet 4 is current here, and the recorded index must be 4. The column check sits in onPrint
    // because it has to see the book as it is while printing.
    d.Print(false);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].first, 4);

    // A header double click sorts the lines under the total row.
    sheet.SetCurSheet(0);
    // Column 3 is the amount. The first double click sorts upwards, -156000 before 12500; the
    // second turns the order round. The total must stay in row 10 both times.
    sheet.UserDoubleClick(3, 7);
    EXPECT_EQ(sheet.GetCellString(1, 11, 0), "公务轿车");
    sheet.UserDoubleClick(3, 7);
    EXPECT_EQ(sheet.GetCellString(1, 11, 0), "复印机");
    EXPECT_EQ(sheet.GetCellString(1, 10, 0), "合计");

    // Saving the query tab saves nothing; back on a detail tab the sheet is editable again.
    EXPECT_FALSE(d.Changed());
    // The read-only state belongs to the query tab alone, so leaving it must lift the lock. No
    // message box may have appeared on the whole way.
    EXPECT_EQ(d.ChangeTab(1), 1);
    EXPECT_FALSE(sheet.ReadOnly());
    EXPECT_TRUE(d.Editable());
    EXPECT_TRUE(messages.boxes.empty());
}

// Without saved lines the sheet is refilled, which clears it, so the user is asked first. Both
// answers are tried on the same open entry.
TEST_F(DetailEntryTest, HandlingAuthorityWithoutSavedLinesOffersTheInventorysItems)
{
    Limits();
    DetailEntry& d = OpenDetailEntry(QStringLiteral("110100"));
    // An empty sheet still opens with one blank line, whose second column already holds 1.
    ASSERT_EQ(Lines(), QStringList{"|1|||||||"});

    // No: the limits were shown, nothing else happens.
    messages.Answer(kAnswerNo);
    d.HandlingAuthority();
    EXPECT_EQ(limitsShown, std::vector<int>{0});
    EXPECT_EQ(messages.Texts(), QStringList{kAskRefill});
    EXPECT_EQ(Lines(), QStringList{"|1|||||||"});
    EXPECT_FALSE(d.Changed());

    // Yes: the inventory's items, each with its handling type from the limits.
    messages.Clear();
    messages.Answer(kAnswerYes);
    d.HandlingAuthority();
    // Every item gets a type, also those that are no fixed assets, such as the prepaid fee and the
    // collected exam fee.
    EXPECT_EQ(HandlingTypes(), (QStringList{"台式计算机=单位处理", "复印机=单位处理", "激光打印机=单位处理", "公务轿车=部门处理",
                                            "预付会议费（对方单位已撤销）=部门处理", "代收考务费=部门处理"}));
    EXPECT_EQ(messages.Texts(), QStringList{kAskRefill});
    EXPECT_TRUE(d.Changed());
    // An empty progress text comes last, so the status line is not left showing a finished step.
    EXPECT_EQ(progress.last(), "");

    // Saved, the lines are there: the next run keeps the sheet and only sets the types anew.
    ASSERT_TRUE(d.SaveTab(0));
    // Saving tab 0 stores kind 0 only, hence the opposite answers for the two kinds.
    EXPECT_TRUE(chkSj(QStringLiteral("110100"), 0));
    EXPECT_FALSE(chkSj(QStringLiteral("110100"), 1));
    // Code 1 stands for 部门处理, and three of the six lines above carry it.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from TBLDETAIL where UNITID='110100' and DPLTYPE=1")), QStringList{"3"});
}

// With a saved line there is no question and no refill. The types are worked out from the amounts
// in the sheet, not from the stored ones: the line is saved with 12500 and code 2, edited to
// 250000, and comes out as 部门处理. The added line has only a name and stays without a type.
TEST_F(DetailEntryTest, HandlingAuthorityWithSavedLinesKeepsTheSheetAndItsEdits)
{
    Limits();
    Line(QStringLiteral("110100"), 1, 0, QStringLiteral("复印机"), 12500, 0, QStringLiteral("2"), QStringLiteral("0202"),
         QStringLiteral("办公设备"));
    DetailEntry& d = OpenDetailEntry(QStringLiteral("110100"));
    sheet.UserEdit(S::kAmountCol, 10, 0, QStringLiteral("250000"));
    d.Editing().AddDetailRow();
    sheet.UserEdit(S::kNameCol, 11, 0, QStringLiteral("新增"));
    messages.Clear();
    d.HandlingAuthority();
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(HandlingTypes(), (QStringList{"复印机=部门处理", "新增="}));
    EXPECT_EQ(sheet.GetCellDouble(S::kAmountCol, 10, 0), 250000);
    EXPECT_TRUE(d.Changed());
    // The stored code is still 2, because the new type lives in the sheet until it is saved.
    EXPECT_EQ(Rows(QStringLiteral("select DPLTYPE from TBLDETAIL where UNITID='110100'")), QStringList{"2"});
}

TEST_F(DetailEntryTest, TheDetailPresenceTestCountsOnlyTheUnitsOwnLinesOfTheKind)
{
    // 110110 begins with 1101, so these rows show that the unit code is matched whole and not as a
    // prefix.
    Line(QStringLiteral("110110"), 1, 0, QStringLiteral("下级的"), 1, 0);
    Line(QStringLiteral("1101"), 1, 1, QStringLiteral("事业的"), 1, 0);
    EXPECT_FALSE(chkSj(QStringLiteral("1101"), 0));
    EXPECT_TRUE(chkSj(QStringLiteral("1101"), 1));
    EXPECT_TRUE(chkSj(QStringLiteral("110110"), 0));
    // The quote must reach the database as part of the value. A broken statement would answer
    // true, as the dropped table does below.
    EXPECT_FALSE(chkSj(QStringLiteral("O'Brien"), 0));
    // A count the database refuses: the lines count as present.
    Exec(QStringLiteral("drop table TBLDETAIL"));
    EXPECT_TRUE(chkSj(QStringLiteral("1101"), 0));
    // Exactly one box also means that the earlier calls, the quoted code among them, raised none.
    EXPECT_EQ(messages.boxes.size(), 1u);  // the gateway's own report
}

// The window takes its unit from the globals, so the unit is made current before it is built. Tabs
// are changed on the tab bar itself, which tests the signal as well as the logic behind it.
TEST_F(DetailEntryTest, TheWindowSwitchesItsButtonsOnTheQueryTab)
{
    QueryLines();
    MakeCurrent(QStringLiteral("110100"));
    DetailEntryWindow w;
    EXPECT_EQ(w.objectName(), "Rpt_初始");
    EXPECT_EQ(w.windowTitle(), "初始化");
    EXPECT_EQ(Named<QPushButton>(w, QStringLiteral("CMDQC"))->text(), "处理权限");
    QStringList tabs;
    for (int i = 0; i < Named<QTabBar>(w, "ST")->count(); ++i) tabs << Named<QTabBar>(w, "ST")->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"行政单位申报处理明细表", "事业单位申报处理明细表", "查询表"}));
    // The locked buttons change the sheet or its rows; the open ones only export, show, print or
    // leave, and stay usable on the query tab.
    const QStringList locked = {"CMDQC", "CMDEXCELIN", "CMDIN", "CMDDELETE", "cmdSave"};
    const QStringList open = {"CMDEXCELOUT", "CMDVIEW", "cmdPrint", "CMDEXIT"};
    for (const QString& b : locked + open) EXPECT_TRUE(Named<QPushButton>(w, b)->isEnabled()) << b.toStdString();

    Named<QTabBar>(w, "ST")->setCurrentIndex(2);
    for (const QString& b : locked) EXPECT_FALSE(Named<QPushButton>(w, b)->isEnabled()) << b.toStdString();
    for (const QString& b : open) EXPECT_TRUE(Named<QPushButton>(w, b)->isEnabled()) << b.toStdString();
    EXPECT_TRUE(w.CellMain()->Book()->ReadOnly());
    Named<QTabBar>(w, "ST")->setCurrentIndex(0);
    for (const QString& b : locked) EXPECT_TRUE(Named<QPushButton>(w, b)->isEnabled()) << b.toStdString();
    EXPECT_TRUE(messages.boxes.empty());
}

// The runner takes the place of the modal loop and receives the dialog that the menu item opens.
// The window's checks run inside it, while the dialog exists.
TEST_F(DetailEntryTest, TheMainWindowOpensItForTheCurrentUnit)
{
    QueryLines();
    MakeCurrent(QStringLiteral("110100"));
    RegisterSheetWindows();
    MainWindow main;
    main.resize(1366, 768);
    // Were no dialog opened, the checks in the runner would never run and the test would pass
    // without them; this flag rules that out.
    bool opened = false;
    ScopedModalRunner runner([&](QDialog& d) {
        auto* w = qobject_cast<DetailEntryWindow*>(&d);
        EXPECT_NE(w, nullptr);
        if (!w) return 0;
        opened = true;
        EXPECT_EQ(w->CellMain()->Book()->GetCellString(S::kNameCol, 10, 0), "公务轿车");
        SavePicture(*w, QStringLiteral("detail-entry.png"), {}, [&] {
            // Pending layout events are handled first, so that the scroll bar's range belongs to
            // the final size. A maximum of 0 means that all columns fit the width.
            QCoreApplication::processEvents();
            EXPECT_EQ(w->CellMain()->horizontalScrollBar()->maximum(), 0);
            w->CellMain()->Book()->MoveToCell(S::kAssetTypeCol, 11, 0);
            // A widget counts as visible only while its window is shown, so this is asked during
            // the picture and not after it.
            EXPECT_TRUE(Named<QToolButton>(*w, "PicSelect")->isVisible());
        });
        return 0;
    });
    main.Item(QStringLiteral("mnuCSH"))->trigger();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(messages.boxes.empty());
}
