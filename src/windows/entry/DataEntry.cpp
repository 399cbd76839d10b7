#include "windows/entry/DataEntry.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "audit/RoutineCheck.h"
#include "cell/io/CellXlsx.h"
#include "platform/AmountReading.h"
#include "cell/CellFormula.h"
#include "cell/io/CellTemplate.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "sheets/CheckCell.h"
#include "sheets/DeclarationFill.h"
#include "sheets/DeclarationSave.h"
#include "sheets/InventoryFetch.h"
#include "sheets/RowChecks.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetRows.h"
#include "sheets/SheetTransfer.h"
#include "units/NewUnit.h"
#include "units/UnitTree.h"
#include "windows/common/SheetPrinting.h"

namespace {

const QString kTitle = QStringLiteral("提示");

const QString kAskSave = QStringLiteral("此表尚未保存，是否保存？");
const QString kSaved = QStringLiteral("数据保存成功");
const QString kNotSaved = QStringLiteral("数据保存失败，请检查报表数据");
const QString kNotSavedBecause = QStringLiteral("数据保存失败：");
const QString kHasFindings = QStringLiteral("数据有误，请查看错误列表进行修正");
const QString kAskFetchFigures = QStringLiteral("此操作将用Lumbrix系统中数据替换本表部分数据，是否继续？");
const QString kAskFetchItems = QStringLiteral("此操作将清空本表数据，是否继续？");
const QString kChecking = QStringLiteral("数据检查...");
const QString kImporting = QStringLiteral("导入Excel文件...");
const QString kImported = QStringLiteral("成功转入Excel文件");
const QString kNotImported = QStringLiteral("转入Excel文件失败，请确认Excel未被打开");
const QString kOtherLayout = QStringLiteral("所选Excel文件与本表格式不符，未转入：\r\n");
const QString kBadAmounts = QStringLiteral("所选Excel文件中有本表不能接受的金额，未转入：\r\n");
const QString kBadPaste = QStringLiteral("粘贴的内容中有本表不能接受的金额，未粘贴：\r\n");
const QString kAskOverwrite = QStringLiteral("文件已存在,是否覆盖");
const QString kSaving = QStringLiteral("数据保存...");
const QString kTotalsDiffer = QStringLiteral("所存的合计与各项之和不符，表中显示各项之和，保存后以此为准：\r\n");
const QString kNotLoaded = QStringLiteral("本表未能完整载入，不能修改和保存，请关闭窗口后重新打开。");
const QString kNotLoadedReadOnly = QStringLiteral("本表未能完整载入，请关闭窗口后重新打开。");

}  // namespace

bool DataEntry::Ask(const QString& question) { return ShowMessageBox(question, kMsgQuestion | kMsgYesNo, kTitle) == kAnswerYes; }

bool DataEntry::AskBeforeDestroying(const QString& question)
{
    return ShowMessageBox(question, kMsgQuestion | kMsgYesNo | kMsgDefaultButton2, kTitle) == kAnswerYes;
}

QString DataEntry::LoadingText(const QString& title) { return QStringLiteral("正在载入") + title + QStringLiteral("..."); }

const std::vector<DataEntry::Tab>& DataEntry::Tabs()
{
    static const std::vector<Tab> tabs = {
        {SBFixSheet::Title(0), SBFixSheet::TemplatePath(0), 0, EntrySheet::Declaration, LoadingText(SBFixSheet::Title(0))},
        {SBFloatSheet::ShortTitle(0), SBFloatSheet::TemplatePath(0), 0, EntrySheet::Detail, LoadingText(SBFloatSheet::Title(0))},
        {SBFixSheet::Title(1), SBFixSheet::TemplatePath(1), 1, EntrySheet::Declaration, LoadingText(SBFixSheet::Title(1))},
        {SBFloatSheet::ShortTitle(1), SBFloatSheet::TemplatePath(1), 1, EntrySheet::Detail, LoadingText(SBFloatSheet::Title(1))},
    };
    return tabs;
}

namespace {

SheetEditing::Hooks EditingHooks(DataEntry& entry, const DataEntry::Hooks& hooks)
{
    SheetEditing::Hooks h;
    h.markChanged = [&entry] { entry.MarkChanged(); };
    h.endEdit = hooks.endEdit;
    h.placePicker = hooks.placePicker;
    h.pickAssetClass = hooks.pickAssetClass;
    return h;
}

}  // namespace

DataEntry::DataEntry(CellBook& sheet, CellBook& scratch, std::shared_ptr<const CNewUnit> unit, Hooks hooks,
                     const std::vector<Tab>& tabs)
    : sheet_(sheet), hooks_(std::move(hooks)), scratch_(scratch), unit_(std::move(unit)), tabs_(tabs),
      editing_(sheet, EditingHooks(*this, hooks_))
{
    // What the user changes marks the sheet; what the program writes does not, nor an edit that
    // was refused or left the cell as it was (a needless save would clear the audit flags).
    connections_.push_back(QObject::connect(&sheet_, &CellBook::CellChange, [this] { MarkChanged(); }));
    connections_.push_back(QObject::connect(&sheet_, &CellBook::EditCommit,
                                            [this](int col, int row, int, const QString& text, int& allow) {
                                                if (!TakesAmount(col, row, text)) allow = 0;
                                            }));
    connections_.push_back(
        QObject::connect(&sheet_, &CellBook::PasteCommit, [this](const std::vector<CellEdit>& cells, int, int& allow) {
            if (!TakesPaste(cells)) allow = 0;
        }));
}

// A figure typed into an amount cell that the save could not store, or a text of digits and
// separators that is no figure ("1,5"), is refused, named as the save names it. Any other text
// stays as typed: the check before the save names it.
QString DataEntry::AmountRefusalOf(int col, int row, const QString& text) const
{
    if (const AmountReading typed = ReadAmountText(text); !typed.IsFigure() && !typed.LooksLikeFigure()) return QString();
    return AmountRefusal(Current().sheet, Current().kind, col, row, text);
}

// The totals that edits would take beyond the range, tried on a copy of the sheet: the save
// would refuse the sheet for them, naming a total the clerk never typed.
QStringList DataEntry::TotalRefusalsOf(const std::vector<CellEdit>& edits) const
{
    if (Current().sheet != EntrySheet::Declaration) return {};
    const std::unique_ptr<CellBook> trial = SheetTrial(sheet_);
    for (const CellEdit& e : edits)
        if (e.editable) trial->UserEdit(e.col, e.row, 0, e.text);
    return TotalRefusals(sheet_, *trial, Current().kind);
}

// A refused amount is named at once and the cell keeps what it held.
bool DataEntry::TakesAmount(int col, int row, const QString& text)
{
    QString refusal = AmountRefusalOf(col, row, text);
    if (refusal.isEmpty()) refusal = TotalRefusalsOf({{col, row, text}}).join(QStringLiteral("\r\n"));
    if (refusal.isEmpty()) return true;
    ShowMessageBox(refusal + QStringLiteral("。"), kMsgExclamation, kTitle);
    return false;
}

// A pasted block is judged cell by cell as typing is, and taken whole or not at all, its refused
// cells named in one message.
bool DataEntry::TakesPaste(const std::vector<CellEdit>& cells)
{
    QStringList refusals;
    for (const CellEdit& c : cells) {
        if (!c.editable) continue;  // captions and totals are not written by a paste
        if (const QString refusal = AmountRefusalOf(c.col, c.row, c.text); !refusal.isEmpty()) refusals << refusal;
    }
    if (refusals.isEmpty()) refusals = TotalRefusalsOf(cells);
    if (refusals.isEmpty()) return true;
    ShowMessageBox(ListDifferences(kBadPaste, refusals), kMsgExclamation, kTitle);
    return false;
}

DataEntry::~DataEntry()
{
    for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
}

QString DataEntry::UnitId() const { return unit_->UnitID().toString(); }

QString DataEntry::UnitName() const { return unit_->UnitName().toString(); }

int DataEntry::FindingCount() const { return CheckCell::FindingCount(result_); }

DataEntry::Working::~Working()
{
    if (--entry_.working_ > 0 || !entry_.closeAfterWork_) return;
    entry_.closeAfterWork_ = false;
    if (entry_.hooks_.close) entry_.hooks_.close();
}

QString DataEntry::NotLoadedText() const
{
    if (ready_) return QString();
    return Current().sheet == EntrySheet::QueryBook ? kNotLoadedReadOnly : kNotLoaded;
}

void DataEntry::LoseSheet()
{
    ready_ = false;
    sheet_.SetReadOnly(true);
}

void DataEntry::Open() { LoadTab(0, true); }

bool DataEntry::ReadTemplate(CellBook& book, const Tab& t)
{
    QString error;
    const QString path = ProgramPath(t.templatePath);
    const bool read = t.sheet == EntrySheet::QueryBook ? LoadCellTemplate(book, path, &error)
                                                       : LoadSheetTemplate(book, path, t.declaration(), t.kind, error);
    if (read) return true;
    ShowMessageBox(QStringLiteral("报表模板不能读取。\r\n") + error, kMsgExclamation, kTitle);
    return false;
}

bool DataEntry::OpenTemplate(int tab)
{
    const Tab& t = tabs_[size_t(tab)];
    sheet_.ResetContent();
    if (!ReadTemplate(sheet_, t)) return false;
    if (t.declaration())
        sheet_.FreezePanes(SBFixSheet::kFreezeCol, SBFixSheet::kFreezeRow, 0);
    else
        sheet_.FreezePanes(SBFloatSheet::kFreezeCol, SBFloatSheet::kFreezeRow, 0);
    // One sheet without tabs or headings.
    sheet_.SetCurSheet(0);
    sheet_.ShowSheetLabel(false);
    sheet_.SetColHidden(0, 0);
    sheet_.SetRowHidden(0, 0);
    return true;
}

void DataEntry::LoadTab(int tab, bool fill)
{
    if (tab < 0 || tab >= int(tabs_.size())) return;
    Working working(*this);
    BusyPointer busy;
    tab_ = tab;
    const Tab& t = tabs_[size_t(tab)];
    editing_.SetTab(t.sheet, t.kind);
    ShowProgress(hooks_.progress, t.loadingText);
    ready_ = OpenTemplate(tab);
    QStringList differing;
    if (ready_) {
        if (t.sheet == EntrySheet::QueryBook)
            ready_ = FillQueryBook();
        else if (!fill)
            sheet_.SetCellString(t.declaration() ? SBFixSheet::kUnitLineCol : SBFloatSheet::kUnitLineCol,
                                 t.declaration() ? SBFixSheet::kUnitLineRow : SBFloatSheet::kUnitLineRow, 0,
                                 UnitLineText(UnitName()));
        else if (t.declaration())
            ready_ = gdxzOut(sheet_, t.kind, UnitId(), hooks_.progress, UnitName(), {UnitId(), UnitName()}, &differing);
        else
            ready_ = fdOut(sheet_, t.kind, UnitId(), QString(), QString(), hooks_.progress, UnitName(), QString(), true,
                           QString(), {UnitId(), UnitName()});
    }
    sheet_.SetReadOnly(!Editable());
    ShowProgress(hooks_.progress, QString());
    // A total the sheet adds up otherwise than it was stored: the clerk is told, and the sheet
    // counts as changed, so that leaving it asks to save the sums.
    changed_ = !differing.isEmpty();
    if (changed_) ShowMessageBox(ListDifferences(kTotalsDiffer, differing), kMsgInformation, kTitle);
}

// Per sheet of the book the unit's lines of its kind and handling type under a total row.
bool DataEntry::FillQueryBook()
{
    using S = SBFloatSheet;
    sheet_.ShowSheetLabel(true);
    bool filled = true;
    for (int s = 0; s < S::kQueryBookSheets && s < sheet_.GetTotalSheets(); ++s) {
        // A read that failed has been told once; the sheets from there on show no total, which
        // would pass for the unit's sum.
        filled = fdOut(sheet_, S::QueryBookKind(s), QString(), QString(), S::QueryBookDplType(s), hooks_.progress, QString(),
                       QString(), false, QString::number(s), {UnitId(), UnitName()});
        if (!filled) {
            ShowProgress(hooks_.progress, QString());
            break;
        }
        const int total = S::kQueryTotalRow;
        sheet_.InsertRow(total, 1, s);
        sheet_.CopyRowFormat(total + 1, total, 1, s);
        const int rows = sheet_.GetRows(s);
        for (int c = S::kNameCol; c < S::kColCount; ++c) {
            if (c == S::kNameCol) {
                sheet_.SetCellString(c, total, s, QStringLiteral("合计"));
            } else if (c == S::kAmountCol) {
                sheet_.SetCellInput(c, total, s, kCellInputNormal);
                sheet_.SetFormula(c, total, s,
                                  QStringLiteral("SUM(C") + QString::number(S::kQueryFirstLineRow) + QStringLiteral(":C") +
                                      QString::number(rows) + QLatin1Char(')'));
                sheet_.SetCellInput(c, total, s, kCellInputDisplay);
                sheet_.SetCellAlign(c, total, s, kCellAlignRight | kCellAlignVCenter);
                sheet_.SetCellNumType(c, total, s, 1);
                sheet_.SetCellDigital(c, total, s, 2);
                sheet_.SetCellSeparator(c, total, s, 1);
            } else {
                sheet_.SetCellString(c, total, s, QStringLiteral("--"));
            }
        }
        sheet_.CalculateSheet(s);
        ShowProgress(hooks_.progress, QString());
    }
    sheet_.SetCurSheet(0);
    return filled;
}

bool DataEntry::CheckTab(int tab)
{
    if (tab < 0 || tab >= int(tabs_.size())) return false;
    Working working(*this);
    BusyPointer busy;
    ShowProgress(hooks_.progress, kChecking);
    scratch_.ClearArea(0, 0, scratch_.GetCols(0), scratch_.GetRows(0), 0, kCellClearAll);
    // A detail check shows only the line and the message; the routine check lays out all six.
    QString why;
    InitCheckCell(result_, true, true, true, false, true, &why);
    TellFailure(why);
    const Tab& t = tabs_[size_t(tab)];
    bool passed = false;
    if (t.sheet == EntrySheet::Declaration) {
        passed = chkGdValue(sheet_, result_, t.kind, UnitName(), &why);
        TellFailure(why);
    } else if (t.sheet == EntrySheet::Detail) {
        passed = CheckValidFloat(*unit_, t.kind, sheet_, result_, &why);
        TellFailure(why);
    }
    ShowProgress(hooks_.progress, QString());
    return passed;
}

bool DataEntry::SaveTab(int tab)
{
    if (tab < 0 || tab >= int(tabs_.size()) || tabs_[size_t(tab)].sheet == EntrySheet::QueryBook) return true;
    Working working(*this);
    BusyPointer busy;
    ShowProgress(hooks_.progress, kSaving);
    const Tab& t = tabs_[size_t(tab)];
    // A sheet that is not the tab's whole sheet would replace the stored rows with what it lacks.
    if (!ready_) {
        ShowProgress(hooks_.progress, QString());
        ShowMessageBox(kNotSaved, kMsgExclamation, kTitle);
        return false;
    }
    const QString id = UnitId();
    QString units;
    // Without the unit's parents the save could not ask them for a new audit: a failed read, which
    // the gateway has told, ends the save before anything is written.
    if (!UnitAndAncestors(id, units)) {
        ShowProgress(hooks_.progress, QString());
        return false;
    }
    QString refusal, why;
    const bool saved = SaveSheetForAudit(id, units.split(QLatin1Char(','), Qt::SkipEmptyParts), t.declaration(), t.kind,
                                         sheet_, refusal, &why);
    TellFailure(refusal);
    ShowProgress(hooks_.progress, QString());
    if (saved)
        ShowMessageBox(kSaved, kMsgInformation, kTitle);
    else
        // A cause the figures have no part in is named (this machine, the connection, the server's
        // time limit): the clerk is not sent to check them.
        ShowMessageBox(why.isEmpty() ? kNotSaved : kNotSavedBecause + why, kMsgExclamation, kTitle);
    return saved;
}

void DataEntry::ShowFindings()
{
    ShowMessageBox(kHasFindings, kMsgInformation, kTitle);
    if (hooks_.showFindings) hooks_.showFindings(result_, FindingCount());
}

bool DataEntry::Save()
{
    Working working(*this);
    if (hooks_.endEdit) hooks_.endEdit();
    // A sheet not loaded is refused as it is, not checked: the findings would be of what it lacks.
    if (ready_ && !CheckTab(tab_)) {
        ShowFindings();
        return false;
    }
    if (!SaveTab(tab_)) return false;
    changed_ = false;
    return true;
}

int DataEntry::ChangeTab(int tab)
{
    if (tab == tab_ || tab < 0 || tab >= int(tabs_.size())) return tab_;
    Working working(*this);
    if (hooks_.endEdit) hooks_.endEdit();
    if (changed_ && Ask(kAskSave)) {
        // The sheet still holds the old tab: it is checked and saved as that tab.
        if (!CheckTab(tab_)) {
            ShowFindings();
            return tab_;
        }
        if (!SaveTab(tab_)) return tab_;
    }
    LoadTab(tab, true);
    return tab_;
}

bool DataEntry::Close()
{
    // Inside an action only a close held back during one of its waits comes, which stopped that
    // wait and has been told in the action's box: the clerk wants the window gone, unasked.
    if (working_ > 0) {
        closeAfterWork_ = true;
        return false;
    }
    Working working(*this);
    if (hooks_.endEdit) hooks_.endEdit();
    if (!changed_ || !Ask(kAskSave)) return true;
    if (!CheckTab(tab_)) {
        ShowFindings();
        return false;
    }
    // A save that fails keeps the window and the edits, so nothing typed is lost unasked.
    if (!SaveTab(tab_)) return false;
    changed_ = false;
    return true;
}

void DataEntry::Fetch()
{
    const Tab& t = Current();
    if (!Editable() || !AskBeforeDestroying(t.declaration() ? kAskFetchFigures : kAskFetchItems)) return;
    Working working(*this);
    BusyPointer busy;
    ShowProgress(hooks_.progress, t.loadingText);
    bool fetched = false;
    QString why;
    if (t.kind == 0 && t.declaration())
        fetched = XZGetFRomQC(sheet_, UnitId(), why);
    else if (t.declaration())
        fetched = SYGetFRomQC(sheet_, UnitId(), why);
    else
        fetched = RefillFromInventory();
    TellFailure(why);
    ShowProgress(hooks_.progress, QString());
    // A fetch cut short has cleared figures it did not write again (the cause is told): saved,
    // the sheet would lose them.
    if (!fetched) {
        LoseSheet();
        return;
    }
    MarkChanged();
}

bool DataEntry::RefillFromInventory()
{
    const Tab& t = Current();
    ready_ = OpenTemplate(tab_) && qcToShu(sheet_, t.kind, hooks_.progress, UnitName(), true, {UnitId(), UnitName()});
    sheet_.SetReadOnly(!Editable());
    return ready_;
}

void DataEntry::ImportWorkbook()
{
    if (!Editable()) return;
    Working working(*this);
    BusyPointer busy;
    ShowProgress(hooks_.progress, kImporting);
    const QString path = hooks_.chooseWorkbook ? hooks_.chooseWorkbook(Current().caption + kWorkbookSuffix, false) : QString();
    if (!path.isEmpty()) {
        if (!ImportCellXlsx(scratch_, path)) {
            ShowMessageBox(kNotImported, kMsgExclamation, kTitle);
        } else if (WorkbookFitsTab() && WorkbookAmountsFit() && TakeWorkbook()) {
            ShowMessageBox(kImported, kMsgInformation, kTitle);
            MarkChanged();
        }
    }
    ShowProgress(hooks_.progress, QString());
}

// A workbook of another layout (another sheet's, the audit list's) would have its numbers
// copied into this sheet's value cells: it is refused before anything is copied.
bool DataEntry::WorkbookFitsTab()
{
    const Tab& t = Current();
    CellBook layout;
    if (!ReadTemplate(layout, t)) return false;
    const int lastLayoutRow = t.declaration() ? SBFixSheet::LastItemRow(t.kind) : SBFloatSheet::kFirstLineRow - 1;
    const QStringList differences = LayoutDifferences(scratch_, layout, lastLayoutRow);
    if (differences.isEmpty()) return true;
    ShowMessageBox(ListDifferences(kOtherLayout, differences), kMsgExclamation, kTitle);
    return false;
}

// An amount the sheet would refuse if it were typed is refused in a workbook too, before anything
// is copied: figures no database stores to the cent, and texts that are no figure.
bool DataEntry::WorkbookAmountsFit()
{
    const QStringList refusals = WorkbookAmountRefusals(scratch_, sheet_, Current().sheet, Current().kind);
    if (refusals.isEmpty()) return true;
    ShowMessageBox(ListDifferences(kBadAmounts, refusals), kMsgExclamation, kTitle);
    return false;
}

// repairCell: the imported workbook into the shown sheet.
bool DataEntry::TakeWorkbook()
{
    return NoticeTrap(QStringLiteral("repairCell"), false, [&] {
        const Tab& t = Current();
        if (t.declaration()) {
            CopyDeclarationValues(scratch_, sheet_, t.kind);
        } else {
            const int tab = tab_;
            LoadTab(tab, false);
            if (!ready_) throw RuntimeError(kErrInvalidCall, QStringLiteral("报表模板不能读取"));
            CopyDetailLines(scratch_, sheet_);
        }
        return true;
    });
}

void DataEntry::ExportWorkbook()
{
    ExportSheetWorkbook(sheet_, true, Current().caption + kWorkbookSuffix, kAskOverwrite, hooks_.progress,
                        [this](const QString& fileName) {
                            return hooks_.chooseWorkbook ? hooks_.chooseWorkbook(fileName, true) : QString();
                        });
}

void DataEntry::Print(bool preview)
{
    if (hooks_.endEdit) hooks_.endEdit();
    const bool detail = Current().sheet == EntrySheet::Detail;
    PrintFromWindow(sheet_, detail ? 0 : sheet_.GetCurSheet(), detail, preview, hooks_.printing,
                    Current().caption + QStringLiteral(".pdf"));
}

bool DataEntry::ModiCheckFlag(const QString& unitList, std::optional<qint16> kind)
{
    QString refusal;
    const bool reset = SaveResetsFlags(unitList.split(QLatin1Char(','), Qt::SkipEmptyParts), kind, refusal);
    TellFailure(refusal);
    return reset;
}

bool DataEntry::UnitAndAncestors(const QString& unitId, QString& list)
{
    AncestorChain chain;
    QString why;
    if (!searchFather(unitId, chain, &why)) {
        TellFailure(why);
        return false;
    }
    list = chain + QLatin1Char(',') + unitId;
    while (list.contains(QStringLiteral(",,"))) list.replace(QStringLiteral(",,"), QStringLiteral(","));
    return true;
}
