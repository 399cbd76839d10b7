/*
 * Runs the entry of one unit's four report sheets in a single shared sheet: loading a tab,
 * checking it, saving it and fetching its figures anew. Save, ChangeTab and Close share one path:
 * end the cell edit, run CheckTab, and only on a pass SaveTab, which stores the rows and resets
 * the audit flags of the unit and its ancestors in one transaction. LoadTab moves tab_ and sets
 * ready_ and clears changed_; ready_ says the sheet holds the whole tab and guards SaveTab, while
 * changed_ decides whether leaving the tab or the window asks to save.
 */
#include "windows/DataEntry.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "audit/RoutineCheck.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "platform/CellTemplate.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "sheets/CheckCell.h"
#include "sheets/DeclarationFill.h"
#include "sheets/DeclarationSave.h"
#include "sheets/InventoryFetch.h"
#include "sheets/RowChecks.h"
#include "sheets/SheetLayout.h"
#include "units/NewUnit.h"
#include "units/UnitTree.h"

#include <QDir>

namespace {

const QString kTitle = QStringLiteral("提示");
constexpr int kStyleYesNoQuestion = 4 + 32, kStyleExclamation = 48, kStyleInformation = 64;

const QString kAskSave = QStringLiteral("此表尚未保存，是否保存？");
const QString kSaved = QStringLiteral("数据保存成功");
const QString kNotSaved = QStringLiteral("数据保存失败，请检查报表数据");
const QString kHasFindings = QStringLiteral("数据有误，请查看错误列表进行修正");
const QString kAskFetchFigures = QStringLiteral("此操作将用Lumbrix系统中数据替换本表部分数据，是否继续？");
const QString kAskFetchItems = QStringLiteral("此操作将清空本表数据，是否继续？");
const QString kChecking = QStringLiteral("数据检查...");
const QString kSaving = QStringLiteral("数据保存...");

bool Ask(const QString& question) { return ShowMessageBox(question, kStyleYesNoQuestion, kTitle) == kAnswerYes; }

QString LoadingText(const QString& title) { return QStringLiteral("正在载入") + title + QStringLiteral("..."); }

}  // namespace

const std::vector<DataEntry::Tab>& DataEntry::Tabs()
{
    // The tabs come in pairs by kind, the declaration sheet before the detail sheet, so tab 3 is
    // the detail sheet of kind 1. The callers check an index against kTabCount and then index this
    // table with it, so the two must agree.
    static const std::vector<Tab> tabs = {
        {SBFixSheet::Title(0), SBFixSheet::TemplatePath(0), 0, true, LoadingText(SBFixSheet::Title(0))},
        {SBFloatSheet::ShortTitle(0), SBFloatSheet::TemplatePath(0), 0, false, LoadingText(SBFloatSheet::Title(0))},
        {SBFixSheet::Title(1), SBFixSheet::TemplatePath(1), 1, true, LoadingText(SBFixSheet::Title(1))},
        {SBFloatSheet::ShortTitle(1), SBFloatSheet::TemplatePath(1), 1, false, LoadingText(SBFloatSheet::Title(1))},
    };
    return tabs;
}

DataEntry::DataEntry(CellBook& sheet, CellBook& scratch, std::shared_ptr<const CNewUnit> unit, Hooks hooks)
    : sheet_(sheet), scratch_(scratch), unit_(std::move(unit)), hooks_(std::move(hooks))
{
    // What the user types marks the sheet; what the program writes does not.
    connections_.push_back(QObject::connect(&sheet_, &CellBook::CellChange, [this] { MarkChanged(); }));
    connections_.push_back(QObject::connect(&sheet_, &CellBook::EditFinish, [this] { MarkChanged(); }));
}

DataEntry::~DataEntry()
{
    // The handlers capture this and were connected without a context object, and the sheet is only
    // held by reference. Left connected, an edit after this object is gone would call into freed
    // memory.
    for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
}

QString DataEntry::UnitId() const { return unit_->UnitID().toString(); }

QString DataEntry::UnitName() const { return unit_->UnitName().toString(); }

int DataEntry::FindingCount() const { return CheckCell::FindingCount(result_); }

void DataEntry::Open() { LoadTab(0, true); }

// Empties the sheet before reading the template, so after a false the old tab's content is gone
// too. LoadTab and Fetch keep the result in ready_ for that reason.
bool DataEntry::OpenTemplate(int tab)
{
    const Tab& t = Tabs()[size_t(tab)];
    sheet_.ResetContent();
    const QString path = ProgramPath(t.templatePath);
    QString error;
    if (!LoadCellTemplate(sheet_, path, &error)) {
        ShowMessageBox(QStringLiteral("报表模板不能读取。\r\n") + error, kStyleExclamation, kTitle);
        return false;
    }
    if (t.declaration)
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

// With fill false the tab shows the bare template with the unit's name line and reads no stored
// figures. An index outside the tabs changes nothing.
void DataEntry::LoadTab(int tab, bool fill)
{
    if (tab < 0 || tab >= kTabCount) return;
    BusyPointer busy;
    // Moves before the template is read, so a tab that fails to load is still the current one;
    // ready_ then stays false and SaveTab refuses it.
    tab_ = tab;
    const Tab& t = Tabs()[size_t(tab)];
    ShowProgress(hooks_.progress, t.loadingText);
    ready_ = OpenTemplate(tab);
    if (ready_) {
        if (!fill)
            sheet_.SetCellString(t.declaration ? SBFixSheet::kUnitLineCol : SBFloatSheet::kUnitLineCol,
                                 t.declaration ? SBFixSheet::kUnitLineRow : SBFloatSheet::kUnitLineRow, 0,
                                 UnitLineText(UnitName()));
        else if (t.declaration)
            ready_ = gdxzOut(sheet_, t.kind, UnitId(), hooks_.progress, UnitName(), {UnitId(), UnitName()});
        else
            ready_ = fdOut(sheet_, t.kind, UnitId(), QString(), QString(), hooks_.progress, UnitName(), QString(), true,
                           QString(), {UnitId(), UnitName()});
    }
    ShowProgress(hooks_.progress, QString());
    // Cleared even when loading failed, so that leaving the tab does not ask to save a sheet
    // nobody edited.
    changed_ = false;
}

// Judges what the sheet holds now, so `tab` must be the tab loaded in it. The findings stay in
// result_ for ShowFindings.
bool DataEntry::CheckTab(int tab)
{
    if (tab < 0 || tab >= kTabCount) return false;
    BusyPointer busy;
    ShowProgress(hooks_.progress, kChecking);
    scratch_.ClearArea(0, 0, scratch_.GetCols(0), scratch_.GetRows(0), 0, kCellClearAll);
    // A detail check shows only the line and the message; the routine check lays out all six.
    InitCheckCell(result_, true, true, true, false, true);
    const Tab& t = Tabs()[size_t(tab)];
    const bool passed = t.declaration ? chkGdValue(sheet_, result_, t.kind, UnitName())
                                      : CheckValidFloat(*unit_, t.kind, sheet_, result_);
    ShowProgress(hooks_.progress, QString());
    return passed;
}

// Does not check the figures and leaves changed_ alone: callers run CheckTab first and clear the
// mark after a true. It tells the user the outcome itself, so they add no message of their own.
bool DataEntry::SaveTab(int tab)
{
    if (tab < 0 || tab >= kTabCount) return true;
    BusyPointer busy;
    ShowProgress(hooks_.progress, kSaving);
    const Tab& t = Tabs()[size_t(tab)];
    // A sheet that is not the tab's whole sheet would replace the stored rows with what it lacks.
    if (!ready_) {
        ShowMessageBox(kNotSaved, kStyleExclamation, kTitle);
        return false;
    }
    const QString id = UnitId();
    const QString units = UnitAndAncestors(id);
    // A saved sheet needs a new audit: the rows and the flags change together or not at all.
    const bool saved = RunInTransaction([&] {
        // The flags are touched only once the rows are stored, and only those of this kind: saving
        // a kind 0 sheet leaves SCheckFlag as it is.
        const bool rows = t.declaration ? (t.kind == 0 ? SaveXZSBFix2(id, sheet_) : SaveSYSBFix2(id, sheet_))
                                        : SaveSBFloat2(id, sheet_, t.kind);
        return rows && ModiCheckFlag(units, t.kind);
    });
    ShowProgress(hooks_.progress, QString());
    if (saved)
        ShowMessageBox(kSaved, kStyleInformation, kTitle);
    else
        ShowMessageBox(kNotSaved, kStyleExclamation, kTitle);
    return saved;
}

void DataEntry::ShowFindings()
{
    ShowMessageBox(kHasFindings, kStyleInformation, kTitle);
    if (hooks_.showFindings) hooks_.showFindings(result_, FindingCount());
}

bool DataEntry::Save()
{
    if (hooks_.endEdit) hooks_.endEdit();
    if (!CheckTab(tab_)) {
        ShowFindings();
        return false;
    }
    if (!SaveTab(tab_)) return false;
    changed_ = false;
    return true;
}

// Returns the tab the window is on afterwards, which the caller must show. Going from tab 0 to tab
// 2 with edits that fail the check returns 0 and keeps them; answering no drops them and returns
// 2.
int DataEntry::ChangeTab(int tab)
{
    if (tab == tab_ || tab < 0 || tab >= kTabCount) return tab_;
    // Comes before changed_ is read, since finishing an edit can still set it through EditFinish.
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

// True lets the window close: nothing was changed, the user gave up the edits, or they were
// checked and saved.
bool DataEntry::Close()
{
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
    if (!Ask(t.declaration ? kAskFetchFigures : kAskFetchItems)) return;
    BusyPointer busy;
    ShowProgress(hooks_.progress, t.loadingText);
    if (t.declaration) {
        if (t.kind == 0)
            XZGetFRomQC(sheet_, UnitId());
        else
            SYGetFRomQC(sheet_, UnitId());
    } else {
        // A detail sheet starts again from its template, so its old rows go. If the template or
        // the fetch fails, ready_ turns false and the partial sheet cannot be saved over the
        // stored rows; a declaration sheet is filled in place and keeps its ready_.
        ready_ = OpenTemplate(tab_) && qcToShu(sheet_, t.kind, hooks_.progress, UnitName(), true, {UnitId(), UnitName()});
    }
    ShowProgress(hooks_.progress, QString());
    // Fetched figures raise no edit of the user's, so the sheet is marked here; otherwise leaving
    // the tab would drop them without asking.
    MarkChanged();
}

// Kind 0 resets XCheckFlag, kind 1 SCheckFlag, any other value both. The first update that fails
// is logged and ends the run with false, so the caller's transaction must cover the units already
// updated.
bool DataEntry::ModiCheckFlag(const QString& unitList, qint16 kind)
{
    return LoggedTrap(QStringLiteral("[ModiCheckFlag]:"), false, [&] {
        QStringList columns;
        if (kind != 1) columns << QStringLiteral("XCheckFlag");
        if (kind != 0) columns << QStringLiteral("SCheckFlag");
        for (const QString& code : unitList.split(QLatin1Char(','), Qt::SkipEmptyParts))
            for (const QString& column : columns) {
                const QString sql =
                    QStringLiteral("update TBLunit set ") + column + QStringLiteral(" = 0 where UnitId = ") + SqlQuote(code);
                if (gDBTable.ExecUpdate(sql)) continue;
                LogErr(QStringLiteral("[ModiCheckFlag]:") + gDBTable.LastUpdateError() + QStringLiteral("\r\n") + sql);
                return false;
            }
        return true;
    });
}

QString DataEntry::UnitAndAncestors(const QString& unitId)
{
    AncestorChain chain;
    searchFather(unitId, chain);
    // An empty chain leaves a leading comma, which ModiCheckFlag skips as an empty part. One
    // replacing pass may not be enough: "01,,,0102" becomes "01,,0102" and only then "01,0102".
    QString list = chain + QLatin1Char(',') + unitId;
    while (list.contains(QStringLiteral(",,"))) list.replace(QStringLiteral(",,"), QStringLiteral(","));
    return list;
}
