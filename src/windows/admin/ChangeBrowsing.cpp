/*
 * Pages through the change record by handing ReadChangePage the last line already read, or null to
 * start from the top. Query checks and stores a filter, empties the lines and lets More fetch the
 * first page; More appends further pages until a short one marks the end. Export works from the
 * stored filter alone: PagedLines does its own paging, so the workbook does not depend on how far
 * the owner has read.
 */
#include "windows/admin/ChangeBrowsing.h"

#include "cell/CellBook.h"
#include "cell/io/CellXlsx.h"

#include <QDir>

namespace {

const QStringList kHeadings{QStringLiteral("时间"),   QStringLiteral("用户"),  QStringLiteral("地址"),
                            QStringLiteral("数据表"), QStringLiteral("操作"),  QStringLiteral("单位"),
                            QStringLiteral("修改前"), QStringLiteral("修改后")};

// The filter's lines for the workbook, read a page at a time.
class PagedLines : public XlsxLines {
public:
    explicit PagedLines(const ChangeFilter& filter) : filter_(filter) {}
    bool Next(std::vector<XlsxLineCell>& cells, QString& why) override
    {
        if (next_ >= page_.size()) {
            if (done_) return false;
            // The last line is copied out first because page_ is overwritten by the very read that
            // continues from it.
            std::optional<ChangeLine> last = page_.empty() ? std::nullopt : std::optional(page_.back());
            if (!ReadChangePage(filter_, last ? &*last : nullptr, kPage, page_, &why)) return false;
            // A page shorter than kPage is the last: 2500 lines come as 1000, 1000 and 500. With
            // exactly 2000, a third, empty page ends the run.
            done_ = int(page_.size()) < kPage;
            next_ = 0;
            if (page_.empty()) return false;
        }
        const ChangeLine& l = page_[next_++];
        cells.clear();
        // The order must be that of kHeadings, whose captions stand above these cells.
        for (const QString& text : {l.changedAt, l.changedBy, l.address, l.table,
                                    ChangeBrowsing::OperationText(l.operation), l.unitCode, l.oldRow, l.newRow})
            cells.push_back({XlsxLineCell::Text, 0, text.toUtf8()});
        return true;
    }

private:
    static constexpr int kPage = 1000;
    ChangeFilter filter_;
    std::vector<ChangeLine> page_;
    size_t next_ = 0;
    bool done_ = false;
};

}  // namespace

QString ChangeBrowsing::OperationText(const QString& operation)
{
    if (operation == QLatin1String("I")) return QStringLiteral("新增");
    if (operation == QLatin1String("U")) return QStringLiteral("修改");
    if (operation == QLatin1String("D")) return QStringLiteral("删除");
    if (operation == QLatin1String("T")) return QStringLiteral("清空");
    return operation;
}

QString ChangeBrowsing::Query(const ChangeFilter& filter)
{
    // The check comes before any change, so a refused filter leaves the former filter and lines as
    // they were.
    if (const QString problem = ChangeFilterProblem(filter); !problem.isEmpty()) return problem;
    filter_ = filter;
    lines_.clear();
    atEnd_ = false;
    return More();
}

QString ChangeBrowsing::More()
{
    if (atEnd_) return QString();
    std::vector<ChangeLine> page;
    QString why;
    if (!ReadChangePage(filter_, lines_.empty() ? nullptr : &lines_.back(), kPageSize, page, &why))
        return QStringLiteral("不能读出修改记录：") + why;
    // Set only after a good read, so a failed page can be asked for again from the same line.
    atEnd_ = int(page.size()) < kPageSize;
    lines_.insert(lines_.end(), page.begin(), page.end());
    return QString();
}

QString ChangeBrowsing::Values(int line, std::vector<ChangedValue>& values) const
{
    values.clear();
    // A row of -1, as a grid gives without a current row, yields no values and no error.
    if (line < 0 || line >= int(lines_.size())) return QString();
    QString why;
    if (!ReadChangedValues(lines_[size_t(line)], values, &why)) return QStringLiteral("不能读出修改前后的值：") + why;
    return QString();
}

QString ChangeBrowsing::Export(const QString& path) const
{
    QString why;
    const qint64 count = CountChangeLines(filter_, &why);
    if (count < 0) return QStringLiteral("不能读出修改记录：") + why;
    CellBook book;
    book.ResetContent();
    book.SetSheetLabel(0, QStringLiteral("修改记录"));
    // Headings go into row 1 from column 1 on, so eight of them need nine columns, counting column
    // 0.
    book.SetCols(int(kHeadings.size()) + 1, 0);
    book.SetRows(3, 0);
    for (int c = 0; c < kHeadings.size(); ++c) book.SetCellString(c + 1, 1, 0, kHeadings[c]);
    PagedLines lines(filter_);
    const XlsxLineSheet sheet{0, 2, count, kXlsxMaxRows, &lines};
    switch (ExportCellXlsxLines(book, path, sheet, nullptr, &why)) {
    case XlsxLinesResult::Written: return QString();
    case XlsxLinesResult::FileFailed:
    case XlsxLinesResult::LinesFailed: break;
    }
    return QStringLiteral("导出Excel文件") + QDir::toNativeSeparators(path) + QStringLiteral("失败：") + why;
}
