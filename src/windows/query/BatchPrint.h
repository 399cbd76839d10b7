#pragma once
#include "platform/ProgressMeter.h"
#include "platform/ProgressText.h"
#include "windows/common/SheetPrinting.h"

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class CellBook;
class CellPdfDocument;
class CNewUnit;
struct SheetUnit;

// The PDF file a print run, or a printout from its preview, writes on a machine without a printer.
inline const QString kBatchPdfFileName = QStringLiteral("报表打印.pdf");

// The logic of the batch print window (BatchPrintWindow 报表打印), without a screen: for a
// chosen unit, the declaration and detail sheets of every reporting unit at or below it, one
// after the other, printed or previewed for the ticked kinds. The sheets are loaded into a book
// that is never shown. Messages go through the message seam; the printer, the unit picker and
// the status text come in as hooks.
class BatchPrint {
public:
    struct Hooks {
        ProgressText status;  // second panel of the status bar
        // The quick unit picker: the code and name it holds after it closed.
        std::function<std::pair<QString, QString>()> pickUnit;
        // The printer (false, or a RuntimeError that names the cause, when a printout was not
        // made).
        SheetPrinter print;
        // The preview of the sheets, one after the other, each sheet 0 of its book; its 打印 runs
        // print, which prints them all and says whether it did.
        std::function<void(const std::vector<const CellBook*>& books, const std::function<bool()>& print)> preview;
        // Whether the machine has a printer; without one a print run writes every printout into
        // one PDF file instead, named through choosePdf (preset to a file name; empty: cancelled).
        std::function<bool()> hasPrinter;
        std::function<QString(const QString& fileName)> choosePdf;
    };

    // engine: the invisible sheet; current: the current unit when the window opened.
    BatchPrint(CellBook& engine, std::shared_ptr<const CNewUnit> current, ProgressMeter& progress, Hooks hooks);

    // TxtUnit: "[" + code + "]" + name.
    const QString& UnitText() const { return unitText_; }
    void SetUnitText(const QString& text) { unitText_ = text; }
    bool Administrative() const { return administrative_; }
    bool Institution() const { return institution_; }
    void SetAdministrative(bool on) { administrative_ = on; }
    void SetInstitution(bool on) { institution_ = on; }

    // 选择: the unit the picker holds afterwards.
    void PickUnit();
    // 打印: after the question naming the number of units, every sheet of every unit printed;
    // the notice that the data went to the printer only when every printout was made. On a
    // machine without a printer the clerk names one PDF file for the whole run, which then
    // holds every sheet in print order.
    void PrintRun();
    // 预览: the sheets that hold rows, of every unit in turn, in one preview; nothing is asked
    // between them. Its 打印 prints them as a print run does, without the count question.
    void PreviewRun();

private:
    struct Sheet;
    bool Run(bool preview);
    // Loads the sheet of the unit into the book from its template, set up for paper.
    void LoadSheet(CellBook& book, const Sheet& sheet, const QString& unitId, const QString& unitName);
    bool PrintOne(const Sheet& sheet, const QString& unitId, const QString& unitName, const SheetPrinter& print);
    // The printer of a print run: without a printer one PDF file, asked for once (false when
    // cancelled); pdf and pdfPath then hold it.
    bool ChoosePrinter(SheetPrinter& print, std::unique_ptr<CellPdfDocument>& pdf, QString& pdfPath);
    // Ends a print run: the PDF file put in place, the clerk told where the printouts went.
    void EndPrintout(CellPdfDocument* pdf, const QString& pdfPath);
    bool Preview(const std::vector<std::array<QString, 2>>& units);
    // The preview's 打印: the books as a print run prints its sheets.
    bool PrintBooks(const std::vector<std::unique_ptr<CellBook>>& books);
    // The sheets of a unit the ticked kinds choose, in run order.
    std::vector<Sheet> ChosenSheets() const;
    SheetUnit CurrentUnit() const;

    CellBook& engine_;
    std::shared_ptr<const CNewUnit> current_;
    ProgressMeter& progress_;
    Hooks hooks_;
    QString unitText_;
    bool administrative_ = true, institution_ = true;
    bool running_ = false;
};
