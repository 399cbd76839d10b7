#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QChart;
class QPagedPaintDevice;
class QPushButton;
class QTableWidget;
class QWidget;

// What a chart window hands to paper and files: the lines that head every page (the unit, the
// scope, the choices made, the operator and the data's time), its table as shown (the last row its
// total), the pictures, and which of the table's cells the workbook's own chart draws.
struct ChartReport {
    QString title;
    QStringList header;
    QStringList headings;
    std::vector<QStringList> rows;
    std::vector<QChart*> charts;
    // The workbook's chart: a column over the rows but the total row, its categories the names of
    // categoryCol, a series for each of valueCols (numbers in the table), stacked or side by side.
    int categoryCol = 1;
    std::vector<int> valueCols;
    bool stacked = false;
};

// The header lines every chart window's exports carry.
QStringList ReportHeader(const QString& unit, const QString& scope, const QString& choices, const QString& operatorId,
                         const QString& dataTime);

// The pictures side by side as a PNG file, written whole or not at all. The empty text, else why not.
QString SaveReportPng(const ChartReport& report, const QString& path);
// The report on A4 pages, landscape: each page headed by the title and header lines, the table paginated under
// them, each picture on a page of its own after it. The empty text, else why not.
QString SaveReportPdf(const ChartReport& report, const QString& path);
// The table in a workbook's first sheet (numbers as numbers) under the header lines, with a chart of
// the workbook's own drawn from the table's cells. The empty text, else why not.
QString SaveReportXlsx(const ChartReport& report, const QString& path);
// The three files, by kind, for the windows' export buttons.
enum class ReportFile { Png, Pdf, Xlsx };
QString SaveReport(const ChartReport& report, ReportFile kind, const QString& path);
// At a window's edge: the file dialog (choose, preset to the report's title and the kind's suffix;
// empty: cancelled), the file written and the clerk told where it went, or why it did not.
void ExportReport(const ChartReport& report, ReportFile kind,
                  const std::function<QString(const QString& fileName, const QString& filter)>& choose);

// 打印 at a window's edge: the print dialog and the printout on A4, landscape; without a printer the
// report goes into the PDF file the clerk names (choose, preset as for ExportReport), as the sheet
// windows' printouts do, and he is told where it went.
void PrintReport(const ChartReport& report, QWidget* parent,
                 const std::function<QString(const QString& fileName, const QString& filter)>& choose);

// The save dialog of a window's exports, over the window.
using ReportFileChoice = std::function<QString(const QString& fileName, const QString& filter)>;
ReportFileChoice SaveDialogOver(QWidget* window);
// Wires a chart window's export buttons (PNG, PDF, workbook) and its print button to the report it
// gives at the click, through the window's own choice of file (read at the click: a test may set it).
void ConnectReportButtons(QWidget* window, QPushButton* png, QPushButton* pdf, QPushButton* xlsx, QPushButton* print,
                          std::function<ChartReport()> report, const ReportFileChoice* choose);
// A window's table as the report carries it: its headings and the texts of its rows.
void TakeTable(const QTableWidget& table, ChartReport& report);

// Paints the report as SaveReportPdf lays it out, on a printer or a PDF writer set to A4.
void PaintReport(const ChartReport& report, QPagedPaintDevice& device);
