/*
 * Sets the handling type of the lines on a detail tab from the user's limits. The limits come
 * through a hook, and a unit with no saved lines of the kind has its sheet refilled first. A
 * declined question or a failed refill ends the run before any type is set.
 */
#include "windows/entry/DetailEntry.h"

#include "appui/FormHelpers.h"
#include "audit/DetailPresence.h"
#include "sheets/AutoDplType.h"
#include "sheets/SheetLayout.h"

const std::vector<DataEntry::Tab>& DetailEntry::Tabs()
{
    using S = SBFloatSheet;
    static const std::vector<Tab> tabs = {
        {S::ShortTitle(0), S::TemplatePath(0), 0, EntrySheet::Detail, LoadingText(S::Title(0))},
        {S::ShortTitle(1), S::TemplatePath(1), 1, EntrySheet::Detail, LoadingText(S::Title(1))},
        {QStringLiteral("查询表"), S::QueryBookPath(), 0, EntrySheet::QueryBook, QStringLiteral("正在载入数据")},
    };
    return tabs;
}

DetailEntry::DetailEntry(CellBook& sheet, CellBook& scratch, std::shared_ptr<const CNewUnit> unit, Hooks hooks)
    : DataEntry(sheet, scratch, std::move(unit), std::move(hooks), Tabs())
{
}

void DetailEntry::HandlingAuthority()
{
    const Tab& t = Current();
    if (t.sheet != EntrySheet::Detail || !Loaded()) return;
    Working working(*this);
    BusyPointer busy;
    const bool saved = chkSj(UnitId(), t.kind);
    // The limits are asked for before the question about clearing, so answering No there leaves
    // the sheet alone but keeps limits confirmed here.
    const ClfsTable limits = hooks_.showLimits ? hooks_.showLimits(t.kind) : ClfsTable{};
    if (!saved) {
        if (!AskBeforeDestroying(QStringLiteral("此操作将清空本表数据，是否继续？"))) {
            ShowProgress(hooks_.progress, QString());
            return;
        }
        ShowProgress(hooks_.progress, t.loadingText);
        if (!RefillFromInventory()) {
            ShowProgress(hooks_.progress, QString());
            return;
        }
    }
    AutoSetDplType(t.kind, sheet_, limits);
    ShowProgress(hooks_.progress, QString());
    MarkChanged();
}
