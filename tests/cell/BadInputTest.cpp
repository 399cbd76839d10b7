// Files and formulas as a careless or hostile user brings them: the program stays alive and within
// memory, a formula gives an error value, and a refused file leaves the book as it was and says why.
#include "cell/CellBook.h"
#include "cell/CellFormula.h"
#include "cell/io/CellTemplate.h"
#include "cell/io/CellXlsx.h"
#include "platform/FormulaNesting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>

namespace {

// Caps the address space for a block: a reader that would allocate gigabytes fails at once
// instead of taking the machine with it.
class MemoryCap {
public:
    // The soft limit becomes what the process has mapped now plus 1 GiB, so the room left is the
    // same however much the test program already holds. The hard limit stays as it was, which lets
    // the destructor raise the soft one again without privileges.
    MemoryCap()
    {
        getrlimit(RLIMIT_AS, &old_);
        QFile statm(QStringLiteral("/proc/self/statm"));
        statm.open(QIODevice::ReadOnly);
        // The first field of statm is the size of the whole address space in pages, while
        // RLIMIT_AS counts bytes, hence the factor of the page size.
        const rlim_t used = rlim_t(statm.readAll().split(' ').value(0).toULongLong()) * rlim_t(getpagesize());
        rlimit cap = old_;
        cap.rlim_cur = used + (rlim_t(1) << 30);
        setrlimit(RLIMIT_AS, &cap);
    }
    ~MemoryCap() { setrlimit(RLIMIT_AS, &old_); }

private:
    // The limits as they stood before the cap, for the destructor to put back.
    rlimit old_{};
};

QString Repeat(const char* text, int times) { return QString::fromUtf8(text).repeated(times); }

CellValue Evaluate(const QString& formula) { return EvaluateCellFormula(formula, CellFormulaContext{}); }

TEST(HostileFormulas, NestingBeyondTheLimitIsAnErrorValue)
{
    // The brackets are balanced throughout, so the error comes from depth and not from a missing
    // bracket. The last case has exactly kFormulaMaxNesting parentheses: that count is already too
    // deep, so a limit moved by one shows here.
    const struct {
        const char* name;
        QString formula;
    } deep[] = {
        {"parentheses", Repeat("(", 100000) + "1" + Repeat(")", 100000)},
        {"signs", Repeat("-", 100000) + "1"},
        {"function calls", Repeat("SUM(", 50000) + "1" + Repeat(")", 50000)},
        {"arguments", Repeat("IF(1,", 50000) + "1" + Repeat(")", 50000)},
        {"just over the limit", Repeat("(", kFormulaMaxNesting) + "1" + Repeat(")", kFormulaMaxNesting)},
    };
    for (const auto& c : deep) {
        SCOPED_TRACE(c.name);
        const CellValue v = Evaluate(c.formula);
        EXPECT_TRUE(v.IsError());
        EXPECT_EQ(v.text, QStringLiteral("#ERROR"));
    }
    // Far deeper than real sheets nest, still a value.
    EXPECT_EQ(Evaluate(Repeat("(", 100) + "-1" + Repeat(")", 100)).number, -1.0);
    // Each of the 60 calls adds 1 to what is inside it, and the innermost 1 makes 61.
    EXPECT_EQ(Evaluate(Repeat("SUM(1,", 60) + "1" + Repeat(")", 60)).number, 61.0);
    // An even number of signs cancels out, so 2 stays 2.
    EXPECT_EQ(Evaluate(Repeat("-", 100) + "2").number, 2.0);
    // Long flat formulas are no nesting at all.
    EXPECT_EQ(Evaluate(QStringLiteral("0") + Repeat("+1", 100000)).number, 100000.0);
}

// A template of one sheet whose cells are given as JSON objects.
QByteArray Template(int rows, int cols, const QStringList& cells)
{
    // The cells go in with the last arg call, so a percent sign and digit inside a cell's text are
    // not taken for a place marker.
    return QStringLiteral(R"({"format": "QuorvelCell", "version": 1, "sheets": [{"name": "Sheet1", "rows": %1, "cols": %2, "cells": [%3]}]})")
        .arg(rows)
        .arg(cols)
        .arg(cells.join(QLatin1Char(',')))
        .toUtf8();
}

QString FormulaCell(int col, int row, const QString& formula)
{
    // Only double quotes are escaped for the JSON text, so a formula given here must hold no
    // backslash or control character.
    QString quoted = formula;
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QStringLiteral(R"({"c": %1, "r": %2, "formula": "%3"})").arg(col).arg(row).arg(quoted);
}

TEST(HostileFormulas, DeepFormulasAndLongChainsInATemplateOpen)
{
    // Every cell of column A reads the one below it, so the first one walks the whole chain; the
    // deep formula of B1 arrives with the file.
    const int chain = 20000;
    QStringList cells;
    // A20000 reads the empty A20001 as 0 and is 1, A19999 is 2, and so on up: the right value in
    // row r is chain + 1 - r.
    for (int r = 1; r <= chain; ++r) cells << FormulaCell(1, r, QStringLiteral("A%1+1").arg(r + 1));
    cells << FormulaCell(2, 1, Repeat("(", 50000) + "1" + Repeat(")", 50000));
    cells << FormulaCell(2, 2, QStringLiteral("SUM(C1:XFD1000000)"));
    // One string carries two cells, C1 and C5; the comma between them fits the joined list. They
    // are all that the SUM in B2 finds: 4 + 6 = 10.
    cells << QStringLiteral(R"({"c": 3, "r": 1, "number": 4}, {"c": 3, "r": 5, "number": 6})");
    CellBook b;
    // The counts include the heading row and column 0, so chain + 2 rows reach row 20001, where
    // the chain ends, and 5 columns reach D, used by the short chain below.
    ASSERT_TRUE(CellBookFromJson(b, Template(chain + 2, 5, cells)));
    EXPECT_EQ(b.GetCellString(1, 1, 0), QStringLiteral("#ERROR"));
    // A cell of the chain that the limit did not cut off has its right value.
    for (int r = 1; r <= chain; ++r) {
        // Where the limit cuts the chain is left open. What matters is that a cell above the cut
        // does not take the failed one for 0 and show a wrong number.
        const QString shown = b.GetCellString(1, r, 0);
        if (shown != QLatin1String("#ERROR")) {
            ASSERT_EQ(shown, QString::number(chain + 1 - r)) << r;
        }
    }
    EXPECT_EQ(b.GetCellString(2, 1, 0), QStringLiteral("#ERROR"));
    // A range far beyond the sheet reads only the cells the sheet has.
    EXPECT_EQ(b.GetCellDouble(2, 2, 0), 10.0);
    // A short chain is evaluated.
    b.SetFormula(4, 1, 0, QStringLiteral("D2+1"));
    b.SetFormula(4, 2, 0, QStringLiteral("D3+1"));
    // D3 is filled after the formulas that depend on it; D2 must then give 6 and D1 7.
    b.SetCellDouble(4, 3, 0, 5);
    EXPECT_EQ(b.GetCellDouble(4, 1, 0), 7.0);
}

// Every test starts with a book holding "kept" in A1, and the readers work on that same book, so a
// refused file that changed it is noticed. Files are made in a temporary directory that goes away
// with the fixture.
class HostileFiles : public ::testing::Test {
protected:
    void SetUp() override { book.SetCellString(1, 1, 0, QStringLiteral("kept")); }

    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // A workbook of one sheet named "明细" with the given worksheet, shared strings and comments.
    QString Workbook(const QByteArray& sheet, const QByteArray& shared = {}, const QByteArray& comments = {})
    {
        const QString path = dir.filePath(QStringLiteral("book.xlsx"));
        // The zip sources point into these byte arrays without copying them, and libzip reads them
        // as late as zip_close, so the list must outlive that call. The comments target is
        // relative to xl/worksheets and so names xl/comments1.xml.
        const std::vector<std::pair<const char*, QByteArray>> entries = {
            {"xl/workbook.xml", "<workbook><sheets><sheet name=\"明细\" sheetId=\"1\"/></sheets></workbook>"},
            {"xl/worksheets/sheet1.xml", "<worksheet>" + sheet + "</worksheet>"},
            {"xl/sharedStrings.xml", "<sst>" + shared + "</sst>"},
            {"xl/worksheets/_rels/sheet1.xml.rels",
             "<Relationships><Relationship Id=\"r1\" Type=\"x/comments\" Target=\"../comments1.xml\"/></Relationships>"},
            {"xl/comments1.xml", "<comments><commentList>" + comments + "</commentList></comments>"},
        };
        int err = 0;
        // The file name is the same on every call; ZIP_TRUNCATE drops the parts of the previous
        // workbook, and a path returned earlier now leads to the new one.
        zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        EXPECT_NE(z, nullptr);
        for (const auto& [name, bytes] : entries)
            zip_file_add(z, name, zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0), ZIP_FL_OVERWRITE);
        EXPECT_EQ(zip_close(z), 0);
        return path;
    }

    using Reader = bool (*)(CellBook&, const QString&, QString*);
    // Call this before any file is opened successfully in the test, since it expects the book as
    // SetUp left it.
    void ExpectRefused(Reader read, const QString& path, const QString& reason)
    {
        QString why;
        EXPECT_FALSE(read(book, path, &why));
        // Both texts are filled in by one arg call, so a percent sign in the path cannot swallow
        // the reason.
        EXPECT_EQ(why, QStringLiteral("不能打开文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason));
        EXPECT_EQ(book.GetTotalSheets(), 1);
        EXPECT_EQ(book.GetCellString(1, 1, 0), QStringLiteral("kept"));
    }

    QTemporaryDir dir;
    CellBook book;
};

TEST_F(HostileFiles, TemplatesBeyondTheLimitsAreRefusedWithTheReason)
{
    // Rows and columns stand unquoted, so a text such as 1e10 arrives as a JSON number too large
    // for an int.
    const QString sheet = QStringLiteral(R"({"name": "S%1", "rows": %2, "cols": %3})");
    auto sheets = [&](const QStringList& list) {
        return QStringLiteral(R"({"format": "QuorvelCell", "sheets": [%1]})").arg(list.join(QLatin1Char(','))).toUtf8();
    };
    QStringList many;
    // Counting from 0 up to and including the limit makes one sheet too many.
    for (int i = 0; i <= kCellMaxSheets; ++i) many << sheet.arg(i).arg(2).arg(2);
    // Either count of the largest grid is allowed by itself; their product is not. Likewise 3
    // million and 2 million cells fit as single sheets, but together they pass the 4 million.
    const struct {
        const char* name;
        QByteArray json;
        QString reason;
    } cases[] = {
        {"the largest grid", Template(kCellMaxRows, kCellMaxCols, {}),
         QStringLiteral("各工作表的单元格合计超出了4000000个的上限")},
        {"rows beyond an int", sheets({sheet.arg(1).arg(QStringLiteral("1e10")).arg(5)}),
         QStringLiteral("工作表“S1”有10000000000行、5列，超出了1000000行、16384列的上限")},
        {"columns beyond the grid", sheets({sheet.arg(1).arg(3).arg(kCellMaxCols + 1)}),
         QStringLiteral("工作表“S1”有3行、16385列，超出了1000000行、16384列的上限")},
        {"sheets that add up", sheets({sheet.arg(1).arg(kCellMaxRows).arg(3), sheet.arg(2).arg(kCellMaxRows).arg(2)}),
         QStringLiteral("各工作表的单元格合计超出了4000000个的上限")},
        {"too many sheets", sheets(many), QStringLiteral("工作表超过256张的上限")},
        {"no rows", sheets({sheet.arg(1).arg(0).arg(3)}), QStringLiteral("工作表“S1”的行数或列数无效")},
        {"not a template", "{\"format\": \"other\"}", QStringLiteral("不是表格模板文件")},
    };
    // Set after the cases are built, so their memory counts as already used. A reader has to
    // refuse by the declared size, before it allocates the grid.
    const MemoryCap cap;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = WriteFile(QStringLiteral("1.cll"), c.json);
        ExpectRefused(LoadCellTemplate, path, c.reason);
    }
    const QString missing = dir.filePath(QStringLiteral("none.cll"));
    ExpectRefused(LoadCellTemplate, missing, QStringLiteral("文件不存在或不能读取"));
    // A file within the limits opens.
    const QString small = WriteFile(QStringLiteral("2.cll"), Template(3, 3, {}));
    // This replaces the book's contents, so it comes after the refusals.
    EXPECT_TRUE(LoadCellTemplate(book, small));
}

TEST_F(HostileFiles, WorkbooksBeyondTheLimitsAreRefusedWithTheReason)
{
    const QByteArray deep = QByteArray("<r>").repeated(100000) + "<t>x</t>" + QByteArray("</r>").repeated(100000);
    const QString tooDeep = QStringLiteral("文本的嵌套超过了64层的上限");
    auto cell = [](const char* ref) { return QByteArray("<sheetData><row><c r=\"") + ref + "\"><v>1</v></c></row></sheetData>"; };
    // The limits named are one less than a template's 1000000 rows and 16384 columns, because row
    // 0 and column 0 are headings. XFD is column 16384 and so just too far, as is row 1000000.
    auto tooFar = [](const char* ref) {
        return QStringLiteral("单元格地址“%1”超出了999999行、16383列的上限").arg(QLatin1String(ref));
    };
    // Cells without references are numbered in order, so the last of kCellMaxCols lands on XFD1.
    // E999999 is a valid address, but a sheet reaching it needs at least 5 columns by 999999 rows,
    // nearly 5 million cells.
    const struct {
        const char* name;
        QByteArray sheet, shared, comments;
        QString reason;
    } cases[] = {
        {"nested shared string", cell("A1"), "<si>" + deep + "</si>", {}, tooDeep},
        {"nested inline string", "<sheetData><row><c t=\"inlineStr\"><is>" + deep + "</is></c></row></sheetData>", {}, {}, tooDeep},
        {"nested comment", cell("A1"), {}, "<comment ref=\"A1\"><text>" + deep + "</text></comment>", tooDeep},
        {"cell at the last Excel cell", cell("XFD1048576"), {}, {}, tooFar("XFD1048576")},
        {"cell beyond the rows", cell("A1000000"), {}, {}, tooFar("A1000000")},
        {"merge to a far cell", cell("A1") + "<mergeCells><mergeCell ref=\"A1:ZZZ9999999\"/></mergeCells>", {}, {},
         tooFar("A1:ZZZ9999999")},
        {"comment at a far cell", cell("A1"), {}, "<comment ref=\"XFD1\"><text><t>n</t></text></comment>", tooFar("XFD1")},
        {"cells without references past the last column",
         "<sheetData><row>" + QByteArray("<c><v>1</v></c>").repeated(kCellMaxCols) + "</row></sheetData>", {}, {},
         tooFar("XFD1")},
        {"far cell within the grid", cell("E999999"), {}, {}, QStringLiteral("各工作表的单元格合计超出了4000000个的上限")},
    };
    const MemoryCap cap;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Workbook(c.sheet, c.shared, c.comments);
        ExpectRefused(ImportCellXlsx, path, c.reason);
    }
    const QString notBook = WriteFile(QStringLiteral("x.xlsx"), "not a zip");
    ExpectRefused(ImportCellXlsx, notBook, QStringLiteral("不是Excel工作簿"));

    // Rich text of a few runs, a merge and a note within the limits read as before.
    const QString fine = Workbook("<sheetData><row><c r=\"B2\" t=\"s\"><v>0</v></c></row></sheetData>"
                                  "<mergeCells><mergeCell ref=\"B2:C2\"/></mergeCells>",
                                  "<si><r><t>办公</t></r><r><t>桌</t></r></si>",
                                  "<comment ref=\"B2\"><text><r><t>备注</t></r></text></comment>");
    // The runs of shared string 0 are joined into one text for B2.
    ASSERT_TRUE(ImportCellXlsx(book, fine));
    EXPECT_EQ(book.GetCellString(2, 2, 0), QStringLiteral("办公桌"));
    EXPECT_EQ(book.GetCellNote(2, 2, 0), QStringLiteral("备注"));
    CellMerge m;
    // Column 3, row 2 is C2, the covered cell of the merge, so the whole range was taken over and
    // not just its first cell.
    EXPECT_TRUE(book.GetMergeRange(3, 2, 0, m));
}

}  // namespace
