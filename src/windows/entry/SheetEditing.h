#pragma once
#include "sheets/SheetLayout.h"
#include "windows/common/AssetClassPicker.h"

#include <QMetaObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class CellBook;

// The editing of the entry windows' sheets (数据录入 and 初始化), without a screen: the keys, the
// header sort, the asset-class picker button, adding and deleting detail rows, and the answers to
// the control's menu events. It works on the shown sheet of the book; the window tells it which
// kind of sheet its tab shows.
class SheetEditing {
public:
    struct Hooks {
        std::function<void()> markChanged;  // the sheet now has unsaved edits
        std::function<void()> endEdit;      // commits the in-place edit
        // Shows or hides the small picker button at the bottom right of a cell.
        std::function<void(bool show, int col, int row)> placePicker;
        AssetClassPicker pickAssetClass;
    };

    SheetEditing(CellBook& book, Hooks hooks);
    ~SheetEditing();
    SheetEditing(const SheetEditing&) = delete;
    SheetEditing& operator=(const SheetEditing&) = delete;

    // The tab now shown: what its sheet is and its kind (0 administrative, 1 institution).
    void SetTab(EntrySheet sheet, qint16 kind);

    // Control events (connected to the book; tests may call them directly).
    void AnswerKey(int& keyCode, int shift);
    void DoubleClick(int col, int row);
    void CursorMoved(int col, int row);
    void CellChanged(int col, int row, int sheet);

    // The picker button, shown on the asset-class cell of a detail line: its click: the chosen class's name into column 5 of the current row, its code into the note.
    void PickAssetClass();
    // 增加: a new line after the last one, unless the last line has no name yet.
    void AddDetailRow();
    // 删除: the first selected line, after asking; the only line is emptied instead.
    void DeleteDetailRow();
    // Numbers the lines 1, 2, ... in column 2.
    void RenumberRows();

private:
    int Shown() const;
    void MarkChanged();
    void CommitCellEdit();
    void HidePicker();

    CellBook& book_;
    Hooks hooks_;
    EntrySheet sheet_ = EntrySheet::Declaration;
    qint16 kind_ = 0;
    int sortDirection_ = 0;
    std::vector<QMetaObject::Connection> connections_;
};
