#pragma once
#include "windows/common/AuditResult.h"

#include <QDialog>
#include <QHash>

class CellBook;
class CellView;
class QFrame;
class QLabel;
class QPushButton;

// 审核错误信息: the findings of an audit or of an entry window's check, one per row, with their
// number below. The caller lays the list out and fills it; the window exports, prints and closes
// it, and keeps its controls in place when it is resized. Its logic is AuditResult.
class AuditResultWindow : public QDialog {
    Q_OBJECT
public:
    // Shows the list (not owned) with its number of findings.
    AuditResultWindow(CellBook& list, int count, QWidget* parent = nullptr);

    const AuditResult& Result() const { return result_; }

    // Shows the list in a window of its own, modally; the result of the showing.
    static int Show(CellBook& list, int count, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildForm();
    void Relayout();
    void FitRows();
    // A text's width in the list's font. A list may hold thousands of findings, measured at the
    // opening and at every resize: each text is measured once.
    int TextWidth(const QString& text);

    AuditResult result_;
    QHash<QString, int> widths_;
    bool opened_ = false;
    CellView* cellMain_ = nullptr;
    QLabel* label1_ = nullptr;
    QFrame* frame1_ = nullptr;
    QPushButton *cmdSave_ = nullptr, *cmdPrint_ = nullptr, *cmdClose_ = nullptr;
};

using Chk_审核结果 = AuditResultWindow;
