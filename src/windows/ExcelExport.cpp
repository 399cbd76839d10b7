/*
 * Writes the declaration and detail sheets of both unit kinds as four Excel workbooks into one
 * folder. Run settles the unit and the overwrite question, then has ExportOne load, fill and write
 * each workbook in the order of Workbooks(). The first failure ends the run, and the files written
 * before it stay.
 */
#include "windows/ExcelExport.h"

#include "appcore/Messages.h"
#include "cell/io/CellXlsx.h"
#include "exchange/PackageFormat.h"
#include "cell/CellBook.h"
#include "cell/io/CellTemplate.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "sheets/DeclarationFill.h"
#include "sheets/SheetLayout.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kTitle = QStringLiteral("提示");

}  // namespace

const std::vector<ExcelExport::Workbook>& ExcelExport::Workbooks()
{
    // Built once, at the first call. The order matters: Run tests the first entry's file to decide
    // whether to ask about overwriting.
    static const std::vector<Workbook> books = {
        {SBFixSheet::TemplatePath(0), 0, true, QStringLiteral("行政单位资产核实申报表.xlsx")},
        {SBFloatSheet::TemplatePath(0), 0, false, QStringLiteral("行政单位申报处理明细表.xlsx")},
        {SBFixSheet::TemplatePath(1), 1, true, QStringLiteral("事业单位资产核实申报表.xlsx")},
        {SBFloatSheet::TemplatePath(1), 1, false, QStringLiteral("事业单位申报处理明细表.xlsx")},
    };
    return books;
}

ExcelExport::ExcelExport(SheetUnit current, QString folder)
    : current_(std::move(current)), unit_(current_), folder_(std::move(folder))
{
}

QString ExcelExport::StartFolder()
{
    // The documents folder lies in the user's own home, as the settings do: no share to wait for.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The system can name a documents folder that does not exist, so it is used only when it is a
    // folder; otherwise the home folder is.
    return QDir::cleanPath(!documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath());
}

bool ExcelExport::Run(const QString& unitText)
{
    // Blank text, spaces included, puts the export back on the current unit; other text leaves
    // unit_ as it was.
    if (unitText.trimmed().isEmpty()) unit_ = current_;
    const QString target = QDir::cleanPath(folder_);
    const std::vector<Workbook>& books = Workbooks();
    if (QFileInfo::exists(JoinPath(target, books.front().fileName)) &&
        ShowMsg(QStringLiteral("资产核实表已存在,是否覆盖"), kMsgKindYesNo, kMsgDefaultButton2) != kAnswerYes)
        return false;
    // ExportOne has already shown its own error when it gives false, so nothing is added here.
    for (const Workbook& book : books)
        if (!ExportOne(book, JoinPath(target, book.fileName))) return false;
    ShowMessageBox(QStringLiteral("成功导出Excel文件到") + QDir::toNativeSeparators(JoinPath(target, QString())) +
                       QStringLiteral("路径下"),
                   kMsgInformation, kTitle);
    return true;
}

bool ExcelExport::ExportOne(const Workbook& workbook, const QString& path)
{
    // A new book for each workbook, so no cells carry over from the one before.
    CellBook cell;
    QString error;
    if (!LoadCellTemplate(cell, ProgramPath(workbook.templatePath), &error)) {
        ShowMsg(QStringLiteral("导出Excel文件失败：") + error, kMsgKindError);
        return false;
    }
    // A filler reports its own error and leaves the sheet as far as it got; that sheet is written.
    if (!templatesOnly_) {
        if (workbook.declaration)
            gdxzOut(cell, workbook.kind, unit_.id, {}, unit_.name, current_);
        else
            fdOut(cell, workbook.kind, unit_.id, QString(), QString(), {}, unit_.name, QString(), true, QString(), current_);
    }
    if (!ExportCellXlsx(cell, path)) {
        ShowMsg(QStringLiteral("导出Excel文件") + QDir::toNativeSeparators(path) + QStringLiteral("失败，请确认文件夹可写、文件未被打开"), kMsgKindError);
        return false;
    }
    return true;
}
