/*
 * Lays a sheet's shown cells on pages and sends them to a PDF file, a printer or the preview. The
 * three entry points differ only in the device they prepare; PaintCellSheetPages does the layout
 * for all of them. It collects the shown rows and columns, fits the width, sets the title rows
 * apart, then fills one page after the other and hands each page's rows to PaintCellBlock. Its
 * page count doubles as the success sign, 0 meaning that nothing was painted.
 */
#include "platformui/CellPrint.h"

#include "platform/CellBook.h"
#include "platformui/CellView.h"
#include "platform/ProgramFolder.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <algorithm>
#include <map>

int PaintCellSheetPages(const CellBook& book, int sheet, QPagedPaintDevice& device)
{
    if (sheet < 0 || sheet >= book.GetTotalSheets()) return 0;
    QPainter p;
    if (!p.begin(&device)) return 0;
    std::vector<int> cols, rows;
    int totalW = 0;
    for (int c = 1; c < book.GetCols(sheet); ++c)
        if (!book.IsColHidden(c, sheet)) { cols.push_back(c); totalW += book.GetColWidth(1, c, sheet); }
    for (int r = 1; r < book.GetRows(sheet); ++r)
        if (!book.IsRowHidden(r, sheet)) rows.push_back(r);
    // From here on sizes are in sheet pixels of 1/96 inch, and the painter's scale turns them into
    // device dots. At 300 dpi base is 3.125, so 2250 dots make 720 pixels; a sheet 1440 wide gets
    // fit 0.5, and a page then holds twice the height.
    const double base = device.logicalDpiX() / 96.0;
    const double pageW = device.width() / base, pageH = device.height() / base;
    const double fit = totalW > pageW ? pageW / totalW : 1.0;
    const double scale = base * fit;
    const double availH = pageH / fit;
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    p.setFont(font);
    p.scale(scale, scale);

    std::vector<int> titles;
    int titleH = 0;
    for (int r : rows)
        if (r <= book.GetFrozenRow(sheet)) { titles.push_back(r); titleH += book.GetRowHeight(1, r, sheet); }
    // Titles that are too tall are not lost: they fall into body below and print once, as ordinary
    // rows.
    if (titleH > availH * 0.4) { titles.clear(); titleH = 0; }

    CellPaintOptions opt;
    opt.selection = false;
    opt.headings = false;
    opt.readOnlyColor = false;
    opt.gridLines = false;
    std::map<int, int> colX;
    {
        int x = 0;
        for (int c = 0; c < book.GetCols(sheet); ++c) {
            colX[c] = x;
            // A hidden column adds no width, so it shares its position with the next shown one.
            if (c >= 1 && !book.IsColHidden(c, sheet)) x += book.GetColWidth(1, c, sheet);
        }
    }
    auto cx = [&](int c) { auto it = colX.find(c); return it == colX.end() ? 0 : it->second; };

    int pages = 0;
    size_t i = 0;
    // Rows after the titles.
    std::vector<int> body;
    for (int r : rows)
        if (std::find(titles.begin(), titles.end(), r) == titles.end()) body.push_back(r);
    if (body.empty() && titles.empty()) { p.end(); return 0; }
    // The body runs at least once, so a sheet with nothing but titles still gives a page.
    do {
        if (pages > 0) device.newPage();
        std::vector<int> pageRows = titles;
        int used = titleH;
        while (i < body.size()) {
            const int h = book.GetRowHeight(1, body[i], sheet);
            // A page takes at least one body row, even one taller than the page; otherwise i would
            // stand still and the loop never end.
            if (used + h > availH && pageRows.size() > titles.size()) break;
            pageRows.push_back(body[i]);
            used += h;
            ++i;
        }
        std::map<int, int> rowY;
        int y = 0;
        for (int r : pageRows) { rowY[r] = y; y += book.GetRowHeight(1, r, sheet); }
        auto ry = [&](int r) {
            auto it = rowY.find(r);
            if (it != rowY.end()) return it->second;
            // A row of a merged block outside this page: measured from the nearest row shown.
            int yy = 0;
            // The map runs in ascending order, so the last row before r wins: with row 5 at 40 and
            // 20 high, row 7 gives 80. With no row before r the result stays 0.
            for (auto& [row, top] : rowY)
                if (row < r) yy = top + book.GetRowHeight(1, row, sheet) * (r - row);
            return yy;
        };
        PaintCellBlock(p, book, sheet, cols, pageRows, cx, ry, opt);
        ++pages;
    } while (i < body.size());
    p.end();
    return pages;
}

int PrintCellSheetToPdf(const CellBook& book, int sheet, const QString& path)
{
    QSaveFile file(ResolvePath(path));
    if (!file.open(QIODevice::WriteOnly)) return 0;
    int pages = 0;
    {
        QPdfWriter pdf(&file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        pdf.setResolution(300);
        pdf.setTitle(book.GetSheetLabel(sheet));
        pages = PaintCellSheetPages(book, sheet, pdf);
    }
    // Without a page the temporary file is dropped and an existing target keeps its content.
    if (pages == 0) { file.cancelWriting(); return 0; }
    return file.commit() ? pages : 0;
}

bool PrintCellSheet(const CellBook& book, int sheet, bool dialog, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    if (dialog) {
        QPrintDialog dlg(&printer, parent);
        if (dlg.exec() != QDialog::Accepted) return false;
    }
    return PaintCellSheetPages(book, sheet, printer) > 0;
}

void PreviewCellSheet(const CellBook& book, int sheet, QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dlg(&printer, parent);
    // The preview may ask for the pages again, so each request paints the whole sheet anew.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                     [&](QPrinter* pr) { PaintCellSheetPages(book, sheet, *pr); });
    dlg.exec();
}
