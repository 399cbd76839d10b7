#include "windows/query/DataQuery.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "db/CodeTables.h"
#include "db/Dialect.h"
#include "cell/CellBook.h"
#include "cell/io/CellTemplate.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "sheets/ItemCodes.h"
#include "sheets/SheetLayout.h"
#include "unitpickers/UnitNodeTree.h"
#include "units/NewUnit.h"

namespace {

const QString kTitle = QStringLiteral("提示");

const QString kAll = QStringLiteral("全部");
const QString kIllegalClass = QStringLiteral("资产分类代码录入非法，请重新选择");
const QString kNoSuchClass = QStringLiteral("资产分类代码不存在，请重新选择");
const QString kAskOverwrite = QStringLiteral("文件已存在是否覆盖");

// A listing cut at the limit: what it shows of what matched, that the total is of every line, and
// how the window's own conditions narrow it.
QString CutListingText(const ListingSize& size)
{
    return QStringLiteral("符合条件的明细共%1行，表中只列出前%2行，合计为全部%1行之和。请选择下级单位，或按损益类型、处理类型、资产分类缩小查询范围。")
        .arg(size.matched)
        .arg(size.listed);
}

// The listing's columns after the unit column went in before column 1.
constexpr int kUnitNameCol = SBFloatSheet::kListingUnitNameCol;
constexpr int kDplTypeCol = SBFloatSheet::kDplTypeCol + 1;
constexpr int kFirstListedRow = SBFloatSheet::kListingTotalRow + 1;

QString Loading(const QString& title) { return QStringLiteral("正在载入") + title + QStringLiteral("..."); }

// Beside the unit on the sheet of a query that did not read to its end.
const QString kNotAnswered = QStringLiteral("（查询未能完成，表中没有查询结果）");

}  // namespace

const std::vector<DataQuery::Tab>& DataQuery::Tabs()
{
    using F = SBFixSheet;
    using D = SBFloatSheet;
    static const std::vector<Tab> tabs = {
        {F::Title(0), F::TemplatePath(0), 0, false, Loading(F::Title(0)), F::kFreezeCol, F::kFreezeRow},
        {D::ShortTitle(0), D::TemplatePath(0), 0, true, Loading(D::Title(0)), D::kFreezeCol, D::kFreezeRow},
        {F::Title(1), F::TemplatePath(1), 1, false, Loading(F::Title(1)), F::kFreezeCol, F::kFreezeRow},
        {D::ShortTitle(1), D::TemplatePath(1), 1, true, Loading(D::Title(1)), D::kFreezeCol, D::kFreezeRow},
    };
    return tabs;
}

const QStringList& DataQuery::PalTypeItems()
{
    static const QStringList items = QStringList{kAll} + PalTypeNames();
    return items;
}

const QStringList& DataQuery::DplTypeItems()
{
    static const QStringList items = QStringList{kAll} + DplTypeNames();
    return items;
}

const std::vector<SummedUnits>& DataQuery::SummedUnitsChoices()
{
    static const std::vector<SummedUnits> choices = {SummedUnits::CollectedAndAudited, SummedUnits::EveryUnitsCurrent};
    return choices;
}

bool DataQuery::SummedUnitsOffered() { return CurrentDialect().sharedByUnits; }

bool DataQuery::SummedUnitsApply() const
{
    // A query without a unit chosen is the current unit's.
    return SummedUnitsOffered() && CodeMarksSummary(unitId_.isEmpty() ? CurrentUnit().id : unitId_);
}

DataQuery::DataQuery(CellBook& sheet, std::shared_ptr<const CNewUnit> current, Hooks hooks, int lineLimit)
    : sheet_(sheet), current_(std::move(current)), hooks_(std::move(hooks)), lineLimit_(lineLimit)
{
    unitId_ = CurrentUnit().id;
    unitName_ = CurrentUnit().name;
}

// Read at each use: picking another current unit changes the unit in place.
SheetUnit DataQuery::CurrentUnit() const
{
    return current_ ? SheetUnit{current_->UnitID().toString(), current_->UnitName().toString()} : SheetUnit{};
}

void DataQuery::Open() { LoadSheet(0, false); }

void DataQuery::SelectTab(int tab)
{
    if (tab < 0 || tab >= int(Tabs().size())) return;
    LoadSheet(tab, false);
}

// The tab's empty template on the sheet; false after the refusal was shown.
bool DataQuery::OpenTemplate(const Tab& t)
{
    sheet_.ResetContent();
    sheet_.SetReadOnly(false);
    // A template that cannot be read leaves the sheet empty; the query has nothing to show it in.
    if (!LoadCellTemplate(sheet_, ProgramPath(t.templatePath))) {
        sheet_.SetReadOnly(true);
        ShowProgress(hooks_.progress, QString());
        ShowMessageBox(QStringLiteral("报表模板不能读取：") + t.templatePath, kMsgExclamation, kTitle);
        return false;
    }
    sheet_.SetCurSheet(0);
    if (t.detail) InsertUnitColumn();
    sheet_.ShowSheetLabel(false);
    sheet_.SetColHidden(0, 0);
    sheet_.SetRowHidden(0, 0);
    sheet_.FreezePanes(t.freezeCol, t.freezeRow, 0);
    return true;
}

void DataQuery::LoadSheet(int tab, bool query)
{
    BusyPointer busy;
    tab_ = tab;
    const Tab& t = Tabs()[size_t(tab)];
    ShowProgress(hooks_.progress, t.loadingText);
    if (!OpenTemplate(t)) return;
    const SheetUnit current = CurrentUnit();
    ListingSize listed;
    bool answered = true;
    const SummedUnits summed = SummedUnitsOffered() ? filters_.summed : SummedUnits::AllHeld;
    if (query && t.detail)
        answered = fdOutSelect(sheet_, t.kind, unitId_, TranPalType(palTypeName_, false), TranDplType(dplTypeName_, false),
                               hooks_.progress, unitName_, assetCode_, current, lineLimit_, &listed, summed);
    else if (query)
        answered = gdxzOut(sheet_, t.kind, unitId_, ProgressText(), unitName_, current, nullptr, summed);
    // A query that failed or was stopped (told once) shows none of what it read before: the empty
    // sheet says it is no answer, on the screen as in a printout or a workbook of it.
    if (!answered && !OpenTemplate(t)) return;
    const int unitCol = t.detail ? SBFloatSheet::kUnitLineCol : SBFixSheet::kUnitLineCol;
    const int unitRow = t.detail ? SBFloatSheet::kUnitLineRow : SBFixSheet::kUnitLineRow;
    if (!query || !answered)
        sheet_.SetCellString(unitCol, unitRow, 0, UnitLineText(unitName_) + (answered ? QString() : kNotAnswered));
    if (!answered) sheet_.SetCellTextColor(unitCol, unitRow, 0, sheet_.FindColorIndex(CellRGB(255, 0, 0)));
    if (t.detail) ApplyColumnBoxes();
    sheet_.SetReadOnly(true);
    ShowProgress(hooks_.progress, QString());
    if (listed.Cut()) ShowMessageBox(CutListingText(listed), kMsgInformation, kTitle);
}

// The unit-name column before column 1, dressed like the item-name column beside it: the merged
// heading, the looks of every row and the borders that part it from its neighbours.
void DataQuery::InsertUnitColumn()
{
    sheet_.InsertCol(kUnitNameCol, 1, 0);
    const int from = kUnitNameCol + 1;
    for (int r = 0; r < sheet_.GetRows(0); ++r) {
        sheet_.SetCellInput(kUnitNameCol, r, 0, sheet_.GetCellInput(from, r, 0));
        sheet_.SetCellAlign(kUnitNameCol, r, 0, sheet_.GetCellAlign(from, r, 0));
        sheet_.SetCellTextColor(kUnitNameCol, r, 0, sheet_.GetCellTextColor(from, r, 0));
        sheet_.SetCellBackColor(kUnitNameCol, r, 0, sheet_.GetCellBackColor(from, r, 0));
        for (int side = kCellSideLeft; side <= kCellSideBottom; ++side) {
            const CellBorder b = sheet_.GetCellBorder(from, r, 0, side);
            sheet_.SetCellBorder(kUnitNameCol, r, 0, side, b.style);
            sheet_.SetCellBorderClr(kUnitNameCol, r, 0, side, b.color);
        }
    }
    // The title and the unit line began in the old column 1: they begin in the new one again.
    for (int r = 0; r < SBFloatSheet::kHeadingRow1; ++r) {
        CellMerge m;
        if (!sheet_.GetMergeRange(kUnitNameCol + 1, r, 0, m) || m.col1 != kUnitNameCol + 1 || m.row1 != r) continue;
        const QString text = sheet_.GetCellString(m.col1, r, 0);
        sheet_.UnmergeCells(m.col1, m.row1, m.col2, m.row2, 0);
        sheet_.SetCellString(m.col1, r, 0, QString());
        sheet_.SetCellString(kUnitNameCol, r, 0, text);
        sheet_.MergeCells(kUnitNameCol, m.row1, m.col2, m.row2, 0);
    }
    sheet_.MergeCells(kUnitNameCol, SBFloatSheet::kHeadingRow1, kUnitNameCol, SBFloatSheet::kHeadingRow2, 0);
    sheet_.SetCellString(kUnitNameCol, SBFloatSheet::kHeadingRow1, 0, QStringLiteral("单位"));
    sheet_.SetColWidth(1, 150, kUnitNameCol, 0);
    for (int r = SBFloatSheet::kHeadingRow1; r <= kFirstListedRow && r < sheet_.GetRows(0); ++r) {
        sheet_.SetCellBorder(kUnitNameCol + 1, r, 0, kCellSideLeft, 2);
        sheet_.SetCellBorder(kUnitNameCol, r, 0, kCellSideLeft, 3);
    }
}

void DataQuery::ApplyColumnBoxes()
{
    if (filters_.showUnit)
        sheet_.SetColUnhidden(kUnitNameCol, kUnitNameCol);
    else
        sheet_.SetColHidden(kUnitNameCol, kUnitNameCol);
    if (filters_.showDplType)
        sheet_.SetColUnhidden(kDplTypeCol, kDplTypeCol);
    else
        sheet_.SetColHidden(kDplTypeCol, kDplTypeCol);
}

void DataQuery::SetShowUnit(bool on)
{
    filters_.showUnit = on;
    if (Current().detail) ApplyColumnBoxes();
}

void DataQuery::SetShowDplType(bool on)
{
    filters_.showDplType = on;
    if (Current().detail) ApplyColumnBoxes();
}

// The asset box as a class name of the kind's tables or else as a code; the code of the class
// found becomes the filter. False after the refusal was shown.
bool DataQuery::TakeAssetClass(const QString& kindText)
{
    const QString text = filters_.assets;
    if (text.isEmpty()) {
        assetCode_.clear();
        return true;
    }
    if (text.contains(QLatin1Char('\''))) {
        ShowMsg(kIllegalClass, kMsgKindError);
        if (hooks_.focusAssets) hooks_.focusAssets();
        return false;
    }
    const QString trimmed = text.trimmed();
    auto code = std::make_shared<CCodeTable>();
    AssetLookup found = AssetLookup::NotFound;
    QString why;
    if (!trimmed.isEmpty()) {
        code->SetCodeTableID(kAllAssets);
        code->SetName(trimmed);
        found = TranAssetType(code, kindText, false, &why);
        if (found == AssetLookup::NotFound) {
            code = std::make_shared<CCodeTable>();
            code->SetCodeTableID(kAllAssets);
            code->SetCode(trimmed);
            found = TranAssetType(code, kindText, true, &why);
        }
    }
    // A look-up that failed has one box, its own: the class may well exist.
    if (found == AssetLookup::Failed) {
        TellFailure(why);
        if (hooks_.focusAssets) hooks_.focusAssets();
        return false;
    }
    if (found == AssetLookup::NotFound) {
        ShowMsg(kNoSuchClass, kMsgKindError);
        if (hooks_.focusAssets) hooks_.focusAssets();
        return false;
    }
    assetCode_ = code->Code().toString();
    return true;
}

void DataQuery::Query()
{
    const Tab& t = Current();
    const QString kindText = t.detail ? QString::number(t.kind) : QString();
    if (unitName_.isEmpty()) {
        unitId_ = CurrentUnit().id;
        unitName_ = CurrentUnit().name;
    }
    if (FiltersEnabled()) {
        palTypeName_ = filters_.palType == kAll ? QString() : filters_.palType;
        dplTypeName_ = filters_.dplType == kAll ? QString() : filters_.dplType;
        if (!TakeAssetClass(kindText)) return;
    }
    LoadSheet(tab_, true);
}

void DataQuery::PickUnit()
{
    if (!hooks_.pickUnit) return;
    const auto [id, name] = hooks_.pickUnit();
    unitId_ = id;
    unitName_ = name;
}

void DataQuery::PickAssetClass()
{
    if (!FiltersEnabled() || !hooks_.pickAssetClass) return;
    if (const std::optional<QString> name = hooks_.pickAssetClass(QString::number(Current().kind))) filters_.assets = *name;
}

void DataQuery::DoubleClick(int col, int row)
{
    if (!Current().detail || (row != SBFloatSheet::kHeadingRow1 && row != SBFloatSheet::kHeadingRow2)) return;
    const int last = sheet_.GetRows(0) - 1;
    sheet_.SortRow(sortFlag_, col, 0, kFirstListedRow, sheet_.GetCols(0) - 1, last, 0);
    sortFlag_ = sortFlag_ == 0 ? 1 : 0;
}

void DataQuery::ExportWorkbook()
{
    ExportSheetWorkbook(sheet_, false, Current().caption + kWorkbookSuffix, kAskOverwrite, hooks_.progress,
                        hooks_.chooseWorkbook);
}

void DataQuery::Print(bool preview)
{
    if (PrintFromWindow(sheet_, 0, false, preview, hooks_.printing, Current().caption + QStringLiteral(".pdf")))
        ShowMessageBox(kSentToPrinter, kMsgInformation, kTitle);
}
