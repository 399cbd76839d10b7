#pragma once
#include "windows/admin/ChangeBrowsing.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTableWidget;

// 修改记录: the server's record of changes filtered by unit (with or without the units below),
// clerk, table and time, newest first; 下一页 reads on; a line's row before and after stand side
// by side below; 导出Excel writes every line of the filter. Its logic is ChangeBrowsing.
class ChangesWindow : public QDialog {
    Q_OBJECT
public:
    explicit ChangesWindow(QWidget* parent = nullptr);
    ChangeBrowsing& Browsing() { return browsing_; }

    void Query();
    void More();
    void ShowValues(int line);
    void Export();

private:
    void BuildForm();
    void ShowLines();

    QLineEdit *unit_ = nullptr, *from_ = nullptr, *to_ = nullptr;
    QCheckBox* below_ = nullptr;
    QComboBox *clerk_ = nullptr, *table_ = nullptr;
    QTableWidget *lines_ = nullptr, *values_ = nullptr;
    QPushButton* more_ = nullptr;
    ChangeBrowsing browsing_;
};

using Adm_修改记录 = ChangesWindow;
