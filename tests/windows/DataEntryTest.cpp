#include "NamedControl.h"
#include "OpenCellEditor.h"
#include "EntryFixture.h"
#include "../support/ScreenUser.h"
#include "../support/WindowPicture.h"
#include "../support/RecordingMeter.h"
#include "WaitFor.h"
#include "PgTestServer.h"
#include "platform/ProgressText.h"
#include "app/CurrentUnitDialog.h"
#include "audit/InTableAudit.h"
#include "LocalCauses.h"
#include "app/MainWindow.h"
#include "appcore/Settings.h"
#include "cell/io/CellXlsx.h"
#include "db/RefCaches.h"
#include "exchange/PackageWriter.h"
#include "cellui/CellPrint.h"
#include "cellui/CellView.h"
#include "platform/Twips.h"
#include "platformui/Modal.h"
#include "cell/io/CellTemplate.h"
#include "sheets/CheckCell.h"
#include "sheets/DeclarationSave.h"
#include "sheets/SheetLayout.h"
#include "units/UnitGlobals.h"
#include "windows/common/AuditResultWindow.h"
#include "windows/entry/DataEntry.h"
#include "windows/exchange/PackageExportWindow.h"
#include "windows/query/BatchPrintWindow.h"
#include "windows/query/CollectionStatusWindow.h"
#include "appui/WindowRegistry.h"
#include "windows/WindowsRegistry.h"
#include "windows/common/SheetPrinting.h"
#include "windows/common/WorkbookDialog.h"
#include "windows/entry/DataEntryWindow.h"
#include "windows/entry/DetailEntryWindow.h"
#include "windows/query/QueryWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <functional>
#include <optional>
#include <utility>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QCloseEvent>
#include <QSqlQuery>
#include <QtTest/qtestspontaneevent.h>

namespace {

const QString kAskSave = QStringLiteral("此表尚未保存，是否保存？");
const QString kSaved = QStringLiteral("数据保存成功");
const QString kNotSaved = QStringLiteral("数据保存失败，请检查报表数据");
const QString kHasFindings = QStringLiteral("数据有误，请查看错误列表进行修正");

// Item 1's 单位已处理数 on the declaration sheets: typed by hand, no total adds it up.
constexpr int kCol = 6, kRow = 9;
// Its book value, which adds up the items.
constexpr int kTotalCol = 3;

}  // namespace

class DataEntryTest : public EntryTest {
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        // Every unit audited, so that a reset shows.
        Exec(QStringLiteral("update TBLUNIT set XCHECKFLAG=1, SCHECKFLAG=1"));
        messages.Clear();
    }
    DataEntry& Open(const QString& unit) { return OpenDataEntry(unit); }
    // The user types into a cell of the shown sheet.
    void Type(int col, int row, const QString& text) { ASSERT_TRUE(sheet.UserEdit(col, row, 0, text)); }
    // "unit|X|S" of the units whose flags a save of 110100 or 11014110 may touch.
    static QStringList Flags()
    {
        return Rows(QStringLiteral("select UNITID, XCHECKFLAG, SCHECKFLAG from TBLUNIT where UNITID in "
                                   "('1101','110100','110110','110141','11014110','11014120') order by UNITID"));
    }
    static QStringList Declaration(const QString& unit, int kind, const QString& column = QStringLiteral("UNITARDDPL"))
    {
        return Rows(QStringLiteral("select PJPOS, %3 from TBLASDE where UNITID='%1' and RPTTYPE=%2 order by PJPOS")
                        .arg(unit)
                        .arg(kind)
                        .arg(column));
    }
    // Starts the next case of a table afresh.
    void Fresh()
    {
        entry.reset();
        TearDown();
        SetUp();
        messages.answers.clear();
        progress.clear();
        shownFindings.clear();
        endEdits = 0;
    }
    // "row|message" of each finding the check before the save listed.
    QStringList Findings() const
    {
        QStringList found;
        for (int r = CheckCell::kFirstFindingRow; r < entry->Result().GetRows(0); ++r)
            if (const CheckFinding f = CheckCell::Read(entry->Result(), r); !f.message.isEmpty())
                found << f.row + "|" + f.message;
        return found;
    }
    // A save that the database will refuse.
    static void BreakSaving() { Exec(QStringLiteral("drop table TMPTBLASDE")); }
};

TEST_F(DataEntryTest, OpensOnTheUnitsAdministrativeDeclaration)
{
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', 123.45)"));
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110110', 0, '1', 999)"));
    DataEntry& e = Open(QStringLiteral("110100"));
    EXPECT_EQ(e.CurrentTab(), 0);
    EXPECT_EQ(sheet.GetCellString(SBFixSheet::kUnitLineCol, SBFixSheet::kUnitLineRow, 0), "&L填报单位：江北省教育厅机关");
    EXPECT_EQ(sheet.GetCellDouble(kCol, kRow, 0), 123.45);
    EXPECT_EQ(sheet.GetFrozenCol(0), 1);
    EXPECT_EQ(sheet.GetFrozenRow(0), 8);
    EXPECT_TRUE(sheet.IsRowHidden(0, 0));
    EXPECT_FALSE(e.RowButtonsEnabled());
    EXPECT_FALSE(e.Changed());
    EXPECT_TRUE(progress.contains("正在载入行政单位资产核实申报表..."));
    EXPECT_EQ(progress.last(), "");
    EXPECT_TRUE(messages.boxes.empty());

    // The detail tabs list the unit's lines and allow adding and deleting rows.
    Exec(QStringLiteral("insert into TBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME, DPMONEY, PALTYPE) values (1, '110100', 1, '复印机', 12500, 1)"));
    EXPECT_EQ(e.ChangeTab(3), 3);
    EXPECT_TRUE(e.RowButtonsEnabled());
    EXPECT_EQ(sheet.GetCellString(SBFloatSheet::kNameCol, SBFloatSheet::kFirstLineRow, 0), "复印机");
    EXPECT_EQ(sheet.GetCellString(SBFloatSheet::kPalTypeCol, SBFloatSheet::kFirstLineRow, 0), "损失");
    EXPECT_EQ(sheet.GetCellString(SBFloatSheet::kUnitLineCol, SBFloatSheet::kUnitLineRow, 0), "&L填报单位：江北省教育厅机关");
    EXPECT_TRUE(progress.contains("正在载入事业单位申报处理资产损益、资金挂账事项明细表..."));

    // Without filling only the unit line is written.
    e.LoadTab(2, false);
    EXPECT_EQ(sheet.GetCellString(SBFixSheet::kUnitLineCol, SBFixSheet::kUnitLineRow, 0), "&L填报单位：江北省教育厅机关");
    EXPECT_EQ(sheet.GetCellString(kCol, kRow, 0), "");
}

TEST_F(DataEntryTest, ASheetWhoseTemplateCannotBeReadIsNeverSaved)
{
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 1, '1', 5)"));
    ASSERT_TRUE(QFile::remove(PathIn(QStringLiteral("ReportCell/2.cll"))));
    DataEntry& e = Open(QStringLiteral("110100"));
    e.LoadTab(2, true);
    EXPECT_EQ(messages.Texts(), QStringList{"报表模板不能读取。\r\n不能打开文件“" +
                                            QDir::toNativeSeparators(PathIn(QStringLiteral("ReportCell/2.cll"))) +
                                            "”：文件不存在或不能读取"});
    EXPECT_FALSE(sheet.UserEdit(kCol, kRow, 0, QStringLiteral("1")));
    messages.Clear();
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(messages.Texts(), QStringList{kNotSaved});
    EXPECT_EQ(Declaration(QStringLiteral("110100"), 1), QStringList{"1|5"});
}

// A sheet whose stored rows could not be read, or whose fetch from the inventory was cut short
// (the cause told once), is not the unit's sheet: it takes no edits and no save, so that no save
// replaces the unit's rows with what it lacks. Read again, it is the unit's sheet once more.
TEST_F(DataEntryTest, ASheetThatDidNotLoadWholeIsNeverSaved)
{
    const struct {
        const char* what;
        int tab;
        QString table;  // whose read fails
        bool fetch;     // the road: the fetch, else the tab's loading
    } cases[] = {
        {"declaration", 0, QStringLiteral("TBLASDE"), false},
        {"detail lines", 1, QStringLiteral("TBLDETAIL"), false},
        {"figures fetched", 0, QStringLiteral("Y2007FixReportData"), true},
        {"items fetched", 1, QStringLiteral("Y2007FloatReportData"), true},
    };
    const auto stored = [] {
        return Rows(QStringLiteral("select count(*) from TBLASDE where UNITID='110100' union all "
                                   "select count(*) from TBLDETAIL where UNITID='110100'"));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != &cases[0]) Fresh();
        for (int i = 1; i <= 3; ++i) {
            Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '%1', 5)").arg(i + 1));
            Line(QStringLiteral("110100"), i, 0, QStringLiteral("复印机%1").arg(i), 100 * i, 1);
        }
        DataEntry& e = Open(QStringLiteral("110100"));
        e.LoadTab(c.tab, true);
        ASSERT_TRUE(e.Loaded());
        const QStringList flags = Flags();
        messages.Clear();
        Exec(QStringLiteral("alter table %1 rename to GONE").arg(c.table));
        if (c.fetch) {
            messages.Answer(kAnswerYes);
            e.Fetch();
        } else {
            e.LoadTab(c.tab, true);
        }
        Exec(QStringLiteral("alter table GONE rename to %1").arg(c.table));
        EXPECT_EQ(messages.boxes.size(), c.fetch ? 2u : 1u) << messages.Texts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_FALSE(e.Loaded());
        EXPECT_FALSE(e.Editable());
        EXPECT_FALSE(e.RowButtonsEnabled());
        EXPECT_EQ(e.NotLoadedText(), QStringLiteral("本表未能完整载入，不能修改和保存，请关闭窗口后重新打开。"));
        EXPECT_FALSE(sheet.UserEdit(SBFloatSheet::kNameCol, SBFloatSheet::kFirstLineRow, 0, QStringLiteral("1")));
        EXPECT_FALSE(e.Changed());
        messages.Clear();
        EXPECT_FALSE(e.Save());
        EXPECT_EQ(messages.Texts(), QStringList{kNotSaved});
        EXPECT_EQ(stored(), (QStringList{"3", "3"}));
        EXPECT_EQ(Flags(), flags);
        messages.Clear();
        EXPECT_TRUE(e.Close());  // nothing to ask about
        EXPECT_TRUE(messages.boxes.empty());

        EXPECT_EQ(e.ChangeTab(c.tab + 2), c.tab + 2);
        EXPECT_EQ(e.ChangeTab(c.tab), c.tab);
        EXPECT_TRUE(e.Loaded());
        EXPECT_TRUE(e.Editable());
        EXPECT_EQ(e.NotLoadedText(), QString());
        EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join(QStringLiteral(" | ")).toStdString();
    }
}

// A template that still reads but has another shape would have its cells taken as other items
// or lines: it is refused at opening, naming the file and what differs, and no save deletes or
// shifts the stored rows.
TEST_F(DataEntryTest, ATemplateOfAnotherShapeIsRefusedAndTheStoredRowsStay)
{
    const struct {
        const char* what;
        QString file;    // the template replaced
        QString source;  // by this shipped template
        bool cut;        // cut to 8 rows
        int tab;
        QString difference;
    } cases[] = {
        {"1.cll cut to 8 rows", QStringLiteral("1.cll"), QStringLiteral("1.cll"), true, 0,
         QStringLiteral("应至少有23行，表中只有7行")},
        {"3.cll cut to 8 rows", QStringLiteral("3.cll"), QStringLiteral("3.cll"), true, 1,
         QStringLiteral("应至少有10行，表中只有7行")},
        {"3.cll over 1.cll", QStringLiteral("1.cll"), QStringLiteral("3.cll"), false, 0,
         QStringLiteral("应有22列，表中有9列")},
        {"1.cll over 3.cll", QStringLiteral("3.cll"), QStringLiteral("1.cll"), false, 1,
         QStringLiteral("应有9列，表中有22列")},
    };
    const auto stored = [] {
        return Declaration(QStringLiteral("110100"), 0) +
               Rows(QStringLiteral("select PJID, PJNAME, DPMONEY from TBLDETAIL where UNITID='110100' order by PJID"));
    };
    QString words;  // what a saver hands the window
    for (const auto& c : cases) {
        Fresh();
        Exec(QStringLiteral(
            "insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', 100.25)"));
        Exec(QStringLiteral(
            "insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '2', 103.25)"));
        Line(QStringLiteral("110100"), 1, 0, QStringLiteral("复印机"), 12500, 1);
        Line(QStringLiteral("110100"), 2, 0, QStringLiteral("打印机"), 800, 1);
        const QStringList before = stored();
        const QString path = PathIn(QStringLiteral("ReportCell/") + c.file);
        CellBook book;
        ASSERT_TRUE(LoadCellTemplate(book, QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/ReportCell/") + c.source));
        if (c.cut) book.SetRows(8, 0);
        ASSERT_TRUE(SaveCellTemplate(book, path)) << c.what;
        DataEntry& e = Open(QStringLiteral("110100"));  // on tab 0
        if (c.tab != 0) e.LoadTab(c.tab, true);
        ASSERT_EQ(messages.Texts().size(), 1)
            << c.what << ": " << messages.Texts().join(QLatin1Char(';')).toStdString();
        const QString text = messages.Texts().first();
        EXPECT_TRUE(
            text.startsWith("报表模板不能读取。\r\n报表模板“" + path + "”与程序的表样不符：\r\n" + c.difference))
            << c.what << ": " << text.toStdString();
        messages.Clear();
        EXPECT_FALSE(e.Save()) << c.what;
        EXPECT_EQ(messages.Texts(), QStringList{kNotSaved}) << c.what;
        EXPECT_EQ(stored(), before) << c.what;

        // The tab's saver itself refuses a sheet of another shape before it writes.
        EXPECT_FALSE(c.tab == 0 ? SaveXZSBFix2(QStringLiteral("110100"), book, words)
                                : SaveSBFloat2(QStringLiteral("110100"), book, 0, words))
            << c.what;
        EXPECT_EQ(stored(), before) << c.what;
    }
}

TEST_F(DataEntryTest, EditSaveAndReloadShowTheValuesAndTheFlagsOfTheUnitAndItsAncestorsAreReset)
{
    DataEntry& e = Open(QStringLiteral("11014110"));
    e.LoadTab(2, true);
    Type(kCol, kRow, QStringLiteral("1,500.255"));
    Type(22, 36, QStringLiteral("-3"));  // item 56, the last one
    EXPECT_TRUE(e.Changed());
    ASSERT_TRUE(e.Save());
    EXPECT_EQ(messages.Texts(), QStringList{kSaved});
    EXPECT_EQ(messages.Last().style, kMsgInformation);
    EXPECT_EQ(messages.Last().title, "提示");
    EXPECT_FALSE(e.Changed());
    EXPECT_EQ(endEdits, 1);
    EXPECT_TRUE(progress.contains("数据检查..."));
    EXPECT_TRUE(progress.contains("数据保存..."));
    EXPECT_EQ(Declaration(QStringLiteral("11014110"), 1), (QStringList{"1|1500.26", "56|0"}));
    // The institution flag of the unit, its parent and the top unit; siblings and the other kind stay.
    EXPECT_EQ(Flags(), (QStringList{"1101|1|0", "110100|1|1", "110110|1|1", "110141|1|0", "11014110|1|0", "11014120|1|1"}));

    e.LoadTab(0, true);
    e.LoadTab(2, true);
    EXPECT_EQ(sheet.GetCellDouble(kCol, kRow, 0), 1500.26);
    EXPECT_EQ(sheet.GetCellDouble(22, 36, 0), -3);
    EXPECT_FALSE(e.Changed());
}

// An amount shows, as soon as it is typed, the figure the save stores and the reopened sheet
// shows: rounded to cents, halves to the even cent.
TEST_F(DataEntryTest, AnAmountShowsBeforeTheSaveWhatTheReopenedSheetShows)
{
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {{"1.125", "1.12"}, {"2.675", "2.68"}, {"0.375", "0.38"}, {"0.005", "0.00"}};
    DataEntry& e = Open(QStringLiteral("110100"));
    for (int i = 0; i < 4; ++i) Type(kCol, kRow + i, QString::fromLatin1(cases[i].typed));
    QStringList before;
    for (int i = 0; i < 4; ++i) before << sheet.GetCellString(kCol, kRow + i, 0);
    EXPECT_EQ(before, (QStringList{"1.12", "2.68", "0.38", "0.00"}));
    ASSERT_TRUE(e.Save());
    EXPECT_EQ(Declaration(QStringLiteral("110100"), 0), (QStringList{"1|1.12", "2|2.68", "3|0.38", "4|0"}));
    e.LoadTab(1, true);
    e.LoadTab(0, true);
    QStringList after;
    for (int i = 0; i < 4; ++i) after << sheet.GetCellString(kCol, kRow + i, 0);
    EXPECT_EQ(after, before);
}

TEST_F(DataEntryTest, DetailLinesFetchedFromTheInventoryAreSavedAsTheKindsLines)
{
    DataEntry& e = Open(QStringLiteral("110100"));
    e.LoadTab(1, true);
    messages.Answer(kAnswerYes);
    e.Fetch();
    EXPECT_EQ(messages.boxes.front().text, "此操作将清空本表数据，是否继续？");
    EXPECT_TRUE(e.Changed());
    const QString first = sheet.GetCellString(SBFloatSheet::kNameCol, SBFloatSheet::kFirstLineRow, 0);
    ASSERT_FALSE(first.isEmpty());
    messages.Clear();
    ASSERT_TRUE(e.Save()) << messages.Texts().join(" / ").toStdString();
    EXPECT_EQ(messages.Texts(), QStringList{kSaved});
    EXPECT_EQ(Rows(QStringLiteral("select PJNAME from TBLDETAIL where UNITID='110100' and RPTTYPE=0 and PJID=1")), QStringList{first});
    EXPECT_EQ(Flags(), (QStringList{"1101|0|1", "110100|0|1", "110110|1|1", "110141|1|1", "11014110|1|1", "11014120|1|1"}));
}

// The detail check's class look-ups that cannot run are one failure of the action: the gateway's
// box once, then the findings, not a box for each line.
TEST_F(DataEntryTest, ClassLookUpsThatCannotRunAreToldOnceBeforeTheFindings)
{
    using S = SBFloatSheet;
    Line(QStringLiteral("110100"), 1, 0, QStringLiteral("复印机"), 12500, 1);
    Line(QStringLiteral("110100"), 2, 0, QStringLiteral("打印机"), 800, 1);
    DataEntry& e = Open(QStringLiteral("110100"));
    e.LoadTab(1, true);
    for (const int line : {1, 2}) {
        Type(S::kAssetTypeCol, S::RowOfLine(line), QStringLiteral("现金"));
        sheet.SetCellNote(S::kAssetTypeCol, S::RowOfLine(line), 0, QString());
    }
    Exec(QStringLiteral("drop table CodeTable"));
    messages.Clear();
    EXPECT_FALSE(e.Save());
    ASSERT_EQ(messages.boxes.size(), 2u) << messages.Texts().join(" / ").toStdString();
    EXPECT_TRUE(messages.boxes[0].text.startsWith("[ExecQuery]:")) << messages.boxes[0].text.toStdString();
    EXPECT_EQ(messages.boxes[1].text, kHasFindings);
    EXPECT_EQ(Findings(), (QStringList{"1|资产分类不存在", "2|资产分类不存在"}));
}

TEST_F(DataEntryTest, FetchingFiguresReplacesTheInventoryColumnsOnlyAfterYes)
{
    DataEntry& e = Open(QStringLiteral("110100"));
    messages.Answer(kAnswerNo);
    e.Fetch();
    EXPECT_EQ(messages.Texts(), QStringList{"此操作将用Lumbrix系统中数据替换本表部分数据，是否继续？"});
    EXPECT_EQ(sheet.GetCellString(kTotalCol, kRow, 0), "");
    EXPECT_FALSE(e.Changed());

    messages.Answer(kAnswerYes);
    e.Fetch();
    EXPECT_EQ(sheet.GetCellDouble(kTotalCol, kRow, 0), 34661795.6);
    EXPECT_TRUE(e.Changed());
}

TEST_F(DataEntryTest, ACheckWithFindingsSavesNothingShowsThemAndKeepsTheMark)
{
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', 5)"));
    DataEntry& e = Open(QStringLiteral("110100"));
    Type(kCol, kRow, QStringLiteral("12a"));
    Type(kCol + 1, kRow, QStringLiteral("b"));
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(messages.Texts(), QStringList{kHasFindings});
    EXPECT_EQ(messages.Last().style, kMsgInformation);
    EXPECT_EQ(shownFindings, std::vector<int>{2});
    EXPECT_EQ(e.FindingCount(), 2);
    EXPECT_EQ(CheckCell::Read(e.Result(), 3).message, "单元格要求填写数字");
    EXPECT_TRUE(e.Changed());
    EXPECT_EQ(sheet.GetCellString(kCol, kRow, 0), "12a");
    EXPECT_EQ(Declaration(QStringLiteral("110100"), 0), QStringList{"1|5"});
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from TBLUNIT where XCHECKFLAG=0")), QStringList{"0"});

    // A detail check lists only the line and the message.
    e.LoadTab(1, true);
    sheet.SetRows(SBFloatSheet::kFirstLineRow + 1, 0);
    Type(SBFloatSheet::kNameCol, SBFloatSheet::kFirstLineRow, QStringLiteral("台式计算机"));
    Type(SBFloatSheet::kAmountCol, SBFloatSheet::kFirstLineRow, QStringLiteral("abc"));
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(shownFindings.size(), 2u);
    EXPECT_GE(e.FindingCount(), 1);
    for (int c : {CheckCell::kUnitCol, CheckCell::kReportCol, CheckCell::kColCol, CheckCell::kTypeCol})
        EXPECT_TRUE(e.Result().IsColHidden(c, 0)) << c;
    EXPECT_FALSE(e.Result().IsColHidden(CheckCell::kMessageCol, 0));
    EXPECT_TRUE(e.Changed());
}

// An amount is taken only as a figure that every database stores to the cent, its commas only
// grouping digits in threes: a wider figure, or digits and separators that are no figure, are
// refused as they are typed, naming the range or the separators, and the cell keeps what it held;
// a free text stays for the check to name; a wide figure that came in another way is refused by
// the save.
TEST_F(DataEntryTest, AmountsAreTakenWithinTheRangeAndWithCommasOnlyInGroupsOfThree)
{
    const QString range = QStringLiteral("超出金额的范围（最多13位整数，即±9,999,999,999,999.99）");
    const QString detailRange = QStringLiteral("超出金额的范围（最多12位整数，即±999,999,999,999.99）");
    const QString noFigure = QStringLiteral("不是数值（“,”只用作每三位数字之间的分隔，小数点用“.”）");
    const QString item = QStringLiteral("第1项的“单位已处理数”"), line = QStringLiteral("明细第1行的“申报损益金额”");
    DataEntry& e = Open(QStringLiteral("110100"));
    const struct {
        int tab;
        const char* typed;
        QString refusal;  // none: taken
    } cases[] = {
        {0, "99999999999999.99", item + "“99999999999999.99”" + range},
        {0, "1,5", item + "“1,5”" + noFigure},
        {0, "12,5", item + "“12,5”" + noFigure},
        {0, "1,23,4", item + "“1,23,4”" + noFigure},
        {0, " -1.2.3 ", item + "“-1.2.3”" + noFigure},
        {0, "1,234.50", ""},
        {0, "-9,999,999,999,999.99", ""},
        {0, "abc", ""},
        // A first group of 0 is a decimal comma: taken, it would be a thousand times the figure.
        {0, "0,125", item + "“0,125”" + noFigure},
        {0, "0,500", item + "“0,500”" + noFigure},
        {0, "-0,250", item + "“-0,250”" + noFigure},
        {0, "00,125", item + "“00,125”" + noFigure},
        // The top of the range is judged on the typed digits, as a package's are.
        {0, "9999999999999.995", item + "“9999999999999.995”" + range},
        {0, "9,999,999,999,999.995", item + "“9,999,999,999,999.995”" + range},
        {0, "0.125", ""},
        {1, " -9,999,999,999,999.99", line + "“-9,999,999,999,999.99”" + detailRange},
        {1, "0,125", line + "“0,125”" + noFigure},
        {1, "999,999,999,999.995", line + "“999,999,999,999.995”" + detailRange},
        {1, "12,5", line + "“12,5”" + noFigure},
        {1, "-999,999,999,999.99", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        if (e.CurrentTab() != c.tab) e.LoadTab(c.tab, true);
        const int col = c.tab == 0 ? kCol : SBFloatSheet::kAmountCol,
                  row = c.tab == 0 ? kRow : SBFloatSheet::kFirstLineRow;
        Type(col, row, QStringLiteral("5"));
        messages.Clear();
        EXPECT_EQ(sheet.UserEdit(col, row, 0, QString::fromUtf8(c.typed)), c.refusal.isEmpty());
        EXPECT_EQ(messages.Texts(), c.refusal.isEmpty() ? QStringList() : QStringList{c.refusal + "。"});
        for (const auto& box : messages.boxes) EXPECT_EQ(box.style, kMsgExclamation);
        EXPECT_EQ(sheet.GetCellString(col, row, 0) == "5.00", !c.refusal.isEmpty());
    }

    e.LoadTab(0, true);
    const char* typed[] = {"abc", "", "1,234.50", "9,999,999,999,999.99"};
    for (int i = 0; i < 4; ++i) Type(kCol, kRow + i, QString::fromUtf8(typed[i]));
    messages.Clear();
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(e.FindingCount(), 1);
    EXPECT_EQ(CheckCell::Read(e.Result(), 3).message, "单元格要求填写数字");
    EXPECT_EQ(Declaration(QStringLiteral("110100"), 0), QStringList());
    Type(kCol, kRow, QString());
    messages.Clear();
    ASSERT_TRUE(e.Save());
    EXPECT_EQ(Declaration(QStringLiteral("110100"), 0), (QStringList{"3|1234.5", "4|9999999999999.99"}));

    sheet.SetCellDouble(kCol, kRow, 0, 99999999999999.99);
    messages.Clear();
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(messages.Texts(),
              (QStringList{"[SaveXZSBFix2]:5-第1项的“单位已处理数”“99999999999999.98”" + range + "。", kNotSaved}));
    EXPECT_EQ(Declaration(QStringLiteral("110100"), 0), (QStringList{"3|1234.5", "4|9999999999999.99"}));
}

// An edit that changes nothing, refused or left as it was, is no change: leaving asks nothing,
// and the audit flags, which a save would clear, stay.
TEST_F(DataEntryTest, ARefusedOrUnchangedEditLeavesTheSheetUnchanged)
{
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', 5)"));
    DataEntry& e = Open(QStringLiteral("110100"));
    EXPECT_FALSE(sheet.UserEdit(kCol, kRow, 0, QStringLiteral("1,5")));
    EXPECT_EQ(sheet.GetCellString(kCol, kRow, 0), "5.00");
    EXPECT_FALSE(e.Changed());
    // An editor opened and closed on a cell, filled or empty, gives back the text it showed.
    Type(kCol, kRow, QStringLiteral("5.00"));
    Type(kCol, kRow + 1, QString());
    EXPECT_FALSE(e.Changed());
    messages.Clear();
    EXPECT_TRUE(e.Close());
    EXPECT_EQ(messages.Texts(), QStringList());
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from TBLUNIT where XCHECKFLAG=0")), QStringList{"0"});
}

// A stored amount that is no figure ("1,5" left by another tool) shows as it is stored, not as
// the number its start reads as; the check names it before any save, so nothing replaces it
// unseen, and once the clerk types a figure over it the save and the upload pass.
TEST_F(DataEntryTest, AStoredAmountThatIsNoFigureShowsAsStoredUntilAFigureIsTypedOverIt)
{
    using S = SBFloatSheet;
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', '1,5')"));
    Line(QStringLiteral("110100"), 1, 0, QStringLiteral("台式计算机"), 100, 1);
    Exec(QStringLiteral("update TBLDETAIL set DPMONEY='1,234.50' where UNITID='110100'"));
    const auto stored = [] {
        return Rows(QStringLiteral("select typeof(UNITARDDPL), UNITARDDPL from TBLASDE where UNITID='110100'")) +
               Rows(QStringLiteral("select typeof(DPMONEY), DPMONEY from TBLDETAIL where UNITID='110100'"));
    };
    ASSERT_EQ(stored(), (QStringList{"text|1,5", "text|1,234.50"}));

    DataEntry& e = Open(QStringLiteral("110100"));
    EXPECT_EQ(sheet.GetCellString(kCol, kRow, 0), "1,5");
    Type(kCol + 1, kRow, QStringLiteral("7"));
    messages.Clear();
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(messages.Texts(), QStringList{kHasFindings});
    EXPECT_EQ(Findings(), QStringList{"1|单元格要求填写数字"});
    EXPECT_EQ(stored(), (QStringList{"text|1,5", "text|1,234.50"}));
    Type(kCol, kRow, QStringLiteral("1.5"));
    ASSERT_TRUE(e.Save());

    e.LoadTab(1, true);
    EXPECT_EQ(sheet.GetCellString(S::kAmountCol, S::kFirstLineRow, 0), "1,234.50");
    Type(S::kMemoCol, S::kFirstLineRow, QStringLiteral("改过"));
    messages.Clear();
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(Findings(), QStringList{"1|申报损益金额必须为数字"});
    EXPECT_EQ(stored(), (QStringList{"real|1.5", "text|1,234.50"}));
    Type(S::kAmountCol, S::kFirstLineRow, QStringLiteral("1234.5"));
    ASSERT_TRUE(e.Save());
    EXPECT_EQ(stored(), (QStringList{"real|1.5", "real|1234.5"}));

    PackageSpec spec;
    spec.kind = PackageKind::Upload;
    spec.unit = GetUnitInfoFromDB(QStringLiteral("110100"), false);
    ASSERT_TRUE(GetSubUnit(spec.units, QStringLiteral("110100"), 99, QStringLiteral("0")));
    EXPECT_EQ(WritePackage(spec, PathIn(QStringLiteral("110100.KX")), {}), QString());
}

// Whatever another tool or a direct edit left in an amount column shows as it is stored, and the
// check before the save names it where the clerk sees it: the database keeps it rather than
// getting 0 or another figure. The empty text is an empty amount, saved as a NULL one is.
TEST_F(DataEntryTest, EveryStoredAmountThatIsNoFigureIsShownAsStoredAndNamedBeforeAnySave)
{
    using S = SBFloatSheet;
    const struct {
        const char* stored;  // the SQL of the stored value
        const char* shown;   // on the declaration and the detail sheet
        bool named;
    } cases[] = {
        {"'\u300012'", "\u300012", true},
        {"'\u00a012'", "\u00a012", true},
        {"'1,5'", "1,5", true},
        {"1e400", "inf", true},
        {"-1e400", "-inf", true},
        {"''", "", false},
        {"NULL", "", false},
    };
    const auto stored = [] {
        return Rows(QStringLiteral("select typeof(UNITARDDPL), UNITARDDPL from TBLASDE where UNITID='110100'")) +
               Rows(QStringLiteral("select typeof(DPMONEY), DPMONEY from TBLDETAIL where UNITID='110100'"));
    };
    std::optional<QStringList> savedEmpty;  // what the saves of an empty amount store
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Fresh();
        const QString value = QString::fromUtf8(c.stored), shown = QString::fromUtf8(c.shown);
        Exec("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL, UNITWAITDPL) values ('110100', 0, '1', " + value +
             ", 7)");
        Line(QStringLiteral("110100"), 1, 0, QStringLiteral("台式计算机"), 100, 1);
        Exec("update TBLDETAIL set DPMONEY=" + value + " where UNITID='110100'");
        const QStringList before = stored();

        DataEntry& e = Open(QStringLiteral("110100"));
        EXPECT_EQ(sheet.GetCellString(kCol, kRow, 0), shown);
        Type(kCol + 1, kRow, QStringLiteral("8"));
        EXPECT_EQ(e.Save(), !c.named);
        EXPECT_EQ(Findings(), c.named ? QStringList{"1|单元格要求填写数字"} : QStringList());

        e.LoadTab(1, true);
        EXPECT_EQ(sheet.GetCellString(S::kAmountCol, S::kFirstLineRow, 0), shown);
        Type(S::kMemoCol, S::kFirstLineRow, QStringLiteral("改过"));
        EXPECT_EQ(e.Save(), !c.named);
        EXPECT_EQ(Findings(), c.named ? QStringList{"1|申报损益金额必须为数字"} : QStringList());
        if (c.named) EXPECT_EQ(stored(), before);
        else if (savedEmpty) EXPECT_EQ(stored(), *savedEmpty);
        else savedEmpty = stored();
    }
}

TEST_F(DataEntryTest, ASaveTheDatabaseRefusesKeepsTheEditsTheMarkTheRowsAndTheFlags)
{
    const struct {
        const char* name;
        QString breaking;
    } cases[] = {
        {"the rows are refused", QStringLiteral("drop table TMPTBLASDE")},
        {"the flag reset is refused after the rows were written",
         QStringLiteral("create trigger no_flags before update on TBLUNIT begin select raise(abort, 'refused'); end")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) Fresh();
        Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', 5)"));
        DataEntry& e = Open(QStringLiteral("110100"));
        Type(kCol, kRow, QStringLiteral("77"));
        Exec(c.breaking);
        EXPECT_FALSE(e.Save());
        EXPECT_EQ(messages.Texts(), QStringList{kNotSaved});
        EXPECT_EQ(messages.Last().style, kMsgExclamation);
        EXPECT_TRUE(e.Changed());
        EXPECT_EQ(sheet.GetCellDouble(kCol, kRow, 0), 77);
        EXPECT_EQ(Declaration(QStringLiteral("110100"), 0), QStringList{"1|5"});
        EXPECT_EQ(Rows(QStringLiteral("select count(*) from TBLUNIT where XCHECKFLAG=0")), QStringList{"0"});
        EXPECT_FALSE(ErrorLogText().isEmpty());
    }
}

// A save that meets a cause on this machine names it instead of sending the user to the figures,
// changes nothing and keeps what was typed with its mark; once the cause is gone the same window
// saves.
TEST_F(DataEntryTest, ASaveThatMeetsACauseOnThisMachineNamesItAndTheNextSaveSucceeds)
{
    // Enough detail lines that writing them takes new pages of the database.
    RunInTransaction([] {
        for (int i = 1; i <= 300; ++i)
            Line(QStringLiteral("110100"), i, 0, QStringLiteral("公务轿车%1号").arg(i), -1000 - i, 1, "1");
        return true;
    });
    Exec(QStringLiteral("VACUUM"));
    OtherProgram other;
    std::optional<ReadOnly> readOnly;
    DataEntry& e = Open(QStringLiteral("110100"));
    e.LoadTab(1, true);
    const int row = SBFloatSheet::kFirstLineRow;
    const QStringList flags = Flags();
    const QString lines = QStringLiteral("select PJID, PJNAME from TBLDETAIL where UNITID='110100' order by PJID");
    for (const LocalCause& c : LocalCauses(other, readOnly)) {
        SCOPED_TRACE(c.what);
        const QStringList before = Rows(lines);
        const QString typed = QStringLiteral("改过的名称") + QString::fromLatin1(c.what);
        Type(SBFloatSheet::kNameCol, row, typed);
        messages.Clear();
        c.bring();
        EXPECT_FALSE(e.Save());
        c.remove();
        EXPECT_EQ(messages.Texts(), QStringList{"数据保存失败：" + c.words});
        EXPECT_TRUE(e.Changed());
        EXPECT_EQ(sheet.GetCellString(SBFloatSheet::kNameCol, row, 0), typed);
        EXPECT_EQ(Rows(lines), before);
        EXPECT_EQ(Flags(), flags);

        messages.Clear();
        EXPECT_TRUE(e.Save());
        EXPECT_EQ(messages.Texts(), QStringList{kSaved});
        EXPECT_FALSE(e.Changed());
        EXPECT_EQ(Rows(lines).first(), "1|" + typed);
        Exec(QStringLiteral("update TBLUNIT set XCHECKFLAG=1, SCHECKFLAG=1"));
    }
}

// What leaving a changed sheet does, by the answer to "save?" and by how the save goes.
TEST_F(DataEntryTest, LeavingAChangedSheetAsksAndStaysWhenItCannotBeSaved)
{
    enum Leave { kTab, kClose };
    const struct {
        const char* name;
        QString typed;  // "" types nothing
        int answer;
        bool breakSaving;
        QStringList texts;
        bool left, saved;
    } cases[] = {
        {"unchanged: no question", "", kAnswerYes, false, {}, true, false},
        {"No drops the edits", "77", kAnswerNo, false, {kAskSave}, true, false},
        {"Yes saves, then leaves", "77", kAnswerYes, false, {kAskSave, kSaved}, true, true},
        {"Yes with findings stays", "7x", kAnswerYes, false, {kAskSave, kHasFindings}, false, false},
        {"Yes with a refused save stays", "77", kAnswerYes, true, {kAskSave, kNotSaved}, false, false},
    };
    bool first = true;
    for (const Leave leave : {kTab, kClose}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(leave == kTab ? "tab change: " : "closing: ") + c.name);
            if (!first) Fresh();
            first = false;
            DataEntry& e = Open(QStringLiteral("110100"));
            if (!c.typed.isEmpty()) Type(kCol, kRow, c.typed);
            if (c.breakSaving) BreakSaving();
            messages.Answer(c.answer);
            if (leave == kTab) {
                EXPECT_EQ(e.ChangeTab(1), c.left ? 1 : 0);
                // The sheet shown is the new tab's, or the old one still with its edits and mark.
                if (!c.left) {
                    EXPECT_EQ(sheet.GetCellDouble(kCol, kRow, 0), CellTextNumber(c.typed));
                    EXPECT_EQ(sheet.GetCellString(kCol, kRow, 0).startsWith(QStringLiteral("7x")), c.typed == "7x");
                    EXPECT_TRUE(e.Changed());
                }
            } else {
                EXPECT_EQ(e.Close(), c.left);
                if (!c.left) {
                    EXPECT_TRUE(e.Changed());
                }
            }
            EXPECT_EQ(messages.Texts(), c.texts);
            EXPECT_EQ(Declaration(QStringLiteral("110100"), 0).size(), c.saved ? 1 : 0);
        }
    }
}

// A close that comes while an action's box is open, as the close held back during the action's
// wait comes once the wait has stopped, closes the window when the action is over and asks
// nothing; a close of its own still asks about the edits.
TEST_F(DataEntryTest, ACloseInTheMiddleOfAnActionClosesOnceItIsOverUnasked)
{
    // Runs `during` at the next box, after recording it, as the box's event loop would.
    struct BoxLoop : RecordingPresenter {
        std::function<void()> during;
        int Present(const MessageRecord& box) override
        {
            const int answer = RecordingPresenter::Present(box);
            if (const std::function<void()> run = std::exchange(during, {})) run();
            return answer;
        }
    } boxes;
    DataEntry& e = Open(QStringLiteral("110100"));
    Type(kCol, kRow, QStringLiteral("77"));
    BreakSaving();
    std::optional<bool> closedAtOnce;
    boxes.during = [&] {
        closedAtOnce = e.Close();
        EXPECT_EQ(closes, 0);  // not beneath the action
    };
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(closedAtOnce, false);
    EXPECT_EQ(boxes.Texts(), QStringList{kNotSaved});
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(e.Changed());

    // The clerk's own close asks as ever.
    boxes.Clear();
    boxes.Answer(kAnswerNo);
    EXPECT_TRUE(e.Close());
    EXPECT_EQ(boxes.Texts(), QStringList{kAskSave});
    EXPECT_EQ(closes, 1);
}

// On the screen, Esc and the title bar's close do not answer "save?": the edits stay until the user
// chooses, and Yes then saves them.
TEST_F(DataEntryTest, EscOnTheUnsavedQuestionKeepsTheEdits)
{
    DataEntry& e = Open(QStringLiteral("110100"));
    Type(kCol, kRow, QStringLiteral("77"));
    {
        ScreenUser user({QMessageBox::Yes, QMessageBox::Ok});
        EXPECT_TRUE(e.Close());
        ASSERT_EQ(user.seen.size(), 2u);
        EXPECT_EQ(user.seen[0].text, kAskSave);
        EXPECT_TRUE(user.seen[0].openAfterEsc);
        EXPECT_TRUE(user.seen[0].openAfterClose);
        EXPECT_EQ(user.seen[1].text, kSaved);
    }
    EXPECT_FALSE(e.Changed());
    EXPECT_EQ(Declaration(QStringLiteral("110100"), 0).size(), 1);
}

// The totals add up as the clerk types the items: they show the sum before any save, take no
// typing, paste or workbook, and are stored as shown.
TEST_F(DataEntryTest, TotalsAddUpAsTheItemsAreTypedAndAreStoredAsShown)
{
    const struct {
        int tab;
        int sideTotalRow;  // 资产部类合计
        QStringList stored;
    } cases[] = {
        {0, 23, {"1|300", "15|300", "2|100", "3|200"}},
        {2, 36, {"1|300", "2|100", "28|300", "3|200"}},
    };
    for (const auto& c : cases) {
        Fresh();
        DataEntry& e = Open(QStringLiteral("110130"));
        e.LoadTab(c.tab, true);
        const qint16 kind = e.Current().kind;
        // 资产合计 is passed over by a paste; 现金 takes its figure.
        ASSERT_TRUE(sheet.UserPaste(3, 9, 0, QStringLiteral("999\n100\n")));
        Type(3, 11, QStringLiteral("200"));  // 银行存款
        EXPECT_EQ(sheet.GetCellString(3, 9, 0), "300.00") << c.tab;
        EXPECT_EQ(sheet.GetCellString(3, c.sideTotalRow, 0), "300.00") << c.tab;
        EXPECT_EQ(sheet.GetCellString(4, 9, 0), "") << c.tab;  // no increase typed
        for (const int row : {9, c.sideTotalRow}) EXPECT_FALSE(sheet.UserEdit(3, row, 0, QStringLiteral("1"))) << c.tab;
        EXPECT_EQ(sheet.GetCellString(3, 9, 0), "300.00") << c.tab;

        // A workbook that holds another figure in the total brings only its items.
        CellBook book;
        ASSERT_TRUE(LoadCellTemplate(book, PathIn(SBFixSheet::TemplatePath(kind))));
        book.SetCellDouble(3, 9, 0, 999);
        book.SetCellDouble(3, 10, 0, 100);
        book.SetCellDouble(3, 11, 0, 200);
        workbook = PathIn(QStringLiteral("表.xlsx"));
        ASSERT_TRUE(ExportCellXlsx(book, workbook));
        e.LoadTab(c.tab, false);
        e.ImportWorkbook();
        EXPECT_EQ(sheet.GetCellString(3, 9, 0), "300.00") << c.tab;

        ASSERT_TRUE(e.Save()) << messages.Texts().join(QLatin1Char(';')).toStdString();
        EXPECT_EQ(Declaration(QStringLiteral("110130"), kind, QStringLiteral("BOOKVALUE")), c.stored) << c.tab;
    }
}

// A figure that would take a total beyond the amount range is refused where it comes in, typed,
// pasted or in a workbook, naming each total; the cell keeps what it held, and a figure that keeps
// the totals within the range is taken.
TEST_F(DataEntryTest, AFigureThatWouldTakeATotalBeyondTheRangeIsRefusedOnEveryRoad)
{
    const QString range = QStringLiteral("超出金额的范围（最多13位整数，即±9,999,999,999,999.99）");
    const QStringList totals{"资产合计的“账面数”将为“10000003685999.99”，" + range,
                             "资产部类合计的“账面数”将为“10000003685999.99”，" + range};
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('110130', 0, '3', 3686000)"));
    DataEntry& e = Open(QStringLiteral("110130"));
    CellBook book;
    ASSERT_TRUE(LoadCellTemplate(book, PathIn(SBFixSheet::TemplatePath(0))));
    book.SetCellDouble(3, 10, 0, 9999999999999.99);
    book.SetCellDouble(3, 11, 0, 3686000);
    workbook = PathIn(QStringLiteral("表.xlsx"));
    ASSERT_TRUE(ExportCellXlsx(book, workbook));
    const struct {
        const char* road;
        std::function<bool()> bring;  // true: taken
        QString message;
    } cases[] = {
        {"typed", [&] { return sheet.UserEdit(3, 10, 0, QStringLiteral("9999999999999.994")); },
         totals.join("\r\n") + "。"},
        {"pasted", [&] { return sheet.UserPaste(3, 10, 0, QStringLiteral("9,999,999,999,999.99\n")); },
         "粘贴的内容中有本表不能接受的金额，未粘贴：\r\n" + totals.join("\r\n")},
        {"imported",
         [&] {
             e.ImportWorkbook();
             return messages.Texts() == QStringList{QStringLiteral("成功转入Excel文件")};
         },
         "所选Excel文件中有本表不能接受的金额，未转入：\r\nC9：" + totals[0] + "\r\nC23：" + totals[1]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        messages.Clear();
        EXPECT_FALSE(c.bring());
        EXPECT_EQ(messages.Texts(), QStringList{c.message});
        EXPECT_EQ(sheet.GetCellString(3, 10, 0), "");
        EXPECT_EQ(sheet.GetCellString(3, 9, 0), "3,686,000.00");
        EXPECT_FALSE(e.Changed());
    }
    messages.Clear();
    Type(3, 10, QStringLiteral("9999996313999.99"));
    EXPECT_EQ(sheet.GetCellString(3, 9, 0), "9,999,999,999,999.99");
    EXPECT_EQ(messages.Texts(), QStringList());
}

// A total adds up its items' figures to the cent, also where a sum of doubles would miss one.
TEST_F(DataEntryTest, ATotalNearTheRangeAddsUpItsItemsToTheCent)
{
    DataEntry& e = Open(QStringLiteral("110130"));
    // In an order that keeps the total within the range as they are typed.
    const std::pair<int, const char*> items[] = {
        {16, "9960940653801.98"}, {13, "-9425924821954.2"},  {19, "4903637096735.06"},  {18, "-7079878104952.67"},
        {17, "4603427767784.72"}, {11, "-4531189828541.11"}, {15, "-2803936002416.42"}, {10, "-1592420770695.43"},
    };
    for (const auto& [row, typed] : items) Type(3, row, QString::fromLatin1(typed));
    EXPECT_EQ(sheet.GetCellString(3, 9, 0), "-5,965,344,010,238.07");
    ASSERT_TRUE(e.Save()) << messages.Texts().join(QLatin1Char(';')).toStdString();
    EXPECT_EQ(Rows(QStringLiteral("select BOOKVALUE from TBLASDE where UNITID='110130' and RPTTYPE=0 and PJPOS='1'")),
              QStringList{"-5965344010238.07"});
}

// A unit that types its items and no total passes the audit's in-table rules.
TEST_F(DataEntryTest, ItemsTypedWithoutTotalsPassTheInTableRules)
{
    const struct {
        int tab;
        std::vector<std::pair<int, std::vector<double>>> items;  // item, its nine amounts as typed
    } cases[] = {
        {0,
         {{1, {0, 0, 0, 5}}, {2, {0.1}}, {3, {0.2, 5, 0, 5}}, {15, {0, 0, 0, 5, 0, 0, 0, 0, 7}},
          {24, {0, 0, 0, 5}}, {25, {0.3, 5}}, {30, {0, 0, 0, 0, 0, 0, 0, 0, 7}}}},
        {2, {{15, {150}}, {16, {50}}, {17, {100}}, {44, {100}}}},
    };
    for (const auto& c : cases) {
        Fresh();
        DataEntry& e = Open(QStringLiteral("110130"));
        e.LoadTab(c.tab, true);
        const qint16 kind = e.Current().kind;
        for (const auto& [item, amounts] : c.items) {
            int row = 0, first = 0;
            ASSERT_TRUE(SBFixSheet::ItemPlace(kind, item, row, first));
            for (size_t k = 0; k < amounts.size(); ++k)
                if (amounts[k] != 0 && sheet.IsFormulaCell(first + int(k), row, 0) < 1)
                    Type(first + int(k), row, QString::number(amounts[k]));
        }
        ASSERT_TRUE(e.Save());
        SubUnitArray units;
        ASSERT_TRUE(GetSubUnit(units, QStringLiteral("110130"), 99, QStringLiteral("0")));
        CellBook result;
        InitCheckCell(result, true, true, true, true, true);
        RecordingMeter meter;
        AuditPasses inTable;
        inTable[size_t(AuditSlot::InTable)] = std::make_shared<InTableAudit>();
        EXPECT_TRUE(AuditUnitList(result, units, QStringLiteral("110130"), {kind}, meter, inTable).Passed()) << c.tab;
        EXPECT_EQ(CheckCell::FindingCount(result), 0) << c.tab;
    }
}

// A stored total that its items do not add up to is named when the sheet opens; the sheet shows
// the sum and counts as changed, and the save stores the sum.
TEST_F(DataEntryTest, AStoredTotalOtherThanItsItemsIsNamedAndTheSaveStoresTheSum)
{
    for (const auto& [item, value] : std::vector<std::pair<int, double>>{{1, 350}, {2, 100}, {3, 200}, {15, 300}})
        Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE, CHKINCREASE) values "
                            "('110130', 0, '%1', %2, %3)")
                 .arg(item)
                 .arg(value)
                 .arg(item == 1 ? QStringLiteral("4") : QStringLiteral("NULL")));
    // A total stored as a text that is no figure is named as it is stored.
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('110130', 0, '16', '1,5')"));
    DataEntry& e = Open(QStringLiteral("110130"));
    EXPECT_EQ(messages.Texts(),
              QStringList{"所存的合计与各项之和不符，表中显示各项之和，保存后以此为准：\r\n"
                          "资产合计的“账面数”所存为350.00，各项之和为300.00\r\n"
                          "资产合计的“清查变动增加数”所存为4.00，各项均未填写\r\n"
                          "负债合计的“账面数”所存为“1,5”，各项均未填写"});
    EXPECT_EQ(messages.Last().style, kMsgInformation);
    EXPECT_TRUE(e.Changed());
    EXPECT_EQ(sheet.GetCellString(3, 9, 0), "300.00");
    messages.Clear();
    ASSERT_TRUE(e.Save());
    EXPECT_EQ(Declaration(QStringLiteral("110130"), 0, QStringLiteral("BOOKVALUE")),
              (QStringList{"1|300", "15|300", "2|100", "3|200"}));
    e.LoadTab(0, true);
    EXPECT_EQ(messages.Texts(), QStringList{kSaved});
    EXPECT_FALSE(e.Changed());
}

TEST_F(DataEntryTest, FlagsAreResetForEveryListedUnitOfTheKind)
{
    for (const auto& [unit, listed] : {std::pair{QStringLiteral("11014110"), QStringLiteral("110141,1101,11014110")},
                                       std::pair{QStringLiteral("1101"), QStringLiteral(",1101")}}) {
        QString list;
        EXPECT_TRUE(DataEntry::UnitAndAncestors(unit, list));
        EXPECT_EQ(list, listed);
    }
    ASSERT_TRUE(DataEntry::ModiCheckFlag(QStringLiteral(",110100,,110141,"), std::nullopt));
    ASSERT_TRUE(DataEntry::ModiCheckFlag(QStringLiteral("11014110"), 0));
    ASSERT_TRUE(DataEntry::ModiCheckFlag(QStringLiteral("11014120"), 1));
    // A kind without a flag of its own resets both.
    ASSERT_TRUE(DataEntry::ModiCheckFlag(QStringLiteral("110110"), 2));
    // A code is a value, never SQL.
    ASSERT_TRUE(DataEntry::ModiCheckFlag(QStringLiteral("x' or '1'='1"), 0));
    EXPECT_EQ(Flags(), (QStringList{"1101|1|1", "110100|0|0", "110110|0|0", "110141|0|0", "11014110|0|1", "11014120|1|0"}));
}

// On a server a save writes the row of a unit above only while a flag of the kind is not reset:
// a row whose flag is 0 already keeps its version (xmin), so that its row lock does not make the
// clerks of the units below it save one after the other.
class DataEntryOnServerTest : public DataEntryTest {
protected:
    int Kind() const override { return kDBTypePostgreSql; }
};

TEST_F(DataEntryOnServerTest, ASaveWritesTheRowOfAUnitAboveOnlyWhileItsFlagIsSet)
{
    Open(QStringLiteral("110100"));
    const auto version = [] { return Rows(QStringLiteral("select xmin::text from TBLUNIT where UNITID='1101'")); };
    const struct {
        const char* flag;
        bool written;
    } cases[] = {{"1", true}, {"NULL", true}, {"0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        Exec(QStringLiteral("update TBLUNIT set XCHECKFLAG=%1, SCHECKFLAG=1 where UNITID='1101'").arg(c.flag));
        const QStringList before = version();
        messages.Clear();
        EXPECT_TRUE(entry->SaveTab(0));
        EXPECT_EQ(messages.Texts(), QStringList{kSaved});
        EXPECT_EQ(Flags().mid(0, 2), (QStringList{"1101|0|1", "110100|0|1"}));
        EXPECT_EQ(version() != before, c.written);
    }
}

class DataEntryWindowTest : public DataEntryTest {
protected:
    void SetUp() override
    {
        DataEntryTest::SetUp();
        WriteIni(StandardIni(QStringLiteral("DBName=Quorvel")));
        ReadWindowColours();
        ASSERT_TRUE(InitGlobalSysConfig());
        ASSERT_TRUE(InitReportSet());
    }
};

// After 增加 the keyboard is in the new line's first cell, not on the button.
TEST_F(DataEntryWindowTest, AddingALineGivesItsFirstCellTheKeyboard)
{
    MakeCurrent(QStringLiteral("110100"));
    DataEntryWindow w;
    Named<QTabBar>(w, "ST")->setCurrentIndex(1);
    CellBook& b = *w.CellMain()->Book();
    const int rows = b.GetRows(0);
    ASSERT_TRUE(b.UserEdit(SBFloatSheet::kNameCol, rows - 1, 0, QStringLiteral("复印机")));
    QPushButton* add = Named<QPushButton>(w, QStringLiteral("CMDIN"));
    add->setFocus();
    add->click();
    EXPECT_EQ(b.GetRows(0), rows + 1);
    EXPECT_EQ(w.focusWidget(), w.CellMain());
    EXPECT_EQ(b.GetCurrentCol(), SBFloatSheet::kNameCol);
    EXPECT_EQ(b.GetCurrentRow(), rows);
}

// 数据录入's paste, on the sheet or in an open editor, by Ctrl+V or Shift+Insert: a block is
// judged cell by cell as typing is, then taken whole, each figure rounded to cents, or not at all,
// its refused cells named in one message as the sheet names them. Captions are not written.
TEST_F(DataEntryWindowTest, APastedBlockIsTakenWholeAsTypedOrNotAtAll)
{
    const QString refused =
        QStringLiteral("粘贴的内容中有本表不能接受的金额，未粘贴：\r\n"
                       "第2项的“单位待处理数”“1,5”不是数值（“,”只用作每三位数字之间的分隔，小数点用“.”）");
    const auto inEditor = [&](Qt::Key key, Qt::KeyboardModifier modifier) {
        return [&, key, modifier](CellView& v) {
            ASSERT_TRUE(v.BeginEdit(QStringLiteral("9"), true));
            ASSERT_TRUE(qobject_cast<QLineEdit*>(OpenCellEditor(v)));
            QTest::keyClick(OpenCellEditor(v), key, modifier);
            EXPECT_FALSE(OpenCellEditor(v));
        };
    };
    const struct {
        const char* name;
        std::function<void(CellView&)> paste;
    } roads[] = {
        {"Ctrl+V on the sheet", [](CellView& v) { QTest::keyClick(&v, Qt::Key_V, Qt::ControlModifier); }},
        {"Shift+Insert on the sheet", [](CellView& v) { QTest::keyClick(&v, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"Ctrl+V in an editor", inEditor(Qt::Key_V, Qt::ControlModifier)},
        {"Shift+Insert in an editor", inEditor(Qt::Key_Insert, Qt::ShiftModifier)},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        MakeCurrent(QStringLiteral("110100"));
        DataEntryWindow w;
        CellView& v = *w.CellMain();
        CellBook& b = *v.Book();
        const auto block = [&] {
            QStringList cells;
            for (int r = kRow; r <= kRow + 1; ++r)
                for (int c = kCol; c <= kCol + 2; ++c) cells << b.GetCellString(c, r, 0);
            return cells;
        };
        b.MoveToCell(kCol, kRow);
        QApplication::clipboard()->setText(QStringLiteral("1\t2\t3\r\n4\t1,5\t6\r\n"));
        messages.Clear();
        road.paste(v);
        EXPECT_EQ(messages.Texts(), QStringList{refused});
        EXPECT_EQ(block(), QStringList(6, QString()));
        EXPECT_FALSE(w.Entry().Changed());

        b.MoveToCell(kCol, kRow);
        QApplication::clipboard()->setText(QStringLiteral("1.125\t2.675\t-3\r\n1,234.5\t0.005\t7\r\n"));
        messages.Clear();
        road.paste(v);
        EXPECT_EQ(messages.Texts(), QStringList());
        EXPECT_EQ(block(), (QStringList{"1.12", "2.68", "-3.00", "1,234.50", "0.00", "7.00"}));
        EXPECT_TRUE(w.Entry().Changed());
    }

    MakeCurrent(QStringLiteral("110100"));
    DataEntryWindow w;
    CellBook& b = *w.CellMain()->Book();
    // Item 4, whose amounts no total adds up.
    ASSERT_TRUE(b.UserPaste(SBFixSheet::kLeftNumberCol, 12, 0, QStringLiteral("x\t8")));
    EXPECT_EQ(b.GetCellString(SBFixSheet::kLeftNumberCol, 12, 0), "4");
    EXPECT_EQ(b.GetCellString(SBFixSheet::kLeftNumberCol + 1, 12, 0), "8.00");
}

// 初始化 edits its detail sheets in the same view: its paste goes the same way. One cell's text
// is typed into an open editor.
TEST_F(DataEntryWindowTest, TheDetailEntryWindowPastesAsTyped)
{
    using S = SBFloatSheet;
    MakeCurrent(QStringLiteral("110100"));
    DetailEntryWindow w;
    CellView& v = *w.CellMain();
    CellBook& b = *v.Book();
    b.MoveToCell(S::kAmountCol, S::kFirstLineRow);
    QApplication::clipboard()->setText(QStringLiteral("1,5\t盘盈\n"));
    messages.Clear();
    QTest::keyClick(&v, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("粘贴的内容中有本表不能接受的金额，未粘贴：\r\n"
                                         "明细第1行的“申报损益金额”“1,5”不是数值（“,”只用作每三位数字之间的分"
                                         "隔，小数点用“.”）")});
    EXPECT_EQ(b.GetCellString(S::kPalTypeCol, S::kFirstLineRow, 0), "");
    QApplication::clipboard()->setText(QStringLiteral("12.345\t盘盈\n"));
    QTest::keyClick(&v, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(b.GetCellString(S::kAmountCol, S::kFirstLineRow, 0), "12.34");
    EXPECT_EQ(b.GetCellString(S::kPalTypeCol, S::kFirstLineRow, 0), "盘盈");
    EXPECT_TRUE(w.Entry().Changed());

    b.MoveToCell(S::kNameCol, S::kFirstLineRow);
    ASSERT_TRUE(v.BeginEdit(QStringLiteral("旧"), true));
    QApplication::clipboard()->setText(QStringLiteral("复印机\r\n"));
    QTest::keyClick(w.focusWidget(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(w.focusWidget(), Qt::Key_Return);
    EXPECT_EQ(b.GetCellString(S::kNameCol, S::kFirstLineRow, 0), "旧复印机");
}

// Chinese typed on a selected cell of a detail line, as keyboards and input methods deliver it:
// a key's text without a key code, or a composition, opens the cell with that text and Enter takes
// it as typed; Esc during the composition leaves the cell as it was.
TEST_F(DataEntryWindowTest, ChineseTypedOnASelectedCellIsTakenAsTyped)
{
    using S = SBFloatSheet;
    using Step = std::function<void(QWidget&)>;
    const auto key = [](const QString& text) -> Step {
        return [text](QWidget& to) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
            QApplication::sendEvent(&to, &press);
        };
    };
    const auto preedit = [](const QString& text) -> Step {
        return [text](QWidget& to) {
            QInputMethodEvent e(text, {});
            QApplication::sendEvent(&to, &e);
        };
    };
    const auto commit = [](const QString& text) -> Step {
        return [text](QWidget& to) {
            QInputMethodEvent e;
            e.setCommitString(text);
            QApplication::sendEvent(&to, &e);
        };
    };
    const struct {
        const char* name;
        std::vector<Step> typing;
        Qt::Key last;
        QString holds;
    } roads[] = {
        {"a key's text", {key(QStringLiteral("说"))}, Qt::Key_Return, QStringLiteral("说")},
        {"a composition",
         {preedit(QStringLiteral("shuo")), commit(QStringLiteral("说明"))},
         Qt::Key_Return,
         QStringLiteral("说明")},
        {"Esc during a composition", {preedit(QStringLiteral("shuo"))}, Qt::Key_Escape, QString()},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        MakeCurrent(QStringLiteral("110100"));
        DataEntryWindow w;
        Named<QTabBar>(w, "ST")->setCurrentIndex(1);
        CellView& v = *w.CellMain();
        CellBook& b = *v.Book();
        ASSERT_EQ(b.GetCellString(S::kNameCol, S::kFirstLineRow, 0), "");
        b.MoveToCell(S::kNameCol, S::kFirstLineRow);
        v.setFocus();
        for (const Step& step : road.typing) step(*w.focusWidget());
        EXPECT_TRUE(OpenCellEditor(v));
        QTest::keyClick(w.focusWidget(), road.last);
        EXPECT_FALSE(OpenCellEditor(v));
        EXPECT_EQ(b.GetCellString(S::kNameCol, S::kFirstLineRow, 0), road.holds);
        EXPECT_EQ(w.Entry().Changed(), !road.holds.isEmpty());
    }
}

// An editor opened and closed on a stored amount that is no figure says nothing and changes
// nothing: the check before the save names the cell.
TEST_F(DataEntryWindowTest, AnEditorLeftAsItOpenedOnAStoredNoFigureSaysNothing)
{
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', '1,5')"));
    MakeCurrent(QStringLiteral("110100"));
    DataEntryWindow w;
    CellView& v = *w.CellMain();
    v.Book()->MoveToCell(kCol, kRow);
    messages.Clear();
    ASSERT_TRUE(v.BeginEdit());
    v.EndEdit();
    EXPECT_EQ(messages.Texts(), QStringList());
    EXPECT_EQ(v.Book()->GetCellString(kCol, kRow, 0), "1,5");
    EXPECT_FALSE(w.Entry().Changed());
}

// A question whose Yes deletes, empties or replaces data answers No to Enter; the others Yes.
TEST_F(DataEntryWindowTest, QuestionsThatDestroyDataDefaultToNo)
{
    ScopedModalRunner runner([](QDialog&) { return 0; });
    const QString kAskReplace = QStringLiteral("此操作将用Lumbrix系统中数据替换本表部分数据，是否继续？");
    const QString kAskEmpty = QStringLiteral("此操作将清空本表数据，是否继续？");
    const auto inEntry = [](int tab, const std::function<void(DataEntryWindow&)>& act) {
        return [tab, act] {
            MakeCurrent(QStringLiteral("110100"));
            DataEntryWindow w;
            Named<QTabBar>(w, "ST")->setCurrentIndex(tab);
            act(w);
        };
    };
    const auto click = [](const char* name) {
        return [name](DataEntryWindow& w) { Named<QPushButton>(w, QLatin1String(name))->click(); };
    };
    const struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::pair<QString, int>> questions;  // text, the answer Enter gives
    } cases[] = {
        {"delete a summary unit's data",
         [] {
             MakeCurrent(QStringLiteral("1101"));
             MainWindow().DeleteCurrentUnitData();
         },
         {{QStringLiteral("是否删除该单位数据？"), kAnswerNo},
          {QStringLiteral("该单位是汇总单位,该操作将删除其下级所有单位数据,是否继续？"), kAnswerNo}}},
        {"synchronise the units",
         [] { CurrentUnitDialog().Synchronise(); },
         {{QStringLiteral("此功能将重新整理Quorvel系统单位，保持与Lumbrix系统单位一致，是否现在开始同步？"),
           kAnswerNo}}},
        {"fetch the declaration's figures", inEntry(0, click("CMDQC")), {{kAskReplace, kAnswerNo}}},
        {"fetch the detail items", inEntry(1, click("CMDQC")), {{kAskEmpty, kAnswerNo}}},
        {"delete a detail line",
         inEntry(1,
                 [](DataEntryWindow& w) {
                     w.CellMain()->Book()->SetSelectRange(1, SBFloatSheet::kFirstLineRow, 1,
                                                          SBFloatSheet::kFirstLineRow);
                     Named<QPushButton>(w, QStringLiteral("CMDDELETE"))->click();
                 }),
         {{QStringLiteral("是否删除该行数据？"), kAnswerNo}}},
        {"handling authority without saved lines",
         [] {
             MakeCurrent(QStringLiteral("110100"));
             DetailEntryWindow w;
             Named<QPushButton>(w, QStringLiteral("CMDQC"))->click();
         },
         {{kAskEmpty, kAnswerNo}}},
        {"export over an existing workbook",
         [this] {
             const QString file = PathIn(QStringLiteral("表.xlsx"));
             WriteFile(QStringLiteral("表.xlsx"), "old");
             ExportSheetWorkbook(sheet, false, QStringLiteral("表.xlsx"), QStringLiteral("文件已存在,是否覆盖"), {},
                                 [file](const QString&) { return file; });
         },
         {{QStringLiteral("文件已存在,是否覆盖"), kAnswerNo}}},
        {"leave a changed sheet",
         inEntry(0,
                 [](DataEntryWindow& w) {
                     w.CellMain()->Book()->UserEdit(kCol, kRow, 0, QStringLiteral("77"));
                     Named<QPushButton>(w, QStringLiteral("CMDEXIT"))->click();
                 }),
         {{kAskSave, kAnswerYes}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.Clear();
        c.act();
        for (const auto& [text, answer] : c.questions) {
            const auto box = std::find_if(messages.boxes.begin(), messages.boxes.end(),
                                          [&](const MessageRecord& b) { return b.text == text; });
            ASSERT_NE(box, messages.boxes.end()) << text.toStdString();
            EXPECT_EQ(box->defaultButton, answer) << text.toStdString();
        }
    }
}

// 打印 on a machine without a printer asks for the PDF file, as the batch print does: cancelled it
// says nothing; chosen, the printout is written there and the clerk told so.
TEST_F(DataEntryWindowTest, PrintWithoutAPrinterAsksForThePdfFile)
{
    if (PrinterInstalled()) GTEST_SKIP() << "this machine has a printer";
    MakeCurrent(QStringLiteral("110100"));
    QString answer;
    QStringList offered;
    ScopedModalRunner runner([&](QDialog& d) {
        auto* files = qobject_cast<QFileDialog*>(&d);
        if (!files) return int(QDialog::Rejected);
        offered << files->windowTitle() + QLatin1Char('|') + files->selectedFiles().value(0);
        if (answer.isEmpty()) return int(QDialog::Rejected);
        files->selectFile(answer);
        return int(QDialog::Accepted);
    });
    DataEntryWindow entryWindow;
    QueryWindow queryWindow;
    CollectionStatusWindow statusWindow;
    const struct {
        QPushButton* print;
        const char* pdfName;
    } windows[] = {
        {Named<QPushButton>(entryWindow, QStringLiteral("cmdPrint")), "行政单位资产核实申报表.pdf"},
        {queryWindow.findChild<QPushButton*>(QStringLiteral("CMDPRINT")), "行政单位资产核实申报表.pdf"},
        {Named<QPushButton>(statusWindow, "cmdPrint"), "单位上报情况查询.pdf"},
    };
    const QString pdf = PathIn(QStringLiteral("打印.pdf"));
    for (const auto& w : windows) {
        SCOPED_TRACE(w.pdfName);
        ASSERT_NE(w.print, nullptr);
        QFile::remove(pdf);
        offered.clear();
        messages.Clear();
        answer.clear();
        w.print->click();
        EXPECT_TRUE(messages.boxes.empty());
        answer = pdf;
        w.print->click();
        EXPECT_EQ(messages.Texts(), QStringList{kSavedAsPdf + QDir::toNativeSeparators(pdf)});
        EXPECT_GT(QFileInfo(pdf).size(), 1000);
        const QString asked =
            QStringLiteral("没有可用的打印机，请选择保存打印内容的PDF文件|") + QDir::home().filePath(w.pdfName);
        EXPECT_EQ(offered, (QStringList{asked, asked}));
    }
}

// The save dialogs of the program's windows, answered with a name typed and a filter chosen; the
// first preview of a printout prints, a batch's further ones are closed.
class SaveDialogTableTest : public DataEntryWindowTest {
protected:
    void SetUp() override
    {
        DataEntryWindowTest::SetUp();
        // A figure for the batch print's preview, which shows the sheets that hold rows.
        Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('110100', 0, '2', 5)"));
        MakeCurrent(QStringLiteral("110100"));
        RegisterSheetWindows();
        entryWindow = std::make_unique<DataEntryWindow>();
        queryWindow = std::make_unique<QueryWindow>();
        statusWindow = std::make_unique<CollectionStatusWindow>();
        batchWindow = std::make_unique<BatchPrintWindow>();
        InitCheckCell(findings, false, false, false, false, false);
        auditWindow = std::make_unique<AuditResultWindow>(findings, 0);
        upload = RegisteredWindow(QStringLiteral("Report_上报"))(nullptr);
        backup = RegisteredWindow(QStringLiteral("Rpt_备份"))(nullptr);
    }
    void TearDown() override
    {
        entryWindow.reset();
        queryWindow.reset();
        statusWindow.reset();
        batchWindow.reset();
        auditWindow.reset();
        upload.reset();
        backup.reset();
        DataEntryWindowTest::TearDown();
    }

    struct Place {
        const char* place;
        std::function<void()> save;
        const char* extension;
        const char* filter = nullptr;  // another than the dialog's first
        bool pdf = false;              // a printout's PDF file: a name ending in ".pdf" stays as it is
    };
    static std::function<void()> Click(QPushButton* button)
    {
        return [button] {
            ASSERT_NE(button, nullptr);
            button->click();
        };
    }
    static std::function<void()> Package(QDialog* dialog)
    {
        auto* window = dynamic_cast<PackageExportWindow*>(dialog);
        return [window] {
            ASSERT_TRUE(window);
            Named<QPushButton>(*window, "cmdBrows")->click();
            WaitFor("the browse to end", [window] { return !window->Browsing(); });
            Named<QPushButton>(*window, "Cmd_OK")->click();
        };
    }

    // Each place, given each name in a folder of its own, writes one file there: the name with the
    // place's extension.
    void ExpectEachNameWithTheExtension(const std::vector<Place>& places)
    {
        QString typed, filter;
        int previews = 0;
        ScopedModalRunner runner([&](QDialog& d) {
            if (d.objectName() == QStringLiteral("PrintPreview")) {
                auto* print = d.findChild<QAction*>(QStringLiteral("print"));
                if (++previews > 1 || !print) return int(QDialog::Rejected);
                print->trigger();
                return d.result();
            }
            auto* files = qobject_cast<QFileDialog*>(&d);
            if (!files) return int(QDialog::Rejected);
            if (!filter.isEmpty()) files->selectNameFilter(filter);
            files->selectFile(typed);
            static_cast<QDialog*>(files)->accept();  // the dialog's own accept, as its button
            return files->result();
        });
        const struct {
            const char* typed;
            bool keptAsPdf;  // the name ends in ".pdf" already
        } names[] = {{"报表", false}, {"资产2024.12", false}, {"报表.PDF", true}, {"报表.xlsx.bak", false}};
        for (const Place& place : places) {
            for (const auto& name : names) {
                SCOPED_TRACE(std::string(place.place) + " " + name.typed);
                const QString dir = PathIn(QStringLiteral("out/%1").arg(++folder_));
                ASSERT_TRUE(QDir().mkpath(dir));
                const QString extension = QString::fromUtf8(place.extension);
                const QString written =
                    QString::fromUtf8(name.typed) + (place.pdf && name.keptAsPdf ? QString() : extension);
                typed = dir + QLatin1Char('/') + QString::fromUtf8(name.typed);
                filter = place.filter ? QString::fromUtf8(place.filter) : QString();
                messages.Clear();
                previews = 0;
                place.save();
                EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{written})
                    << messages.Texts().join('|').toStdString();
                EXPECT_EQ(QDir(dir).entryList({QLatin1Char('*') + extension}, QDir::Files), QStringList{written});
            }
        }
    }

    std::unique_ptr<DataEntryWindow> entryWindow;
    std::unique_ptr<QueryWindow> queryWindow;
    std::unique_ptr<CollectionStatusWindow> statusWindow;
    std::unique_ptr<BatchPrintWindow> batchWindow;
    CellBook findings;
    std::unique_ptr<AuditResultWindow> auditWindow;
    std::unique_ptr<QDialog> upload, backup;

private:
    int folder_ = 0;
};

// Every save dialog of the program writes the file under the name typed plus the extension of the
// chosen filter whenever the name does not end in it already, case aside (a dot in the name
// notwithstanding), so that the dialog's own filter finds the file again.
TEST_F(SaveDialogTableTest, EverySaveDialogWritesTheNameWithTheFiltersExtension)
{
    ExpectEachNameWithTheExtension({
        {"数据录入 Excel导出", Click(Named<QPushButton>(*entryWindow, QStringLiteral("CMDEXCELOUT"))), ".xlsx"},
        {"数据查询 Excel导出", Click(Named<QPushButton>(*queryWindow, QStringLiteral("CMDEXCELOUT"))), ".xlsx"},
        {"单位上报情况查询 保存", Click(Named<QPushButton>(*statusWindow, "cmdSave")), ".xlsx"},
        {"单位上报情况查询 保存 as a template", Click(Named<QPushButton>(*statusWindow, "cmdSave")), ".cll",
         "表格文件 (*.cll)"},
        {"审核结果 保存", Click(Named<QPushButton>(*auditWindow, "cmdSave")), ".xlsx"},
        {"上报", Package(upload.get()), ".KX"},
        {"备份", Package(backup.get()), ".VJ"},
    });
}

// So does the PDF file that a printout is written to on a machine without a printer, from each
// print place; the previews' 打印 takes the same road as the windows' own.
TEST_F(SaveDialogTableTest, EveryPrintoutsPdfDialogWritesTheNameWithTheFiltersExtension)
{
    if (PrinterInstalled()) GTEST_SKIP() << "this machine has a printer: a printout asks for no PDF file";
    ExpectEachNameWithTheExtension({
        {"审核结果 打印", Click(Named<QPushButton>(*auditWindow, "cmdPrint")), ".pdf", nullptr, true},
        {"数据录入 打印", Click(Named<QPushButton>(*entryWindow, QStringLiteral("cmdPrint"))), ".pdf", nullptr, true},
        {"数据查询 打印", Click(Named<QPushButton>(*queryWindow, QStringLiteral("CMDPRINT"))), ".pdf", nullptr, true},
        {"单位上报情况查询 打印", Click(Named<QPushButton>(*statusWindow, "cmdPrint")), ".pdf", nullptr, true},
        {"报表打印 打印", Click(Named<QPushButton>(*batchWindow, "cmdPrint")), ".pdf", nullptr, true},
        {"数据录入 预览", Click(Named<QPushButton>(*entryWindow, QStringLiteral("CMDVIEW"))), ".pdf", nullptr, true},
        {"数据查询 预览", Click(Named<QPushButton>(*queryWindow, QStringLiteral("CMDVIEW"))), ".pdf", nullptr, true},
        {"报表打印 预览", Click(Named<QPushButton>(*batchWindow, "CMDVIEW")), ".pdf", nullptr, true},
    });
}

// The lists' own save dialog says nothing when the file is written (the folder shows it) and tells
// the cause when it is not: here the chosen name is a folder's.
TEST_F(DataEntryWindowTest, TheListsSaveDialogTellsAFileNotWritten)
{
    QString filter;
    ScopedModalRunner runner([&](QDialog& d) {
        auto* files = qobject_cast<QFileDialog*>(&d);
        if (!files) return int(QDialog::Rejected);
        if (!filter.isEmpty()) files->selectNameFilter(filter);
        files->selectFile(PathIn(QStringLiteral("名单")));
        static_cast<QDialog*>(files)->accept();
        return files->result();
    });
    CollectionStatusWindow statusWindow;
    CellBook findings;
    InitCheckCell(findings, false, false, false, false, false);
    AuditResultWindow auditWindow(findings, 0);
    const struct {
        const char* place;
        QPushButton* save;
        const char* filter;
        const char* file;
    } places[] = {
        {"单位上报情况查询 保存", Named<QPushButton>(statusWindow, "cmdSave"), nullptr, "Excel文件"},
        {"单位上报情况查询 保存 as a template", Named<QPushButton>(statusWindow, "cmdSave"), "表格文件 (*.cll)",
         "表格文件"},
        {"审核结果 保存", Named<QPushButton>(auditWindow, "cmdSave"), nullptr, "Excel文件"},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.place);
        const QString extension = place.filter ? QStringLiteral(".cll") : QStringLiteral(".xlsx");
        const QString path = PathIn(QStringLiteral("名单") + extension);
        filter = place.filter ? QString::fromUtf8(place.filter) : QString();
        messages.Clear();
        place.save->click();
        ASSERT_TRUE(QFileInfo(path).isFile());
        EXPECT_TRUE(messages.boxes.empty()) << messages.Texts().join('|').toStdString();

        ASSERT_TRUE(QFile::remove(path) && QDir().mkdir(path));
        messages.Answer(kAnswerYes);  // replace what is there
        place.save->click();
        EXPECT_EQ(messages.Texts(), (QStringList{QStringLiteral("名单%1 已存在。\n您想要替换它吗？").arg(extension),
                                                 QString::fromUtf8(place.file) + "“" + QDir::toNativeSeparators(path) +
                                                     "”不能写入：这是一个文件夹，不是文件"}));
        EXPECT_EQ(messages.Last().kind, QStringLiteral("warning"));
        EXPECT_EQ(messages.Last().title, QStringLiteral("提示"));
        EXPECT_TRUE(QFileInfo(path).isDir());
        EXPECT_TRUE(QDir(path).isEmpty());
        ASSERT_TRUE(QDir().rmdir(path));
    }
}

// The save dialogs ask about the file they will write, under its final name: a file of the name as
// typed is no concern, the one with the extension is asked about, and No goes back to the dialog.
TEST_F(DataEntryWindowTest, TheSaveDialogsAskAboutTheFinalName)
{
    WriteFile(QStringLiteral("资产2024.12"), "a workbook without its extension");
    WriteFile(QStringLiteral("资产2024.12.pdf"), "an earlier printout");
    QStringList shown;
    ScopedModalRunner runner([&](QDialog& d) {
        auto* files = qobject_cast<QFileDialog*>(&d);
        if (!files) return int(QDialog::Rejected);
        shown << files->selectedFiles().value(0);
        if (shown.size() > 2) return int(QDialog::Rejected);
        files->selectFile(PathIn(QStringLiteral("资产2024.12")));
        static_cast<QDialog*>(files)->accept();
        return files->result();
    });
    const QString question = QStringLiteral("资产2024.12.pdf 已存在。\n您想要替换它吗？");
    messages.Answer(kAnswerYes);
    EXPECT_EQ(ChoosePdfFile(nullptr, QStringLiteral("表.pdf")), PathIn(QStringLiteral("资产2024.12.pdf")));
    EXPECT_EQ(messages.Texts(), QStringList{question});
    EXPECT_EQ(messages.Last().title, QStringLiteral("没有可用的打印机，请选择保存打印内容的PDF文件"));
    EXPECT_EQ(messages.Last().defaultButton, kAnswerNo);

    shown.clear();
    messages.Clear();
    messages.Answer(kAnswerNo);
    messages.Answer(kAnswerNo);
    EXPECT_EQ(ChoosePdfFile(nullptr, QStringLiteral("表.pdf")), QString());
    EXPECT_EQ(messages.Texts(), (QStringList{question, question}));
    EXPECT_EQ(shown,
              (QStringList{QDir::home().filePath(QStringLiteral("表.pdf")), PathIn(QStringLiteral("资产2024.12.pdf")),
                           PathIn(QStringLiteral("资产2024.12.pdf"))}));
    EXPECT_EQ(ReadFile(QStringLiteral("资产2024.12.pdf")), "an earlier printout");
}

// In the sheet Tab and Shift+Tab go to the next and previous cell, across the end of a row, also
// from the cell's editor; the buttons stay reachable by mouse and their keys.
TEST_F(DataEntryWindowTest, TabMovesFromCellToCell)
{
    using S = SBFloatSheet;
    MakeCurrent(QStringLiteral("110100"));
    DataEntryWindow w;
    Named<QTabBar>(w, "ST")->setCurrentIndex(1);
    CellView* view = w.CellMain();
    CellBook& b = *view->Book();
    ASSERT_TRUE(b.UserEdit(S::kNameCol, b.GetRows(0) - 1, 0, QStringLiteral("复印机")));
    Named<QPushButton>(w, QStringLiteral("CMDIN"))->click();
    const int row = b.GetRows(0) - 2, last = b.GetCols(0) - 1;
    const auto at = [&] { return std::make_pair(b.GetCurrentCol(), b.GetCurrentRow()); };

    b.MoveToCell(S::kNameCol, row, 0);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(at(), std::make_pair(S::kNameCol + 1, row));
    EXPECT_EQ(w.focusWidget(), view);
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(at(), std::make_pair(int(S::kNameCol), row));
    b.MoveToCell(last, row, 0);
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_EQ(at(), std::make_pair(1, row + 1));
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(at(), std::make_pair(last, row));
    EXPECT_EQ(w.focusWidget(), view);

    // Typed into the editor: Tab keeps the text and goes on.
    b.MoveToCell(S::kNameCol, row + 1, 0);
    QTest::keyClick(view, Qt::Key_A, Qt::NoModifier);
    QWidget* editor = OpenCellEditor(*view);
    ASSERT_TRUE(qobject_cast<QLineEdit*>(editor));
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(b.GetCellString(S::kNameCol, row + 1, 0), "a");
    EXPECT_EQ(at(), std::make_pair(S::kNameCol + 1, row + 1));
    EXPECT_EQ(w.focusWidget(), view);
}

TEST_F(DataEntryWindowTest, ATabWhoseEditsCannotBeCheckedComesBack)
{
    MakeCurrent(QStringLiteral("110100"));
    int shown = 0;
    ScopedModalRunner runner([&](QDialog& d) {
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("Label1"))->text(), "审核结果共计：1");
        ++shown;
        return 0;
    });
    DataEntryWindow w;
    EXPECT_EQ(w.objectName(), "Rpt_数据录入");
    EXPECT_EQ(w.windowTitle(), "数据录入");
    EXPECT_EQ(Named<QTabBar>(w, "ST")->count(), 4);
    EXPECT_EQ(Named<QTabBar>(w, "ST")->tabText(3), "事业单位申报处理明细表");
    EXPECT_FALSE(Named<QPushButton>(w, QStringLiteral("CMDIN"))->isEnabled());
    ASSERT_TRUE(w.CellMain()->Book()->UserEdit(kCol, kRow, 0, QStringLiteral("abc")));
    messages.Answer(kAnswerYes);
    Named<QTabBar>(w, "ST")->setCurrentIndex(1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Named<QTabBar>(w, "ST")->currentIndex(), 0);
    EXPECT_TRUE(Named<QTabBar>(w, "ST")->isEnabled());
    EXPECT_EQ(w.CellMain()->Book()->GetCellString(kCol, kRow, 0), "abc");
    EXPECT_FALSE(Named<QPushButton>(w, QStringLiteral("CMDIN"))->isEnabled());

    // Closing with the same edits stays open as well.
    bool finished = false;
    QObject::connect(&w, &QDialog::finished, [&] { finished = true; });
    messages.Answer(kAnswerYes);
    Named<QPushButton>(w, QStringLiteral("CMDEXIT"))->click();
    EXPECT_FALSE(finished);
    EXPECT_EQ(shown, 2);

    // Without edits the tab changes at once.
    messages.Answer(kAnswerNo);
    Named<QTabBar>(w, "ST")->setCurrentIndex(1);
    EXPECT_EQ(Named<QTabBar>(w, "ST")->currentIndex(), 1);
    EXPECT_TRUE(Named<QPushButton>(w, QStringLiteral("CMDIN"))->isEnabled());
    Named<QPushButton>(w, QStringLiteral("CMDEXIT"))->click();
    EXPECT_TRUE(finished);
}

// A tab whose rows could not be read says so in the status bar and offers nothing that changes
// it: the one box of the failure is all; read again, the tab is as ever.
TEST_F(DataEntryWindowTest, ATabThatDidNotLoadSaysWhyAndOffersNoSave)
{
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', 5)"));
    MakeCurrent(QStringLiteral("110100"));
    Exec(QStringLiteral("alter table TBLASDE rename to GONE"));
    DataEntryWindow w;
    Exec(QStringLiteral("alter table GONE rename to TBLASDE"));
    EXPECT_EQ(messages.boxes.size(), 1u);
    const QStringList changing = {"CMDQC", "CMDEXCELIN", "CMDIN", "CMDDELETE", "cmdSave"};
    for (const QString& b : changing) EXPECT_FALSE(Named<QPushButton>(w, b)->isEnabled()) << b.toStdString();
    EXPECT_TRUE(Named<QPushButton>(w, QStringLiteral("CMDEXIT"))->isEnabled());
    EXPECT_EQ(Named<QLabel>(w, "Panel1")->text(), QStringLiteral("本表未能完整载入，不能修改和保存，请关闭窗口后重新打开。"));
    EXPECT_TRUE(w.CellMain()->Book()->ReadOnly());

    Named<QTabBar>(w, "ST")->setCurrentIndex(1);
    Named<QTabBar>(w, "ST")->setCurrentIndex(0);
    for (const char* b : {"CMDQC", "CMDEXCELIN", "cmdSave"}) EXPECT_TRUE(Named<QPushButton>(w, b)->isEnabled()) << b;
    EXPECT_EQ(Named<QLabel>(w, "Panel1")->text(), QString());
    EXPECT_EQ(w.CellMain()->Book()->GetCellDouble(kCol, kRow, 0), 5);
    EXPECT_EQ(messages.boxes.size(), 1u);
}

// The window on the test server, where a statement waits on a lock that another client holds
// until the clerk stops the wait.
class DataEntryWindowOnServerTest : public DataEntryWindowTest {
protected:
    int Kind() const override { return kDBTypePostgreSql; }
};

// The clerk closes the window while its save waits: the close stops the wait, the save's box tells
// what became of it, and the window closes without asking again about the edits it did not save.
TEST_F(DataEntryWindowOnServerTest, ClosingDuringASavesWaitStopsItAndClosesWithoutASecondQuestion)
{
    gCommandTimeout = 60;
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, UNITARDDPL) values ('110100', 0, '1', 5)"));
    const QStringList before = Declaration(QStringLiteral("110100"), 0);
    MakeCurrent(QStringLiteral("110100"));
    DataEntryWindow w;
    w.show();
    bool finished = false;
    QObject::connect(&w, &QDialog::finished, [&] { finished = true; });
    ASSERT_TRUE(w.CellMain()->Book()->UserEdit(kCol, kRow, 0, QStringLiteral("77")));
    {
        QSqlDatabase other = TestPgConnection(QStringLiteral("other"));
        QSqlQuery lock(other);
        ASSERT_TRUE(lock.exec(QStringLiteral("begin")));
        ASSERT_TRUE(lock.exec(QStringLiteral("lock table TBLASDE in access exclusive mode")));
        // As the window system closes the window, once the wait takes the clerk's input (when the
        // control that stops it shows).
        SetStopControlShown([&w](bool shown) {
            if (!shown) return;
            QTimer::singleShot(0, &w, [&w] {
                QCloseEvent close;
                QSpontaneKeyEvent::setSpontaneous(&close);
                QCoreApplication::instance()->notify(&w, &close);
            });
        });
        ScreenUser user({QMessageBox::No});
        Named<QPushButton>(w, "cmdSave")->click();
        SetStopControlShown({});
        EXPECT_TRUE(lock.exec(QStringLiteral("rollback")));
        ASSERT_EQ(user.seen.size(), 1u);
        EXPECT_TRUE(user.seen[0].text.startsWith(QStringLiteral("数据保存失败：按您的要求停止了"))) << user.seen[0].text.toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    EXPECT_TRUE(finished);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Declaration(QStringLiteral("110100"), 0), before);
}

// The sheet takes the window's height: below it stand only the button row and the status bar, and
// a taller window gives the sheet its room.
TEST_F(DataEntryWindowTest, TheSheetTakesTheWindowsHeight)
{
    MakeCurrent(QStringLiteral("110100"));
    // Over a main window narrower than the sheet but high enough for it, the sheet scrolls
    // sideways and still shows its last row.
    QWidget main;
    main.resize(1024, 1200);
    DataEntryWindow w(&main);
    w.show();
    QCoreApplication::processEvents();
    EXPECT_GT(w.CellMain()->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(w.CellMain()->verticalScrollBar()->maximum(), 0);
    for (const int height : {500, 600, 700}) {
        SCOPED_TRACE(height);
        w.resize(1000, height);
        QCoreApplication::processEvents();
        const QRect sheet = w.CellMain()->geometry();
        QPushButton* save = Named<QPushButton>(w, QStringLiteral("cmdSave"));
        const QRect button(save->mapTo(&w, QPoint(0, 0)), save->size());
        const QRect status = Named<QStatusBar>(w, "SB")->geometry();
        EXPECT_EQ(status.bottom(), w.height() - 1);
        EXPECT_GT(button.top(), sheet.bottom());
        // No more than a small gap above and below the buttons.
        EXPECT_LE(button.top() - sheet.bottom(), 20);
        EXPECT_LE(status.top() - button.bottom(), 20);
    }
    w.hide();
}

TEST_F(DataEntryWindowTest, TheMainWindowOpensItFilledForTheCurrentUnit)
{
    // The unit's figures, fetched and saved once.
    Open(QStringLiteral("110100"));
    messages.Answer(kAnswerYes);
    entry->Fetch();
    ASSERT_TRUE(entry->Save());
    entry.reset();
    messages.Clear();

    RegisterSheetWindows();
    MainWindow main;
    // The declaration sheet is some 2000 pixels wide: on a screen that has them, all are shown.
    main.resize(2560, 1400);
    bool opened = false;
    ScopedModalRunner runner([&](QDialog& d) {
        auto* w = qobject_cast<DataEntryWindow*>(&d);
        EXPECT_NE(w, nullptr);
        if (!w) return 0;
        opened = true;
        EXPECT_EQ(w->CellMain()->Book()->GetCellDouble(kTotalCol, kRow, 0), 34661795.6);
        SavePicture(*w, QStringLiteral("data-entry.png"), {}, [&] {
            QCoreApplication::processEvents();
            EXPECT_GT(w->width(), Px(12510));
            EXPECT_EQ(w->CellMain()->horizontalScrollBar()->maximum(), 0);
            EXPECT_EQ(w->CellMain()->verticalScrollBar()->maximum(), 0);
        });
        return 0;
    });
    main.Item(QStringLiteral("mnuAddData"))->trigger();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(messages.boxes.empty());
}
