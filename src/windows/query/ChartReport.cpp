/*
 * Turns a ChartReport into a PNG, a PDF, a workbook or a printout. The PNG and the PDF are written
 * through WriteDurably, the workbook through WriteXlsxInPlace, and each save function returns an
 * empty text for success. PaintReport lays out the pages for both the PDF and the printer,
 * measuring on the device it is given. ExportReport and PrintReport sit above these: they get a
 * file name or a printer and show the result. ConnectReportButtons ties them to a window's
 * buttons.
 */
#include "windows/query/ChartReport.h"

#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "platformui/Modal.h"
#include "windows/common/SheetPrinting.h"
#include "cell/io/CellXlsxWrite.h"
#include "platform/ProgressText.h"
#include "platform/TempFiles.h"

#include <QChart>
#include <QFile>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QFileDialog>
#include <QPdfWriter>
#include <QPushButton>
#include <QTableWidget>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <xlsxwriter.h>

#include <algorithm>
#include <functional>
#include <numeric>

namespace {

// The size every picture is drawn at, whatever the window's: the files do not depend on the screen.
const QSizeF kPictureSize(800, 500);

// Draws the chart into the target at the pictures' size, and gives it back its own size.
void DrawChart(QChart* chart, QPainter& painter, const QRectF& target)
{
    // The chart is live in its window, so its size is borrowed and put back below, with the layout
    // activated again for the screen.
    const QSizeF own = chart->size();
    chart->resize(kPictureSize);
    // Laid out now: a chart whose window was never shown has waited for none.
    if (chart->layout()) chart->layout()->activate();
    // Without a scene nothing is drawn. render keeps the aspect ratio, and the callers pass
    // targets in the proportions of kPictureSize, so the picture fills them.
    if (chart->scene()) chart->scene()->render(&painter, target, chart->sceneBoundingRect());
    chart->resize(own);
    if (chart->layout()) chart->layout()->activate();
}

// A file written through DurableFile by write; the empty text, else why not.
QString WriteDurably(const QString& path, const std::function<bool(QIODevice& file)>& write)
{
    DurableFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (!write(file)) {
        file.cancelWriting();
        // An empty text would mean success to the caller, so a failure without a message of its
        // own gets a general one.
        return file.errorString().isEmpty() ? QStringLiteral("文件未能写成") : file.errorString();
    }
    return file.Commit();
}

// One page's lines of the table (or none: a page of a picture) under the title and header lines;
// the top of what is left below them.
qreal PaintHead(const ChartReport& report, QPainter& painter, qreal width)
{
    QFont title = painter.font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.4);
    painter.save();
    painter.setFont(title);
    // Measured against the painter's device, so the height is right at a printer's resolution as
    // well as a PDF's.
    const qreal titleHeight = QFontMetricsF(title, painter.device()).height();
    painter.drawText(QRectF(0, 0, width, titleHeight), Qt::AlignHCenter, report.title);
    painter.restore();
    // Taken after restore, so this is the height of the ordinary font and not of the title's. With
    // five header lines the returned top is the title's height plus six lines: half a line above
    // them, five of text, half a line below.
    const qreal line = QFontMetricsF(painter.font(), painter.device()).height();
    qreal y = titleHeight + line * 0.5;
    for (const QString& text : report.header) {
        painter.drawText(QRectF(0, y, width, line), Qt::AlignLeft, text);
        y += line;
    }
    return y + line * 0.5;
}

}  // namespace

QStringList ReportHeader(const QString& unit, const QString& scope, const QString& choices, const QString& operatorId,
                         const QString& dataTime)
{
    return {QStringLiteral("单位：") + unit, QStringLiteral("范围：") + scope, QStringLiteral("选择：") + choices,
            QStringLiteral("操作员：") + operatorId, QStringLiteral("数据时间：") + dataTime};
}

QString SaveReportPng(const ChartReport& report, const QString& path)
{
    // With no charts the image would have zero width, which QImage cannot hold.
    if (report.charts.empty()) return QStringLiteral("没有图可以保存");
    // One 800 by 500 field per chart, so two charts give a picture of 1600 by 500.
    QImage picture(int(kPictureSize.width()) * int(report.charts.size()), int(kPictureSize.height()), QImage::Format_ARGB32);
    // A new QImage has undefined contents, and the charts need not cover every pixel.
    picture.fill(Qt::white);
    {
        // The painter lives only in this block, so painting has ended before the image is encoded.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        for (size_t i = 0; i < report.charts.size(); ++i)
            DrawChart(report.charts[i], painter, QRectF(QPointF(kPictureSize.width() * qreal(i), 0), kPictureSize));
    }
    // The format is named because a device, unlike a path, has no suffix to tell it from.
    return WriteDurably(path, [&](QIODevice& file) { return picture.save(&file, "PNG"); });
}

// Page size, orientation and margins must be set on the device before the call: width and height
// are read once and hold for all pages. The table comes first, then one page for each chart.
void PaintReport(const ChartReport& report, QPagedPaintDevice& device)
{
    QPainter painter(&device);
    const qreal width = device.width(), height = device.height();
    const qreal line = QFontMetricsF(painter.font(), &device).height() * 1.3;
    // Each column as wide as its widest text needs, shrunk together to the page.
    std::vector<qreal> widths(size_t(report.headings.size()));
    const QFontMetricsF metrics(painter.font(), &device);
    for (int c = 0; c < int(report.headings.size()); ++c) {
        widths[size_t(c)] = metrics.horizontalAdvance(report.headings[c]);
        // value(c) gives an empty text for a row shorter than the headings, so such rows do no
        // harm here or in drawRow.
        for (const QStringList& row : report.rows) widths[size_t(c)] = std::max(widths[size_t(c)], metrics.horizontalAdvance(row.value(c)));
        widths[size_t(c)] += metrics.averageCharWidth() * 2;
    }
    const qreal total = std::accumulate(widths.begin(), widths.end(), qreal(0));
    // One factor for all columns, from the total taken before the loop. With a total of 1200 on a
    // page 1000 wide, a column of 300 becomes 250. A narrower table keeps its natural widths and
    // is not stretched.
    if (total > width)
        for (qreal& w : widths) w *= width / total;
    // Draws one box per heading column: missing cells stay empty and cells beyond the headings are
    // left out. save and restore keep the bold font from reaching the next row.
    const auto drawRow = [&](const QStringList& cells, qreal y, bool bold) {
        painter.save();
        if (bold) {
            QFont f = painter.font();
            f.setBold(true);
            painter.setFont(f);
        }
        qreal x = 0;
        for (int c = 0; c < int(widths.size()); ++c) {
            const QRectF cell(x, y, widths[size_t(c)], line);
            painter.drawRect(cell);
            // The first two columns are aligned left and those from index 2 on right, with half a
            // character's space at either side.
            painter.drawText(cell.adjusted(metrics.averageCharWidth() / 2, 0, -metrics.averageCharWidth() / 2, 0),
                             Qt::AlignVCenter | (c >= 2 ? Qt::AlignRight : Qt::AlignLeft), cells.value(c));
            x += widths[size_t(c)];
        }
        painter.restore();
    };
    qreal y = PaintHead(report, painter, width);
    drawRow(report.headings, y, true);
    y += line;
    for (size_t r = 0; r < report.rows.size(); ++r) {
        // A row is never split. On a page 1000 high with lines of 30, a row at 970 still fits,
        // while one at 975 starts a new page, which repeats the head and the headings.
        if (y + line > height) {
            device.newPage();
            y = PaintHead(report, painter, width);
            drawRow(report.headings, y, true);
            y += line;
        }
        // The last row is the total, hence bold.
        drawRow(report.rows[r], y, r + 1 == report.rows.size());
        y += line;
    }
    for (QChart* chart : report.charts) {
        device.newPage();
        const qreal top = PaintHead(report, painter, width);
        // The smaller factor keeps the whole picture on the page. With 1600 by 900 left, the
        // factors are 2 and 1.8, so it is drawn 1440 by 900.
        const qreal scale = std::min(width / kPictureSize.width(), (height - top) / kPictureSize.height());
        DrawChart(chart, painter, QRectF(QPointF(0, top), kPictureSize * scale));
    }
}

QString SaveReportPdf(const ChartReport& report, const QString& path)
{
    return WriteDurably(path, [&](QIODevice& file) {
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);  // room for a table's many columns
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        // Dots per inch, the unit of all measures in PaintReport. A4 landscape less two 15 mm
        // margins is 267 mm, about 1577 dots wide.
        writer.setResolution(150);
        writer.setTitle(report.title);
        PaintReport(report, writer);
        return true;
    });
}

QString SaveReportXlsx(const ChartReport& report, const QString& path)
{
    QString why;
    const bool written = WriteXlsxInPlace(path, &why, [&](const QString& tmp, QString& cause) {
        lxw_workbook* wb = workbook_new(QFile::encodeName(tmp).constData());
        if (!wb) return false;
        // Used for the sheet and again in the chart's ranges, which find their cells by this name.
        static const char* const kSheet = "报表";
        lxw_worksheet* ws = workbook_add_worksheet(wb, kSheet);
        lxw_format* bold = workbook_add_format(wb);
        format_set_bold(bold);
        const auto text = [](const QString& s) { return s.toUtf8(); };
        // Zero-based and moved on by each line written. With five header lines the title is row 0,
        // the headings row 6 and the first table row 7.
        lxw_row_t row = 0;
        worksheet_write_string(ws, row++, 0, text(report.title).constData(), bold);
        for (const QString& line : report.header) worksheet_write_string(ws, row++, 0, text(line).constData(), nullptr);
        const lxw_row_t headingRow = row++;
        for (int c = 0; c < int(report.headings.size()); ++c)
            worksheet_write_string(ws, headingRow, lxw_col_t(c), text(report.headings[c]).constData(), bold);
        const lxw_row_t firstRow = row;
        for (const QStringList& cells : report.rows) {
            for (int c = 0; c < int(cells.size()); ++c) {
                bool number = false;
                const double value = cells[c].toDouble(&number);
                // Only the value columns become numbers, so a code such as 0012 elsewhere keeps
                // its zeros. A value that does not parse is written as text, and an empty one
                // leaves the cell blank.
                const bool asNumber = number && std::find(report.valueCols.begin(), report.valueCols.end(), c) != report.valueCols.end();
                if (asNumber) worksheet_write_number(ws, row, lxw_col_t(c), value, nullptr);
                else if (!cells[c].isEmpty()) worksheet_write_string(ws, row, lxw_col_t(c), text(cells[c]).constData(), nullptr);
            }
            ++row;
        }
        // The chart over the rows but the total, drawn by the workbook from these cells.
        const lxw_row_t lastRow = firstRow + lxw_row_t(report.rows.size()) - 2;
        // With fewer than two rows there is nothing beside the total, and lastRow would lie before
        // firstRow.
        if (report.rows.size() >= 2 && !report.valueCols.empty()) {
            lxw_chart* chart = workbook_add_chart(wb, report.stacked ? LXW_CHART_COLUMN_STACKED : LXW_CHART_COLUMN);
            for (const int c : report.valueCols) {
                lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
                chart_series_set_categories(series, kSheet, firstRow, lxw_col_t(report.categoryCol), lastRow,
                                            lxw_col_t(report.categoryCol));
                chart_series_set_values(series, kSheet, firstRow, lxw_col_t(c), lastRow, lxw_col_t(c));
                chart_series_set_name_range(series, kSheet, headingRow, lxw_col_t(c));
            }
            chart_title_set_name(chart, text(report.title).constData());
            // row is already one past the total, so row + 1 leaves a blank row above the chart.
            worksheet_insert_chart(ws, row + 1, 0, chart);
        }
        lxw_error err = LXW_NO_ERROR;
        // workbook_close writes the file and frees wb, also on failure, so wb must not be used
        // after it.
        RunWhileRepainting([&] { err = workbook_close(wb); });
        if (err != LXW_NO_ERROR) cause = QString::fromUtf8(lxw_strerror(err));
        return err == LXW_NO_ERROR;
    });
    return written ? QString() : why;
}

QString SaveReport(const ChartReport& report, ReportFile kind, const QString& path)
{
    switch (kind) {
    case ReportFile::Png: return SaveReportPng(report, path);
    case ReportFile::Pdf: return SaveReportPdf(report, path);
    case ReportFile::Xlsx: return SaveReportXlsx(report, path);
    }
    return QString();
}

void ExportReport(const ChartReport& report, ReportFile kind,
                  const std::function<QString(const QString& fileName, const QString& filter)>& choose)
{
    // Indexed by the value of ReportFile, so the order here must be that of the enum.
    static const struct {
        const char *suffix, *filter;
    } kinds[] = {{".png", "PNG (*.png)"}, {".pdf", "PDF (*.pdf)"}, {".xlsx", "Excel (*.xlsx)"}};
    const auto& k = kinds[int(kind)];
    const QString path = choose(report.title + QLatin1String(k.suffix), QLatin1String(k.filter));
    if (path.isEmpty()) return;
    // Created after the file has been chosen, so it covers only the saving.
    BusyPointer busy;
    if (const QString why = SaveReport(report, kind, path); !why.isEmpty())
        ShowMsg(QStringLiteral("文件%1未能保存：%2").arg(path, why), kMsgKindError);
    else
        ShowMsg(QStringLiteral("已保存到文件：") + path, kMsgKindInfo);
}

void PrintReport(const ChartReport& report, QWidget* parent,
                 const std::function<QString(const QString& fileName, const QString& filter)>& choose)
{
    // Asked at each call, so a printer installed meanwhile is found the next time.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        const QString path = choose(report.title + QStringLiteral(".pdf"), QStringLiteral("PDF (*.pdf)"));
        if (path.isEmpty()) return;
        if (const QString why = SaveReportPdf(report, path); !why.isEmpty())
            ShowMsg(kNotPrinted + QStringLiteral("：") + why, kMsgKindError);
        else
            ShowMsg(kSavedAsPdf + path, kMsgKindInfo);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(report.title);
    QPrintDialog dialog(&printer, parent);
    if (ShowModal(dialog) != QDialog::Accepted) return;
    // Runs after the dialog, so the layout is measured on the printer as the dialog left it. A
    // cancelled dialog returns above without a message.
    PaintReport(report, printer);
    ShowMsg(kSentToPrinter, kMsgKindInfo);
}

ReportFileChoice SaveDialogOver(QWidget* window)
{
    // Holds the bare window pointer, so the function must not be called after the window is gone.
    // A cancelled dialog gives an empty name, which the callers take as a sign to stop.
    return [window](const QString& fileName, const QString& filter) {
        return QFileDialog::getSaveFileName(window, window->windowTitle(), fileName, filter);
    };
}

void ConnectReportButtons(QWidget* window, QPushButton* png, QPushButton* pdf, QPushButton* xlsx, QPushButton* print,
                          std::function<ChartReport()> report, const ReportFileChoice* choose)
{
    const std::pair<QPushButton*, ReportFile> exports[] = {{png, ReportFile::Png}, {pdf, ReportFile::Pdf}, {xlsx, ReportFile::Xlsx}};
    // window is the context object, so the connections end with it. choose is kept as a pointer
    // and must stay valid as long as they do, while report is copied into each handler.
    for (const auto& [button, kind] : exports)
        QObject::connect(button, &QPushButton::clicked, window, [report, choose, kind = kind] { ExportReport(report(), kind, *choose); });
    QObject::connect(print, &QPushButton::clicked, window, [window, report, choose] { PrintReport(report(), window, *choose); });
}

// Replaces only the headings and rows. The title, header, charts and column choices in the report
// stay as they were.
void TakeTable(const QTableWidget& table, ChartReport& report)
{
    report.headings.clear();
    report.rows.clear();
    for (int c = 0; c < table.columnCount(); ++c)
        report.headings << (table.horizontalHeaderItem(c) ? table.horizontalHeaderItem(c)->text() : QString());
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        // A cell without an item becomes an empty text, so each row has as many texts as the table
        // has columns, and the indexes in valueCols and categoryCol match the table's.
        for (int c = 0; c < table.columnCount(); ++c) cells << (table.item(r, c) ? table.item(r, c)->text() : QString());
        report.rows.push_back(cells);
    }
}
