#include "cellui/CellPrint.h"

#include "cell/CellBook.h"
#include "cellui/CellPainter.h"
#include "platformui/Modal.h"
#include "platform/FileProblem.h"
#include "platform/ProgramFolder.h"
#include "platform/TempFiles.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>

namespace {

const QMarginsF kPdfMargins(10, 10, 10, 10);  // millimetres

// The sheet's pixels to the inch, whatever the device: the plan is made in them.
constexpr double kSheetDpi = 96.0;

// The pages of the plan on a painter already begun on the device, newPage starting each page
// after the device's first; with newPageFirst the sheet starts on a page of its own after what the
// device holds. With onlyPage set, only that page (from 0) is painted, on the device as it is.
// The painter is left as it came.
int PaintPages(QPainter& p, QPaintDevice& device, const std::function<void()>& newPage, const CellBook& book, int sheet,
               const CellPagePlan& plan, bool newPageFirst, int onlyPage = -1)
{
    if (plan.pages.empty()) return 0;
    p.save();
    struct Restore {
        QPainter& p;
        ~Restore() { p.restore(); }
    } restore{p};
    const double scale = device.logicalDpiX() / kSheetDpi * plan.fit;
    p.setFont(CellSheetFont());
    p.scale(scale, scale);

    std::map<int, int> colX;
    {
        int x = 0;
        for (int c = 0; c < book.GetCols(sheet); ++c) {
            colX[c] = x;
            if (c >= 1 && !book.IsColHidden(c, sheet)) x += book.GetColWidth(1, c, sheet);
        }
    }
    auto cx = [&](int c) { auto it = colX.find(c); return it == colX.end() ? 0 : it->second; };

    int page = 0;
    for (const std::vector<int>& pageRows : plan.pages) {
        if ((page > 0 || newPageFirst) && onlyPage < 0) newPage();
        std::map<int, int> rowY;
        int y = 0;
        for (int r : pageRows) { rowY[r] = y; y += book.GetRowHeight(1, r, sheet); }
        auto ry = [&](int r) {
            auto it = rowY.find(r);
            if (it != rowY.end()) return it->second;
            // A row of a merged block outside this page: measured from the nearest row shown.
            int yy = 0;
            for (auto& [row, top] : rowY)
                if (row < r) yy = top + book.GetRowHeight(1, row, sheet) * (r - row);
            return yy;
        };
        if (onlyPage < 0 || onlyPage == page) PaintCellBlock(p, book, sheet, plan.cols, pageRows, cx, ry, CellSurface::Paper);
        ++page;
    }
    return page;
}

// Gives the device the sheet's page; on a device being painted, from its next page.
void SetSheetPage(QPagedPaintDevice& device, const CellBook& book, int sheet)
{
    device.setPageLayout(CellSheetPageLayout(book, sheet));
}

// The device's pages of the sheet, planned on the page the device has.
int PaintOnDevice(QPainter& p, QPagedPaintDevice& device, const CellBook& book, int sheet, bool newPageFirst)
{
    const auto newPage = [&device] { device.newPage(); };
    return PaintPages(p, device, newPage, book, sheet, PlanCellSheetPages(book, sheet, device.pageLayout()),
                      newPageFirst);
}

const QString kNothingToPrint = QStringLiteral("表中没有可打印的内容");

QString CannotWrite(const QString& path, const QString& why) { return FileNotWritten(QStringLiteral("PDF文件"), path, why); }

}  // namespace

QPageLayout::Orientation CellSheetOrientation(const CellBook& book, int sheet)
{
    if (sheet < 0 || sheet >= book.GetTotalSheets()) return QPageLayout::Portrait;
    qint64 width = 0, height = 0;
    for (int c = 1; c < book.GetCols(sheet); ++c)
        if (!book.IsColHidden(c, sheet)) width += book.GetColWidth(1, c, sheet);
    for (int r = 1; r < book.GetRows(sheet); ++r)
        if (!book.IsRowHidden(r, sheet)) height += book.GetRowHeight(1, r, sheet);
    return width > height ? QPageLayout::Landscape : QPageLayout::Portrait;
}

QPageLayout CellSheetPageLayout(const CellBook& book, int sheet)
{
    return QPageLayout(QPageSize(QPageSize::A4), CellSheetOrientation(book, sheet), kPdfMargins,
                       QPageLayout::Millimeter);
}

CellPagePlan PlanCellSheetPages(const CellBook& book, int sheet, const QPageLayout& page)
{
    CellPagePlan plan;
    if (sheet < 0 || sheet >= book.GetTotalSheets()) return plan;
    std::vector<int> rows;
    int totalW = 0;
    for (int c = 1; c < book.GetCols(sheet); ++c)
        if (!book.IsColHidden(c, sheet)) { plan.cols.push_back(c); totalW += book.GetColWidth(1, c, sheet); }
    for (int r = 1; r < book.GetRows(sheet); ++r)
        if (!book.IsRowHidden(r, sheet)) rows.push_back(r);
    // Measured on the page itself, not on a device's pixels, which round differently at each
    // resolution and would break a page a line earlier on one device than on another.
    const QSizeF area = page.paintRect(QPageLayout::Point).size() * (kSheetDpi / 72.0);
    plan.fit = totalW > area.width() ? area.width() / totalW : 1.0;
    const double availH = area.height() / plan.fit;

    std::vector<int> titles, body;
    int titleH = 0;
    for (int r : rows)
        if (r <= book.GetFrozenRow(sheet)) { titles.push_back(r); titleH += book.GetRowHeight(1, r, sheet); }
    if (titleH > availH * 0.4) { titles.clear(); titleH = 0; }
    for (int r : rows)
        if (std::find(titles.begin(), titles.end(), r) == titles.end()) body.push_back(r);
    if (plan.cols.empty() || (body.empty() && titles.empty())) return plan;

    size_t i = 0;
    do {
        std::vector<int> pageRows = titles;
        int used = titleH;
        while (i < body.size()) {
            const int h = book.GetRowHeight(1, body[i], sheet);
            if (used + h > availH && pageRows.size() > titles.size()) break;
            pageRows.push_back(body[i]);
            used += h;
            ++i;
        }
        plan.pages.push_back(std::move(pageRows));
    } while (i < body.size());
    return plan;
}

int PaintCellSheetPages(const CellBook& book, int sheet, QPagedPaintDevice& device)
{
    QPainter p;
    if (!p.begin(&device)) return 0;
    return PaintOnDevice(p, device, book, sheet, false);
}

QImage CellSheetPagePicture(const CellBook& book, int sheet, int page, int dpi)
{
    // The PDF's page less its margins.
    const QPageLayout layout = CellSheetPageLayout(book, sheet);
    QImage image(layout.paintRectPixels(dpi).size(), QImage::Format_RGB32);
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter p(&image);
    const CellPagePlan plan = PlanCellSheetPages(book, sheet, layout);
    return PaintPages(p, image, {}, book, sheet, plan, false, page) > page ? image : QImage();
}

struct CellPdfDocument::Impl {
    QString path;
    DurableFile file;
    std::unique_ptr<QPdfWriter> pdf;
    QPainter painter;
    int pages = 0;
    QString error;
    explicit Impl(const QString& target) : path(ResolvePath(target)), file(path) {}
};

CellPdfDocument::CellPdfDocument(const QString& path, const QString& title) : d_(std::make_unique<Impl>(path))
{
    errno = 0;
    if (!d_->file.open(QIODevice::WriteOnly)) {
        // The system's cause in the clerk's words; Qt's own text only when there is none.
        const int err = errno;
        d_->error = CannotWrite(d_->path, err != 0 ? FileCause(err, FileUse::Write) : d_->file.errorString());
        return;
    }
    d_->pdf = std::make_unique<QPdfWriter>(&d_->file);
    d_->pdf->setResolution(300);
    d_->pdf->setTitle(title);
}

CellPdfDocument::~CellPdfDocument()
{
    if (d_->painter.isActive()) d_->painter.end();
    d_->pdf.reset();
    d_->file.cancelWriting();
}

bool CellPdfDocument::IsOpen() const { return d_->pdf != nullptr; }

QString CellPdfDocument::ErrorString() const { return d_->error; }

int CellPdfDocument::AddSheet(const CellBook& book, int sheet)
{
    if (!d_->pdf) return 0;
    SetSheetPage(*d_->pdf, book, sheet);
    if (!d_->painter.isActive() && !d_->painter.begin(d_->pdf.get())) {
        d_->error = QStringLiteral("PDF文件“%1”不能开始写入").arg(QDir::toNativeSeparators(d_->path));
        return 0;
    }
    const int pages = PaintOnDevice(d_->painter, *d_->pdf, book, sheet, d_->pages > 0);
    if (pages == 0) d_->error = kNothingToPrint;
    d_->pages += pages;
    return pages;
}

bool CellPdfDocument::Finish()
{
    if (!d_->pdf) return false;
    if (d_->pages == 0) {
        if (d_->error.isEmpty()) d_->error = kNothingToPrint;
        return false;
    }
    d_->painter.end();
    d_->pdf.reset();
    const QString why = d_->file.Commit();
    if (why.isEmpty()) return true;
    d_->error = CannotWrite(d_->path, why);
    return false;
}

int PrintCellSheetToPdf(const CellBook& book, int sheet, const QString& path, QString* why)
{
    CellPdfDocument pdf(path, book.GetSheetLabel(sheet));
    const int pages = pdf.AddSheet(book, sheet);
    if (pages > 0 && pdf.Finish()) return pages;
    if (why) *why = pdf.ErrorString();
    return 0;
}

bool PrinterInstalled() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

PrintOutcome PrintCellSheet(const CellBook& book, int sheet, bool dialog, QWidget* parent, QString* why)
{
    QPrinter printer(QPrinter::HighResolution);
    const auto fail = [&](const QString& cause) {
        if (why) *why = cause;
        return PrintOutcome::Failed;
    };
    SetSheetPage(printer, book, sheet);
    if (dialog) {
        QPrintDialog dlg(&printer, parent);
        if (ShowModal(dlg) != QDialog::Accepted) return PrintOutcome::Cancelled;
    }
    if (!printer.isValid()) return fail(QStringLiteral("没有可用的打印机"));
    QPainter p;
    if (!p.begin(&printer)) return fail(QStringLiteral("打印机“%1”不能开始打印").arg(printer.printerName()));
    // On the page the clerk has left in the print dialog.
    return PaintOnDevice(p, printer, book, sheet, false) > 0 ? PrintOutcome::Printed : fail(kNothingToPrint);
}

// The preview is a window of our own around Qt's preview widget rather than Qt's preview dialog:
// that dialog's 打印 opens Qt's print dialog, whose printing to a file passes by the program's
// PDF file dialog, and it speaks English. Qt's widget lays every page on one paper, and a page's
// paper cannot change while it paints: each sheet has a widget of its own on its own paper, made
// when it is first shown, and the pages are counted and turned across them.
void PreviewCellSheets(const std::vector<CellSheetRef>& sheets, QWidget* parent, const PreviewPrint& print)
{
    if (sheets.empty()) return;
    QDialog dlg(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
                            Qt::WindowCloseButtonHint);
    dlg.setObjectName(QStringLiteral("PrintPreview"));
    dlg.setWindowTitle(QStringLiteral("打印预览"));
    auto* stack = new QStackedWidget(&dlg);

    struct Part {
        std::unique_ptr<QPrinter> printer;  // the page the printout has, so that pages break where the paper's do
        QPrintPreviewWidget* widget = nullptr;
        int first = 0, pages = 1;  // the part's first page among all, from 0, and its number of pages
    };
    std::vector<Part> parts(sheets.size());
    int total = 0;
    for (size_t i = 0; i < sheets.size(); ++i) {
        const CellSheetRef& r = sheets[i];
        parts[i].first = total;
        parts[i].pages = std::max<int>(1, int(PlanCellSheetPages(*r.book, r.sheet, CellSheetPageLayout(*r.book, r.sheet)).pages.size()));
        total += parts[i].pages;
    }
    size_t current = 0;

    auto* bar = new QToolBar(&dlg);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto make = [&](const char* name, const QString& text, const QKeySequence& key) {
        QAction* action = bar->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        return action;
    };
    const auto add = [&](const char* name, const QString& text, const QKeySequence& key, auto slot) {
        QAction* action = make(name, text, key);
        QObject::connect(action, &QAction::triggered, &dlg, slot);
        return action;
    };
    QAction* previous = make("previousPage", QStringLiteral("上一页"), {});
    QAction* next = make("nextPage", QStringLiteral("下一页"), {});
    auto* pageText = new QLabel(bar);
    pageText->setObjectName(QStringLiteral("pageText"));
    pageText->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(pageText);
    bar->addSeparator();

    const auto showPage = [&] {
        const int page = parts[current].first + std::max(1, parts[current].widget->currentPage());
        pageText->setText(QStringLiteral("第%1页，共%2页").arg(page).arg(total));
        previous->setEnabled(page > 1);
        next->setEnabled(page < total);
    };
    // The part's widget, made the first time it is asked for.
    const auto widgetOf = [&](size_t i) {
        Part& p = parts[i];
        if (p.widget) return p.widget;
        const CellSheetRef r = sheets[i];
        p.printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        SetSheetPage(*p.printer, *r.book, r.sheet);
        p.widget = new QPrintPreviewWidget(p.printer.get(), stack);
        QObject::connect(p.widget, &QPrintPreviewWidget::paintRequested, &dlg,
                         [r](QPrinter* pr) { PaintCellSheetPages(*r.book, r.sheet, *pr); });
        stack->addWidget(p.widget);
        p.widget->updatePreview();
        // The widget tells of a page reached by scrolling, not of one it was told to show.
        QObject::connect(p.widget, &QPrintPreviewWidget::previewChanged, &dlg, [&, i] {
            if (i == current) showPage();
        });
        return p.widget;
    };
    const auto shown = [&] { return widgetOf(current); };
    add("zoomIn", QStringLiteral("放大"), QKeySequence::ZoomIn, [&] { shown()->zoomIn(); });
    add("zoomOut", QStringLiteral("缩小"), QKeySequence::ZoomOut, [&] { shown()->zoomOut(); });
    add("fitPage", QStringLiteral("整页"), {}, [&] { shown()->fitInView(); });
    add("fitWidth", QStringLiteral("页宽"), {}, [&] { shown()->fitToWidth(); });
    bar->addSeparator();
    QAction* printAction = add("print", QStringLiteral("打印"), QKeySequence::Print, [&dlg, &print] {
        if (print(&dlg)) dlg.accept();
    });
    printAction->setEnabled(bool(print));
    add("close", QStringLiteral("关闭"), {}, [&dlg] { dlg.reject(); });

    // Turns to the page `by` pages on, within the sheet shown or into the sheet before or after.
    const auto turn = [&](int by) {
        QPrintPreviewWidget* w = shown();
        const int page = w->currentPage() + by;
        if (page >= 1 && page <= w->pageCount()) {
            w->setCurrentPage(page);
        } else if (by > 0 && current + 1 < parts.size()) {
            ++current;
            stack->setCurrentWidget(shown());
            shown()->setCurrentPage(1);
        } else if (by < 0 && current > 0) {
            --current;
            stack->setCurrentWidget(shown());
            shown()->setCurrentPage(shown()->pageCount());
        }
        showPage();
    };
    QObject::connect(previous, &QAction::triggered, &dlg, [&] { turn(-1); });
    QObject::connect(next, &QAction::triggered, &dlg, [&] { turn(1); });
    stack->setCurrentWidget(shown());
    showPage();

    auto* layout = new QVBoxLayout(&dlg);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(stack, 1);
    const QScreen* screen = parent ? parent->screen() : dlg.screen();
    if (screen) dlg.resize(screen->availableSize() * 3 / 4);
    ShowModal(dlg);
}

void PreviewCellSheet(const CellBook& book, int sheet, QWidget* parent, const PreviewPrint& print)
{
    PreviewCellSheets({CellSheetRef{&book, sheet}}, parent, print);
}
