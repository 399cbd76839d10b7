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
const QString kAskGoOn = QStringLiteral("是否继续预览?");
const QString kPdfTitle = QStringLiteral("报表打印");

QString Loading(const QString& title) { return QStringLiteral("正在载入") + title + QStringLiteral("..."); }

bool Ask(const QString& question) { return ShowMessageBox(question, kMsgQuestion | kMsgYesNo, kTitle) == kAnswerYes; }

}  // namespace

// One of the four sheets of a unit, in run order.
struct BatchPrint::Sheet {
    qint16 kind;
    bool detail;
};

BatchPrint::BatchPrint(CellBook& engine, std::shared_ptr<const CNewUnit> current, ProgressMeter& progress, Hooks hooks)
    : engine_(engine), current_(std::move(current)), progress_(progress), hooks_(std::move(hooks))
{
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
    unitText_ = BracketedText(id, name);
}

void BatchPrint::PrintRun() { Run(false); }

void BatchPrint::PreviewRun() { Run(true); }

// Loads the sheet of the unit into the engine from its template and prints or previews it.
bool BatchPrint::PrintOne(const Sheet& sheet, const QString& unitId, const QString& unitName, bool preview,
                          const SheetPrinter& print)
{
    const QString path = sheet.detail ? SBFloatSheet::TemplatePath(sheet.kind) : SBFixSheet::TemplatePath(sheet.kind);
    engine_.ResetContent();
    QString error;
    if (!LoadCellTemplate(engine_, ProgramPath(path), &error))
        throw RuntimeError(kErrInvalidCall, QStringLiteral("报表模板不能读取。") + error);
    engine_.SetCurSheet(0);
    if (sheet.detail)
        fdOut(engine_, sheet.kind, unitId, QString(), QString(), hooks_.status, unitName, QString(), true, QString(),
              CurrentUnit());
    else
        gdxzOut(engine_, sheet.kind, unitId, hooks_.status, unitName, CurrentUnit());
    engine_.SetColHidden(0, 0);
    engine_.SetRowHidden(0, 0);
    return PrintSheet(engine_, 0, sheet.detail, preview, print);
}

// One run over the units of the chosen unit. False when it ended before the last sheet.
bool BatchPrint::Run(bool preview)
{
    // The run yields to the window while it works: a click meanwhile starts no second run.
    if (running_) return false;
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
            BusyPointer busy;
            ShowProgress(hooks_.status, kListingUnits);
            GetSubUnit(units, unitId, 99, QStringLiteral("0"));
            ShowProgress(hooks_.status, QString());
        }
        if (units.empty()) {
            ShowMsg(kNoUnits, kMsgKindInfo);
            return false;
        }
        const int n = int(units.size());
        if (!preview) {
            progress_.SetRange(0, n);
            progress_.SetValue(0);
            if (!Ask(QStringLiteral("本次共有") + QString::number(n) + QStringLiteral("个单位打印，是否继续？"))) return false;
        }
        // Without a printer the printouts go into one file, asked for once.
        std::unique_ptr<CellPdfDocument> pdf;
        QString pdfPath;
        SheetPrinter print = hooks_.print;
        if (!preview && hooks_.hasPrinter && !hooks_.hasPrinter()) {
            pdfPath = hooks_.choosePdf ? hooks_.choosePdf(kBatchPdfFileName) : QString();
            if (pdfPath.isEmpty()) return false;
            pdf = std::make_unique<CellPdfDocument>(pdfPath, kPdfTitle);
            if (!pdf->IsOpen()) throw RuntimeError(kErrInvalidCall, pdf->ErrorString());
            print = [&pdf](const CellBook& book, int s, bool) { return pdf->AddSheet(book, s) > 0; };
        }
        for (int i = 0; i < n; ++i) {
            const QString& id = units[size_t(i)][0];
            const QString& name = units[size_t(i)][1];
            if (!preview) progress_.Step();
            const bool lastUnit = i == n - 1;
            std::vector<Sheet> sheets;
            if (administrative_) sheets.insert(sheets.end(), {{0, false}, {0, true}});
            if (institution_) sheets.insert(sheets.end(), {{1, false}, {1, true}});
            for (size_t k = 0; k < sheets.size(); ++k) {
                const Sheet& s = sheets[k];
                ShowProgress(hooks_.status, Loading(s.detail ? SBFloatSheet::Title(s.kind) : SBFixSheet::Title(s.kind)));
                const bool printed = PrintOne(s, id, name, preview, print);
                ShowProgress(hooks_.status, QString());
                if (!printed) throw RuntimeError(kErrInvalidCall, pdf ? pdf->ErrorString() : kNotPrinted);
                if (preview && !(lastUnit && k + 1 == sheets.size()) && !Ask(kAskGoOn)) return false;
            }
        }
        if (pdf && !pdf->Finish()) throw RuntimeError(kErrInvalidCall, pdf->ErrorString());
        if (!preview) {
            progress_.SetValue(0);
            ShowMessageBox(pdf ? kSavedAsPdf + QDir::toNativeSeparators(pdfPath) : kSentToPrinter, kMsgInformation,
                           kTitle);
        }
        return true;
    });
}
