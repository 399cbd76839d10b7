#pragma once
#include <QRect>
#include <QString>
#include <functional>

class CellBook;

// The logic of the audit-result window (AuditResultWindow), without a screen: the list of
// findings its caller laid out and filled, the count line, the export with the headings shown
// and the places of the controls for a window size. Sizes and places are in twips.
class AuditResult {
public:
    // The design: client area, list, button strip and its buttons, count line.
    static constexpr int kDesignWidth = 14805, kDesignHeight = 8325;
    static constexpr QRect kCellMain{120, 120, 14535, 7335};
    static constexpr QRect kFrame1{11280, 7560, 3375, 615};
    static constexpr QRect kCmdSave{120, 160, 1215, 375};
    static constexpr QRect kCmdPrint{1440, 160, 855, 375};
    static constexpr QRect kCmdClose{2400, 160, 855, 375};
    static constexpr QRect kLabel1{120, 7680, 3735, 375};
    // The window is never made smaller than this.
    static constexpr int kMinWidth = 10755, kMinHeight = 7350;
    // The message column is never narrower than this, in pixels.
    static constexpr int kMinMessageWidth = 240;

    struct Layout {
        int width = 0, height = 0;  // the window after the minimum applied
        QRect cellMain, frame1, label1;
    };
    // Where the list, the button strip and the count line go in a window of this size: the list
    // takes all but the margins and the strip below it; the strip is right-aligned under it.
    static Layout Arrange(int width, int height);

    // "审核结果共计：" and the number of findings.
    static QString CountText(int count);

    AuditResult(CellBook& list, int count) : list_(list), count_(count) {}
    CellBook& List() const { return list_; }
    int Count() const { return count_; }

    // Every shown column but the message column widens to show its widest text, its title
    // included, each measured by textWidth (pixels): unit and sheet names show whole.
    void FitColumns(const std::function<int(const QString&)>& textWidth) const;
    // The message column takes the width (pixels) that the other shown columns leave of the
    // list's cells, never less than kMinMessageWidth: its texts wrap where they do not fit.
    // True when its width changed.
    bool FitMessageColumn(int cellsWidth) const;
    // Each finding row is as high as its message wrapped within the message column, at least one
    // line: a text the column is too narrow for wraps, its figures included. textHeight gives the
    // height of a text wrapped within a width (pixels).
    void FitRows(const std::function<int(const QString&, int)>& textHeight) const;
    // The width of the list's cells that shows every message whole, each measured by textWidth.
    int WholeMessagesWidth(const std::function<int(const QString&)>& textWidth) const;

    // The save dialog sees the sheet with its heading row and column; afterwards both are
    // hidden, whatever the dialog did.
    void Export(const std::function<void()>& saveDialog) const;

private:
    CellBook& list_;
    int count_;
};
