/*
 * Prints or previews the declaration and detail sheets of the units found for a chosen unit. Both
 * commands enter Run, which checks the choices, lists the units and then prints or goes on to
 * Preview. A print run loads one sheet after another into the shared engine_ and prints each
 * before the next replaces it. A preview keeps a separate book per sheet, because all of them are
 * shown together. ChoosePrinter and EndPrintout open and close a printout in both cases, and
 * failures travel as RuntimeError to the enclosing NoticeTrap.
 */
#include "windows/query/BatchPrint.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "cell/CellBook.h"
#include "cell/io/CellTemplate.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "cellui/CellPrint.h"
#include "sheets/DeclarationFill.h"
#include "sheets/SheetLayout.h"
#include "units/NewUnit.h"
#include "units/UnitTree.h"

#include <QDir>
#include <QScopedValueRollback>
#include <memory>

namespace {

const QString kTitle = QStringLiteral("提示");

const QString kChooseUnit = QStringLiteral("请选择单位!");
const QString kChooseKind = QStringLiteral("至少选择一项行政或事业单位性质");
const QString kNoUnits = QStringLiteral("所选单位下没有填报单位");
const QString kListingUnits = QStringLiteral("获取单位列表...");
const QString kNothingToPreview = QStringLiteral("所选单位没有所选性质的报表数据，没有可预览的报表");
const QString kPdfTitle = QStringLiteral("报表打印");

QString Loading(const QString& title) { return QStringLiteral("正在载入") + title + QStringLiteral("..."); }

// Any answer other than yes counts as no.
bool Ask(const QString& question) { return ShowMessageBox(question, kMsgQuestion | kMsgYesNo, kTitle) == kAnswerYes; }

}  // namespace

// One of the four sheets of a unit, in run order.
struct BatchPrint::Sheet {
    // 0 for the administrative tick and 1 for the institution tick, as ChosenSheets sets it.
    qint16 kind;
    // True for the detail sheet (SBFloatSheet, fdOut), false for the declaration (SBFixSheet,
    // gdxzOut).
    bool detail;
};

BatchPrint::BatchPrint(CellBook& engine, std::shared_ptr<const CNewUnit> current, ProgressMeter& progress, Hooks hooks)
    : engine_(engine), current_(std::move(current)), progress_(progress), hooks_(std::move(hooks))
{
    // Without a current unit the text stays empty until one is picked or set.
    if (current_)
        unitText_ = BracketedText(current_->UnitID().toString(), current_->UnitName().toString());
}

// Read at each use: picking another current unit changes the unit in place.
SheetUnit BatchPrint::CurrentUnit() const
{
    return current_ ? SheetUnit{current_->UnitID().toString(), current_->UnitName().toString()} : SheetUnit{};
}

void BatchPrint::PickUnit()
{
    if (!hooks_.pickUnit) return;
    const auto [id, name] = hooks_.pickUnit();
    // The choice is kept only as this text, code in brackets before the name; Run takes the code
    // back out of the brackets.
    unitText_ = BracketedText(id, name);
}

void BatchPrint::PrintRun() { Run(false); }

void BatchPrint::PreviewRun() { Run(true); }

void BatchPrint::LoadSheet(CellBook& book, const Sheet& sheet, const QString& unitId, const QString& unitName)
{
    const QString path = sheet.detail ? SBFloatSheet::TemplatePath(sheet.kind) : SBFixSheet::TemplatePath(sheet.kind);
    // A print run reuses one book for all its sheets, so what the previous sheet left must go
    // before the template is loaded.
    book.ResetContent();
    QString error;
    // A template that cannot be loaded ends the whole run, not just this sheet: both callers work
    // inside the NoticeTrap of Run.
    if (!LoadCellTemplate(book, ProgramPath(path), &error))
        throw RuntimeError(kErrInvalidCall, QStringLiteral("报表模板不能读取。") + error);
    book.SetCurSheet(0);
    if (sheet.detail)
        fdOut(book, sheet.kind, unitId, QString(), QString(), hooks_.status, unitName, QString(), true, QString(),
              CurrentUnit());
    else
        gdxzOut(book, sheet.kind, unitId, hooks_.status, unitName, CurrentUnit());
    book.SetColHidden(0, 0);
    book.SetRowHidden(0, 0);
}

// Loads the sheet of the unit into the engine from its template and prints it.
bool BatchPrint::PrintOne(const Sheet& sheet, const QString& unitId, const QString& unitName, const SheetPrinter& print)
{
    LoadSheet(engine_, sheet, unitId, unitName);
    return PrintSheet(engine_, 0, sheet.detail, false, print);
}

std::vector<BatchPrint::Sheet> BatchPrint::ChosenSheets() const
{
    std::vector<Sheet> sheets;
    // With both kinds ticked the order is declaration 0, detail 0, declaration 1, detail 1. With
    // one ticked, only its pair remains.
    if (administrative_) sheets.insert(sheets.end(), {{0, false}, {0, true}});
    if (institution_) sheets.insert(sheets.end(), {{1, false}, {1, true}});
    return sheets;
}

bool BatchPrint::ChoosePrinter(SheetPrinter& print, std::unique_ptr<CellPdfDocument>& pdf, QString& pdfPath)
{
    print = hooks_.print;
    // A missing hasPrinter hook counts as having a printer. pdf then stays null, which is how the
    // callers and EndPrintout tell paper from file.
    if (!hooks_.hasPrinter || hooks_.hasPrinter()) return true;
    pdfPath = hooks_.choosePdf ? hooks_.choosePdf(kBatchPdfFileName) : QString();
    // A missing choosePdf hook ends here as well, just like a cancelled dialog.
    if (pdfPath.isEmpty()) return false;
    pdf = std::make_unique<CellPdfDocument>(pdfPath, kPdfTitle);
    if (!pdf->IsOpen()) throw RuntimeError(kErrInvalidCall, pdf->ErrorString());
    // Holds a bare pointer to the document, so the caller must keep pdf alive for as long as it
    // uses print. A sheet for which AddSheet returns 0 counts as not printed.
    print = [doc = pdf.get()](const CellBook& book, int s, bool) { return doc->AddSheet(book, s) > 0; };
    return true;
}

void BatchPrint::EndPrintout(CellPdfDocument* pdf, const QString& pdfPath)
{
    // The file is finished before the notice appears, so a failure here raises an error and the
    // message about the saved file is not shown.
    if (pdf && !pdf->Finish()) throw RuntimeError(kErrInvalidCall, pdf->ErrorString());
    ShowMessageBox(pdf ? kSavedAsPdf + QDir::toNativeSeparators(pdfPath) : kSentToPrinter, kMsgInformation, kTitle);
}

// One run over the units of the chosen unit. False when it ended before the last sheet.
bool BatchPrint::Run(bool preview)
{
    // The run yields to the window while it works: a click meanwhile starts no second run.
    if (running_) return false;
    // Resets the flag on every way out, be it an early return or an exception; otherwise no
    // further run could start.
    const QScopedValueRollback<bool> running(running_, true);

    const QString unitId = GetBracketPart(unitText_);
    if (unitId.isEmpty()) {
        ShowMsg(kChooseUnit, kMsgKindInfo);
        return false;
    }
    if (!administrative_ && !institution_) {
        ShowMsg(kChooseKind, kMsgKindError);
        return false;
    }
    return NoticeTrap(preview ? QStringLiteral("CMDVIEW") : QStringLiteral("CMDPRINT"), false, [&] {
        SubUnitArray units;
        {
            // The inner block ends the busy pointer before any message box, question or preview
            // opens.
            BusyPointer busy;
            ShowProgress(hooks_.status, kListingUnits);
            GetSubUnit(units, unitId, 99, QStringLiteral("0"));
            ShowProgress(hooks_.status, QString());
        }
        if (units.empty()) {
            ShowMsg(kNoUnits, kMsgKindInfo);
            return false;
        }
        if (preview) return Preview(units);
        const int n = int(units.size());
        progress_.SetRange(0, n);
        progress_.SetValue(0);
        if (!Ask(QStringLiteral("本次共有") + QString::number(n) + QStringLiteral("个单位打印，是否继续？"))) return false;
        // Without a printer the printouts go into one file, asked for once.
        std::unique_ptr<CellPdfDocument> pdf;
        QString pdfPath;
        SheetPrinter print;
        // Settled before the first sheet is loaded, so cancelling the file choice prints nothing.
        if (!ChoosePrinter(print, pdf, pdfPath)) return false;
        for (const auto& [id, name] : units) {
            // Moves on before the unit's sheets are printed: the bar counts units begun, not units
            // done.
            progress_.Step();
            for (const Sheet& s : ChosenSheets()) {
                ShowProgress(hooks_.status, Loading(s.detail ? SBFloatSheet::Title(s.kind) : SBFixSheet::Title(s.kind)));
                const bool printed = PrintOne(s, id, name, print);
                // Cleared before the result is checked, so a failed printout does not leave the
                // loading text standing.
                ShowProgress(hooks_.status, QString());
                // The first failure ends the run: later sheets and units are not printed, and
                // EndPrintout is not reached.
                if (!printed) throw RuntimeError(kErrInvalidCall, pdf ? pdf->ErrorString() : kNotPrinted);
            }
        }
        progress_.SetValue(0);
        EndPrintout(pdf.get(), pdfPath);
        return true;
    });
}

// The sheets that hold rows, each loaded into a book of its own, shown together: an empty sheet
// is no page to leaf through, and a question between sheets only stands in the way.
bool BatchPrint::Preview(const SubUnitArray& units)
{
    std::vector<std::unique_ptr<CellBook>> books;
    for (const auto& [id, name] : units) {
        for (const Sheet& s : ChosenSheets()) {
            bool has = false;
            // The return value says whether the check itself worked, and has says whether there
            // are rows. A failed check gives up the preview, while an empty sheet is only left
            // out.
            if (!SheetHasRows(s.kind, s.detail, id, has)) return false;
            if (!has) continue;
            ShowProgress(hooks_.status, Loading(s.detail ? SBFloatSheet::Title(s.kind) : SBFixSheet::Title(s.kind)));
            auto book = std::make_unique<CellBook>();
            LoadSheet(*book, s, id, name);
            ShowProgress(hooks_.status, QString());
            // PrintBooks later hands these books straight to the printer function, so the paper
            // setup has to be done here.
            SetUpForPaper(*book, s.detail);
            books.push_back(std::move(book));
        }
    }
    if (books.empty()) {
        ShowMsg(kNothingToPreview, kMsgKindInfo);
        return false;
    }
    if (!hooks_.preview) return false;
    std::vector<const CellBook*> shown;
    for (const auto& b : books) shown.push_back(b.get());
    // The hook gets pointers into books and a function that refers to it, and books ends with this
    // call. The hook must therefore not return before the preview is finished with both.
    hooks_.preview(shown, [&] { return PrintBooks(books); });
    // True says that the preview was shown, whether or not anything was printed from it.
    return true;
}

bool BatchPrint::PrintBooks(const std::vector<std::unique_ptr<CellBook>>& books)
{
    // Does not go through Run, whose running_ flag is still set while the preview hook is at work
    // and would turn the request away.
    return NoticeTrap(QStringLiteral("CMDPRINT"), false, [&] {
        std::unique_ptr<CellPdfDocument> pdf;
        QString pdfPath;
        SheetPrinter print;
        if (!ChoosePrinter(print, pdf, pdfPath)) return false;
        // The books are printed as they were loaded for the preview, without reading the data
        // again. One failure stops the rest, as in a print run.
        for (const auto& book : books)
            if (!print(*book, 0, false)) throw RuntimeError(kErrInvalidCall, pdf ? pdf->ErrorString() : kNotPrinted);
        EndPrintout(pdf.get(), pdfPath);
        return true;
    });
}
