#include "cell/CellBook.h"
#include "cell/io/CellXlsx.h"
#include "cellui/CellPrint.h"
#include "cell/io/CellTemplate.h"
#include "WaitFor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <zip.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A small detail-like sheet with every kind of cell content.
void FillSample(CellBook& b)
{
    b.SetCols(11, 0);
    b.SetRows(14, 0);
    b.SetSheetLabel(0, QStringLiteral("明细表"));
    b.SetCellString(1, 1, 0, QStringLiteral("行政单位申报处理明细表"));
    b.MergeCells(1, 1, 9, 1, 0);
    b.SetCellString(1, 6, 0, QStringLiteral("&L填报单位：测试单位"));
    b.SetCellString(1, 10, 0, QStringLiteral("办公桌"));
    b.SetCellDouble(3, 10, 0, 1200.5);
    b.SetCellString(1, 11, 0, QStringLiteral("汽车"));
    b.SetCellDouble(3, 11, 0, -35000);
    b.SetCellString(1, 12, 0, QStringLiteral("合计"));
    b.SetFormula(3, 12, 0, QStringLiteral("SUM(C10:C11)"));
    b.SetCellNote(5, 10, 0, QStringLiteral("0101"));
    b.SetDroplistCell(4, 10, 0, QStringLiteral("盘盈\r\n损失\r\n挂账\r\n"), 4);
    b.SetCellString(4, 10, 0, QStringLiteral("盘盈"));
    b.SetCheckBoxCell(9, 10, 0);
    b.SetCellDouble(9, 10, 0, 1);
    b.SetCellInput(1, 12, 0, 5);
    b.SetCellAlign(1, 12, 0, 36);
    b.SetCellBackColor(3, 12, 0, b.FindColorIndex(CellRGB(0, 225, 128)));
    b.SetCellBorder(3, 12, 0, kCellSideTop, 2);
    b.SetCellBorderClr(3, 12, 0, kCellSideTop, b.FindColorIndex(CellRGB(192, 192, 192)));
    b.SetCellNumType(3, 12, 0, 1);
    b.SetCellDigital(3, 12, 0, 2);
    b.SetCellSeparator(3, 12, 0, 1);
    b.SetCellFloat(1, 10, 0, 1.5);
    b.SetColWidth(1, 150, 1, 0);
    b.SetRowHeight(1, 30, 1, 0);
    b.SetRowHidden(0, 0);
    b.SetColHidden(0, 0);
    b.FreezePanes(1, 9);
    b.SetTotalSheets(2);
    b.SetCellString(2, 2, 1, QStringLiteral("second"));
}

void ExpectSample(const CellBook& b)
{
    ASSERT_EQ(b.GetTotalSheets(), 2);
    EXPECT_EQ(b.GetSheetLabel(0), QStringLiteral("明细表"));
    EXPECT_EQ(b.GetCols(0), 11);
    EXPECT_EQ(b.GetRows(0), 14);
    EXPECT_EQ(b.GetCellString(1, 1, 0), QStringLiteral("行政单位申报处理明细表"));
    EXPECT_EQ(b.GetCellString(1, 6, 0), QStringLiteral("&L填报单位：测试单位"));
    EXPECT_EQ(b.GetCellDouble(3, 10, 0), 1200.5);
    EXPECT_EQ(b.GetCellDouble(3, 11, 0), -35000.0);
    EXPECT_EQ(b.GetCellDouble(3, 12, 0), -33799.5);
    EXPECT_EQ(b.GetCellString(3, 12, 0), QStringLiteral("-33,799.50"));
    EXPECT_EQ(b.GetCellString(2, 2, 1), QStringLiteral("second"));
}

TEST(CellTemplate, RoundTrip)
{
    QTemporaryDir dir;
    CellBook a;
    FillSample(a);
    const QString path = dir.filePath(QStringLiteral("1.cll"));
    ASSERT_TRUE(SaveCellTemplate(a, path));

    CellBook b;
    ASSERT_TRUE(LoadCellTemplate(b, path));
    ExpectSample(b);
    EXPECT_EQ(b.GetFormula(3, 12, 0), QStringLiteral("=SUM(C10:C11)"));
    EXPECT_EQ(b.GetCellNote(5, 10, 0), QStringLiteral("0101"));
    EXPECT_EQ(b.GetDroplistItems(4, 10, 0).size(), 3);
    EXPECT_EQ(b.GetCellControl(9, 10, 0), kCellControlCheckBox);
    EXPECT_EQ(b.GetCellDouble(9, 10, 0), 1.0);
    EXPECT_EQ(b.GetCellInput(1, 12, 0), 5);
    EXPECT_EQ(b.GetCellAlign(1, 12, 0), 36);
    EXPECT_EQ(b.GetColor(b.GetCellBackColor(3, 12, 0)), CellRGB(0, 225, 128));
    EXPECT_EQ(b.GetCellBorder(3, 12, 0, kCellSideTop).style, 2);
    EXPECT_EQ(b.GetColor(b.GetCellBorder(3, 12, 0, kCellSideTop).color), CellRGB(192, 192, 192));
    EXPECT_EQ(b.GetCellFloat(1, 10, 0), 1.5);
    EXPECT_EQ(b.GetColWidth(1, 1, 0), 150);
    EXPECT_EQ(b.GetRowHeight(1, 1, 0), 30);
    EXPECT_TRUE(b.IsRowHidden(0, 0));
    EXPECT_TRUE(b.IsColHidden(0, 0));
    EXPECT_EQ(b.GetFrozenRow(0), 9);
    CellMerge m;
    EXPECT_TRUE(b.GetMergeRange(5, 1, 0, m));
    // Saving the opened book gives the same text.
    EXPECT_EQ(CellBookToJson(a), CellBookToJson(b));
}

TEST(CellTemplate, OpenResolvesLetterCaseAndRejectsOtherFiles)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("ReportCell"));
    CellBook a;
    a.SetCellString(1, 1, 0, QStringLiteral("x"));
    ASSERT_TRUE(SaveCellTemplate(a, dir.filePath(QStringLiteral("ReportCell/7.cll"))));
    CellBook b;
    EXPECT_TRUE(LoadCellTemplate(b, dir.filePath(QStringLiteral("reportcell\\7.cll"))));
    EXPECT_EQ(b.GetCellString(1, 1, 0), QStringLiteral("x"));

    QFile junk(dir.filePath(QStringLiteral("junk.cll")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("{\"format\": \"other\"}");
    junk.close();
    EXPECT_FALSE(LoadCellTemplate(b, junk.fileName()));
    EXPECT_EQ(b.GetCellString(1, 1, 0), QStringLiteral("x"));  // unchanged
    EXPECT_FALSE(LoadCellTemplate(b, dir.filePath(QStringLiteral("missing.cll"))));
}

// A template read again comes from what was read before: it must be the book the file gives,
// a book of its own, and a file changed since must be read again.
TEST(CellTemplate, ATemplateReadAgainIsTheBookItsFileGives)
{
    for (const char* name : {"1.cll", "2.cll", "5.cll"}) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/ReportCell/") + QLatin1String(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        CellBook fromText, first, again;
        ASSERT_TRUE(CellBookFromJson(fromText, f.readAll()));
        ASSERT_TRUE(LoadCellTemplate(first, path));
        // An edit of one loaded book reaches neither the file's next reader nor a book read before.
        const QString shown = first.GetCellString(1, 1, 0);
        first.SetCellString(1, 1, 0, QStringLiteral("edited"));
        first.SetCellNote(1, 1, 0, QStringLiteral("0101"));
        first.SetTotalSheets(first.GetTotalSheets() + 1);
        ASSERT_TRUE(LoadCellTemplate(again, path));
        EXPECT_EQ(CellBookToJson(again), CellBookToJson(fromText));
        EXPECT_EQ(again.GetCellString(1, 1, 0), shown);
        EXPECT_EQ(fromText.GetCellString(1, 1, 0), shown);
        for (int r = 0; r < again.GetRows(0); ++r)
            for (int c = 0; c < again.GetCols(0); ++c) {
                if (!again.IsFormulaCell(c, r, 0)) continue;
                ASSERT_EQ(again.GetCellString(c, r, 0), fromText.GetCellString(c, r, 0));
            }
    }
}

TEST(CellTemplate, AChangedFileIsReadAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("1.cll"));
    const auto save = [&](const QString& text) {
        CellBook b;
        b.SetCellString(1, 1, 0, text);
        return CellBookToJson(b);
    };
    const auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::ReadWrite) && f.write(bytes) == bytes.size() && f.resize(bytes.size());
    };
    const auto shown = [&] {
        CellBook b;
        return LoadCellTemplate(b, path) ? b.GetCellString(1, 1, 0) : QStringLiteral("(not read)");
    };
    ASSERT_TRUE(write(save(QStringLiteral("old"))));
    ASSERT_EQ(shown(), QStringLiteral("old"));
    ASSERT_EQ(shown(), QStringLiteral("old"));

    // Saved over by the program: a new file renamed over the old one.
    CellBook saved;
    saved.SetCellString(1, 1, 0, QStringLiteral("new"));
    ASSERT_TRUE(SaveCellTemplate(saved, path));
    EXPECT_EQ(shown(), QStringLiteral("new"));

    // Written in place by another program, the same size, its modification time put back to the
    // nanosecond: the file's status change time is what tells, once the file system's clock has
    // moved on.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    const auto statusChanged = [&] {
        struct stat now {};
        return ::stat(QFile::encodeName(path).constData(), &now) == 0 &&
               (now.st_ctim.tv_sec != before.st_ctim.tv_sec || now.st_ctim.tv_nsec != before.st_ctim.tv_nsec);
    };
    ASSERT_TRUE(WaitFor("the file's status change time to move",
                        [&] { return write(save(QStringLiteral("two"))) && statusChanged(); }));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    EXPECT_EQ(shown(), QStringLiteral("two"));

    // Broken, then gone: refused, not answered from memory.
    ASSERT_TRUE(write(QByteArray("{\"format\": \"other\"}")));
    EXPECT_EQ(shown(), QStringLiteral("(not read)"));
    ASSERT_TRUE(write(save(QStringLiteral("one"))));
    EXPECT_EQ(shown(), QStringLiteral("one"));
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(shown(), QStringLiteral("(not read)"));
}

TEST(CellTemplate, FailedSaveKeepsOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("1.cll"));
    CellBook a;
    a.SetCellString(1, 1, 0, QStringLiteral("old"));
    ASSERT_TRUE(SaveCellTemplate(a, path));
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // The disk runs full half-way: a file-size limit holds for root as well.
    a.SetRows(400, 0);
    for (int r = 1; r < 400; ++r) a.SetCellString(1, r, 0, QStringLiteral("new content %1").arg(r));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(before.size() + 64);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = SaveCellTemplate(a, path);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary file left
}

TEST(CellXlsx, ExportThenImportGivesSameValues)
{
    QTemporaryDir dir;
    CellBook a;
    FillSample(a);
    const QString path = dir.filePath(QStringLiteral("明细表.xlsx"));
    ASSERT_TRUE(ExportCellXlsx(a, path));
    EXPECT_TRUE(QFileInfo::exists(path));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    CellBook b;
    ASSERT_TRUE(ImportCellXlsx(b, path));
    ASSERT_EQ(b.GetTotalSheets(), 2);
    EXPECT_EQ(b.GetSheetLabel(0), QStringLiteral("明细表"));
    // Row and column counts: last used row and column plus one.
    EXPECT_EQ(b.GetRows(0), 13);
    EXPECT_EQ(b.GetCols(0), 10);
    for (int r = 1; r < a.GetRows(0); ++r)
        for (int c = 1; c < a.GetCols(0); ++c) {
            SCOPED_TRACE(CellName(c, r).toStdString());
            if (a.Cell(c, r, 0)->kind == CellData::Number || a.IsFormulaCell(c, r, 0))
                EXPECT_DOUBLE_EQ(b.GetCellDouble(c, r, 0), a.GetCellDouble(c, r, 0));
            else
                EXPECT_EQ(b.GetCellString(c, r, 0), a.GetCellString(c, r, 0));
            EXPECT_EQ(b.GetCellNote(c, r, 0), a.GetCellNote(c, r, 0));
        }
    EXPECT_EQ(b.GetCellString(2, 2, 1), QStringLiteral("second"));
    CellMerge m;
    EXPECT_TRUE(b.GetMergeRange(9, 1, 0, m));
    // A detail workbook read into a hidden control: row count − 10 data rows.
    EXPECT_EQ(b.GetRows(0) - 10, 3);
}

// A cell with fixed decimals goes into the workbook as the figure the program shows, so that an
// office suite, rounding the unrounded value its own way, cannot show another: 0.125 shows 0.12
// here (halves to the even cent), where the suite would show 0.13.
TEST(CellXlsx, NumbersWithFixedDecimalsAreExportedAsShown)
{
    const struct {
        double held;
        QString shown;
        double exported;
        QByteArray written;  // the value in the sheet's XML
    } cases[] = {
        {0.125, QStringLiteral("0.12"), 0.12, "<v>0.12</v>"},
        {2.675, QStringLiteral("2.68"), 2.68, "<v>2.68</v>"},
        {1.005, QStringLiteral("1.00"), 1.0, "<v>1</v>"},
    };
    QTemporaryDir dir;
    CellBook a;
    int row = 1;
    for (const auto& c : cases) {
        a.SetCellDouble(1, row, 0, c.held);
        a.SetFormula(2, row, 0, QStringLiteral("A%1").arg(row));  // a formula's result the same
        for (int col : {1, 2}) {
            a.SetCellNumType(col, row, 0, 1);
            a.SetCellDigital(col, row, 0, 2);
        }
        ++row;
    }
    a.CalculateAll();
    const QString path = dir.filePath(QStringLiteral("半分.xlsx"));
    ASSERT_TRUE(ExportCellXlsx(a, path));

    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    ASSERT_TRUE(z);
    zip_file_t* f = zip_fopen(z, "xl/worksheets/sheet1.xml", 0);
    ASSERT_TRUE(f);
    QByteArray xml(1 << 16, '\0');
    xml.resize(qsizetype(std::max<zip_int64_t>(0, zip_fread(f, xml.data(), zip_uint64_t(xml.size())))));
    zip_fclose(f);
    zip_close(z);

    CellBook b;
    ASSERT_TRUE(ImportCellXlsx(b, path));
    row = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        EXPECT_EQ(a.GetCellString(1, row, 0), c.shown);
        EXPECT_EQ(a.GetCellString(2, row, 0), c.shown);
        EXPECT_EQ(xml.count(c.written), 2) << xml.constData();
        EXPECT_EQ(b.GetCellDouble(1, row, 0), c.exported);
        EXPECT_EQ(b.GetCellDouble(2, row, 0), c.exported);
        ++row;
    }
    // The program keeps what the cell holds; only the workbook gets the figure shown.
    EXPECT_EQ(a.GetCellDouble(1, 1, 0), 0.125);
}

TEST(CellXlsx, ImportRejectsMissingOrBrokenFiles)
{
    QTemporaryDir dir;
    CellBook b;
    b.SetCellString(1, 1, 0, QStringLiteral("kept"));
    EXPECT_FALSE(ImportCellXlsx(b, dir.filePath(QStringLiteral("none.xlsx"))));
    QFile f(dir.filePath(QStringLiteral("bad.xlsx")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a zip");
    f.close();
    EXPECT_FALSE(ImportCellXlsx(b, f.fileName()));
    EXPECT_EQ(b.GetCellString(1, 1, 0), QStringLiteral("kept"));
    EXPECT_FALSE(ExportCellXlsx(b, dir.filePath(QStringLiteral("no/such/folder/x.xlsx"))));
}

// A workbook of the given entries, as other programs write them.
bool WriteZip(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& entries)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    for (const auto& [name, bytes] : entries) {
        zip_source_t* src = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!src || zip_file_add(z, name, src, ZIP_FL_OVERWRITE) < 0) { zip_discard(z); return false; }
    }
    return zip_close(z) == 0;
}

// A workbook of one sheet whose sheetData holds the given rows, as other programs write it.
bool WriteOneSheet(const QString& path, const QByteArray& rows)
{
    const QByteArray workbook = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets>"
                                "<sheet name=\"明细\" sheetId=\"1\"/></sheets></workbook>";
    const QByteArray sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
        "</sheetData></worksheet>";
    return WriteZip(path, {{"xl/workbook.xml", workbook}, {"xl/worksheets/sheet1.xml", sheet}});
}

TEST(CellXlsx, ImportPlacesRowsAndCellsWrittenWithoutReferences)
{
    // The "r" attributes of rows and cells are optional: rows follow one another from 1, cells
    // from column A, and an explicit reference moves on from there.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.xlsx"));
    ASSERT_TRUE(WriteOneSheet(path, "<row><c t=\"inlineStr\"><is><t>名称</t></is></c><c><v>1.5</v></c></row>"
                                    "<row><c><v>2</v></c><c r=\"D2\"><v>4</v></c><c><v>5</v></c></row>"
                                    "<row r=\"5\"><c><v>7</v></c></row>"
                                    "<row><c><v>8</v></c></row>"));
    CellBook b;
    ASSERT_TRUE(ImportCellXlsx(b, path));
    EXPECT_EQ(b.GetCellString(1, 1, 0), QStringLiteral("名称"));
    EXPECT_EQ(b.GetCellDouble(2, 1, 0), 1.5);
    EXPECT_EQ(b.GetCellDouble(1, 2, 0), 2.0);
    EXPECT_EQ(b.GetCellDouble(4, 2, 0), 4.0);
    EXPECT_EQ(b.GetCellDouble(5, 2, 0), 5.0);
    EXPECT_EQ(b.GetCellDouble(1, 5, 0), 7.0);
    EXPECT_EQ(b.GetCellDouble(1, 6, 0), 8.0);
    EXPECT_EQ(b.GetRows(0), 7);
    EXPECT_EQ(b.GetCols(0), 6);
}

// A formula brings the result the workbook holds; without one (a writer that leaves calculating to
// the office suite) the cell holds the formula's text, never a value the program worked out nor an
// empty cell. An empty text result is a result.
TEST(CellXlsx, AFormulaWithoutAResultIsReadAsItsText)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("formulas.xlsx"));
    ASSERT_TRUE(WriteOneSheet(
        path, "<row r=\"1\"><c r=\"A1\"><f>100+200</f><v>300</v></c><c r=\"B1\"><f>100+200</f></c>"
              "<c r=\"C1\"><f>1/0</f><v></v></c><c r=\"D1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
              "<c r=\"E1\" t=\"str\"><f>\"\"</f><v></v></c><c r=\"F1\" t=\"str\"><f>\"a\"&amp;\"b\"</f></c></row>"));
    CellBook b;
    ASSERT_TRUE(ImportCellXlsx(b, path));
    const char* shown[] = {"300", "=100+200", "=1/0", "ab", "", "=\"a\"&\"b\""};
    for (int c = 1; c <= 6; ++c) {
        EXPECT_EQ(b.GetCellString(c, 1, 0), QString::fromUtf8(shown[c - 1])) << c;
        EXPECT_EQ(b.IsFormulaCell(c, 1, 0), 0) << c;
    }
}

TEST(CellPrint, PdfOfOnePageOrMore)
{
    QTemporaryDir dir;
    CellBook a;
    FillSample(a);
    const QString one = dir.filePath(QStringLiteral("one.pdf"));
    EXPECT_EQ(PrintCellSheetToPdf(a, 0, one), 1);
    QFile f(one);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_TRUE(pdf.contains("WenQuanYi"));  // the Chinese texts are drawn with an embedded CJK font

    // 300 rows: several pages.
    a.InsertRow(a.GetRows(0), 300, 0);
    for (int r = 14; r < a.GetRows(0); ++r) a.SetCellString(1, r, 0, QStringLiteral("第%1行").arg(r));
    const QString many = dir.filePath(QStringLiteral("many.pdf"));
    EXPECT_GT(PrintCellSheetToPdf(a, 0, many), 1);
    EXPECT_GT(QFileInfo(many).size(), QFileInfo(one).size());
    EXPECT_EQ(PrintCellSheetToPdf(a, 5, dir.filePath(QStringLiteral("none.pdf"))), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.pdf"))));
}

} // namespace
