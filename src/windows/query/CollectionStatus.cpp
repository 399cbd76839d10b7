/*
 * Shows a numbered list of units in a spreadsheet built from a template. Query reads the units
 * itself and ShowUnits is given them; both load the template afresh through SetUpSheet and then
 * call Fill. The sheet is unlocked only while it is being filled, and the count text is updated
 * along the way.
 */
#include "windows/query/CollectionStatus.h"

#include "appui/FormHelpers.h"
#include "cell/CellBook.h"
#include "cell/io/CellTemplate.h"
#include "exchange/CollectionFlag.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "sheets/SheetLayout.h"

namespace {

const QString kTitle = QStringLiteral("提示");
const QString kQuerying = QStringLiteral("正在查询,请稍候。。。");

QString CountText(int n) { return QStringLiteral("共 ") + QString::number(n) + QStringLiteral(" 条记录"); }

}  // namespace

CollectionStatus::CollectionStatus(CellBook& list, Hooks hooks) : list_(list), hooks_(std::move(hooks)) {}

bool CollectionStatus::SetUpSheet()
{
    // Open, Query and ShowUnits leave the list read-only, so it is unlocked here. Locking it again
    // is left to the caller, on failure as well.
    list_.SetReadOnly(false);
    QString error;
    if (!LoadCellTemplate(list_, ProgramPath(StatusListSheet::TemplatePath()), &error)) {
        list_.ResetContent();
        ShowMessageBox(QStringLiteral("报表模板不能读取。\r\n") + error, kMsgExclamation, kTitle);
        return false;
    }
    list_.SetCurSheet(0);
    list_.SetColHidden(0, 0);
    list_.SetRowHidden(0, 0);
    list_.ShowSheetLabel(false);
    return true;
}

void CollectionStatus::Open()
{
    ShowProgress(hooks_.count, QString());
    SetUpSheet();
    list_.SetReadOnly(true);
}

void CollectionStatus::Query()
{
    BusyPointer busy;
    const bool ready = SetUpSheet();
    ShowProgress(hooks_.count, kQuerying);
    std::vector<std::pair<QString, QString>> units;
    // The units are not read if the template failed. Either failure replaces the waiting text with
    // a count of 0.
    if (!ready || !ReadCollectedUnits(!notCollected_, units)) {
        ShowProgress(hooks_.count, CountText(0));
        list_.SetReadOnly(true);
        return;
    }
    Fill(units);
}

void CollectionStatus::ShowUnits(const std::vector<std::pair<QString, QString>>& units)
{
    if (!SetUpSheet()) {
        ShowProgress(hooks_.count, CountText(0));
        list_.SetReadOnly(true);
        return;
    }
    Fill(units);
}

// Expects a freshly loaded template: rows from an earlier list are not cleared here.
void CollectionStatus::Fill(const std::vector<std::pair<QString, QString>>& units)
{
    using S = StatusListSheet;
    // Read before rows are inserted, to give every unit's row the height of the template's first
    // one.
    const int h = list_.GetRowHeight(1, S::kFirstRow, 0);
    const int n = int(units.size());
    if (n > 0) {
        // The template already has one row for a unit, so the sheet grows by n - 1. For three
        // units, three rows go in, the last row goes out, and two rows take the first one's
        // format.
        list_.InsertRow(S::kFirstRow + 1, n, 0);
        list_.DeleteRow(list_.GetRows(0) - 1, 1, 0);
        list_.CopyRowFormat(S::kFirstRow, S::kFirstRow + 1, n - 1, 0);
    }
    for (int k = 1; k <= n; ++k) {
        // k counts from 1 for the number column, so unit k is units[k - 1] and the first lands in
        // kFirstRow.
        const int r = S::kFirstRow + k - 1;
        list_.SetRowHeight(1, h, r, 0);
        list_.SetCellString(S::kNumberCol, r, 0, QString::number(k));
        list_.SetCellString(S::kCodeCol, r, 0, units[size_t(k - 1)].first);
        list_.SetCellString(S::kNameCol, r, 0, units[size_t(k - 1)].second);
    }
    ShowProgress(hooks_.count, CountText(n));
    list_.SetReadOnly(true);
}

void CollectionStatus::Print()
{
    PrintFromWindow(list_, 0, false, false, hooks_.printing, QStringLiteral("单位上报情况查询.pdf"));
}

void CollectionStatus::Save()
{
    WithHeadingsShown(list_, hooks_.saveDialog);
}
