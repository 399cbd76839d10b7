#include "NamedControl.h"
#include "../support/RecordingMeter.h"
#include "EntryFixture.h"

#include "appcore/Globals.h"
#include "cellui/CellPrint.h"
#include "cellui/CellView.h"
#include "windows/query/BatchPrint.h"
#include "windows/query/BatchPrintWindow.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>

namespace {

const QString kSent = QStringLiteral("数据已发往打印机处理");

}  // namespace

class BatchPrintTest : public EntryTest {
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('11014110', 0, '2', 100)"));
        Exec(QStringLiteral("insert into TBLASDE (UNITID, RPTTYPE, PJPOS, BOOKVALUE) values ('11014120', 1, '2', 2000)"));
        Line(QStringLiteral("11014110"), 1, 0, QStringLiteral("实验中学的车"), -90000, 1, QStringLiteral("2"));
        Line(QStringLiteral("11014120"), 1, 1, QStringLiteral("特教学校的琴"), 3000, 0, QStringLiteral("0"));
        MakeCurrent(QStringLiteral("110141"));
        BatchPrint::Hooks hooks;
        hooks.status = [this](const QString& text) { progress << text; };
        hooks.pickUnit = [this] { return pickedUnit; };
        // Each printout becomes a PDF named by its order; what the sheet showed is kept.
        hooks.print = [this](const CellBook& book, int s, bool) {
            const QString pdf = PathIn(QStringLiteral("print-%1.pdf").arg(printouts.size() + 1));
            if (PrintCellSheetToPdf(book, s, pdf) < 1) return false;
            printouts.push_back(Shown(book, false));
            return printWorks;
        };
        // Each preview keeps what its sheets showed; its 打印 pressed when printFromPreview.
        hooks.preview = [this](const std::vector<const CellBook*>& books, const std::function<bool()>& print) {
            ++previews;
            for (const CellBook* book : books) printouts.push_back(Shown(*book, true));
            if (printFromPreview) printedFromPreview = print();
        };
        hooks.hasPrinter = [this] { return hasPrinter; };
        hooks.choosePdf = [this](const QString& fileName) {
            pdfOffered << fileName;
            return pdfAnswer;
        };
        batch = std::make_unique<BatchPrint>(engine, gCurUnit.Ref(), meter, std::move(hooks));
    }
    void TearDown() override
    {
        batch.reset();
        EntryTest::TearDown();
    }
    struct Printout {
        QString unitLine;
        bool preview;
        bool lastColumnHidden;
        QStringList lines;
    };
    // What a sheet shows: its unit line, whether its last column is hidden, item 1 of a
    // declaration and the first line of a detail sheet.
    static Printout Shown(const CellBook& book, bool preview)
    {
        const int last = book.GetCols(0) - 1;
        const QString declarationLine = book.GetCellString(1, 4, 0);
        Printout p{declarationLine.startsWith(QLatin1String("&L")) ? declarationLine : book.GetCellString(1, 6, 0), preview,
                   book.IsColHidden(last, 0), {}};
        p.lines << book.GetCellString(3, 9, 0) << book.GetCellString(14, 9, 0) << book.GetCellString(1, 10, 0);
        return p;
    }

    CellBook engine;
    RecordingMeter meter;
    std::unique_ptr<BatchPrint> batch;
    std::pair<QString, QString> pickedUnit;
    std::vector<Printout> printouts;
    bool printWorks = true;
    int previews = 0;
    bool printFromPreview = false, printedFromPreview = false;
    // A machine without a printer, and what its PDF question offers and is answered.
    bool hasPrinter = true;
    QStringList pdfOffered;
    QString pdfAnswer;
};

// The printouts as the local file and a real server fill them, on the same demo data.
class BatchPrintOnEveryKind : public BatchPrintTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, BatchPrintOnEveryKind, ::testing::Values(0, kDBTypePostgreSql), DatabaseKindName);

TEST_P(BatchPrintOnEveryKind, PrintsTheFourSheetsOfEveryReportingUnitToPdf)
{
    EXPECT_EQ(batch->UnitText(), QStringLiteral("[110141]江北省教育厅直属学校汇总"));
    batch->PrintRun();
    EXPECT_EQ(messages.Texts(), (QStringList{"本次共有2个单位打印，是否继续？", kSent}));
    ASSERT_EQ(printouts.size(), 8u);
    const QString school1 = QStringLiteral("&L填报单位：江北省实验中学"), school2 = QStringLiteral("&L填报单位：江北省特殊教育学校");
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(printouts[i].unitLine, i < 4 ? school1 : school2) << i;
        EXPECT_FALSE(printouts[i].preview);
        // The detail sheets (2nd and 4th) go to paper without their handling column.
        EXPECT_EQ(printouts[i].lastColumnHidden, i % 2 == 1) << i;
        EXPECT_TRUE(QFile(PathIn(QStringLiteral("print-%1.pdf").arg(i + 1))).size() > 0) << i;
    }
    EXPECT_EQ(printouts[0].lines[0], QStringLiteral("100.00"));  // 行政 declaration of the first school
    EXPECT_EQ(printouts[1].lines[2], QStringLiteral("实验中学的车"));
    EXPECT_EQ(printouts[6].lines[0], QStringLiteral("2,000.00"));  // 事业 declaration of the second
    EXPECT_EQ(printouts[7].lines[2], QStringLiteral("特教学校的琴"));
    EXPECT_FALSE(engine.IsColHidden(engine.GetCols(0) - 1, 0));  // shown again afterwards
    EXPECT_EQ(meter.Maximum(), 2);
    EXPECT_EQ(meter.values, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_TRUE(progress.contains(QStringLiteral("获取单位列表...")));
    EXPECT_TRUE(progress.contains(QStringLiteral("正在载入事业单位申报处理资产损益、资金挂账事项明细表...")));
    EXPECT_EQ(progress.last(), QString());
}

TEST_F(BatchPrintTest, RunsThatPrintNothingSayWhy)
{
    // No to the count question.
    messages.Answer(kAnswerNo);
    batch->PrintRun();
    EXPECT_EQ(messages.Texts(), (QStringList{"本次共有2个单位打印，是否继续？"}));
    EXPECT_EQ(meter.Value(), 0);
    // No kind ticked: refused before anything else.
    messages.Clear();
    batch->SetAdministrative(false);
    batch->SetInstitution(false);
    batch->PrintRun();
    batch->PreviewRun();
    EXPECT_EQ(messages.Texts(), (QStringList{"至少选择一项行政或事业单位性质", "至少选择一项行政或事业单位性质"}));
    // A picker that never confirmed a unit.
    messages.Clear();
    batch->PickUnit();
    EXPECT_EQ(batch->UnitText(), QStringLiteral("[]"));
    batch->PrintRun();
    EXPECT_EQ(messages.Texts(), (QStringList{"请选择单位!"}));
    // A unit without reporting units.
    messages.Clear();
    Exec(QStringLiteral("insert into TBLUNIT (UNITID, UNITNAME, UNITTYPE, GRADE, FATHERID) values ('110160', '空汇总', '1', 1, '1101')"));
    pickedUnit = {QStringLiteral("110160"), QStringLiteral("空汇总")};
    batch->PickUnit();
    batch->SetAdministrative(true);
    batch->PrintRun();
    EXPECT_EQ(messages.Texts(), (QStringList{"所选单位下没有填报单位"}));
    EXPECT_TRUE(printouts.empty());
}

TEST_F(BatchPrintTest, AFailedPrintoutEndsTheRunWithoutTheSentNotice)
{
    printWorks = false;
    batch->PrintRun();
    EXPECT_EQ(printouts.size(), 1u);
    EXPECT_EQ(messages.Texts(), (QStringList{"本次共有2个单位打印，是否继续？", "CMDPRINT错误：打印未能完成"}));
    EXPECT_EQ(messages.Last().title, QStringLiteral("提示"));
}

// The pages of a PDF file.
static int PdfPages(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return int(QString::fromLatin1(f.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b"))));
}

TEST_F(BatchPrintTest, WithoutAPrinterTheRunGoesIntoOnePdfFileAskedForOnce)
{
    hasPrinter = false;
    pdfAnswer = PathIn(QStringLiteral("报表.pdf"));
    batch->PrintRun();
    EXPECT_EQ(pdfOffered, QStringList{"报表打印.pdf"});
    EXPECT_TRUE(printouts.empty());  // the printer is not asked
    EXPECT_EQ(messages.Texts(),
              (QStringList{"本次共有2个单位打印，是否继续？",
                           "没有可用的打印机，打印内容已保存到PDF文件：" + QDir::toNativeSeparators(pdfAnswer)}));
    // Eight sheets, each from a page of its own.
    EXPECT_GE(PdfPages(pdfAnswer), 8);
    EXPECT_EQ(meter.values, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_FALSE(engine.IsColHidden(engine.GetCols(0) - 1, 0));
    const int allPages = PdfPages(pdfAnswer);

    // One unit, one kind: its two sheets.
    messages.Clear();
    pdfOffered.clear();
    pickedUnit = {QStringLiteral("11014110"), QStringLiteral("江北省实验中学")};
    batch->PickUnit();
    batch->SetInstitution(false);
    pdfAnswer = PathIn(QStringLiteral("实验中学.pdf"));
    batch->PrintRun();
    EXPECT_EQ(pdfOffered.size(), 1);
    EXPECT_GE(PdfPages(pdfAnswer), 2);
    EXPECT_LT(PdfPages(pdfAnswer), allPages);
}

TEST_F(BatchPrintTest, WithoutAPrinterACancelledOrUnwritableFileEndsTheRun)
{
    hasPrinter = false;
    // Cancelled: nothing printed, nothing more said.
    batch->PrintRun();
    EXPECT_EQ(pdfOffered.size(), 1);
    EXPECT_EQ(messages.Texts(), QStringList{"本次共有2个单位打印，是否继续？"});
    EXPECT_EQ(meter.Value(), 0);

    // A folder that is not there: the message names the file and why, and no file is left.
    messages.Clear();
    pdfAnswer = PathIn(QStringLiteral("无此目录/报表.pdf"));
    batch->PrintRun();
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_TRUE(messages.Last().text.startsWith(QStringLiteral("CMDPRINT错误：PDF文件“") +
                                                QDir::toNativeSeparators(pdfAnswer) + QStringLiteral("”不能写入：上级文件夹不存在")))
        << messages.Last().text.toStdString();
    EXPECT_FALSE(QFile::exists(pdfAnswer));
    EXPECT_TRUE(printouts.empty());

    // Preview needs no printer and asks for no file.
    messages.Clear();
    pdfOffered.clear();
    batch->SetInstitution(false);
    pickedUnit = {QStringLiteral("11014110"), QStringLiteral("江北省实验中学")};
    batch->PickUnit();
    batch->PreviewRun();
    EXPECT_TRUE(pdfOffered.isEmpty());
    EXPECT_EQ(printouts.size(), 2u);
}

// The preview shows the chosen sheets that hold rows, unit after unit, together: no empty sheet,
// no question between them; its 打印 prints them as a print run does.
TEST_F(BatchPrintTest, PreviewShowsTheSheetsThatHoldRowsTogether)
{
    const QString school1 = QStringLiteral("&L填报单位：江北省实验中学"), school2 = QStringLiteral("&L填报单位：江北省特殊教育学校");
    struct Case {
        QString unit;
        bool xz, sy;
        QStringList lines;  // per sheet shown: its unit line and its figure or first line
    } cases[] = {
        {"11014110", true, true, {school1 + "|100.00", school1 + "|实验中学的车"}},  // no institution rows
        {"11014110", false, true, {}},
        {"110141", true, true,
         {school1 + "|100.00", school1 + "|实验中学的车", school2 + "|2,000.00", school2 + "|特教学校的琴"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit.toStdString() + (c.xz ? " 行政" : "") + (c.sy ? " 事业" : ""));
        messages.Clear();
        printouts.clear();
        previews = 0;
        pickedUnit = {c.unit, QStringLiteral("单位")};
        batch->PickUnit();
        batch->SetAdministrative(c.xz);
        batch->SetInstitution(c.sy);
        batch->PreviewRun();
        // Here each unit's declaration sheet comes with its detail sheet after it.
        QStringList shown;
        for (size_t i = 0; i < printouts.size(); ++i) {
            const Printout& p = printouts[i];
            const bool detail = i % 2 == 1;
            EXPECT_TRUE(p.preview);
            // A detail sheet's handling column is for the program, not for the paper.
            EXPECT_EQ(p.lastColumnHidden, detail) << i;
            shown << p.unitLine + '|' + p.lines[detail ? 2 : 0];
        }
        EXPECT_EQ(shown, c.lines);
        EXPECT_EQ(previews, c.lines.isEmpty() ? 0 : 1);
        EXPECT_EQ(messages.Texts(), c.lines.isEmpty() ? QStringList{"所选单位没有所选性质的报表数据，没有可预览的报表"}
                                                       : QStringList{});
    }
    // 打印 in the preview: every sheet it shows, to the printer, and the notice.
    messages.Clear();
    printouts.clear();
    printFromPreview = true;
    batch->PreviewRun();
    EXPECT_TRUE(printedFromPreview);
    ASSERT_EQ(printouts.size(), 8u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(printouts[i + 4].unitLine, printouts[i].unitLine) << i;
        EXPECT_FALSE(printouts[i + 4].preview);
        EXPECT_TRUE(QFile(PathIn(QStringLiteral("print-%1.pdf").arg(i + 5))).size() > 0) << i;
    }
    EXPECT_EQ(messages.Texts(), QStringList{kSent});
    EXPECT_TRUE(meter.values.empty());
}

TEST_F(BatchPrintTest, TheWindowShowsTheCurrentUnitAndKeepsItsEngineHidden)
{
    BatchPrintWindow w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("报表打印"));
    EXPECT_EQ(Named<QLineEdit>(w, "TxtUnit")->text(), QStringLiteral("[110141]江北省教育厅直属学校汇总"));
    EXPECT_TRUE(Named<QLineEdit>(w, "TxtUnit")->isReadOnly());
    // The bar is empty before a run, not a full busy bar.
    EXPECT_LT(Named<QProgressBar>(w, "PB")->minimum(), Named<QProgressBar>(w, "PB")->maximum());
    EXPECT_EQ(Named<QProgressBar>(w, "PB")->value(), Named<QProgressBar>(w, "PB")->minimum());
    w.show();
    EXPECT_FALSE(Named<CellView>(w, "CellMain")->isVisible());
    w.hide();
}
