#pragma once
#include "windows/entry/DataEntry.h"

// The logic of the detail-entry window (DetailEntryWindow 初始化): the entry of the two detail
// sheets as in 数据录入, a third tab with the read-only query book of the unit's saved lines per
// kind and handling type, and the handling authority (处理权限) in place of the fetch.
class DetailEntry : public DataEntry {
public:
    // 行政 and 事业 detail sheets, then the query book.
    static const std::vector<Tab>& Tabs();
    static constexpr int kQueryTab = 2;

    DetailEntry(CellBook& sheet, CellBook& scratch, std::shared_ptr<const CNewUnit> unit, Hooks hooks);

    // 处理权限 (detail tabs): shows the handling limits of the tab's kind; when the unit has no
    // saved lines of the kind, offers to refill the sheet from the inventory system (No ends it
    // here); then sets the handling type of every line from the limits. The sheet counts as
    // changed and is not saved.
    void HandlingAuthority();
};
