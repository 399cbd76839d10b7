#pragma once
#include "windows/entry/DataEntryWindow.h"
#include "windows/entry/DetailEntry.h"

// 初始化: the current unit prepares its two detail sheets, sets their handling authority from
// the limits (处理权限) and sees its saved lines in the query book. The form is the data-entry
// window's; the logic is DetailEntry.
class DetailEntryWindow : public DataEntryWindow {
    Q_OBJECT
public:
    explicit DetailEntryWindow(QWidget* parent = nullptr, AssetClassPicker pickAssetClass = {});

    DetailEntry& Detail() const { return static_cast<DetailEntry&>(Entry()); }

protected:
    void OnFetch() override;
};

using Rpt_初始 = DetailEntryWindow;
