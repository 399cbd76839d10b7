#pragma once
#include "sheets/HandlingRules.h"

#include <QDialog>
#include <QString>
#include <vector>

class CellBook;
struct CellEdit;
class CellView;
class QLabel;
class QPushButton;

// 处理权限设置: the user's limits per asset category that separate 单位处理 from 部门处理, kept in
// the workbook ReportCell/6.cll (sheet 0 administrative, sheet 1 institution). One instance lives
// for the whole run; closing it hides the window and keeps the limits and the kind. Each showing
// reopens the workbook, so entries not confirmed with OK are dropped.
class HandlingLimitsWindow : public QDialog {
    Q_OBJECT
public:
    // The instance of the run, made on first use.
    static HandlingLimitsWindow& Instance();

    // The kind whose sheet a showing opens: 0 administrative, any other institution.
    qint16 RptType() const { return rptType_; }
    void SetRptType(qint16 kind) { rptType_ = kind; }

    // Opens the workbook and shows the window modally; the result of the showing.
    int Open();
    // Loading: the workbook from the program folder (a blank one when it cannot be read, said in
    // a message), its display, the sheet of RptType.
    void Load();

    // The entries of a kind (0 administrative, any other institution).
    ClfsEntries getClfs(int kind) const;
    // The limit of one category of a kind; 0 when the category is not in the table, before the
    // first confirmed OK of the run, or when its text is not a number.
    double getClfs2(int kind, const QString& categoryName) const { return ClfsLimit(clfsTable_, kind, categoryName); }
    const ClfsTable& Limits() const { return clfsTable_; }
    // Checks the limits on the sheet of a kind against their ceilings; the first one that is not
    // below its ceiling is shown as an error and gives false.
    bool chkClfs(int kind);
    // OK: checks both kinds, saves the workbook, takes the limits and closes; anything that fails
    // leaves the window open with the user's entries.
    void OnOk();

    CellBook& Book() const;

    // Back to the start of a run: no limits, RptType 0.
    void ResetRun();

private:
    explicit HandlingLimitsWindow(QWidget* parent = nullptr);
    void SetUpDisplay();
    void OnEditFinish(QString& text);
    QString LimitRefusal(int row, int sheet, const QString& text) const;
    bool TakesLimit(int row, int sheet, const QString& text);
    QString PasteOutside(const std::vector<CellEdit>& cells, int sheet) const;
    bool TakesPaste(const std::vector<CellEdit>& cells, int sheet);
    void ReadClfsTable();

    CellView* cellMain_ = nullptr;
    QLabel* label1_ = nullptr;
    QPushButton* cmdOk_ = nullptr;
    qint16 rptType_ = 0;
    ClfsTable clfsTable_;
};

using frm_处理方式 = HandlingLimitsWindow;
