#include "EntryFixture.h"

#include "cell/io/CellTemplate.h"
#include "cell/io/CellXlsx.h"
#include "platform/MessageBox.h"
#include "cellui/CellPrint.h"
#include "cellui/CellView.h"
#include "platformui/Modal.h"
#include "sheets/CheckCell.h"
#include "windows/query/CollectionStatus.h"
#include "windows/query/DataQuery.h"

#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <zip.h>

namespace {

using S = SBFloatSheet;
const QString kImported = QStringLiteral("成功转入Excel文件");
const QString kNotImported = QStringLiteral("转入Excel文件失败，请确认Excel未被打开");
const QString kExported = QStringLiteral("成功转出Excel文件");

// The workbook's first sheet as a tool writes it that leaves formulas to be calculated on opening:
// every formula without its result.
void DropFormulaResults(const QString& path)
{
    const char* member = "xl/worksheets/sheet1.xml";
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), 0, &err);
    ASSERT_NE(z, nullptr);
    QByteArray xml;
    zip_file_t* f = zip_fopen(z, member, 0);
    ASSERT_NE(f, nullptr);
    char buf[4096];
    for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) xml.append(buf, qsizetype(n));
    zip_fclose(f);
    const QByteArray without =
        QString::fromUtf8(xml)
            .replace(QRegularExpression(QStringLiteral("(</f>)<v>[^<]*</v>")), QStringLiteral("\\1"))
            .toUtf8();
    ASSERT_NE(without, xml);
    zip_source_t* source = zip_source_buffer(z, without.constData(), zip_uint64_t(without.size()), 0);
    ASSERT_GE(zip_file_add(z, member, source, ZIP_FL_OVERWRITE), 0);
    ASSERT_EQ(zip_close(z), 0);
}

}  // namespace

class SheetTransferTest : public EntryTest {
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        ASSERT_TRUE(out.isValid());
        workbook = out.filePath(QStringLiteral("表.xlsx"));
    }
    // Every value cell of the declaration sheet, "col,row=value".
    QStringList Amounts(int kind) const
    {
        QStringList cells;
        for (int r = SBFixSheet::kFirstItemRow; r <= SBFixSheet::LastItemRow(kind); ++r)
            for (const bool right : {false, true})
                for (int k = 1; k <= SBFixSheet::kAmountCount; ++k) {
                    const int c = SBFixSheet::AmountCol(right, k);
                    cells << QStringLiteral("%1,%2=%3").arg(c).arg(r).arg(sheet.GetCellString(c, r, 0));
                }
        return cells;
    }
    QTemporaryDir out;
};

TEST_F(SheetTransferTest, ADeclarationSheetComesBackWithEveryAmount)
{
    OpenDataEntry(QStringLiteral("110100"));
    for (const int tab : {0, 2}) {
        const int kind = DataEntry::Tabs()[size_t(tab)].kind;
        entry->LoadTab(tab, false);
        // Every amount, from row 9 to the last item row and the verified columns 11 and 22
        // included; one cell left empty.
        double v = 1.25;
        for (int r = SBFixSheet::kFirstItemRow; r <= SBFixSheet::LastItemRow(kind); ++r)
            for (const bool right : {false, true})
                for (int k = 1; k <= SBFixSheet::kAmountCount; ++k)
                    if (sheet.IsFormulaCell(SBFixSheet::AmountCol(right, k), r, 0) < 1)  // the totals add up the rest
                        sheet.SetCellDouble(SBFixSheet::AmountCol(right, k), r, 0, v += 1001.5);
        sheet.ClearArea(5, 12, 5, 12, 0, kCellClearContents);
        const QStringList before = Amounts(kind);
        messages.Clear();
        entry->ExportWorkbook();
        EXPECT_TRUE(savedDialog);
        EXPECT_EQ(offeredNames.last(), DataEntry::Tabs()[size_t(tab)].caption + ".xlsx");
        EXPECT_TRUE(sheet.IsColHidden(0, 0));  // the headings hidden again

        // Into a sheet that holds other figures: the workbook's figures replace them all.
        entry->LoadTab(tab, false);
        sheet.SetCellDouble(5, 12, 0, 77);
        entry->ImportWorkbook();
        EXPECT_FALSE(savedDialog);
        EXPECT_EQ(Amounts(kind), before) << tab;
        EXPECT_EQ(sheet.GetCellString(1, 9, 0), SBFixSheet::ItemName(kind, 1));
        EXPECT_EQ(messages.Texts(), (QStringList{kExported, kImported}));
        EXPECT_TRUE(entry->Changed());
        QFile::remove(workbook);
    }
}

TEST_F(SheetTransferTest, ADetailSheetComesBackWithEveryLineNumberedAfresh)
{
    for (const int kind : {0, 1}) {
        Line(QStringLiteral("110100"), 1, kind, QStringLiteral("复印机"), 12500, 0, QStringLiteral("0"));
        Line(QStringLiteral("110100"), 2, kind, QStringLiteral("公务轿车"), -156000.5, 1, QStringLiteral("2"), QStringLiteral("0401"),
             QStringLiteral("载客汽车"));
        Line(QStringLiteral("110100"), 5, kind, QStringLiteral("预付会议费"), 8000, 2, QStringLiteral("1"), QStringLiteral("xzkm104"),
             QStringLiteral("暂付款"));
    }
    OpenDataEntry(QStringLiteral("110100"));
    for (const int tab : {1, 3}) {
        entry->LoadTab(tab, true);
        const QStringList before = Lines();
        ASSERT_EQ(before.size(), 3);
        EXPECT_EQ(before[1], "公务轿车|2|-156,000.50|损失|载客汽车|P-2|2|备注2|财政部处理");
        messages.Clear();
        entry->ExportWorkbook();

        entry->LoadTab(tab, false);
        entry->ImportWorkbook();
        EXPECT_EQ(Lines(), before) << tab;
        // The asset-class codes are not in a workbook.
        for (int r = 10; r <= 12; ++r) EXPECT_EQ(sheet.GetCellNote(S::kAssetTypeCol, r, 0), "");
        EXPECT_EQ(sheet.GetDroplistItems(S::kPalTypeCol, 12, 0).size(), 3);
        EXPECT_EQ(sheet.GetCellString(S::kUnitLineCol, S::kUnitLineRow, 0), "&L填报单位：江北省教育厅机关");
        EXPECT_EQ(messages.Texts(), (QStringList{kExported, kImported}));
        EXPECT_TRUE(entry->Changed());
        QFile::remove(workbook);
    }
}

TEST_F(SheetTransferTest, BlankWorkbookRowsAreNoLinesAndEmptyAmountsStayEmpty)
{
    // The detail sheet's layout with lines typed in elsewhere.
    CellBook book;
    ASSERT_TRUE(LoadCellTemplate(book, PathIn(S::TemplatePath(0))));
    book.SetRows(17, 0);
    book.SetCellString(S::kNameCol, 10, 0, QStringLiteral("甲"));
    book.SetCellDouble(S::kLineCol, 10, 0, 7);  // line numbers are not read
    book.SetCellDouble(S::kAmountCol, 10, 0, 10);
    book.SetCellString(S::kNameCol, 12, 0, QStringLiteral("乙"));  // no amount
    book.SetCellString(S::kMemoCol, 15, 0, QStringLiteral("只有备注"));
    book.SetCellDouble(S::kLineCol, 16, 0, 9);  // only a number: blank
    ASSERT_TRUE(ExportCellXlsx(book, workbook));

    OpenDataEntry(QStringLiteral("110130"));
    ASSERT_EQ(entry->ChangeTab(1), 1);
    entry->ImportWorkbook();
    EXPECT_EQ(Lines(), (QStringList{"甲|1|10.00||||||", "乙|2|||||||", "|3||||||只有备注|"}));
    EXPECT_EQ(messages.Texts(), QStringList{kImported});

    // A workbook without lines leaves the one empty line and still succeeds.
    CellBook small;
    ASSERT_TRUE(LoadCellTemplate(small, PathIn(S::TemplatePath(0))));
    small.SetRows(S::kFirstLineRow, 0);
    ASSERT_TRUE(ExportCellXlsx(small, workbook));
    messages.Clear();
    entry->ImportWorkbook();
    EXPECT_EQ(Lines(), QStringList{"|1|||||||"});
    EXPECT_EQ(sheet.GetDroplistItems(S::kDplTypeCol, 10, 0).size(), 3);
    EXPECT_EQ(messages.Texts(), QStringList{kImported});
}

// A workbook whose amounts the sheet would refuse if they were typed is refused whole, naming
// each cell, and the sheet stays as it was; "1,234.50" is a figure.
TEST_F(SheetTransferTest, AWorkbookWithAnAmountTheSheetRefusesIsNotTaken)
{
    const QString head = QStringLiteral("所选Excel文件中有本表不能接受的金额，未转入：\r\n");
    const QString noFigure = QStringLiteral("不是数值（“,”只用作每三位数字之间的分隔，小数点用“.”）");
    CellBook fix;
    ASSERT_TRUE(LoadCellTemplate(fix, PathIn(SBFixSheet::TemplatePath(0))));
    fix.SetCellString(SBFixSheet::AmountCol(false, 4), 9, 0, QStringLiteral("1,234.50"));
    fix.SetCellDouble(SBFixSheet::AmountCol(false, 5), 9, 0, 99999999999999.99);
    fix.SetCellString(SBFixSheet::AmountCol(true, 1), 10, 0, QStringLiteral("12,5"));
    ASSERT_TRUE(ExportCellXlsx(fix, workbook));

    OpenDataEntry(QStringLiteral("110130"));
    sheet.SetCellDouble(SBFixSheet::AmountCol(false, 4), 9, 0, 7);
    const QStringList before = Amounts(0);
    messages.Clear();
    entry->ImportWorkbook();
    EXPECT_EQ(messages.Texts(),
              QStringList{head +
                          "G9：第1项的“单位待处理数”“99999999999999.98”超出金额的范围（最多13位整数，即±9,999,999,"
                          "999,999.99）\r\nN10：第17项的“账面数”“12,5”" +
                          noFigure});
    EXPECT_EQ(messages.Last().style, kMsgExclamation);
    EXPECT_EQ(Amounts(0), before);
    EXPECT_FALSE(entry->Changed());

    fix.SetCellString(SBFixSheet::AmountCol(false, 5), 9, 0, QStringLiteral("9,999,999,999,999.99"));
    fix.ClearArea(SBFixSheet::AmountCol(true, 1), 10, SBFixSheet::AmountCol(true, 1), 10, 0, kCellClearContents);
    ASSERT_TRUE(ExportCellXlsx(fix, workbook));
    messages.Clear();
    entry->ImportWorkbook();
    EXPECT_EQ(messages.Texts(), QStringList{kImported});
    EXPECT_EQ(sheet.GetCellDouble(SBFixSheet::AmountCol(false, 4), 9, 0), 1234.5);
    EXPECT_EQ(sheet.GetCellDouble(SBFixSheet::AmountCol(false, 5), 9, 0), 9999999999999.99);

    // Detail lines are named as they would be numbered; a free text is no amount either.
    CellBook detail;
    ASSERT_TRUE(LoadCellTemplate(detail, PathIn(S::TemplatePath(0))));
    detail.SetRows(14, 0);
    detail.SetCellString(S::kNameCol, 10, 0, QStringLiteral("甲"));
    detail.SetCellString(S::kAmountCol, 10, 0, QStringLiteral("1,234.50"));
    detail.SetCellDouble(S::kAmountCol, 12, 0, 9999999999999.99);
    detail.SetCellString(S::kAmountCol, 13, 0, QStringLiteral("abc"));
    ASSERT_TRUE(ExportCellXlsx(detail, workbook));
    ASSERT_EQ(entry->ChangeTab(1), 1);
    const QStringList lines = Lines();
    messages.Clear();
    entry->ImportWorkbook();
    EXPECT_EQ(messages.Texts(),
              QStringList{head +
                          "C12：明细第2行的“申报损益金额”“9999999999999.99”超出金额的范围（最多12位整数，即±999,999,"
                          "999,999.99）\r\nC13：明细第3行的“申报损益金额”“abc”不是数值"});
    EXPECT_EQ(Lines(), lines);
    EXPECT_FALSE(entry->Changed());

    detail.SetCellString(S::kAmountCol, 12, 0, QStringLiteral("-999,999,999,999.99"));
    detail.ClearArea(S::kAmountCol, 13, S::kAmountCol, 13, 0, kCellClearContents);
    ASSERT_TRUE(ExportCellXlsx(detail, workbook));
    messages.Clear();
    entry->ImportWorkbook();
    EXPECT_EQ(messages.Texts(), QStringList{kImported});
    EXPECT_EQ(sheet.GetCellDouble(S::kAmountCol, 10, 0), 1234.5);
    EXPECT_EQ(sheet.GetCellDouble(S::kAmountCol, 11, 0), -999999999999.99);
}

// A formula cell brings the result the workbook holds for it; one whose result was never
// calculated holds no figure, and the workbook is refused by the cell's name, the stored amounts
// kept, on the declaration and the detail sheet alike.
TEST_F(SheetTransferTest, AFormulaWithoutItsResultIsRefusedLikeAnyTextThatIsNoFigure)
{
    const QString head = QStringLiteral("所选Excel文件中有本表不能接受的金额，未转入：\r\n");
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('110100', 0, '2', 8000)"));
    Line(QStringLiteral("110100"), 1, 0, QStringLiteral("复印机"), 12500, 0);
    CellBook fix, detail;
    ASSERT_TRUE(LoadCellTemplate(fix, PathIn(SBFixSheet::TemplatePath(0))));
    fix.SetFormula(3, 10, 0, QStringLiteral("100+200"));  // 现金's 账面数
    ASSERT_TRUE(LoadCellTemplate(detail, PathIn(S::TemplatePath(0))));
    detail.SetCellString(S::kNameCol, 10, 0, QStringLiteral("甲"));
    detail.SetFormula(S::kAmountCol, 10, 0, QStringLiteral("100+200"));
    const struct {
        int tab;
        CellBook& book;
        QString refusal;
        std::function<QString()> held;  // the amount the sheet shows
    } cases[] = {
        {0, fix, "C10：第2项的“账面数”“=100+200”不是数值", [this] { return sheet.GetCellString(3, 10, 0); }},
        {1, detail, "C10：明细第1行的“申报损益金额”“=100+200”不是数值",
         [this] { return sheet.GetCellString(S::kAmountCol, 10, 0); }},
    };
    OpenDataEntry(QStringLiteral("110100"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        ASSERT_EQ(entry->ChangeTab(c.tab), c.tab);
        const QString stored = c.held();
        ASSERT_TRUE(ExportCellXlsx(c.book, workbook));
        DropFormulaResults(workbook);
        messages.Clear();
        entry->ImportWorkbook();
        EXPECT_EQ(messages.Texts(), QStringList{head + c.refusal});
        EXPECT_EQ(c.held(), stored);
        EXPECT_FALSE(entry->Changed());

        ASSERT_TRUE(ExportCellXlsx(c.book, workbook));
        messages.Clear();
        entry->ImportWorkbook();
        EXPECT_EQ(messages.Texts(), QStringList{kImported});
        EXPECT_EQ(c.held(), "300.00");
    }
}

// A decimal comma after 0 and a text just past the top of the range are refused in a workbook as
// they are when typed; the figures taken come in whole cents, so the checks, the screen and the
// save agree on them and the save takes what the import took.
TEST_F(SheetTransferTest, AWorkbooksFiguresComeInWholeCentsAndTheSaveTakesThem)
{
    const QString head = QStringLiteral("所选Excel文件中有本表不能接受的金额，未转入：\r\n");
    const QString noFigure = QStringLiteral("不是数值（“,”只用作每三位数字之间的分隔，小数点用“.”）");
    CellBook fix;
    ASSERT_TRUE(LoadCellTemplate(fix, PathIn(SBFixSheet::TemplatePath(0))));
    const char* refused[] = {"0,125", "0,500", "-0,250", "00,125", "9999999999999.995"};
    for (int i = 0; i < 5; ++i) fix.SetCellString(SBFixSheet::AmountCol(false, 4), 9 + i, 0, QString::fromLatin1(refused[i]));
    ASSERT_TRUE(ExportCellXlsx(fix, workbook));
    OpenDataEntry(QStringLiteral("110100"));
    messages.Clear();
    entry->ImportWorkbook();
    EXPECT_EQ(messages.Texts(),
              QStringList{head + "F9：第1项的“单位已处理数”“0,125”" + noFigure + "\r\nF10：第2项的“单位已处理数”“0,500”" + noFigure +
                          "\r\nF11：第3项的“单位已处理数”“-0,250”" + noFigure + "\r\nF12：第4项的“单位已处理数”“00,125”" + noFigure +
                          "\r\nF13：第5项的“单位已处理数”“9999999999999.995”超出金额的范围（最多13位整数，即±9,999,999,999,999.99）"});
    EXPECT_FALSE(entry->Changed());

    for (int i = 0; i < 5; ++i) fix.ClearArea(SBFixSheet::AmountCol(false, 4), 9 + i, SBFixSheet::AmountCol(false, 4), 9 + i, 0, kCellClearContents);
    fix.SetCellDouble(SBFixSheet::AmountCol(false, 4), 9, 0, 0.125);
    fix.SetCellString(SBFixSheet::AmountCol(false, 4), 10, 0, QStringLiteral("0.125"));
    fix.SetCellDouble(SBFixSheet::AmountCol(false, 4), 11, 0, 999999999999.994);
    fix.SetCellString(SBFixSheet::AmountCol(false, 4), 12, 0, QStringLiteral("1,234.50"));
    ASSERT_TRUE(ExportCellXlsx(fix, workbook));
    messages.Clear();
    entry->ImportWorkbook();
    ASSERT_EQ(messages.Texts(), QStringList{kImported});
    for (const auto& [row, held] : {std::pair{9, 0.12}, {10, 0.12}, {11, 999999999999.99}, {12, 1234.5}})
        EXPECT_EQ(sheet.GetCellDouble(SBFixSheet::AmountCol(false, 4), row, 0), held) << row;
    messages.Clear();
    ASSERT_TRUE(entry->Save()) << messages.Texts().join(" / ").toStdString();
    EXPECT_EQ(Rows(QStringLiteral("select PJPOS, UNITARDDPL from TBLASDE where UNITID='110100' and RPTTYPE=0 order by PJPOS")),
              (QStringList{"1|0.12", "2|0.12", "3|999999999999.99", "4|1234.5"}));

    CellBook detail;
    ASSERT_TRUE(LoadCellTemplate(detail, PathIn(S::TemplatePath(0))));
    detail.SetRows(12, 0);
    detail.SetCellString(S::kNameCol, 10, 0, QStringLiteral("甲"));
    detail.SetCellDouble(S::kAmountCol, 10, 0, 999999999999.994);
    detail.SetCellString(S::kNameCol, 11, 0, QStringLiteral("乙"));
    detail.SetCellString(S::kAmountCol, 11, 0, QStringLiteral("0.125"));
    ASSERT_TRUE(ExportCellXlsx(detail, workbook));
    ASSERT_EQ(entry->ChangeTab(1), 1);
    messages.Clear();
    entry->ImportWorkbook();
    ASSERT_EQ(messages.Texts(), QStringList{kImported});
    EXPECT_EQ(sheet.GetCellDouble(S::kAmountCol, 10, 0), 999999999999.99);
    EXPECT_EQ(sheet.GetCellDouble(S::kAmountCol, 11, 0), 0.12);
    messages.Clear();
    ASSERT_TRUE(entry->Save()) << messages.Texts().join(" / ").toStdString();
    EXPECT_EQ(Rows(QStringLiteral("select PJID, DPMONEY from TBLDETAIL where UNITID='110100' and RPTTYPE=0 order by PJID")),
              (QStringList{"1|999999999999.99", "2|0.12"}));
}

TEST_F(SheetTransferTest, AFileThatIsNoWorkbookOrACancelledDialogChangesNothing)
{
    Line(QStringLiteral("110100"), 1, 0, QStringLiteral("复印机"), 12500, 0);
    OpenDataEntry(QStringLiteral("110100"));
    ASSERT_EQ(entry->ChangeTab(1), 1);
    const QStringList before = Lines();

    QFile bad(workbook);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a workbook");
    bad.close();
    entry->ImportWorkbook();
    EXPECT_EQ(messages.Texts(), QStringList{kNotImported});
    EXPECT_EQ(messages.Last().style, kMsgExclamation);
    EXPECT_EQ(Lines(), before);
    EXPECT_FALSE(entry->Changed());

    messages.Clear();
    workbook.clear();
    entry->ImportWorkbook();
    entry->ExportWorkbook();
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_EQ(Lines(), before);
    EXPECT_EQ(progress.last(), "");
}

TEST_F(SheetTransferTest, AnExistingFileIsOverwrittenOnlyWhenTheUserSaysSo)
{
    OpenDataEntry(QStringLiteral("110100"));
    QFile old(workbook);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    messages.Answer(kAnswerNo);
    entry->ExportWorkbook();
    EXPECT_EQ(messages.Texts(), QStringList{"文件已存在,是否覆盖"});
    EXPECT_EQ(QFileInfo(workbook).size(), 3);

    messages.Clear();
    messages.Answer(kAnswerYes);
    entry->ExportWorkbook();
    EXPECT_EQ(messages.Texts(), (QStringList{"文件已存在,是否覆盖", kExported}));
    CellBook back;
    ASSERT_TRUE(ImportCellXlsx(back, workbook));
    EXPECT_EQ(back.GetCellString(1, 9, 0), SBFixSheet::ItemName(0, 1));

    // A folder that cannot be written.
    messages.Clear();
    workbook = out.filePath(QStringLiteral("无此目录/表.xlsx"));
    entry->ExportWorkbook();
    EXPECT_EQ(messages.Texts(), QStringList{"转出Excel文件失败，请确认Excel文件未被打开"});
    EXPECT_TRUE(sheet.IsColHidden(0, 0));
}

TEST_F(SheetTransferTest, AFilledDetailSheetPrintsWithoutItsLastColumn)
{
    for (int n = 1; n <= 60; ++n) Line(QStringLiteral("110100"), n, 0, QStringLiteral("物品%1").arg(n), 100.0 * n, n % 2);
    OpenDataEntry(QStringLiteral("110100"));
    ASSERT_EQ(entry->ChangeTab(1), 1);
    const QString pdf = out.filePath(QStringLiteral("明细表.pdf"));
    int pages = 0;
    bool lastHidden = false;
    onPrint = [&](const CellBook& book, int s) {
        lastHidden = book.IsColHidden(S::kDplTypeCol, s);
        pages = PrintCellSheetToPdf(book, s, pdf);
    };
    entry->Print(false);
    EXPECT_GE(pages, 2);
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    EXPECT_TRUE(lastHidden);
    EXPECT_FALSE(sheet.IsColHidden(S::kDplTypeCol, 0));
    EXPECT_EQ(sheet.PrintOption(), 1);
    EXPECT_EQ(sheet.PageSetup(), (std::array<int, 4>{1, 1, 0, 0}));

    // A declaration sheet prints whole; preview goes the same way.
    ASSERT_EQ(entry->ChangeTab(0), 0);
    entry->Print(true);
    EXPECT_FALSE(lastHidden);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[1], (std::pair<int, bool>{0, true}));
}

// The shape of each page of a PDF file, in order: "landscape" or "portrait".
QStringList PageShapes(const QString& pdf)
{
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("unreadable")};
    static const QRegularExpression box(QStringLiteral(R"(/MediaBox \[0 0 ([\d.]+) ([\d.]+)\])"));
    QStringList shapes;
    for (const QRegularExpressionMatch& m : box.globalMatch(QString::fromLatin1(f.readAll())))
        shapes << (m.captured(1).toDouble() > m.captured(2).toDouble() ? QStringLiteral("landscape")
                                                                       : QStringLiteral("portrait"));
    return shapes;
}

// A declaration sheet, wider than tall, prints on landscape pages; a filled detail sheet, taller
// than wide, on portrait ones; one PDF holding both turns its pages with each sheet. The picture of
// a page (the help's) has the shape of the printed page.
TEST_F(SheetTransferTest, AWideSheetPrintsOnLandscapePages)
{
    for (int n = 1; n <= 60; ++n)
        Line(QStringLiteral("110100"), n, 0, QStringLiteral("物品%1").arg(n), 100.0 * n, n % 2);
    OpenDataEntry(QStringLiteral("110100"));
    const auto print = [&](int tab, const QString& name) {
        EXPECT_EQ(entry->ChangeTab(tab), tab);
        const QString pdf = out.filePath(name);
        onPrint = [&](const CellBook& book, int s) { EXPECT_GT(PrintCellSheetToPdf(book, s, pdf), 0); };
        entry->Print(false);
        return PageShapes(pdf);
    };
    EXPECT_EQ(print(0, QStringLiteral("申报表.pdf")), QStringList{"landscape"});
    EXPECT_EQ(print(1, QStringLiteral("明细表.pdf")), (QStringList{"portrait", "portrait"}));

    const QString both = out.filePath(QStringLiteral("两表.pdf"));
    CellPdfDocument pdf(both, QStringLiteral("两表"));
    std::vector<int> pages;
    QImage page;
    onPrint = [&](const CellBook& book, int s) {
        pages.push_back(pdf.AddSheet(book, s));
        if (page.isNull()) page = CellSheetPagePicture(book, s, 0, 96);
    };
    for (const int tab : {0, 1, 0}) {
        ASSERT_EQ(entry->ChangeTab(tab), tab);
        entry->Print(false);
    }
    ASSERT_TRUE(pdf.Finish());
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 1}));
    EXPECT_EQ(PageShapes(both), (QStringList{"landscape", "portrait", "portrait", "landscape"}));
    EXPECT_GT(page.width(), page.height());
}

// The detail lines of each page of a plan, "first-last".
QStringList PageLines(const CellPagePlan& plan)
{
    QStringList pages;
    for (const std::vector<int>& rows : plan.pages) {
        std::vector<int> lines;
        for (int r : rows)
            if (r >= S::kFirstLineRow) lines.push_back(S::LineOfRow(r));
        pages << (lines.empty() ? QStringLiteral("-")
                                : QStringLiteral("%1-%2").arg(lines.front()).arg(lines.back()));
    }
    return pages;
}

// What the preview window shows of a sheet: its number of pages and the shape of its page.
std::pair<int, QPageLayout::Orientation> Previewed(const CellBook& book, int sheet)
{
    std::pair<int, QPageLayout::Orientation> shown{-1, QPageLayout::Portrait};
    ScopedModalRunner runner([&](QDialog& d) {
        if (auto* preview = d.findChild<QPrintPreviewWidget*>()) {
            preview->updatePreview();
            shown = {preview->pageCount(), preview->orientation()};
        }
        return int(QDialog::Rejected);
    });
    PreviewCellSheet(book, sheet, nullptr, {});
    return shown;
}

// The detail lines of each page ("first-last") that a detail sheet takes on A4 with margins of
// 10 mm, counted from its rows: the titles above the lines on every page, below them as many lines
// as the page's height holds once a sheet wider than the page is brought to its width.
QStringList DetailPageLines(const CellBook& book, int sheet, QPageLayout::Orientation shape)
{
    const double mm = 96 / 25.4;  // the sheet's pixels
    const bool turned = shape == QPageLayout::Landscape;
    const double across = (turned ? 277 : 190) * mm, down = (turned ? 190 : 277) * mm;
    int width = 0, titles = 0, lines = 0, lineHeight = 0;
    for (int c = 1; c < book.GetCols(sheet); ++c)
        if (!book.IsColHidden(c, sheet)) width += book.GetColWidth(1, c, sheet);
    for (int r = 1; r < book.GetRows(sheet); ++r) {
        if (book.IsRowHidden(r, sheet)) continue;
        const int h = book.GetRowHeight(1, r, sheet);
        if (r < S::kFirstLineRow) titles += h;
        else if (++lines == 1) lineHeight = h;
        else EXPECT_EQ(h, lineHeight) << "line " << S::LineOfRow(r);
    }
    const int perPage = int((down / std::min(1.0, across / width) - titles) / lineHeight);
    QStringList pages;
    for (int first = 1; first <= lines; first += perPage)
        pages << QStringLiteral("%1-%2").arg(first).arg(std::min(lines, first + perPage - 1));
    return pages;
}

// The preview shows the pages the paper gets: a 110-line detail sheet takes as many pages on
// screen as in the printout, each as many lines as its rows fill, on portrait pages and, once its
// columns make it wider than tall, on landscape ones.
TEST_F(SheetTransferTest, ThePreviewBreaksPagesWhereThePrintoutDoes)
{
    for (int n = 1; n <= 110; ++n)
        Line(QStringLiteral("110100"), n, 0, QStringLiteral("物品%1").arg(n), 100.0 * n, n % 2);
    OpenDataEntry(QStringLiteral("110100"));
    ASSERT_EQ(entry->ChangeTab(1), 1);
    for (const auto shape : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        const QString name = shape == QPageLayout::Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
        SCOPED_TRACE(name.toStdString());
        if (shape == QPageLayout::Landscape) {
            // A little wider than tall: turned, scaled to the page's width, and still on two pages.
            int height = 0, cols = 0;
            for (int r = 1; r < sheet.GetRows(0); ++r) height += sheet.IsRowHidden(r, 0) ? 0 : sheet.GetRowHeight(1, r, 0);
            for (int c = 1; c < sheet.GetCols(0); ++c) cols += sheet.IsColHidden(c, 0) ? 0 : 1;
            for (int c = 1; c < sheet.GetCols(0); ++c) sheet.SetColWidth(1, height * 6 / 5 / cols, c, 0);
        }
        const QString pdf = out.filePath(name + QStringLiteral(".pdf"));
        std::pair<int, QPageLayout::Orientation> screen;
        CellPagePlan paper;
        QStringList pages;
        int printedPages = 0;
        onPrint = [&](const CellBook& book, int s) {
            screen = Previewed(book, s);
            pages = DetailPageLines(book, s, shape);
            paper = PlanCellSheetPages(book, s, CellSheetPageLayout(book, s));
            printedPages = PrintCellSheetToPdf(book, s, pdf);
        };
        entry->Print(true);
        ASSERT_GE(pages.size(), 2);
        ASSERT_EQ(pages.last().section(QLatin1Char('-'), 1), "110");
        EXPECT_EQ(screen, std::make_pair(int(pages.size()), shape));
        EXPECT_EQ(printedPages, pages.size());
        EXPECT_EQ(PageShapes(pdf), QStringList(pages.size(), name));
        EXPECT_EQ(PageLines(paper), pages);
    }
}

// The streams of a PDF file (page contents, fonts, pictures), inflated where they are deflated,
// as QPdfWriter's are.
QList<QByteArray> PdfStreams(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray pdf = f.readAll();
    QList<QByteArray> streams;
    static const QRegularExpression start(QStringLiteral(R"(>>\s*stream\r?\n)"));
    for (auto it = start.globalMatch(QString::fromLatin1(pdf)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype body = m.capturedEnd(), end = pdf.indexOf("endstream", body);
        if (end < 0) break;
        const QByteArray data = pdf.mid(body, end - body);
        const bool deflated = pdf.mid(pdf.lastIndexOf("<<", m.capturedStart()), body).contains("/FlateDecode");
        // qUncompress takes the size first; a guess too small is grown.
        streams << (deflated ? qUncompress(QByteArray("\0\0\x10\0", 4) + data) : data);
    }
    return streams;
}

// How many triangles the PDF fills, its paths read from the page contents: a drop-down's arrow is
// one; texts, cell backgrounds (rectangles), borders and ticks (lines) are none.
int FilledTriangles(const QString& path)
{
    int triangles = 0;
    for (const QByteArray& stream : PdfStreams(path)) {
        std::vector<std::vector<std::pair<double, double>>> subpaths;
        std::vector<double> operands;
        for (const QByteArray& token : stream.simplified().split(' ')) {
            bool number = false;
            const double value = token.toDouble(&number);
            if (number) {
                operands.push_back(value);
                continue;
            }
            const auto point = [&] { return std::pair{operands.at(operands.size() - 2), operands.back()}; };
            if (token == "m" && operands.size() >= 2) subpaths.push_back({point()});
            else if (token == "l" && operands.size() >= 2 && !subpaths.empty()) subpaths.back().push_back(point());
            else if (token == "re") subpaths.push_back({});  // a rectangle: no triangle
            else if (token == "f" || token == "F" || token == "f*" || token == "B" || token == "B*" || token == "b" ||
                     token == "b*" || token == "S" || token == "s" || token == "n") {
                const bool filled = token != "S" && token != "s" && token != "n";
                for (auto& points : subpaths) {
                    if (points.size() > 1 && points.back() == points.front()) points.pop_back();  // closed by hand
                    if (filled && points.size() == 3) ++triangles;
                }
                subpaths.clear();
            }
            operands.clear();
        }
    }
    return triangles;
}

// Paper shows no furniture of the sheet's controls: a printed detail sheet has no drop-down arrow
// on its lines, filled or empty, where the screen shows one in each drop-down cell.
TEST_F(SheetTransferTest, APrintedDetailSheetHasNoDropDownArrows)
{
    Line(QStringLiteral("110100"), 1, 0, QStringLiteral("物品1"), 100, 0);
    Line(QStringLiteral("110100"), 2, 0, QStringLiteral("物品2"), 200, 1);
    OpenDataEntry(QStringLiteral("110100"));
    ASSERT_EQ(entry->ChangeTab(1), 1);
    sheet.MoveToCell(S::kAmountCol, S::kFirstLineRow + 1, 0);
    entry->Editing().AddDetailRow();
    ASSERT_TRUE(sheet.GetCellString(S::kNameCol, S::kFirstLineRow + 2, 0).isEmpty());
    const QString paper = out.filePath(QStringLiteral("明细表.pdf"));
    onPrint = [&](const CellBook& book, int s) { EXPECT_GT(PrintCellSheetToPdf(book, s, paper), 0); };
    entry->Print(false);
    EXPECT_EQ(FilledTriangles(paper), 0);

    // The sheet as the screen shows it, drawn into a PDF: an arrow in each of the two drop-down
    // columns of the three lines.
    const QString screen = out.filePath(QStringLiteral("屏幕.pdf"));
    {
        CellView view(&sheet);
        view.resize(1200, 600);
        QPdfWriter writer(screen);
        QPainter painter(&writer);
        view.render(&painter);
    }
    EXPECT_EQ(FilledTriangles(screen), 6);
}

// 打印 in the entry, query and collection-status windows: a cancelled dialog says nothing; a
// failure says so with its cause; without a printer the clerk is asked for a PDF file, as in the
// batch print, and told where the printout went.
TEST_F(SheetTransferTest, EverySheetWindowPrintsTheSameWay)
{
    OpenDataEntry(QStringLiteral("110100"));
    ASSERT_EQ(entry->ChangeTab(1), 1);
    CellBook queryBook, statusBook;
    DataQuery::Hooks queryHooks;
    queryHooks.printing = PrintHooks();
    DataQuery query(queryBook, gCurUnit.Ref(), std::move(queryHooks));
    query.Open();
    CollectionStatus::Hooks statusHooks;
    statusHooks.printing = PrintHooks();
    CollectionStatus status(statusBook, std::move(statusHooks));
    status.Open();
    const struct Window {
        const char* name;
        std::function<void()> print;
        QString pdfName;
        QStringList printed;  // what a printout that went to the printer says
    } windows[] = {
        {"data entry", [&] { entry->Print(false); }, "行政单位申报处理明细表.pdf", {}},
        {"query", [&] { query.Print(false); }, "行政单位资产核实申报表.pdf", {kSentToPrinter}},
        {"collection status", [&] { status.Print(); }, "单位上报情况查询.pdf", {}},
    };
    const QString pdf = out.filePath(QStringLiteral("打印.pdf"));
    const struct Case {
        const char* name;
        bool printer;
        PrintOutcome outcome;
        QString chosenPdf;
        bool pdfWritten;
        QStringList texts;  // beside the printed ones
    } cases[] = {
        {"printed", true, PrintOutcome::Printed, {}, false, {}},
        {"cancelled", true, PrintOutcome::Cancelled, {}, false, {}},
        {"failed", true, PrintOutcome::Failed, {}, false, {"打印未能完成：卡纸"}},
        {"no printer, PDF", false, PrintOutcome::Printed, pdf, true, {kSavedAsPdf + QDir::toNativeSeparators(pdf)}},
        {"no printer, dialog cancelled", false, PrintOutcome::Printed, {}, false, {}},
    };
    for (const Window& w : windows)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ": " + c.name);
            QFile::remove(pdf);
            messages.Clear();
            printed.clear();
            offeredPdf.clear();
            hasPrinter = c.printer;
            printOutcome = c.outcome;
            printFailure = QStringLiteral("卡纸");
            pdfFile = c.chosenPdf;
            w.print();
            EXPECT_EQ(messages.Texts(), c.outcome == PrintOutcome::Printed && c.printer ? w.printed : c.texts);
            EXPECT_EQ(printed.size(), c.printer ? 1u : 0u);
            EXPECT_EQ(offeredPdf, c.printer ? QStringList() : QStringList{w.pdfName});
            EXPECT_EQ(QFileInfo(pdf).size() > 1000, c.pdfWritten);
        }
}

TEST_F(SheetTransferTest, AWorkbookOfAnotherLayoutIsRefusedOnEveryEntryTab)
{
    // The audit-result list, whose numbers would land in the value cells.
    CellBook list;
    InitCheckCell(list, false, false, false, false, false);
    CheckCell::FillOrAdd(list, {QStringLiteral("江北省教育厅机关"), QStringLiteral("表"), QStringLiteral("12"),
                                QStringLiteral("3"), QStringLiteral("应等于"), CheckCell::kInTable});
    const QString auditList = out.filePath(QStringLiteral("审核结果.xlsx"));
    ASSERT_TRUE(ExportCellXlsx(list, auditList));
    const QString listTitle = CheckCell::Titles().at(0);

    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('110100', 0, '2', 100)"));
    Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('110100', 1, '2', 200)"));
    for (const int kind : {0, 1}) Line(QStringLiteral("110100"), 1, kind, QStringLiteral("复印机"), 12500, 0);
    const auto snapshot = [this] {
        QStringList cells{QString::number(sheet.GetRows(0))};
        for (int r = 1; r < sheet.GetRows(0); ++r)
            for (int c = 1; c < sheet.GetCols(0); ++c) cells << sheet.GetCellString(c, r, 0);
        return cells;
    };
    struct Case {
        bool detailWindow;
        int tab;
        QString title;
    } cases[] = {
        {false, 0, SBFixSheet::Title(0)},   {false, 1, SBFloatSheet::Title(0)}, {false, 2, SBFixSheet::Title(1)},
        {false, 3, SBFloatSheet::Title(1)}, {true, 0, SBFloatSheet::Title(0)},  {true, 1, SBFloatSheet::Title(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString() + (c.detailWindow ? " 初始化" : " 数据录入"));
        c.detailWindow ? static_cast<DataEntry&>(OpenDetailEntry(QStringLiteral("110100")))
                       : OpenDataEntry(QStringLiteral("110100"));
        ASSERT_EQ(entry->ChangeTab(c.tab), c.tab);
        const QStringList before = snapshot();
        messages.Clear();
        workbook = auditList;
        entry->ImportWorkbook();
        ASSERT_EQ(messages.boxes.size(), 1u);
        EXPECT_EQ(messages.Last().style, kMsgExclamation);
        EXPECT_TRUE(messages.Last().text.startsWith(QStringLiteral("所选Excel文件与本表格式不符，未转入：\r\nA1应为“") +
                                                    c.title + QStringLiteral("”，文件中为“") + listTitle +
                                                    QStringLiteral("”\r\n")))
            << messages.Last().text.toStdString();
        EXPECT_EQ(snapshot(), before);
        EXPECT_FALSE(entry->Changed());
    }

    // The other kind's sheet: its title and item names differ, the first few are named.
    OpenDataEntry(QStringLiteral("110100"));
    workbook = out.filePath(QStringLiteral("行政.xlsx"));
    entry->ExportWorkbook();
    ASSERT_EQ(entry->ChangeTab(2), 2);
    const QStringList before = snapshot();
    messages.Clear();
    entry->ImportWorkbook();
    const QStringList lines = messages.Last().text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[1], QStringLiteral("A1应为“事业单位资产核实申报表”，文件中为“行政单位资产核实申报表”"));
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("……共"))) << lines[6].toStdString();
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(entry->Changed());
}

TEST_F(SheetTransferTest, TheEmptySheetFilledInByHandImports)
{
    OpenDataEntry(QStringLiteral("110130"));
    ASSERT_EQ(entry->ChangeTab(2), 2);
    entry->ExportWorkbook();
    // Filled in elsewhere and saved again: amounts typed in, a heading with spaces around it, the
    // unit line rewritten.
    CellBook byHand;
    ASSERT_TRUE(ImportCellXlsx(byHand, workbook));
    byHand.SetCellDouble(SBFixSheet::AmountCol(false, 1), 10, 0, 4321.5);
    byHand.SetCellDouble(SBFixSheet::AmountCol(true, 9), 36, 0, 77);
    byHand.SetCellString(1, 6, 0, QStringLiteral(" 项目 "));
    byHand.SetCellString(SBFixSheet::kUnitLineCol, SBFixSheet::kUnitLineRow, 0, QStringLiteral("填报单位：电教馆"));
    ASSERT_TRUE(ExportCellXlsx(byHand, workbook));
    messages.Clear();
    entry->ImportWorkbook();
    EXPECT_EQ(messages.Texts(), QStringList{kImported});
    EXPECT_EQ(sheet.GetCellDouble(SBFixSheet::AmountCol(false, 1), 10, 0), 4321.5);
    EXPECT_EQ(sheet.GetCellDouble(SBFixSheet::AmountCol(true, 9), 36, 0), 77);
    EXPECT_TRUE(entry->Changed());
}
