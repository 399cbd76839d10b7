#include "NamedControl.h"
#include "../support/ProgramFolderFixture.h"
#include "cell/CellBook.h"
#include "cell/CellFormula.h"
#include "cell/io/CellTemplate.h"
#include "platform/ProgramFolder.h"
#include "cellui/CellView.h"
#include "platformui/Modal.h"
#include "sheets/AutoDplType.h"
#include "sheets/HandlingRules.h"
#include "sheets/SheetLayout.h"
#include "windows/entry/HandlingLimitsWindow.h"

#include <QCoreApplication>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPushButton>

namespace {

// Limits as typed, per row of the sheet; "" leaves the cell empty.
using Limits = std::vector<QString>;

}  // namespace

class HandlingLimitsTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        QDir().mkpath(PathIn(QStringLiteral("ReportCell")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/ReportCell/6.cll"), PathIn(kLimitsWorkbook)));
        Window().ResetRun();
    }
    void TearDown() override
    {
        Window().ResetRun();
        Window().hide();
        ProgramFolderTest::TearDown();
    }
    static frm_处理方式& Window() { return frm_处理方式::Instance(); }
    static CellBook& Book() { return Window().Book(); }
    // Types the limits of a kind as the user would.
    static void Type(int kind, const Limits& limits)
    {
        const auto& rows = LimitRows(kind);
        for (size_t i = 0; i < limits.size() && i < rows.size(); ++i)
            Book().UserEdit(kLimitCol, rows[i].row, LimitSheet(kind), limits[i]);
    }
    // Opens the window, types both kinds' limits and presses OK.
    static void Confirm(const Limits& administrative, const Limits& institution)
    {
        Window().Load();
        Type(0, administrative);
        Type(1, institution);
        Window().OnOk();
    }
    static QStringList Entries(int kind)
    {
        QStringList out;
        for (const ClfsEntry& e : Window().getClfs(kind)) out << e.name + "=" + e.limit;
        return out;
    }
};

TEST_F(HandlingLimitsTest, EachLimitIsRefusedFromItsCeilingOn)
{
    for (int kind = 0; kind <= 1; ++kind) {
        const auto& rows = LimitRows(kind);
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i].message.toStdString());
            messages.Clear();
            Window().Load();
            Book().UserEdit(kLimitCol, rows[i].row, LimitSheet(kind), QString::number(rows[i].ceiling, 'f', 0));
            EXPECT_FALSE(Window().chkClfs(kind));
            ASSERT_EQ(messages.boxes.size(), 1u);
            EXPECT_EQ(messages.Last().text, rows[i].message);
            EXPECT_EQ(messages.Last().kind, QStringLiteral("error"));
            Book().UserEdit(kLimitCol, rows[i].row, LimitSheet(kind), QString::number(rows[i].ceiling - 0.01, 'f', 2));
            EXPECT_TRUE(Window().chkClfs(kind));
            EXPECT_EQ(messages.boxes.size(), 1u);
        }
    }
    // The messages the users know.
    EXPECT_EQ(LimitRows(0)[0].message, QStringLiteral("行政流动资产限额不能>=50万"));
    EXPECT_EQ(LimitRows(1)[4].message, QStringLiteral("事业无形资产限额不能>=800万"));
    EXPECT_EQ(LimitRows(1)[5].message, QStringLiteral("事业负债类资产限额不能>=800万"));
}

TEST_F(HandlingLimitsTest, WrongLimitsOnBothSheetsGiveTwoMessagesAndSaveNothing)
{
    const QByteArray before = ReadFile(kLimitsWorkbook);
    Confirm({"600000", "", "", "100"}, {"", "", "", "", "", "9000000"});
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_EQ(messages.boxes[0].text, QStringLiteral("行政流动资产限额不能>=50万"));
    EXPECT_EQ(messages.boxes[1].text, QStringLiteral("事业负债类资产限额不能>=800万"));
    EXPECT_EQ(ReadFile(kLimitsWorkbook), before);
    EXPECT_TRUE(Window().getClfs(0).empty());
    EXPECT_EQ(Window().getClfs2(0, QStringLiteral("负债类")), 0);
    // The window keeps the user's entries.
    EXPECT_EQ(Book().GetCellDouble(kLimitCol, 2, 0), 600000);
}

TEST_F(HandlingLimitsTest, OkSavesTheWorkbookAndTakesTheLimits)
{
    EXPECT_EQ(Window().getClfs2(1, QStringLiteral("固定资产")), 0);  // nothing confirmed yet
    Confirm({"", "150000", "", "20000"}, {"300000", "", "", "300000.01", "", "1200"});
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(Window().result(), QDialog::Accepted);
    // Empty cells: no limit (-1) for the institution rows and the administrative fixed assets, 0 otherwise.
    EXPECT_EQ(Entries(0), (QStringList{"流动资产=0", "固定资产=150000", "其他资产=0", "负债类=20000"}));
    EXPECT_EQ(Entries(1), (QStringList{"流动资产=300000", "固定资产=-1", "其他资产=-1", "对外投资=300000.01", "无形资产=-1",
                                       "负债类=1200"}));
    EXPECT_EQ(Window().getClfs2(1, QStringLiteral("对外投资")), 300000.01);
    EXPECT_EQ(Window().getClfs2(1, QStringLiteral("无形资产")), -1);
    EXPECT_EQ(Window().getClfs2(0, QStringLiteral("对外投资")), 0);  // not an administrative category
    EXPECT_EQ(Window().getClfs2(7, QStringLiteral("负债类")), 1200); // any kind but 0 is the institution
    // The next showing opens what was saved; closing it without OK changes nothing.
    Window().Load();
    EXPECT_EQ(Book().GetCellDouble(kLimitCol, 3, 0), 150000);
    Type(0, {"1"});
    Window().reject();
    Window().Load();
    EXPECT_EQ(Book().GetCellString(kLimitCol, 2, 0), QString());
    EXPECT_EQ(Window().getClfs2(0, QStringLiteral("流动资产")), 0);
}

TEST_F(HandlingLimitsTest, TypedLimitsAreMadePositiveAndTextsAreRefused)
{
    Window().Load();
    Book().UserEdit(kLimitCol, 2, 0, QStringLiteral("-200"));
    EXPECT_EQ(Book().GetCellDouble(kLimitCol, 2, 0), 200);
    EXPECT_TRUE(messages.boxes.empty());
    // Made positive on its digits: both halves round to the same even cent.
    for (const char* text : {"-1234567890123.445", "1234567890123.445"}) {
        Book().UserEdit(kLimitCol, 2, 0, QString::fromLatin1(text));
        EXPECT_EQ(Book().GetCellAmount(kLimitCol, 2, 0).Decimal(), QStringLiteral("1234567890123.44")) << text;
    }
    // A text that is no figure is refused and never kept, where "12,5" would later read as 12.
    // Typing names the cell and the fault as a paste of the same text into it does.
    Book().UserEdit(kLimitCol, 3, 0, QStringLiteral("300"));
    const QString pasteHead = QStringLiteral("粘贴的内容中有不是数值的限额，未粘贴：\r\n");
    for (const char* text : {"abc", "1,5", "12,5", "0,5"}) {
        messages.Clear();
        EXPECT_FALSE(Book().UserPaste(kLimitCol, 3, 0, QString::fromLatin1(text))) << text;
        ASSERT_EQ(messages.boxes.size(), 1u);
        const MessageRecord pasted = messages.Last();
        ASSERT_TRUE(pasted.text.startsWith(pasteHead)) << text;
        messages.Clear();
        EXPECT_FALSE(Book().UserEdit(kLimitCol, 3, 0, QString::fromLatin1(text))) << text;
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.Last().text, pasted.text.mid(pasteHead.size()) + QStringLiteral("。")) << text;
        EXPECT_EQ(messages.Last().title, pasted.title) << text;
        EXPECT_EQ(messages.Last().kind, pasted.kind) << text;
        EXPECT_EQ(Book().GetCellDouble(kLimitCol, 3, 0), 300) << text;
    }
    EXPECT_EQ(messages.Last().text,
              QStringLiteral("固定资产的“单位处理限额”“0,5”不是数值（“,”只用作每三位数字之间的分隔，小数点用“.”）。"));
}

// The limits of the administrative sheet as they stand.
QStringList ShownLimits(const CellBook& book)
{
    QStringList cells;
    for (const LimitRow& r : LimitRows(0)) cells << book.GetCellString(kLimitCol, r.row, 0);
    return cells;
}

// A pasted block with texts that are no figures is refused whole in one message naming each
// refused cell as the sheet shows it, by its category and the column's caption; no refused text
// is kept. A block of figures is taken as typed.
TEST_F(HandlingLimitsTest, APasteOfRefusedCellsIsRefusedWholeNamingTheirCaptions)
{
    Window().Load();
    const QStringList before = ShownLimits(Book());
    QStringList block;
    for (size_t i = 0; i < LimitRows(0).size(); ++i)
        block << (i % 2 ? QStringLiteral("0,125") : QStringLiteral("%1,5").arg(i));
    block[1] = QStringLiteral("1000");
    messages.Clear();
    EXPECT_FALSE(Book().UserPaste(kLimitCol, kFirstLimitRow, 0, block.join(QStringLiteral("\r\n"))));
    ASSERT_EQ(messages.boxes.size(), 1u);
    const QString noFigure = QStringLiteral("不是数值（“,”只用作每三位数字之间的分隔，小数点用“.”）");
    QStringList named;
    for (size_t i = 0; i < LimitRows(0).size(); ++i)
        if (i != 1) named << LimitRows(0)[i].category + "的“单位处理限额”“" + block[int(i)] + "”" + noFigure;
    ASSERT_GE(named.size(), 3);
    EXPECT_EQ(messages.Last().text, "粘贴的内容中有不是数值的限额，未粘贴：\r\n" + named.join("\r\n"));
    EXPECT_TRUE(messages.Last().text.contains(QStringLiteral("流动资产的“单位处理限额”“0,5”")));
    EXPECT_EQ(ShownLimits(Book()), before);

    messages.Clear();
    EXPECT_TRUE(Book().UserPaste(kLimitCol, kFirstLimitRow, 0, QStringLiteral("1,000\n-250.5\n")));
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(Book().GetCellDouble(kLimitCol, kFirstLimitRow, 0), 1000);
    EXPECT_EQ(Book().GetCellDouble(kLimitCol, kFirstLimitRow + 1, 0), 250.5);
}

// A block that reaches beyond the limits column or below its last limit is refused saying so, with
// no limit changed, rather than cut to what falls on limits; empty cells beyond it cut nothing.
TEST_F(HandlingLimitsTest, APasteReachingBeyondTheLimitsIsRefusedSayingSo)
{
    const int rows = int(LimitRows(0).size());
    const struct {
        const char* what;
        int col, row;
        QString block;
        QString refusal;  // empty: taken
    } cases[] = {
        {"two columns of figures", kLimitCol, kFirstLimitRow, "100\t200\r\n300\t400\r\n",
         "粘贴的内容有2列，限额只有“单位处理限额”一列，未粘贴"},
        {"categories with their figures", kLimitNameCol, kFirstLimitRow, "流动资产\t100\r\n固定资产\t200\r\n",
         "粘贴的内容有2列，限额只有“单位处理限额”一列，未粘贴"},
        {"more lines than limits", kLimitCol, kFirstLimitRow + 1, QStringLiteral("1\n").repeated(rows),
         QStringLiteral("粘贴的内容有%1行，超出了各项限额所在的行，未粘贴").arg(rows)},
        {"an empty second column", kLimitCol, kFirstLimitRow, "100\t\r\n300\t\r\n", {}},
    };
    for (const auto& c : cases) {
        Window().Load();
        const QStringList before = ShownLimits(Book());
        messages.Clear();
        EXPECT_EQ(Book().UserPaste(c.col, c.row, 0, c.block), c.refusal.isEmpty()) << c.what;
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(messages.boxes.empty()) << c.what;
            EXPECT_EQ(Book().GetCellDouble(kLimitCol, kFirstLimitRow + 1, 0), 300) << c.what;
            continue;
        }
        ASSERT_EQ(messages.boxes.size(), 1u) << c.what;
        EXPECT_EQ(messages.Last().text, c.refusal) << c.what;
        EXPECT_EQ(ShownLimits(Book()), before) << c.what;
    }
}

TEST_F(HandlingLimitsTest, LimitsAreWrittenAsPlainNumbers)
{
    // Typed limits are rounded to cents as they are entered; a workbook's limit may hold more decimals.
    Window().Load();
    Book().SetCellDouble(kLimitCol, 2, 0, 0.000015);
    Window().OnOk();
    ASSERT_FALSE(Entries(0).isEmpty());
    EXPECT_EQ(Entries(0).at(0), QStringLiteral("流动资产=0.000015"));
}

TEST_F(HandlingLimitsTest, AFailedSaveIsReportedAndTheWindowStaysOpen)
{
    Window().Load();
    Type(0, {"1000"});
    // The folder of the workbook is gone and a file stands in its place.
    QDir(PathIn(QStringLiteral("ReportCell"))).removeRecursively();
    WriteFile(QStringLiteral("ReportCell"), "not a folder");
    Window().setResult(QDialog::Rejected);
    Window().OnOk();
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_TRUE(messages.Last().text.startsWith(QStringLiteral("处理权限设置不能保存："))) << messages.Last().text.toStdString();
    EXPECT_EQ(Window().result(), QDialog::Rejected);
    EXPECT_TRUE(Window().getClfs(0).empty());
    EXPECT_EQ(Book().GetCellDouble(kLimitCol, 2, 0), 1000);
}

TEST_F(HandlingLimitsTest, TheWindowOpensOnTheSheetOfItsKind)
{
    Window().SetRptType(1);
    int shown = -1;
    {
        ScopedModalRunner runner([&](QDialog& d) {
            shown = Book().GetCurSheet();
            EXPECT_EQ(Book().GetCurrentCol(), kLimitCol);
            EXPECT_EQ(Book().GetCurrentRow(), kFirstLimitRow);
            Type(1, {"5000"});
            Named<QPushButton>(Window(), "cmdOk")->click();
            return d.result();
        });
        EXPECT_EQ(Window().Open(), QDialog::Accepted);
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Window().getClfs2(1, QStringLiteral("流动资产")), 5000);
    EXPECT_EQ(Window().RptType(), 1);  // kept for the next showing
    EXPECT_EQ(Window().windowTitle(), QStringLiteral("处理权限设置"));
}

TEST_F(HandlingLimitsTest, AMissingWorkbookShowsBlankLimits)
{
    QFile::remove(PathIn(kLimitsWorkbook));
    Window().Load();
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral("处理权限设置文件不能读取，各项限额为空。\r\n不能打开文件“%1”：文件不存在或不能读取")
                                        .arg(QDir::toNativeSeparators(ProgramPath(kLimitsWorkbook))));
    EXPECT_EQ(Book().GetCellString(kLimitNameCol, 7, 1), QStringLiteral("负债类"));
    Type(0, {"100"});
    Window().OnOk();
    EXPECT_TRUE(QFile::exists(PathIn(kLimitsWorkbook)));
    EXPECT_EQ(Window().getClfs2(0, QStringLiteral("流动资产")), 100);
}

// A picture of the window with a few limits, to look at.
TEST_F(HandlingLimitsTest, WindowRendersToPng)
{
    Window().Load();
    Type(0, {"100000", "500000", "50000", "200000"});
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(12);
    Window().setFont(f);
    Window().show();
    QCoreApplication::processEvents();
    const QImage image = Window().grab().toImage();
    Window().hide();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QCoreApplication::applicationDirPath() + QStringLiteral("/../sheets-limits.png")));
}

// The handling authority of detail lines, from the limits confirmed in the run.
class AutoDplTypeTest : public HandlingLimitsTest {
protected:
    struct Row {
        QString amount, code, before;
    };
    // Lines in rows 10.. of a detail template; returns the handling names afterwards.
    static QStringList Run(qint16 kind, const std::vector<Row>& rows)
    {
        CellBook b;
        EXPECT_TRUE(LoadCellTemplate(b, QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/") + SBFloatSheet::TemplatePath(kind)));
        b.SetRows(SBFloatSheet::kFirstLineRow + int(rows.size()), 0);
        for (size_t i = 0; i < rows.size(); ++i) {
            const int r = SBFloatSheet::kFirstLineRow + int(i);
            b.SetCellString(SBFloatSheet::kAmountCol, r, 0, rows[i].amount);
            b.SetCellNote(SBFloatSheet::kAssetTypeCol, r, 0, rows[i].code);
            b.SetCellString(SBFloatSheet::kDplTypeCol, r, 0, rows[i].before);
        }
        AutoSetDplType(kind, b, frm_处理方式::Instance().Limits());
        QStringList names;
        for (size_t i = 0; i < rows.size(); ++i) names << b.GetCellString(SBFloatSheet::kDplTypeCol, 10 + int(i), 0);
        return names;
    }
};

TEST_F(AutoDplTypeTest, InstitutionLinesGoByAmountAndTheirCategorysLimit)
{
    Confirm({}, {"100000", "", "50000", "300000", "", "0"});
    struct Case {
        const char* what;
        Row row;
        QString expected;
    } cases[] = {
        {"800万", {"8000000", "sykm117", "单位处理"}, "财政部处理"},
        {"-800万", {"-8000000", "0201", ""}, "财政部处理"},
        {"900万 without a code", {"9000000", "", ""}, "财政部处理"},
        {"100 without a code", {"100", "", "原样"}, "原样"},
        {"one cent less, fixed asset without limit", {"7999999.99", "0201", "原样"}, "原样"},
        {"对外投资 at its limit", {"300000", "sykm117", ""}, "部门处理"},
        {"对外投资 below its limit", {"-299999.99", "sykm117", ""}, "单位处理"},
        {"无形资产 without limit", {"5", "sykm124", "原样"}, "原样"},
        {"其他资产 below", {"49999", "sykm128", ""}, "单位处理"},
        {"流动资产 (sykm2)", {"100000", "sykm201", ""}, "部门处理"},
        {"流动资产 (sykm3)", {"99999", "sykm301", ""}, "单位处理"},
        {"负债类 with limit 0", {"0", "sykm404", ""}, "部门处理"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(1, {c.row}), QStringList{c.expected});
    }
    // Limit 300000.01 puts the same line below it; an empty limit leaves it.
    Confirm({}, {"", "", "", "300000.01"});
    EXPECT_EQ(Run(1, {{"300000", "sykm117", ""}}), QStringList{"单位处理"});
    Confirm({}, {"", "", "", ""});
    EXPECT_EQ(Run(1, {{"300000", "sykm117", "原样"}}), QStringList{"原样"});
}

TEST_F(AutoDplTypeTest, AdministrativeLinesGoByFixedAssetAmountOrTheirGroupsTotal)
{
    Confirm({"150000", "100000", "", "0"}, {});
    // Fixed assets one by one; xzkm101 and xzkm102 one group of 500000; xzkm303 a group of 100000
    // over a limit of 0; xzkm104 below its limit; zeros only; accounts outside the groups and an
    // empty code stay; a 挂账 line is judged like any other.
    const std::vector<Row> rows = {
        {"2000000", "0201", ""},   {"-1999999.99", "0201", ""}, {"99999", "0401", ""},
        {"300000", "xzkm101", ""}, {"-200000", "xzkm102", ""},  {"60000", "xzkm303", ""},
        {"40000", "xzkm303", ""},  {"149999", "xzkm104", ""},   {"0", "xzkm105", ""},
        {"300000", "xzkm106", "原样"}, {"700000", "", "原样"},  {"150000", "xzkm107", ""},
    };
    const QStringList expected = {"财政部处理", "部门处理", "单位处理", "财政部处理", "财政部处理", "部门处理",
                                  "部门处理",   "单位处理", "单位处理", "原样",       "原样",       "部门处理"};
    EXPECT_EQ(Run(0, rows), expected);
    // The order of the lines does not matter.
    std::vector<Row> reversed(rows.rbegin(), rows.rend());
    QStringList back = expected;
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(Run(0, reversed), back);
}

TEST_F(AutoDplTypeTest, WithoutConfirmedLimitsEveryJudgedLineIsForTheDepartment)
{
    EXPECT_EQ(Run(0, {{"1", "0201", ""}, {"1", "xzkm4", ""}, {"0", "xzkm2", ""}}),
              (QStringList{"部门处理", "部门处理", "单位处理"}));
    EXPECT_EQ(Run(1, {{"1", "0201", ""}, {"0", "sykm106", ""}}), (QStringList{"部门处理", "部门处理"}));
}
