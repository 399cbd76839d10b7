#include "NamedControl.h"
#include "Liveness.h"
#include "ExchangeFixture.h"
#include "RecordingMeter.h"
#include "appcore/Globals.h"
#include "appui/WindowRegistry.h"
#include "cell/CellBook.h"
#include "cell/io/CellXlsx.h"
#include "sheets/SheetLayout.h"
#include "units/UnitGlobals.h"
#include "windows/WindowsRegistry.h"
#include "windows/exchange/ExcelExportWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <tuple>

// The four declaration sheets of a unit written as workbooks and read back.
class ExcelExportTest : public ExchangeTest {
protected:
    void SetUp() override
    {
        ExchangeTest::SetUp();
        QDir().mkpath(PathIn(QStringLiteral("ReportCell")));
        for (int n = 1; n <= 4; ++n) {
            const QString name = QStringLiteral("ReportCell/%1.cll").arg(n);
            ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/") + name, PathIn(name)));
        }
        QDir().mkpath(Out());
        messages.Clear();
    }

    QString Out() const { return PathIn(QStringLiteral("out")); }
    QString Book(int step) const { return Out() + QLatin1Char('/') + ExcelExport::Workbooks()[size_t(step)].fileName; }
    ExcelExport Export(int rowLimit = kXlsxMaxRows) const
    {
        return ExcelExport({QStringLiteral("1101"), QStringLiteral("江北省教育厅")}, Out(), rowLimit);
    }

    // Sheet 0 of a written workbook.
    static std::unique_ptr<CellBook> ReadBack(const QString& path)
    {
        auto book = std::make_unique<CellBook>();
        QString error;
        EXPECT_TRUE(ImportCellXlsx(*book, path, &error)) << error.toStdString();
        return book;
    }
};

// The workbooks as the local file and a real server fill them, on the same demo data.
class ExcelExportOnEveryKind : public ExcelExportTest, public ::testing::WithParamInterface<int> {
protected:
    int Kind() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Kinds, ExcelExportOnEveryKind, ::testing::Values(0, kDBTypePostgreSql), DatabaseKindName);

TEST_P(ExcelExportOnEveryKind, UnitSheetsAreWrittenAndReadBack)
{
    ExcelExport excel = Export();
    excel.ChooseUnit(QStringLiteral("110100"), QStringLiteral("江北省教育厅机关"));
    ASSERT_TRUE(excel.Run(QStringLiteral("江北省教育厅机关")));
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("成功导出Excel文件到") + Out() + QStringLiteral("/路径下")});
    EXPECT_EQ(messages.Last().title, QStringLiteral("提示"));
    EXPECT_EQ(messages.Last().kind, QStringLiteral("info"));

    auto declaration = ReadBack(Book(0));
    EXPECT_EQ(declaration->GetCellString(1, 4, 0), QStringLiteral("&L填报单位：江北省教育厅机关"));
    EXPECT_DOUBLE_EQ(declaration->GetCellDouble(6, 9, 0), 1);  // item 1's 单位已处理数, which no total adds up
    EXPECT_DOUBLE_EQ(declaration->GetCellDouble(11, 9, 0), 6);
    auto detail = ReadBack(Book(1));
    EXPECT_DOUBLE_EQ(detail->GetCellDouble(3, 10, 0), 1234.5);
    EXPECT_EQ(detail->GetCellString(1, 11, 0), QStringLiteral("O'Brien 的 電腦"));
    EXPECT_DOUBLE_EQ(detail->GetCellDouble(3, 11, 0), 1234.5);
    EXPECT_DOUBLE_EQ(ReadBack(Book(2))->GetCellDouble(3, 10, 0), 7);
    EXPECT_EQ(ReadBack(Book(3))->GetCellString(1, 10, 0), QStringLiteral("部门"));
}

// A stored amount that is no figure is written as the sheet shows it, a text, never as a number
// a workbook would read as INF or as the figure its start reads as.
TEST_F(ExcelExportTest, AnAmountThatIsNoFigureIsWrittenAsItsText)
{
    Exec(QStringLiteral("UPDATE TBLASDE SET UNITARDDPL=1e400, UNITWAITDPL=-1e400, DEPTARDDPL='1,5' "
                        "WHERE UNITID='110100' AND RPTTYPE=0"));
    Exec(QStringLiteral("UPDATE TBLDETAIL SET DPMONEY=1e400 WHERE UNITID='110100' AND PJID=1"));
    ExcelExport excel = Export();
    excel.ChooseUnit(QStringLiteral("110100"), QStringLiteral("江北省教育厅机关"));
    ASSERT_TRUE(excel.Run(QStringLiteral("江北省教育厅机关")));
    const auto declaration = ReadBack(Book(0)), detail = ReadBack(Book(1));
    const std::tuple<const CellBook*, int, int, const char*> cells[] = {{declaration.get(), 6, 9, "inf"},
                                                                        {declaration.get(), 7, 9, "-inf"},
                                                                        {declaration.get(), 8, 9, "1,5"},
                                                                        {detail.get(), 3, 10, "inf"}};
    for (const auto& [book, col, row, shown] : cells) {
        double number = 0;
        EXPECT_FALSE(book->GetCellNumber(col, row, 0, number)) << shown;
        EXPECT_EQ(book->GetCellString(col, row, 0), QLatin1String(shown));
    }
}

// "只导空表" writes the templates as they are; an empty unit box means the current unit.
TEST_F(ExcelExportTest, TemplatesOnlyAndTheCurrentUnit)
{
    ExcelExport excel = Export();
    excel.SetTemplatesOnly(true);
    excel.ChooseUnit(QStringLiteral("110100"), QString());
    ASSERT_TRUE(excel.Run(QString()));
    EXPECT_EQ(excel.Unit().id, QStringLiteral("1101"));
    auto declaration = ReadBack(Book(0));
    EXPECT_FALSE(declaration->GetCellString(1, 4, 0).contains(QStringLiteral("江北")));
    EXPECT_EQ(declaration->GetCellString(3, 9, 0), QString());
    EXPECT_EQ(ReadBack(Book(1))->GetCellString(1, 10, 0), QString());

    excel.SetTemplatesOnly(false);
    ASSERT_TRUE(excel.Run(QString()));
    // 1101 is a summary unit: its reporting units' sums.
    EXPECT_DOUBLE_EQ(ReadBack(Book(0))->GetCellDouble(6, 9, 0), 2);
}

// Only the first workbook is asked about: No writes nothing, Yes writes all four.
TEST_F(ExcelExportTest, ExistingDeclarationWorkbookIsOverwrittenOnlyOnYes)
{
    WriteFile(QStringLiteral("out/") + ExcelExport::Workbooks()[0].fileName, "old");
    WriteFile(QStringLiteral("out/") + ExcelExport::Workbooks()[3].fileName, "old");
    ExcelExport excel = Export();
    messages.Answer(kAnswerNo);
    EXPECT_FALSE(excel.Run(QStringLiteral("x")));
    EXPECT_EQ(messages.Texts(), QStringList{"资产核实表已存在,是否覆盖"});
    EXPECT_EQ(messages.Last().defaultButton, kAnswerNo);
    EXPECT_EQ(ReadFile(QStringLiteral("out/") + ExcelExport::Workbooks()[0].fileName), QByteArray("old"));
    EXPECT_FALSE(QFile::exists(Book(1)));

    messages.Clear();
    messages.Answer(kAnswerYes);
    EXPECT_TRUE(excel.Run(QStringLiteral("x")));
    EXPECT_EQ(messages.boxes.size(), 2u);
    for (int step = 0; step < 4; ++step) ReadBack(Book(step));
}

// A workbook or template that cannot be written or read is reported and no success follows.
TEST_F(ExcelExportTest, FailuresAreReportedWithoutSuccess)
{
    // A folder in the place of the second workbook: it cannot be written.
    QDir().mkpath(Book(1));
    ExcelExport excel = Export();
    EXPECT_FALSE(excel.Run(QStringLiteral("x")));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.Last().text, QStringLiteral("导出Excel文件") + Book(1) + QStringLiteral("失败，请确认文件夹可写、文件未被打开"));
    EXPECT_EQ(messages.Last().title, QStringLiteral("错误提示"));
    QDir().rmdir(Book(1));

    QFile::remove(PathIn(QStringLiteral("ReportCell/4.cll")));
    messages.Clear();
    messages.Answer(kAnswerYes);
    EXPECT_FALSE(excel.Run(QStringLiteral("x")));
    EXPECT_EQ(messages.boxes.size(), 2u);
    EXPECT_TRUE(messages.Last().text.startsWith(QStringLiteral("导出Excel文件失败：")));
    EXPECT_FALSE(QFile::exists(Book(3)));
}

// A read that fails (told once) ends the run without the workbook it was for, which would pass for
// the unit's figures.
TEST_F(ExcelExportTest, AReadThatFailsWritesNoWorkbookForIt)
{
    const std::pair<QString, int> cases[] = {{QStringLiteral("TBLASDE"), 0}, {QStringLiteral("TBLDETAIL"), 1}};
    for (const auto& [table, step] : cases) {
        SCOPED_TRACE(table.toStdString());
        QDir(Out()).removeRecursively();
        QDir().mkpath(Out());
        messages.Clear();
        Exec(QStringLiteral("alter table %1 rename to GONE").arg(table));
        ExcelExport excel = Export();
        EXPECT_FALSE(excel.Run(QStringLiteral("x")));
        Exec(QStringLiteral("alter table GONE rename to %1").arg(table));
        EXPECT_EQ(messages.boxes.size(), 1u) << messages.Texts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_FALSE(QFile::exists(Book(step)));
    }
}

TEST_F(ExcelExportTest, WindowExportsTheCurrentUnitIntoItsFolder)
{
    RegisterSheetWindows();
    std::unique_ptr<QDialog> dialog = RegisteredWindow(QStringLiteral("Excel_导出"))(nullptr);
    auto* window = dynamic_cast<ExcelExportWindow*>(dialog.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Excel导出"));
    EXPECT_EQ(Named<QLineEdit>(*window, "TxtUnit")->text(), gCurUnit->UnitName().toString());
    window->SetFolder(Out());
    Named<QCheckBox>(*window, "Check1")->setChecked(true);
    window->OnExcelOut();
    // Only the templates, without the unit's name or figures.
    EXPECT_FALSE(ReadBack(Book(0))->GetCellString(1, 4, 0).contains(gCurUnit->UnitName().toString()));
    EXPECT_EQ(ReadBack(Book(1))->GetCellString(1, 10, 0), QString());
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("成功导出Excel文件到") + Out() + QStringLiteral("/路径下")});
    EXPECT_TRUE(Named<QPushButton>(*window, "CMDEXCELOUT")->isEnabled());
    RegisterWindow(QStringLiteral("Excel_导出"), {});
}

// With no folder chosen the lists start on the user's documents folder (the home folder where
// there is none), never on the folder the program happened to be started from.
TEST_F(ExcelExportTest, TheWindowStartsOnTheUsersDocumentsFolder)
{
    QTemporaryDir started;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(started.path()));
    ExcelExportWindow window;
    QDir::setCurrent(before);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = window.Export().Folder();
    EXPECT_NE(folder, QDir(started.path()).canonicalPath());
    EXPECT_NE(folder, QDir::cleanPath(started.path()));
    EXPECT_TRUE((folder == QDir::cleanPath(documents) && QFileInfo(documents).isDir()) ||
                folder == QDir::cleanPath(QDir::homePath()))
        << folder.toStdString();
    ASSERT_GT(Named<QListWidget>(window, "Dir1")->count(), 0);
    EXPECT_EQ(Named<QListWidget>(window, "Dir1")->item(0)->text(), QDir::toNativeSeparators(folder));
}

// An export of a unit of 200,000 lines keeps its window alive: the window's event loop turns all
// through the rows it reads, every control is off, and a close asked meanwhile waits for the run's
// end, when the window closes.
TEST_F(ExcelExportTest, LongExportKeepsTheWindowAlive)
{
    ManyDetails(QStringLiteral("110100"), 200000);
    MakeCurrent(QStringLiteral("110100"));
    ExcelExportWindow window;
    window.SetFolder(Out());
    window.show();
    const std::vector<QWidget*> controls{
        Named<QPushButton>(window, "CMDEXCELOUT"), Named<QPushButton>(window, "CmdQuit"),
        Named<QPushButton>(window, "Selunit"),     Named<QCheckBox>(window, "Check1"),
        Named<QListWidget>(window, "Dir1"),        Named<QComboBox>(window, "Drive1")};
    ExpectAliveThroughout(WatchRun(window, controls, [&] { Named<QPushButton>(window, "CMDEXCELOUT")->click(); }),
                          window);
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("成功导出Excel文件到") + Out() + QStringLiteral("/路径下")});
}

// The bar moves with the workbooks and with a detail table's lines as they are written, never
// back, and is full only once the last workbook is written, empty again after the run.
TEST_F(ExcelExportTest, TheBarMovesWithTheLinesWritten)
{
    ManyDetails(QStringLiteral("110100"), 2000);
    RecordingMeter meter;
    ExcelExport excel({QStringLiteral("110100"), QStringLiteral("江北省教育厅机关")}, Out(), kXlsxMaxRows, &meter);
    ASSERT_TRUE(excel.Run(QStringLiteral("江北省教育厅机关")));
    EXPECT_TRUE(meter.OneRunToFull(20));
}

// Every detail line of the summary unit is in its workbook, however many worksheets that takes: past
// a small row limit the lines go on on further worksheets, each under the template's headings, and
// their count and the sum of their amounts are the database's; the success message says where they
// went. At the limit exactly, one worksheet and the plain message.
TEST_F(ExcelExportTest, EveryDetailLineIsWrittenOverAsManyWorksheetsAsItTakes)
{
    ManyDetails(QStringLiteral("110100"), 24);
    Exec(QStringLiteral("UPDATE TBLDETAIL SET DPMONEY=PJID+0.25"));
    const QString where = QStringLiteral(" FROM TBLDETAIL WHERE RPTTYPE=0 AND UNITID IN ('110100','110110')");
    const QStringList counted = Rows(QStringLiteral("SELECT COUNT(*), SUM(DPMONEY)") + where);
    ASSERT_EQ(counted.size(), 1);
    const int lines = counted[0].section(QLatin1Char('|'), 0, 0).toInt();
    const double total = counted[0].section(QLatin1Char('|'), 1, 1).toDouble();
    ASSERT_EQ(lines, 15);
    const int headings = SBFloatSheet::kFirstLineRow - 1;
    // The institution kind has 13 lines.
    const struct {
        int rowLimit, sheets, institutionSheets;
    } cases[] = {{headings + 4, 4, 4}, {headings + 5, 3, 3}, {headings + lines, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rowLimit);
        messages.Clear();
        messages.Answer(kAnswerYes);
        ExcelExport excel = Export(c.rowLimit);
        ASSERT_TRUE(excel.Run(QStringLiteral("江北省教育厅")));
        QString said = QStringLiteral("成功导出Excel文件到") + Out() + QStringLiteral("/路径下");
        const auto split = [&](const QString& name, int count, int sheets) {
            if (sheets > 1)
                said += QStringLiteral("\n“%1.xlsx”的明细共%2行，一张工作表最多%3行，依次写在“%1”至“%1(%4)”%4张工作表中")
                            .arg(name)
                            .arg(count)
                            .arg(c.rowLimit)
                            .arg(sheets);
        };
        split(QStringLiteral("行政单位申报处理明细表"), lines, c.sheets);
        split(QStringLiteral("事业单位申报处理明细表"), 13, c.institutionSheets);
        EXPECT_EQ(messages.Last().text, said);

        const auto detail = ReadBack(Book(1));
        ASSERT_EQ(detail->GetTotalSheets(), c.sheets);
        int line = 0;
        double sum = 0;
        for (int s = 0; s < c.sheets; ++s) {
            EXPECT_EQ(detail->GetSheetLabel(s),
                      s == 0 ? QStringLiteral("行政单位申报处理明细表") : QStringLiteral("行政单位申报处理明细表(%1)").arg(s + 1));
            EXPECT_EQ(detail->GetCellString(1, 6, s), QStringLiteral("&L填报单位：江北省教育厅"));
            EXPECT_EQ(detail->GetCellString(3, 7, s), QStringLiteral("申报损益金额"));
            EXPECT_LE(detail->GetRows(s) - 1, c.rowLimit);
            for (int r = SBFloatSheet::kFirstLineRow; r < detail->GetRows(s); ++r) {
                EXPECT_EQ(detail->GetCellDouble(SBFloatSheet::kLineCol, r, s), ++line);
                sum += detail->GetCellDouble(SBFloatSheet::kAmountCol, r, s);
            }
        }
        EXPECT_EQ(line, lines);
        EXPECT_DOUBLE_EQ(sum, total);
        EXPECT_EQ(ReadBack(Book(3))->GetTotalSheets(), c.institutionSheets);
    }
}

// A row limit that leaves no row below the headings is refused by name before the workbook is
// written, and no success follows.
TEST_F(ExcelExportTest, ALimitThatHoldsNoLineIsRefused)
{
    ExcelExport excel = Export(SBFloatSheet::kFirstLineRow - 1);
    EXPECT_FALSE(excel.Run(QStringLiteral("x")));
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("导出Excel文件") + Book(1) +
                                            QStringLiteral("失败：表头有9行，一张工作表最多9行，容不下明细")});
    EXPECT_FALSE(QFile::exists(Book(1)));
    EXPECT_EQ(QDir(Out()).entryList(QDir::Files | QDir::Hidden), QStringList{ExcelExport::Workbooks()[0].fileName});
}
