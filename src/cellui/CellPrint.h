#pragma once
#include <QPageLayout>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class CellBook;
class QImage;
class QPagedPaintDevice;
class QWidget;

// Printing of a sheet of the spreadsheet control (Qt PrintSupport). The sheet's shown cells (the
// heading row and column and hidden rows and columns left out) are laid on pages; a sheet wider
// than the page is scaled down to its width; the frozen rows (the sheet's titles) repeat at the
// top of every page when they take less than 40 % of it. A sheet wider than tall is printed on a
// landscape page (CellSheetOrientation), on paper, in the preview and in a PDF alike.

// Landscape for a sheet whose shown cells are wider than tall, else portrait.
QPageLayout::Orientation CellSheetOrientation(const CellBook& book, int sheet);
// The page a sheet is printed and previewed on: A4 with margins of 10 mm, turned to the sheet's
// orientation.
QPageLayout CellSheetPageLayout(const CellBook& book, int sheet);

// Where a sheet's printout breaks its pages: the shown columns, the scale that brings a sheet
// wider than the page to its width, and the rows of each page (the repeated titles first). Every
// printout and the preview lay out their pages by it, so a page layout gives the same pages on
// paper, in a PDF and on screen, whatever the device's resolution.
struct CellPagePlan {
    std::vector<int> cols;
    double fit = 1.0;
    std::vector<std::vector<int>> pages;
};
// The plan of the sheet on the printable area of the page; no page when nothing is shown.
CellPagePlan PlanCellSheetPages(const CellBook& book, int sheet, const QPageLayout& page);

// Paints the sheet on the device, one page after the other, planned on the device's page layout;
// the number of pages painted (0 when the painter could not start).
int PaintCellSheetPages(const CellBook& book, int sheet, QPagedPaintDevice& device);
// A PDF file (A4) that takes sheets one after the other, each from a new page. It is written to a
// temporary file in the target's folder and renamed over the target only by Finish, so a run that
// fails or is dropped leaves no half-written file.
class CellPdfDocument {
public:
    CellPdfDocument(const QString& path, const QString& title);
    ~CellPdfDocument();
    CellPdfDocument(const CellPdfDocument&) = delete;
    CellPdfDocument& operator=(const CellPdfDocument&) = delete;
    // Whether the file could be started; ErrorString says why not.
    bool IsOpen() const;
    // The number of pages the sheet took; 0 when it could not be written.
    int AddSheet(const CellBook& book, int sheet);
    // Puts the file in place; false when it holds no page or could not be written.
    bool Finish();
    // Why the file could not be started, written or finished.
    QString ErrorString() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
// Writes the sheet as a PDF file. The number of pages, 0 on failure, when `why` says why (the
// file, or a sheet with nothing to print).
int PrintCellSheetToPdf(const CellBook& book, int sheet, const QString& path, QString* why = nullptr);
// A picture of one page (from 0) of the sheet's printout: the PDF's A4 page within its margins at
// `dpi`. A null image when the printout has no such page.
QImage CellSheetPagePicture(const CellBook& book, int sheet, int page, int dpi);
// Whether the machine has a printer to print on.
bool PrinterInstalled();
// How a printout ended: a cancelled print dialog is no failure.
enum class PrintOutcome { Printed, Cancelled, Failed };
// Prints on the default printer, after the print dialog when `dialog` is true; when it fails,
// `why` says why.
PrintOutcome PrintCellSheet(const CellBook& book, int sheet, bool dialog, QWidget* parent, QString* why = nullptr);
// What a preview's 打印 does with the sheet it shows, its dialogs over the preview window `over`:
// true when the printout was made, and the preview has done its job.
using PreviewPrint = std::function<bool(QWidget* over)>;
// Shows the print preview of the sheet (modal, through ShowModal): pages, zoom and 打印, which runs
// print (none: no 打印) and closes the preview once the printout is made.
void PreviewCellSheet(const CellBook& book, int sheet, QWidget* parent, const PreviewPrint& print);
// A sheet of a book.
struct CellSheetRef {
    const CellBook* book;
    int sheet;
};
// The same preview of several sheets one after the other, each on its own page set-up; its pages
// are counted and turned across them all. Nothing is shown for no sheet.
void PreviewCellSheets(const std::vector<CellSheetRef>& sheets, QWidget* parent, const PreviewPrint& print);
