#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

// Reading back what the chart windows export, as a person's tools read it.

// The text of a PDF file as pdftotext lays it out (poppler-utils); the test fails when it cannot run.
QString PdfText(const QString& pdf);
// The page size pdfinfo names for the first page ("A4"), or what it says instead.
QString PdfPageSize(const QString& pdf);

// A workbook's first chart and first sheet, unpacked into folder: the chart's XML, the cell ranges
// its series refer to in order (categories, name, values of each), and the sheet's cells by their
// reference ("B12"), texts and numbers as written.
struct WorkbookChart {
    QString xml;
    QStringList ranges;
    QHash<QString, QString> cells;
};
WorkbookChart ReadWorkbookChart(const QString& xlsx, const QString& folder);
