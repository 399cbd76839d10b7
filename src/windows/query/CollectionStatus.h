#pragma once
#include "platform/ProgressText.h"
#include "windows/common/SheetPrinting.h"

#include <QString>
#include <functional>
#include <utility>
#include <vector>

class CellBook;

// The logic of the collection-status window (CollectionStatusWindow 单位上报情况查询), without a
// screen: the units whose declaration has or has not been collected here (exchange/CollectionFlag),
// as a numbered read-only list on the status-list template, to print or save.
class CollectionStatus {
public:
    struct Hooks {
        ProgressText count;  // Label1
        SheetPrintHooks printing;
        // The control's own save dialog over the list.
        std::function<void()> saveDialog;
    };

    CollectionStatus(CellBook& list, Hooks hooks);

    // Option1 (未上报单位, the default) or Option2 (已上报单位); counts at the next query.
    void SetNotCollected(bool on) { notCollected_ = on; }

    // The empty template, read-only.
    void Open();
    // 查询: the list rebuilt from the template; "共 n 条记录".
    void Query();
    // The same list of the units given (code, name), in their order, for a window that chose them.
    void ShowUnits(const std::vector<std::pair<QString, QString>>& units);
    // 打印.
    void Print();
    // 导出Excel: the save dialog with the headings shown, hidden again afterwards.
    void Save();

private:
    bool SetUpSheet();
    void Fill(const std::vector<std::pair<QString, QString>>& units);

    CellBook& list_;
    Hooks hooks_;
    bool notCollected_ = true;
};
