#include "cell/CellBook.h"
#include "cell/io/CellXlsx.h"
#include "cell/io/CellXlsxShared.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Lines streamed into a workbook below a sheet's headings, read back with the program's reader.
namespace {

// A sheet with two heading rows (a title merged over three columns, column captions) and the
// looks row 3: an amount column with two fixed decimals.
void FillHeadings(CellBook& b)
{
    b.SetCols(4, 0);
    b.SetRows(4, 0);
    b.SetSheetLabel(0, QStringLiteral("明细表"));
    b.SetCellString(1, 1, 0, QStringLiteral("处理明细"));
    b.MergeCells(1, 1, 3, 1, 0);
    b.SetCellString(1, 2, 0, QStringLiteral("项目名称"));
    b.SetCellString(3, 2, 0, QStringLiteral("金额"));
    for (int c = 1; c <= 3; ++c) b.SetCellBorder(c, 3, 0, kCellSideBottom, 2);
    b.SetCellNumType(3, 3, 0, 1);
    b.SetCellDigital(3, 3, 0, 2);
    b.SetTotalSheets(2);
    b.SetCellString(1, 1, 1, QStringLiteral("另一张"));
}

// Lines n = 1 … count: a name, the line number, an amount n + 0.125 (shown to the even cent); a
// failure after `failAfter` lines.
class NumberedLines : public XlsxLines {
public:
    explicit NumberedLines(int count, int failAfter = -1) : count_(count), failAfter_(failAfter) {}
    bool Next(std::vector<XlsxLineCell>& cells, QString& why) override
    {
        if (given_ == failAfter_) {
            why = QStringLiteral("数据库连接已断开");
            return false;
        }
        if (given_ == count_) return false;
        ++given_;
        cells.assign(3, {});
        cells[0] = {XlsxLineCell::Text, 0, QStringLiteral("物品<%1> & ").arg(given_).toUtf8()};
        cells[1] = {XlsxLineCell::Number, double(given_), {}};
        cells[2] = {XlsxLineCell::Number, given_ + 0.125, {}};
        return true;
    }

private:
    int count_, failAfter_, given_ = 0;
};

// The lines a test gives, as they stand.
struct GivenLines : XlsxLines {
    const std::vector<std::vector<XlsxLineCell>>& lines;
    size_t next = 0;
    explicit GivenLines(const std::vector<std::vector<XlsxLineCell>>& l) : lines(l) {}
    bool Next(std::vector<XlsxLineCell>& cells, QString&) override
    {
        if (next == lines.size()) return false;
        cells = lines[next++];
        return true;
    }
};

}  // namespace

// Every line is in the workbook, in order, however many worksheets it takes: each part has the
// headings, the parts follow the sheet under its name with "(2)", "(3)", and the sheet after it
// keeps its place. Exactly as many lines as one worksheet holds take one.
TEST(XlsxLines, LinesPastTheRowLimitGoOnFurtherWorksheetsWithTheHeadings)
{
    const struct {
        int lines, rowLimit, parts;
    } cases[] = {{7, 5, 3}, {6, 5, 2}, {3, 5, 1}, {1, 5, 1}, {0, 5, 1}, {20, kXlsxMaxRows, 1}};
    QTemporaryDir dir;
    CellBook book;
    FillHeadings(book);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lines << " lines, " << c.rowLimit << " rows");
        const QString path = dir.filePath(QStringLiteral("明细.xlsx"));
        NumberedLines source(c.lines);
        int parts = 0;
        QString why;
        ASSERT_EQ(ExportCellXlsxLines(book, path, {0, 3, c.lines, c.rowLimit, &source}, &parts, &why),
                  XlsxLinesResult::Written)
            << why.toStdString();
        EXPECT_EQ(parts, c.parts);
        CellBook back;
        ASSERT_TRUE(ImportCellXlsx(back, path));
        ASSERT_EQ(back.GetTotalSheets(), c.parts + 1);
        int line = 0;
        double sum = 0;
        for (int part = 0; part < c.parts; ++part) {
            EXPECT_EQ(back.GetSheetLabel(part), part == 0 ? QStringLiteral("明细表") : QStringLiteral("明细表(%1)").arg(part + 1));
            EXPECT_EQ(back.GetCellString(1, 1, part), QStringLiteral("处理明细"));
            EXPECT_EQ(back.GetCellString(3, 2, part), QStringLiteral("金额"));
            CellMerge m;
            EXPECT_TRUE(back.GetMergeRange(2, 1, part, m));
            EXPECT_LE(back.GetRows(part) - 1, c.rowLimit);
            for (int r = 3; r < back.GetRows(part); ++r) {
                ++line;
                EXPECT_EQ(back.GetCellString(1, r, part), QStringLiteral("物品<%1> & ").arg(line));
                EXPECT_EQ(back.GetCellDouble(2, r, part), line);
                sum += back.GetCellDouble(3, r, part);
            }
        }
        EXPECT_EQ(line, c.lines);
        EXPECT_NEAR(sum, c.lines * (c.lines + 1) / 2 + 0.12 * c.lines, 1e-6);
        EXPECT_EQ(back.GetCellString(1, 1, c.parts), QStringLiteral("另一张"));
    }
}

// Lines that fail midway, more lines than were counted, or headings that leave no row for a line:
// nothing is put in place, the file there before stays whole and no temporary file is left.
TEST(XlsxLines, AFailureLeavesTheOldFileWholeAndNoOther)
{
    QTemporaryDir dir;
    CellBook book;
    FillHeadings(book);
    const QString path = dir.filePath(QStringLiteral("明细.xlsx"));
    const struct {
        int given, failAfter;
        qint64 counted;
        int rowLimit;
        const char* why;
    } cases[] = {
        {9, 4, 9, 5, "数据库连接已断开"},
        {10, -1, 9, 5, "明细在导出过程中有增加，请重新导出"},
        {3, -1, 3, 2, "表头有2行，一张工作表最多2行，容不下明细"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        NumberedLines source(c.given, c.failAfter);
        QString why;
        EXPECT_EQ(ExportCellXlsxLines(book, path, {0, 3, c.counted, c.rowLimit, &source}, nullptr, &why),
                  XlsxLinesResult::LinesFailed);
        EXPECT_EQ(why, QString::fromUtf8(c.why));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("old"));
        old.close();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("明细.xlsx")});
    }
}

// Cells of a line around empty cells without looks, which the worksheet leaves out: each cell
// read back stands in its own column, whichever cells before it were left out.
TEST(XlsxLines, CellsAfterLeftOutCellsKeepTheirColumns)
{
    using C = XlsxLineCell;
    const std::vector<std::vector<XlsxLineCell>> lines = {
        {{C::Text, 0, "a"}, {C::Number, 2, {}}, {C::Text, 0, "c"}, {C::Number, 4, {}}},
        {{}, {C::Text, 0, "b"}, {}, {C::Number, 4, {}}},
        {{}, {}, {}, {C::Text, 0, "d"}},
        {{C::Text, 0, "a"}, {}, {C::Number, 3, {}}, {}},
    };
    GivenLines source(lines);
    CellBook book;
    book.SetCols(5, 0);
    book.SetRows(3, 0);
    book.SetCellString(1, 1, 0, QStringLiteral("标题"));
    book.SetCellBorder(3, 2, 0, kCellSideBottom, 2);  // only column 3 has looks
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("明细.xlsx"));
    ASSERT_EQ(ExportCellXlsxLines(book, path, {0, 2, qint64(lines.size()), kXlsxMaxRows, &source}),
              XlsxLinesResult::Written);
    CellBook back;
    ASSERT_TRUE(ImportCellXlsx(back, path));
    for (size_t n = 0; n < lines.size(); ++n) {
        for (int c = 1; c <= 4; ++c) {
            SCOPED_TRACE(testing::Message() << "line " << n + 1 << ", column " << c);
            const XlsxLineCell& given = lines[n][size_t(c - 1)];
            const int r = 2 + int(n);
            if (given.kind == C::Text) EXPECT_EQ(back.GetCellString(c, r, 0), QString::fromUtf8(given.text));
            else if (given.kind == C::Number) EXPECT_EQ(back.GetCellDouble(c, r, 0), given.number);
            else EXPECT_EQ(back.GetCellString(c, r, 0), QString());
        }
    }
}

// A number is written in plain digits as the whole-workbook writer writes it, whatever its size,
// so that a line number reads 100000 in the file, not 1e+05.
TEST(XlsxLines, NumbersAreWrittenInPlainDigits)
{
    using C = XlsxLineCell;
    const std::vector<std::vector<XlsxLineCell>> lines = {
        {{C::Number, 100000, {}}, {C::Number, 0.0000001, {}}, {C::Number, 1e300, {}}},
    };
    GivenLines source(lines);
    CellBook book;
    book.SetCols(4, 0);
    book.SetRows(2, 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("明细.xlsx"));
    ASSERT_EQ(ExportCellXlsxLines(book, path, {0, 2, 1, kXlsxMaxRows, &source}), XlsxLinesResult::Written);
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(z, nullptr);
    QByteArray sheet;
    EXPECT_TRUE(ReadXlsxEntry(z, QStringLiteral("xl/worksheets/sheet1.xml"), sheet));
    zip_close(z);
    EXPECT_TRUE(sheet.contains("<v>100000</v>")) << sheet.constData();
    EXPECT_TRUE(sheet.contains("<v>0.0000001</v>")) << sheet.constData();
    EXPECT_TRUE(sheet.contains("<v>1e+300</v>")) << sheet.constData();
}
