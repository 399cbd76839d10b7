#include "NamedControl.h"
#include "../support/AuditPassDouble.h"
#include "../support/DemoDatabase.h"
#include "../support/Liveness.h"
#include "../support/WindowPicture.h"
#include "LocalCauses.h"
#include "app/MainWindow.h"
#include "appcore/Globals.h"
#include "appcore/Settings.h"
#include "audit/AuditPasses.h"
#include "db/RefCaches.h"
#include "platform/Twips.h"
#include "cellui/CellView.h"
#include "platformui/Modal.h"
#include "sheets/CheckCell.h"
#include "unitpickers/UnitPicker.h"
#include "units/UnitGlobals.h"
#include "windows/WindowsRegistry.h"
#include "windows/audit/AuditDialog.h"
#include "windows/common/AuditResultWindow.h"

#include <QAction>
#include <utility>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

namespace {

const QString kFailed = QStringLiteral("审核不成功");
const QString kPassed = QStringLiteral("审核成功");

class AuditDialogTest : public DemoDatabaseTest {
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        ResetUnitGlobals();
        FillUnitsFromInventory();
        WriteIni(StandardIni(QStringLiteral("DBName=Quorvel")));
        ReadWindowColours();
        ASSERT_TRUE(InitGlobalSysConfig());
        ASSERT_TRUE(InitReportSet());
        MakeCurrent(QStringLiteral("1101"));
        messages.Clear();
    }
    void TearDown() override
    {
        ResetUnitGlobals();
        DemoDatabaseTest::TearDown();
    }
    static std::vector<QWidget*> Controls(const AuditDialog& d)
    {
        return {d.CmdChk(), Named<QPushButton>(d, "CmdQuit"), Named<QPushButton>(d, "Selunit"),
                Named<QCheckBox>(d, "ChkXZ"), Named<QCheckBox>(d, "ChkSY")};
    }
    static QString Flags(const QString& unit)
    {
        return Rows(QStringLiteral("select XCHECKFLAG, SCHECKFLAG from TBLUNIT where UNITID='%1'").arg(unit)).value(0);
    }
};

}  // namespace

TEST_F(AuditDialogTest, TheMainWindowOpensItAndAFailedRunListsItsFindings)
{
    // Two units fail the in-table pass, the required-field pass finds nothing.
    ScopedAuditPasses passes({{AuditSlot::InTable, std::make_shared<AuditPassDouble>(CheckCell::kInTable, QSet<QString>{"110110", "11014120"})},
                              {AuditSlot::RequiredFields, std::make_shared<AuditPassDouble>(CheckCell::kRequired)}});
    RegisterSheetWindows();
    MainWindow main;
    int dialogs = 0, lists = 0;
    ScopedModalRunner runner([&](QDialog& d) {
        if (auto* list = qobject_cast<AuditResultWindow*>(&d)) {
            ++lists;
            EXPECT_EQ(list->windowTitle(), "审核错误信息");
            EXPECT_EQ(Named<QLabel>(*list, "Label1")->text(), "审核结果共计：4");
            CellBook& b = *Named<CellView>(*list, "CellMain")->Book();
            EXPECT_EQ(b.GetRows(0), 6);  // headings, titles, four findings, no empty row
            EXPECT_EQ(CheckCell::Read(b, 5).unit, "江北省特殊教育学校");
            EXPECT_TRUE(b.IsRowHidden(0, 0));
            EXPECT_TRUE(b.IsColHidden(0, 0));
            SavePicture(*list, QStringLiteral("audit-run-result.png"));
            return 0;
        }
        auto* w = qobject_cast<AuditDialog*>(&d);
        EXPECT_NE(w, nullptr);
        if (!w) return 0;
        ++dialogs;
        EXPECT_EQ(w->windowTitle(), "数据审核");
        EXPECT_EQ(Named<QLineEdit>(*w, "TxtUnit")->text(), "江北省教育厅汇总");
        EXPECT_TRUE(Named<QCheckBox>(*w, "ChkXZ")->isChecked());
        EXPECT_TRUE(Named<QCheckBox>(*w, "ChkSY")->isChecked());
        EXPECT_EQ(Named<QLabel>(*w, "Panel1")->text(), "");
        w->CmdChk()->click();
        EXPECT_EQ(lists, dialogs);
        EXPECT_EQ(Named<QProgressBar>(*w, "ProgressBar1")->maximum(), 36);
        EXPECT_EQ(Named<QProgressBar>(*w, "ProgressBar1")->value(), 36);
        EXPECT_EQ(Named<QLabel>(*w, "Panel1")->text(), "审核完成");
        for (QWidget* c : Controls(*w)) EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
        SavePicture(*w, QStringLiteral("audit.png"));
        return 0;
    });
    main.Item(QStringLiteral("mnucheckdata"))->trigger();
    main.ToolbarButton(QStringLiteral("checkdata"));
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(messages.Texts(), (QStringList{kFailed, kFailed}));
    EXPECT_EQ(messages.Last().style, kMsgCritical);
    EXPECT_EQ(Flags(QStringLiteral("1101")), "0|0");
    EXPECT_EQ(Flags(QStringLiteral("110110")), "0|0");
    EXPECT_EQ(Flags(QStringLiteral("110100")), "1|1");
}

// The pass logs the error it trapped and hands its words back; the window tells them once, before
// the verdict, as the box of the trap itself came before it.
TEST_F(AuditDialogTest, AnErrorAPassTrappedIsToldByTheWindowBeforeTheVerdict)
{
    auto trapping = std::make_shared<AuditPassDouble>(CheckCell::kInTable);
    trapping->trapsAt = QStringLiteral("110110");
    ScopedAuditPasses passes({{AuditSlot::InTable, trapping}});
    ScopedModalRunner runner([&](QDialog&) { return 0; });
    AuditDialog w;
    Named<QCheckBox>(w, "ChkXZ")->setChecked(false);
    w.CmdChk()->click();
    const QString words = TrapWords(QStringLiteral("[AuditPassDouble]:"), RuntimeError(kErrNoObject, QStringLiteral("没有对象")));
    ASSERT_FALSE(words.isEmpty());
    EXPECT_EQ(messages.Texts(), (QStringList{words, kFailed}));
    EXPECT_EQ(messages.boxes.front().style, gMsgStyleError);
}

TEST_F(AuditDialogTest, ARunWithoutFindingsSaysSoAndShowsNoList)
{
    ScopedAuditPasses passes({{AuditSlot::InTable, std::make_shared<AuditPassDouble>(CheckCell::kInTable)}});
    int shown = 0;
    ScopedModalRunner runner([&](QDialog&) { return ++shown, 0; });
    AuditDialog w;
    Named<QCheckBox>(w, "ChkXZ")->setChecked(false);
    w.CmdChk()->click();
    EXPECT_EQ(messages.Texts(), QStringList{kPassed});
    EXPECT_EQ(messages.Last().style, kMsgInformation);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(Named<QProgressBar>(w, "ProgressBar1")->maximum(), 18);
    EXPECT_EQ(Flags(QStringLiteral("1101")), "<null>|1");
}

TEST_F(AuditDialogTest, OneFindingIsListedAloneWithItsCount)
{
    ScopedAuditPasses passes({{AuditSlot::BetweenTables, std::make_shared<AuditPassDouble>(CheckCell::kBetweenTables, QSet<QString>{"110100"})}});
    MakeCurrent(QStringLiteral("110100"));
    QStringList labels;
    ScopedModalRunner runner([&](QDialog& d) {
        auto* list = qobject_cast<AuditResultWindow*>(&d);
        if (!list) return 0;
        labels << Named<QLabel>(*list, "Label1")->text();
        const CellBook& b = list->Result().List();
        EXPECT_EQ(b.GetRows(0), 3);
        EXPECT_EQ(CheckCell::Read(b, 2).type, CheckCell::kBetweenTables);
        return 0;
    });
    AuditDialog w;
    Named<QCheckBox>(w, "ChkSY")->setChecked(false);
    w.CmdChk()->click();
    EXPECT_EQ(labels, QStringList{"审核结果共计：1"});
    EXPECT_EQ(messages.Texts(), QStringList{kFailed});
    EXPECT_EQ(Flags(QStringLiteral("110100")), "0|<null>");
}

TEST_F(AuditDialogTest, AWholeAuditOnTheDemoDataRunsEveryRegisteredPassInItsOrder)
{
    // The program's own passes, registered as at start-up; the slots are emptied afterwards.
    ScopedAuditPasses passes;
    RegisterAuditPasses();
    // One administrative unit declares 100 to be handled by the ministry against a detail row of
    // 60 that lacks its name; the demo inventory holds the summary sheets of five units.
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, REQDPL) values ('110110', 0, '2', 100)"));
    Exec(QStringLiteral("insert into TBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME, DPMONEY, PALTYPE, ASSETSTYPE, ASSETSTYPENAME, "
                        "EVIDENCEID, EVIDENCECNT, DPLTYPE) values (7, '110110', 0, NULL, 60, '1', 'xzkm101', '现金', 'E1', '1', 2)"));
    std::vector<CheckFinding> findings;
    ScopedModalRunner runner([&](QDialog& d) {
        if (auto* list = qobject_cast<AuditResultWindow*>(&d)) {
            const CellBook& b = list->Result().List();
            for (int r = CheckCell::kFirstFindingRow; r < b.GetRows(0); ++r) findings.push_back(CheckCell::Read(b, r));
        }
        return 0;
    });
    AuditDialog w;
    w.CmdChk()->click();
    EXPECT_EQ(messages.Texts(), QStringList{kFailed});

    // Each pass left its findings, kind 0 before kind 1 and the passes of a kind in their order.
    const QString required = QStringLiteral("必输项信息录入不完整");
    QStringList passOrder;
    for (const CheckFinding& f : findings) {
        const QString pass = f.message == required ? required : f.type;
        if (passOrder.isEmpty() || passOrder.back() != pass) passOrder << pass;
    }
    EXPECT_EQ(passOrder, (QStringList{CheckCell::kInTable, CheckCell::kBetweenTables, CheckCell::kInventory, required,
                                      CheckCell::kInventory}));
    const auto has = [&](const QStringList& cols) {
        for (const CheckFinding& f : findings)
            if (QStringList{f.unit, f.report, f.row, f.col, f.message, f.type} == cols) return true;
        return false;
    };
    EXPECT_TRUE(has({"江北省人民政府教育督导室", "行政单位资产核实申报表", "2", "8",
                     "行政单位资产核实申报表中现金申报处理数(100)应等于行政单位申报处理明细表中现金财政处理合计数(60)",
                     CheckCell::kBetweenTables}));
    EXPECT_TRUE(has({"江北省人民政府教育督导室", "行政单位申报处理资产损益、资金挂账事项明细表", "7", "", required, CheckCell::kInTable}));
    EXPECT_TRUE(has({"江北省教育厅机关", "行政单位资产核实申报表", "", "", "Quorvel系统数据未录入", CheckCell::kInventory}));

    // Every step of every pass of both kinds moved the bar; the flags are the AND of the passes.
    EXPECT_EQ(Named<QProgressBar>(w, "ProgressBar1")->value(), Named<QProgressBar>(w, "ProgressBar1")->maximum());
    EXPECT_EQ(Flags(QStringLiteral("110110")), "0|1");
    EXPECT_EQ(Flags(QStringLiteral("11014120")), "1|1");
    EXPECT_EQ(Flags(QStringLiteral("1101")), "0|0");
}

TEST_F(AuditDialogTest, NoKindTickedOrNoUnitToAuditIsRefusedWithTheControlsBack)
{
    AuditDialog w;
    // A picker confirmed with nothing leaves the unit empty; the run falls back on the current unit.
    AuditSession& s = w.Session();
    {
        ScopedModalRunner runner([](QDialog& d) {
            auto& picker = dynamic_cast<UnitPicker&>(d);
            picker.SetUnitID(QString());
            picker.SetUnitName(QString());
            return int(QDialog::Accepted);
        });
        Named<QPushButton>(w, "Selunit")->click();
        EXPECT_EQ(Named<QLineEdit>(w, "TxtUnit")->text(), "");
    }
    Named<QCheckBox>(w, "ChkXZ")->setChecked(false);
    Named<QCheckBox>(w, "ChkSY")->setChecked(false);
    w.CmdChk()->click();
    EXPECT_EQ(messages.Texts(), QStringList{"至少选择一项行政或事业单位性质"});
    EXPECT_EQ(messages.Last().style, kMsgCritical);
    EXPECT_EQ(Named<QLineEdit>(w, "TxtUnit")->text(), "江北省教育厅汇总");
    EXPECT_EQ(s.UnitId(), "1101");

    // A summary unit with no reporting unit below it.
    messages.Clear();
    Exec(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('110161', '空汇总', '1', 1, '1101')"));
    {
        ScopedModalRunner runner([](QDialog& d) {
            auto& picker = dynamic_cast<UnitPicker&>(d);
            picker.SetUnitID(QStringLiteral("110161"));
            picker.SetUnitName(QStringLiteral("空汇总"));
            return int(QDialog::Accepted);
        });
        Named<QPushButton>(w, "Selunit")->click();
    }
    Named<QCheckBox>(w, "ChkXZ")->setChecked(true);
    w.CmdChk()->click();
    EXPECT_EQ(messages.Texts(), QStringList{"没有符合审核条件的单位"});
    EXPECT_EQ(Named<QProgressBar>(w, "ProgressBar1")->value(), Named<QProgressBar>(w, "ProgressBar1")->maximum());
    EXPECT_EQ(Named<QLabel>(w, "Panel1")->text(), "审核完成");
    for (QWidget* c : Controls(w)) EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_EQ(Flags(QStringLiteral("110161")), "<null>|<null>");
}

TEST_F(AuditDialogTest, CancelInThePickerKeepsTheChosenUnit)
{
    AuditDialog w;
    {
        ScopedModalRunner runner([](QDialog& d) {
            auto& picker = dynamic_cast<UnitPicker&>(d);
            picker.SetUnitID(QStringLiteral("110141"));
            picker.SetUnitName(QStringLiteral("江北省教育厅直属学校汇总"));
            return int(QDialog::Accepted);
        });
        Named<QPushButton>(w, "Selunit")->click();
    }
    EXPECT_EQ(w.Session().UnitId(), "110141");
    // The picker still holds an older choice; cancelling it does not bring that back.
    UnitPicker::Instance().SetUnitID(QStringLiteral("110100"));
    UnitPicker::Instance().SetUnitName(QStringLiteral("江北省教育厅机关"));
    {
        ScopedModalRunner runner([](QDialog&) { return int(QDialog::Rejected); });
        Named<QPushButton>(w, "Selunit")->click();
    }
    EXPECT_EQ(w.Session().UnitId(), "110141");
    EXPECT_EQ(Named<QLineEdit>(w, "TxtUnit")->text(), "江北省教育厅直属学校汇总");
}

TEST_F(AuditDialogTest, APassThatThrowsStillGivesTheControlsAndThePointerBack)
{
    auto throwing = std::make_shared<AuditPassDouble>(CheckCell::kRequired);
    throwing->throws = true;
    ScopedAuditPasses passes({{AuditSlot::InTable, std::make_shared<AuditPassDouble>(CheckCell::kInTable)},
                              {AuditSlot::RequiredFields, throwing}});
    int shown = 0;
    ScopedModalRunner runner([&](QDialog&) { return ++shown, 0; });
    AuditDialog w;
    int busy = 0;
    throwing->during = [&] {
        for (QWidget* c : Controls(w)) EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
        if (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor) ++busy;
    };
    w.CmdChk()->click();
    EXPECT_EQ(busy, 1);
    for (QWidget* c : Controls(w)) EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(shown, 0);
    // The run ended where the pass broke: no verdict, and none of its flags, so that no unit holds
    // a 1 from the passes before the break.
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(Flags(QStringLiteral("1101")), "<null>|<null>");
    EXPECT_EQ(Flags(QStringLiteral("110100")), "<null>|<null>");
}

namespace {

// Notes, as each box comes up, whether the dialog is there to show it over.
struct DialogAtMessages : RecordingPresenter {
    int Present(const MessageRecord& box) override
    {
        shown.push_back(dialog && dialog->isVisible());
        return RecordingPresenter::Present(box);
    }
    const QWidget* dialog = nullptr;
    std::vector<bool> shown;
};

}  // namespace

// A close asked while the audit works waits for its outcome: the verdict comes over the dialog,
// and so do the findings of a failed run; the dialog closes once they are answered, and nothing
// shows over a dialog gone.
TEST_F(AuditDialogTest, ACloseAskedDuringTheRunWaitsForItsVerdict)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failed" : "passed");
        auto pass =
            std::make_shared<AuditPassDouble>(CheckCell::kInTable, fails ? QSet<QString>{"110110"} : QSet<QString>{});
        ScopedAuditPasses passes({{AuditSlot::InTable, pass}});
        AuditDialog w;
        w.show();
        pass->during = [&] { w.close(); };  // the close box
        DialogAtMessages boxes;
        boxes.dialog = &w;
        std::vector<bool> lists;  // whether the dialog was there as its list of findings opened
        ScopedModalRunner runner([&](QDialog&) { return lists.push_back(w.isVisible()), 0; });
        w.CmdChk()->click();
        EXPECT_EQ(boxes.Texts(), QStringList{fails ? kFailed : kPassed});
        EXPECT_EQ(boxes.shown, std::vector<bool>{true});
        EXPECT_EQ(lists, fails ? std::vector<bool>{true} : std::vector<bool>{});
        EXPECT_FALSE(w.isVisible());
    }
}

// A run whose flags the database does not take, at a write or at the commit, has failed: the clerk
// reads why, and every flag is as it was before the run. Once the cause is gone the run goes through.
TEST_F(AuditDialogTest, ARunWhoseFlagsCannotBeKeptFailsWithItsCauseAndLeavesEveryFlag)
{
    ScopedAuditPasses passes({{AuditSlot::InTable, std::make_shared<AuditPassDouble>(CheckCell::kInTable)},
                              {AuditSlot::RequiredFields, std::make_shared<AuditPassDouble>(CheckCell::kRequired)}});
    int shown = 0;
    ScopedModalRunner runner([&](QDialog&) { return ++shown, 0; });
    OtherProgram other;
    std::optional<ReadOnly> readOnly;
    const QString flags = QStringLiteral("select UNITID, XCHECKFLAG, SCHECKFLAG from TBLUNIT order by UNITID");
    AuditDialog w;
    for (const LocalCause& c : LocalCauses(other, readOnly)) {
        // A flag of 0 or 1 takes no byte of its row: the run never makes the database grow.
        if (QLatin1String(c.what) == QLatin1String("disk full")) continue;
        SCOPED_TRACE(c.what);
        Exec(QStringLiteral("update TBLUNIT set XCHECKFLAG=0, SCHECKFLAG=NULL"));
        const QStringList before = Rows(flags);
        messages.Clear();
        c.bring();
        w.CmdChk()->click();
        c.remove();
        EXPECT_EQ(messages.Texts(), QStringList{kFailed + QStringLiteral("：") + c.words});
        EXPECT_EQ(messages.Last().style, kMsgCritical);
        EXPECT_EQ(Rows(flags), before);
        EXPECT_EQ(shown, 0);
        for (QWidget* control : Controls(w)) EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();

        messages.Clear();
        w.CmdChk()->click();
        EXPECT_EQ(messages.Texts(), QStringList{kPassed});
        EXPECT_EQ(Flags(QStringLiteral("1101")), "1|1");
    }
}

TEST(AuditResult, ResizingKeepsTheMinimumAndPutsTheStripUnderTheList)
{
    const struct {
        int width, height;
        AuditResult::Layout expected;
    } cases[] = {
        {8000, 5000, {10755, 7350, QRect(120, 120, 10355, 5935), QRect(7130, 6065, 3375, 615), QRect(120, 6165, 3735, 375)}},
        {14805, 8325, {14805, 8325, QRect(120, 120, 14405, 6910), QRect(11180, 7040, 3375, 615), QRect(120, 7140, 3735, 375)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const AuditResult::Layout l = AuditResult::Arrange(c.width, c.height);
        EXPECT_EQ(l.width, c.expected.width);
        EXPECT_EQ(l.height, c.expected.height);
        EXPECT_EQ(l.cellMain, c.expected.cellMain);
        EXPECT_EQ(l.frame1, c.expected.frame1);
        EXPECT_EQ(l.label1, c.expected.label1);
    }
}

TEST(AuditResult, TheExportSeesTheHeadingsWhichAreHiddenAfterwards)
{
    CellBook b;
    InitCheckCell(b, false, false, false, false, false);
    b.SetRowUnhidden(0, 0);  // shown before: hidden after all the same
    const AuditResult r(b, 0);
    bool headingsShown = false;
    r.Export([&] { headingsShown = !b.IsRowHidden(0, 0) && !b.IsColHidden(0, 0); });
    EXPECT_TRUE(headingsShown);
    EXPECT_TRUE(b.IsRowHidden(0, 0));
    EXPECT_TRUE(b.IsColHidden(0, 0));
    EXPECT_EQ(AuditResult::CountText(0), "审核结果共计：0");
}

// The text of every shown cell of every finding, cut or whole as the list shows it.
std::vector<QString> CutTexts(const CellView& view, const CellBook& list)
{
    std::vector<QString> cut;
    for (int r = CheckCell::kFirstFindingRow; r < list.GetRows(0); ++r)
        for (int c = CheckCell::kUnitCol; c <= CheckCell::kTypeCol; ++c)
            if (!list.IsColHidden(c, 0) && !view.CutCellText(c, r).isEmpty()) cut.push_back(view.CutCellText(c, r));
    return cut;
}

// Findings show whole, figures included: the list opens wide enough for its longest texts (within
// the main window) with the message column taking the width the others leave; where the window is
// too narrow for a text, the text wraps and its row grows.
TEST(AuditResult, EveryFindingShowsWholeAtTheOpeningSizeAndWhenNarrowed)
{
    // The list's colours as the shipped settings give them: black on white, grey lines.
    const std::pair<int*, int> colours[] = {{&gCellForeColor, 0},
                                            {&gCellWndBkColor, 0xFFFFFF},
                                            {&gCellGridLineColor, 192 + 256 * 192 + 65536 * 192},
                                            {&gCellFixedColor, 212 + 256 * 208 + 65536 * 200}};
    std::vector<int> before;
    for (const auto& c : colours) before.push_back(std::exchange(*c.first, c.second));
    CellBook list;
    InitCheckCell(list, false, false, false, false, false);
    const QString longRule =
        QStringLiteral("资产总计（第1行第3栏）应等于流动资产、固定资产、对外投资、无形资产与其他资产之和"
                       "（第2+9+16+17+18行第3栏），相差1200.00元");
    CheckCell::FillOrAdd(list, {QStringLiteral("江北省人民政府教育督导室"), QStringLiteral("事业单位资产核实申报表"),
                                QStringLiteral("1"), QStringLiteral("3"), longRule, CheckCell::kInTable});
    CheckCell::FillOrAdd(list, {QStringLiteral("江北省教育厅机关"),
                                QStringLiteral("行政单位申报处理资产损益、资金挂账事项明细表"), QString(), QString(),
                                QStringLiteral("明细表第10行资产分类不能为空"), CheckCell::kInventory});
    list.SetRowHidden(0, 0);
    list.SetColHidden(0, 0);
    const int row = CheckCell::kFirstFindingRow;
    const struct {
        QSize area;  // the main window the list opens over
        bool wraps;  // the long rule takes more than one line at the opening size
    } cases[] = {{{1600, 900}, false}, {{Px(AuditResult::kDesignWidth), 600}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.area.width());
        QWidget main;
        main.resize(c.area);
        AuditResultWindow w(list, 2, &main);
        CellView& view = *Named<CellView>(w, "CellMain");
        SavePicture(w, QStringLiteral("audit-result-%1.png").arg(c.area.width()), {}, [&] {
            QCoreApplication::processEvents();
            EXPECT_EQ(CutTexts(view, list), std::vector<QString>());
            EXPECT_EQ(list.GetRowHeight(1, row, 0) > list.GetRowHeight(1, row + 1, 0), c.wraps);
            EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
            // The message column reaches the list's right edge.
            const QRect last = view.CellRect(CheckCell::kTypeCol, row);
            EXPECT_GE(last.right(), view.CellsWidth() - 2);
        });
        // Narrowed to its minimum the list keeps every text whole; widened again, one line each.
        w.show();
        w.resize(Px(AuditResult::kMinWidth), Px(AuditResult::kMinHeight));
        QCoreApplication::processEvents();
        EXPECT_EQ(CutTexts(view, list), std::vector<QString>());
        EXPECT_GT(list.GetRowHeight(1, row, 0), list.GetRowHeight(1, row + 1, 0));
        w.resize(1600, 700);
        QCoreApplication::processEvents();
        EXPECT_EQ(list.GetRowHeight(1, row, 0), list.GetRowHeight(1, row + 1, 0));
        w.hide();
    }
    for (size_t i = 0; i < before.size(); ++i) *colours[i].first = before[i];
}

// An audit of 3,000 reporting units keeps its dialog alive: the dialog's event loop turns all
// through the rows it reads, every control but the bar and the status bar is off, and a close asked
// meanwhile waits for the run's end, when the dialog closes.
TEST_F(AuditDialogTest, LongAuditKeepsTheDialogAlive)
{
    ScopedAuditPasses passes;
    RegisterAuditPasses();
    // Each unit declares both kinds whole, its inventory agrees, and it holds three detail rows per kind.
    for (const char* sql : {
             "CREATE TEMP TABLE n AS WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000) "
             "SELECT i FROM c",
             "CREATE TEMP TABLE items AS WITH RECURSIVE c(p) AS (SELECT 1 UNION ALL SELECT p + 1 FROM c WHERE p < 56) "
             "SELECT p FROM c",
             "CREATE TEMP TABLE kinds(k, items, named)",
             "INSERT INTO kinds VALUES (0, 30, ',1,2,15,16,17,30,'), (1, 56, ',1,15,17,28,29,30,56,')",
             "INSERT INTO TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) "
             "SELECT '9' || substr('000000' || i, -6) || '0', '审核单位' || i, '0', 3, '1101' FROM n",
             "CREATE TEMP TABLE v AS SELECT '9' || substr('000000' || i, -6) || '0' AS u, i, (i % 997) * 10 + 0.25 AS v FROM n",
             "INSERT INTO TBLASDE SELECT u, k, p, CASE WHEN instr(named, ',' || p || ',') > 0 THEN v ELSE 0 END, "
             "0, 0, 0, 0, 0, 0, 0, 0 FROM v, kinds, items WHERE p <= items",
             "INSERT INTO Y2007FixReportData (UnitID, DeptID, RSID, SheetID, Cell, DataValue, RowPos, ColPos) "
             "SELECT u, '00', k + 3, 1, 'C' || p, v, CASE WHEN p <= items / 2 THEN 6 + p ELSE p - items / 2 + 6 END, "
             "CASE WHEN p <= items / 2 THEN 3 ELSE 10 END FROM v, kinds, items WHERE p <= items AND instr(named, ',' || p || ',') > 0",
             "INSERT INTO TBLDETAIL SELECT p, u, k, '资产项目', 100.5, '0', "
             "CASE p WHEN 1 THEN '0201' WHEN 2 THEN (CASE k WHEN 0 THEN 'xzkm101' ELSE 'sykm101' END) ELSE '1001' END, "
             "'名称', 'P-1', '1', '', p % 2 FROM v, kinds, items WHERE p <= 3",
         })
        Exec(QString::fromUtf8(sql));
    ScopedModalRunner runner([](QDialog&) { return 0; });
    AuditDialog w;
    w.show();
    const std::vector<QWidget*> controls = Controls(w);
    ExpectAliveThroughout(WatchRun(w, controls, [&] { w.CmdChk()->click(); }), w);
    EXPECT_FALSE(messages.boxes.empty());  // the run came to its verdict
    EXPECT_EQ(Flags(QStringLiteral("90030000")), "1|1");
}
