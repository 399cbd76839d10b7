/*
 * Exports one unit's tables as four Excel workbooks. Run goes through the list from Workbooks in
 * order, and ExportOne loads each template into a CellBook of its own. From there a workbook is
 * written bare, filled with the declaration figures, or handed to ExportLines, which streams the
 * detail lines. A step that fails returns false and Run stops at once, so workbooks finished
 * before it stay in the folder. ExportLines leaves its notes about split sheets in split_, which
 * Run adds to the success message.
 */
#include "windows/exchange/ExcelExport.h"

#include "appcore/Messages.h"
#include "cell/CellBook.h"
#include "cell/io/CellTemplate.h"
#include "cell/io/CellXlsx.h"
#include "exchange/PackageFormat.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "sheets/DeclarationFill.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetRows.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

namespace {

const QString kTitle = QStringLiteral("提示");

// A detail table's lines on their way into its workbook, the bar's part filled as they go.
class MeteredLines : public XlsxLines {
public:
    // The source is held by reference and must outlive this object; the bar's span is kept as a
    // copy.
    MeteredLines(XlsxLines& lines, qint64 count, const MeterSpan& bar) : lines_(lines), count_(count), bar_(bar) {}
    bool Next(std::vector<XlsxLineCell>& cells, QString& why) override
    {
        if (!lines_.Next(cells, why)) return false;
        // Counted only once a line has really been delivered, and counted before reporting: of 200
        // lines the first reports 1 of 200 and the last 200 of 200.
        bar_.Done(++done_, count_);
        return true;
    }

private:
    XlsxLines& lines_;
    qint64 count_, done_ = 0;
    MeterSpan bar_;
};

}  // namespace

// Built on the first call and shared afterwards. The order matters: Run looks for the first
// entry's file when it asks about overwriting, and an entry's position decides its quarter of the
// meter.
const std::vector<ExcelExport::Workbook>& ExcelExport::Workbooks()
{
    static const std::vector<Workbook> books = {
        {SBFixSheet::TemplatePath(0), 0, true, QStringLiteral("行政单位资产核实申报表.xlsx")},
        {SBFloatSheet::TemplatePath(0), 0, false, QStringLiteral("行政单位申报处理明细表.xlsx")},
        {SBFixSheet::TemplatePath(1), 1, true, QStringLiteral("事业单位资产核实申报表.xlsx")},
        {SBFloatSheet::TemplatePath(1), 1, false, QStringLiteral("事业单位申报处理明细表.xlsx")},
    };
    return books;
}

ExcelExport::ExcelExport(SheetUnit current, QString folder, int rowLimit, ProgressMeter* meter)
    : current_(std::move(current)), unit_(current_), folder_(std::move(folder)), rowLimit_(rowLimit), meter_(meter)
{
}

// Home serves both when the system names no documents folder and when the one it names is not
// there.
QString ExcelExport::StartFolder()
{
    // The documents folder lies in the user's own home, as the settings do: no share to wait for.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir::cleanPath(!documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath());
}

bool ExcelExport::Run(const QString& unitText)
{
    // The text only tells whether a unit is named at all; the unit exported is the one ChooseUnit
    // stored.
    if (unitText.trimmed().isEmpty()) unit_ = current_;
    const QString target = QDir::cleanPath(folder_);
    const std::vector<Workbook>& books = Workbooks();
    // The first workbook's file stands for the whole set: one question, and one answer for all
    // four. Any answer but yes ends the run before the notes or the meter are touched.
    if (QFileInfo::exists(JoinPath(target, books.front().fileName)) &&
        ShowMsg(QStringLiteral("资产核实表已存在,是否覆盖"), kMsgKindYesNo, kMsgDefaultButton2) != kAnswerYes)
        return false;
    // The object serves several runs, so the notes of the last one must go.
    split_.clear();
    const MeterSpan bar = MeterSpan::Whole(meter_);
    // The guard fires on every return below it. On success that is after the message box has
    // closed, which is why the bar still stands full behind it.
    const auto emptyBar = qScopeGuard([this] {
        if (meter_) meter_->SetValue(meter_->Minimum());
    });
    for (size_t i = 0; i < books.size(); ++i) {
        // Workbook i takes the span from i/4 to (i+1)/4, so i = 1 covers 25 to 50 percent. Fill
        // then completes the quarter for workbooks that report no lines of their own.
        const MeterSpan part = bar.Part(qint64(i), qint64(i + 1), qint64(books.size()));
        if (!ExportOne(books[i], JoinPath(target, books[i].fileName), part)) return false;
        part.Fill();
    }
    QString done = QStringLiteral("成功导出Excel文件到") + QDir::toNativeSeparators(JoinPath(target, QString())) +
                   QStringLiteral("路径下");
    if (!split_.isEmpty()) done += QLatin1Char('\n') + split_.join(QLatin1Char('\n'));
    ShowMessageBox(done, kMsgInformation, kTitle);
    return true;
}

bool ExcelExport::ExportOne(const Workbook& workbook, const QString& path, const MeterSpan& bar)
{
    CellBook cell;
    QString error;
    if (!LoadCellTemplate(cell, ProgramPath(workbook.templatePath), &error)) {
        ShowMsg(QStringLiteral("导出Excel文件失败：") + error, kMsgKindError);
        return false;
    }
    // Decided before any figures are read, so an export of empty tables takes nothing from the
    // database here.
    if (templatesOnly_) return Written(cell, path);
    if (!workbook.declaration) return ExportLines(workbook, cell, path, bar);
    // A read that failed has been told; a workbook without the figures it missed would pass for the
    // unit's, so none is written and the run ends there.
    if (!gdxzOut(cell, workbook.kind, unit_.id, {}, unit_.name, current_)) return false;
    return Written(cell, path);
}

bool ExcelExport::ExportLines(const Workbook& workbook, CellBook& cell, const QString& path, const MeterSpan& bar)
{
    using S = SBFloatSheet;
    // The unit line goes into the book first, because the export below writes the book and the
    // streamed lines together.
    WriteDetailUnitLine(cell, 0, unit_.name, current_.name);
    DetailLineStream lines;
    // A read the gateway refused has been told: no workbook without lines is written for it. A
    // unit without lines gets the empty entry line the sheet shows.
    if (!lines.Open(workbook.kind, unit_.id, {}, current_)) return false;
    if (lines.Count() == 0) {
        SetEntryLine(cell, S::kFirstLineRow, 0);
        return Written(cell, path);
    }
    MeteredLines metered(lines, lines.Count(), bar);
    // The sheet keeps only a pointer to metered, so metered has to live until the export call has
    // returned.
    const XlsxLineSheet sheet{0, S::kFirstLineRow, lines.Count(), rowLimit_, &metered};
    int parts = 1;
    QString why;
    // The two failures are told apart: a file that cannot be written gets the general advice,
    // while lines that broke off carry their own reason in why.
    switch (ExportCellXlsxLines(cell, path, sheet, &parts, &why)) {
    case XlsxLinesResult::Written: break;
    case XlsxLinesResult::FileFailed: return NotWritten(path);
    case XlsxLinesResult::LinesFailed:
        ShowMsg(QStringLiteral("导出Excel文件") + QDir::toNativeSeparators(path) + QStringLiteral("失败：") + why, kMsgKindError);
        return false;
    }
    // With parts = 3 the note names the sheet's own label as the first worksheet and
    // XlsxPartName(name, 3) as the last.
    if (parts > 1) {
        const QString name = cell.GetSheetLabel(0);
        split_ << QStringLiteral("“%1”的明细共%2行，一张工作表最多%3行，依次写在“%4”至“%5”%6张工作表中")
                      .arg(workbook.fileName, QString::number(lines.Count()), QString::number(rowLimit_), name,
                           XlsxPartName(name, parts), QString::number(parts));
    }
    return true;
}

bool ExcelExport::Written(const CellBook& cell, const QString& path)
{
    // NotWritten runs only when the export failed, and since it returns false the whole expression
    // is the success of the write.
    return ExportCellXlsx(cell, path) || NotWritten(path);
}

bool ExcelExport::NotWritten(const QString& path)
{
    ShowMsg(QStringLiteral("导出Excel文件") + QDir::toNativeSeparators(path) + QStringLiteral("失败，请确认文件夹可写、文件未被打开"), kMsgKindError);
    return false;
}
