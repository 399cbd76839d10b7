#pragma once
#include "cell/io/CellXlsx.h"
#include "platform/ProgressMeter.h"
#include "platform/ProgressText.h"
#include "sheets/SheetRows.h"

#include <QString>
#include <QStringList>
#include <vector>

class CellBook;

// The logic of the Excel export window, without a screen: the four declaration sheets of the
// chosen unit (at first the current unit) written as workbooks into a folder, filled from the
// database or, with "只导空表", as the bare templates. Messages go through the message seam.
// A detail table's lines go from the database straight into its workbook, never all held at once
// (a province has millions); those beyond one worksheet's rows go on on further worksheets of the
// same workbook, each with the headings, and the success message says so. The file names stay the
// four fixed ones, so that an export still replaces the one before it whole.
class ExcelExport {
public:
    // One of the four workbooks: its template, kind, sheet and file name in the target folder.
    struct Workbook {
        QString templatePath;
        qint16 kind;
        bool declaration;  // the declaration table; else the detail table
        QString fileName;
    };
    static const std::vector<Workbook>& Workbooks();

    // current: the current unit when the window opened; folder: where the lists start; rowLimit:
    // the rows of one worksheet, headings included; meter, when given, shows how far a run has come.
    ExcelExport(SheetUnit current, QString folder, int rowLimit = kXlsxMaxRows, ProgressMeter* meter = nullptr);
    // Where the lists start when nothing else is given: the user's documents folder, or the home
    // folder where there is none; never the folder the program happened to be started from.
    static QString StartFolder();

    const SheetUnit& Unit() const { return unit_; }
    // Whatever the unit picker reports is taken, also after it was cancelled.
    void ChooseUnit(const QString& code, const QString& name) { unit_ = {code, name}; }
    const QString& Folder() const { return folder_; }
    void SetFolder(const QString& folder) { folder_ = folder; }
    void SetTemplatesOnly(bool on) { templatesOnly_ = on; }

    // The OK button; unitText is the text of the unit box (empty: the current unit again). True
    // when all four workbooks were written; a failed template or workbook is reported and ends
    // the run. Each workbook fills a quarter of the meter, a detail table's as its lines are
    // written; the meter is full while the success box is up and empty after every run.
    bool Run(const QString& unitText);

private:
    bool ExportOne(const Workbook& workbook, const QString& path, const MeterSpan& bar);
    // The detail table with its lines streamed from the database into the workbook.
    bool ExportLines(const Workbook& workbook, CellBook& cell, const QString& path, const MeterSpan& bar);
    bool Written(const CellBook& cell, const QString& path);
    // Reports the workbook as not written; false.
    static bool NotWritten(const QString& path);

    SheetUnit current_, unit_;
    QString folder_;
    int rowLimit_;
    ProgressMeter* meter_;
    QStringList split_;  // what the success message adds about lines on several worksheets
    bool templatesOnly_ = false;
};
