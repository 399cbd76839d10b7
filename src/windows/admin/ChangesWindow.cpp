/*
 * Shows the change record through a filter form, a grid of lines and a grid with one line's values
 * before and after. Query hands the boxes to browsing_, More asks it for the next page, and both
 * end in ShowLines. Moving to another line calls ShowValues, which finds it by its row number, so
 * the upper grid must keep the order of browsing_.Lines(). Refusals come back from browsing_ as
 * texts and are shown here; an empty text means success.
 */
#include "windows/admin/ChangesWindow.h"

#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "db/ServerAdministration.h"
#include "windows/admin/AdminForms.h"
#include "windows/common/FormControls.h"
#include "windows/common/WorkbookDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSplitter>
#include <QVBoxLayout>

ChangesWindow::ChangesWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
{
    // Has to come first: the lists read below go into combo boxes that are made here.
    BuildForm();
    SetFormIcon(this);
    // The choices of clerk and table; a list that cannot be read leaves its box to typing.
    std::vector<ClerkRow> clerks;
    if (ReadClerks(clerks, nullptr))
        for (const ClerkRow& c : clerks) clerk_->addItem(c.role);
    QStringList tables;
    if (ReadRecordedTables(tables, nullptr)) table_->addItems(tables);
}

void ChangesWindow::BuildForm()
{
    setObjectName(QStringLiteral("Adm_修改记录"));
    setWindowTitle(QStringLiteral("修改记录"));
    resize(Px(13000), Px(8000));
    auto* layout = new QVBoxLayout(this);

    auto* filter = new QGridLayout;
    unit_ = new QLineEdit(this);
    unit_->setObjectName(QStringLiteral("txtUnit"));
    below_ = NewCheck("chkBelow", QStringLiteral("含下级单位"), this);
    QPushButton* pick = NewButton("cmdPickUnit", QStringLiteral("选择…"), this);
    clerk_ = new QComboBox(this);
    clerk_->setObjectName(QStringLiteral("cboClerk"));
    table_ = new QComboBox(this);
    table_->setObjectName(QStringLiteral("cboTable"));
    // The blank entry goes in before the constructor appends the names, so it stays first and
    // current and no clerk or table is chosen at the start.
    for (QComboBox* box : {clerk_, table_}) {
        box->setEditable(true);
        box->addItem(QString());  // every one
    }
    from_ = new QLineEdit(this);
    from_->setObjectName(QStringLiteral("txtFrom"));
    to_ = new QLineEdit(this);
    to_->setObjectName(QStringLiteral("txtTo"));
    from_->setPlaceholderText(QStringLiteral("2026-12-18 09:30"));
    to_->setPlaceholderText(from_->placeholderText());
    filter->addWidget(new QLabel(QStringLiteral("单位"), this), 0, 0);
    filter->addWidget(unit_, 0, 1);
    filter->addWidget(pick, 0, 2);
    filter->addWidget(below_, 0, 3);
    filter->addWidget(new QLabel(QStringLiteral("用户"), this), 0, 4);
    filter->addWidget(clerk_, 0, 5);
    filter->addWidget(new QLabel(QStringLiteral("数据表"), this), 1, 0);
    filter->addWidget(table_, 1, 1);
    filter->addWidget(new QLabel(QStringLiteral("从"), this), 1, 2);
    filter->addWidget(from_, 1, 3);
    filter->addWidget(new QLabel(QStringLiteral("到"), this), 1, 4);
    filter->addWidget(to_, 1, 5);
    layout->addLayout(filter);

    auto* split = new QSplitter(Qt::Vertical, this);
    lines_ = NewListGrid("grdChanges",
                         {QStringLiteral("时间"), QStringLiteral("用户"), QStringLiteral("地址"),
                          QStringLiteral("数据表"), QStringLiteral("操作"), QStringLiteral("单位")},
                         split);
    values_ =
        NewListGrid("grdValues", {QStringLiteral("列"), QStringLiteral("修改前"), QStringLiteral("修改后")}, split);
    split->addWidget(lines_);
    split->addWidget(values_);
    layout->addWidget(split, 1);

    auto* buttons = new QHBoxLayout;
    QPushButton* query = NewButton("cmdQuery", QStringLiteral("查询"), this);
    more_ = NewButton("cmdMore", QStringLiteral("下一页"), this);
    QPushButton* exportButton = NewButton("cmdExport", QStringLiteral("导出Excel"), this);
    QPushButton* close = NewButton("cmdClose", QStringLiteral("关闭"), this);
    // Nothing has been read yet, so there is no next page; from the first query on ShowLines sets
    // the button.
    more_->setEnabled(false);
    for (QPushButton* b : {query, more_, exportButton}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // PickUnitCode returns the code it was given when nothing is picked, so a cancelled pick
    // leaves the box as it was.
    connect(pick, &QPushButton::clicked, this,
            [this] { unit_->setText(PickUnitCode(unit_->text(), QStringLiteral("选择单位"))); });
    connect(query, &QPushButton::clicked, this, &ChangesWindow::Query);
    connect(more_, &QPushButton::clicked, this, &ChangesWindow::More);
    connect(exportButton, &QPushButton::clicked, this, &ChangesWindow::Export);
    // The signal passes four numbers and the lambda takes the first, the new current row. It is -1
    // when no row is current, and ShowValues then empties the lower grid.
    connect(lines_, &QTableWidget::currentCellChanged, this, [this](int row) { ShowValues(row); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void ChangesWindow::Query()
{
    // The values go into ChangeFilter by position: unit, units below, clerk, table, from, to.
    // Spaces at the ends are dropped, so a box holding only spaces counts as empty.
    const ChangeFilter filter{unit_->text().trimmed(),         below_->isChecked(),     clerk_->currentText().trimmed(),
                              table_->currentText().trimmed(), from_->text().trimmed(), to_->text().trimmed()};
    if (const QString refused = browsing_.Query(filter); !refused.isEmpty()) ShowMsg(refused, kMsgKindError);
    ShowLines();
}

void ChangesWindow::More()
{
    if (const QString refused = browsing_.More(); !refused.isEmpty()) ShowMsg(refused, kMsgKindError);
    ShowLines();
}

void ChangesWindow::ShowLines()
{
    const std::vector<ChangeLine>& lines = browsing_.Lines();
    // Rows already shown stay as they are: a further page only adds its own.
    const int shown = lines_->rowCount() <= int(lines.size()) ? lines_->rowCount() : 0;
    lines_->setRowCount(int(lines.size()));
    for (int r = shown; r < int(lines.size()); ++r) {
        const ChangeLine& l = lines[size_t(r)];
        SetGridRow(
            lines_, r,
            {l.changedAt, l.changedBy, l.address, l.table, ChangeBrowsing::OperationText(l.operation), l.unitCode});
    }
    // Set after a failure too: a page that could not be read leaves AtEnd() false, so the button
    // stays on and the same page can be asked for again.
    more_->setEnabled(!browsing_.AtEnd());
    if (lines.empty()) values_->setRowCount(0);
}

void ChangesWindow::ShowValues(int line)
{
    std::vector<ChangedValue> values;
    if (const QString refused = browsing_.Values(line, values); !refused.isEmpty()) ShowMsg(refused, kMsgKindError);
    // The rows must exist before they are filled, since the grid takes items only for cells within
    // its row and column counts.
    values_->setRowCount(int(values.size()));
    for (int r = 0; r < int(values.size()); ++r) {
        const ChangedValue& v = values[size_t(r)];
        // Creates the row's three items. item() returns null for a cell without one, so the
        // colouring below has to come after this.
        SetGridRow(values_, r, {v.column, v.before, v.after});
        // A changed value stands out.
        if (v.changed)
            for (int c = 0; c < 3; ++c) values_->item(r, c)->setBackground(QColor(255, 240, 200));
    }
}

void ChangesWindow::Export()
{
    const QString path = ChooseWorkbookFile(this, QStringLiteral("修改记录.xlsx"), true);
    if (path.isEmpty()) return;
    // The export goes by the filter of the last accepted Query, not by what the boxes hold now: a
    // box changed since then counts only after another query.
    if (const QString refused = browsing_.Export(path); !refused.isEmpty()) ShowMsg(refused, kMsgKindError);
    else
        ShowMsg(QStringLiteral("修改记录已导出到") + QDir::toNativeSeparators(path) + QStringLiteral("。"),
                kMsgKindInfo);
}
