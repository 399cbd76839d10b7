/*
 * Lists the sessions of the database in a grid, reads them again every five seconds or on request,
 * and ends a chosen one after a question. Grid row r stands for sessions_[r], and both Refresh and
 * EndChosen turn the current row into an index of that vector. The waiting_ flag is raised around
 * the server calls they make, so that a turn of the timer in between returns without doing
 * anything.
 */
#include "windows/admin/SessionsWindow.h"

#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "windows/admin/AdminForms.h"
#include "windows/common/FormControls.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// How often the list is read again.
constexpr int kRefreshMs = 5000;

// Shows at most two units: 75 gives 1分15秒, and 3725 gives 1小时2分, since 3725 % 3600 = 125 and 125 /
// 60 = 2. A negative count gives an empty cell.
QString Duration(int seconds)
{
    if (seconds < 0) return QString();
    if (seconds < 60) return QStringLiteral("%1秒").arg(seconds);
    if (seconds < 3600) return QStringLiteral("%1分%2秒").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1小时%2分").arg(seconds / 3600).arg(seconds % 3600 / 60);
}
}  // namespace

SessionsWindow::SessionsWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
{
    BuildForm();
    SetFormIcon(this);
    problem_->setText(SessionStateProblem());
    problem_->setVisible(!problem_->text().isEmpty());
    Refresh();
    // The first reading is made directly above, as the timer fires only after a full interval.
    timer_->start(kRefreshMs);
}

void SessionsWindow::BuildForm()
{
    setObjectName(QStringLiteral("Adm_在线用户"));
    setWindowTitle(QStringLiteral("在线用户"));
    resize(Px(13000), Px(6000));
    auto* layout = new QVBoxLayout(this);
    problem_ = NewLabel("lblRights", QString(), this);
    problem_->setWordWrap(true);
    problem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(problem_);
    grid_ = NewListGrid("grdSessions",
                        {QStringLiteral("用户"), QStringLiteral("地址"), QStringLiteral("程序"),
                         QStringLiteral("连接时间"), QStringLiteral("状态"), QStringLiteral("语句"),
                         QStringLiteral("事务中空闲"), QStringLiteral("锁定的单位")},
                        this);
    layout->addWidget(grid_, 1);
    auto* buttons = new QHBoxLayout;
    QPushButton* end = NewButton("cmdEnd", QStringLiteral("结束会话"), this);
    QPushButton* refresh = NewButton("cmdRefresh", QStringLiteral("刷新"), this);
    QPushButton* close = NewButton("cmdClose", QStringLiteral("关闭"), this);
    buttons->addWidget(end);
    buttons->addWidget(refresh);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &SessionsWindow::Refresh);
    connect(end, &QPushButton::clicked, this, &SessionsWindow::EndChosen);
    connect(refresh, &QPushButton::clicked, this, [this] {
        // A reading the user asks for reports its failure even when an earlier one has already
        // been told.
        told_ = false;
        Refresh();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void SessionsWindow::Refresh()
{
    if (waiting_) return;
    // The chosen session stays chosen across a reading.
    const int row = grid_->currentRow();
    // Remembered by process number, because the same row may hold another session after the
    // reading. It must be taken before ReadSessions refills sessions_; 0 stands for no choice.
    const int chosen = row >= 0 && row < int(sessions_.size()) ? sessions_[size_t(row)].pid : 0;
    QString why;
    waiting_ = true;
    const bool read = ReadSessions(sessions_, &why);
    waiting_ = false;
    if (!read) {
        if (!told_) ShowMsg(QStringLiteral("不能读出数据库的会话：") + why, kMsgKindError);
        told_ = true;
        return;
    }
    told_ = false;
    grid_->setRowCount(int(sessions_.size()));
    for (int r = 0; r < int(sessions_.size()); ++r) {
        const SessionRow& s = sessions_[size_t(r)];
        SetGridRow(grid_, r,
                   {s.role, s.address, s.program, s.since, s.state, s.statement, Duration(s.idleInTransactionSeconds),
                    s.lockedUnits.join(QStringLiteral("、"))});
        if (s.pid == chosen) grid_->setCurrentCell(r, 0);
    }
}

void SessionsWindow::EndChosen()
{
    const int row = grid_->currentRow();
    if (row < 0 || row >= int(sessions_.size())) {
        ShowMsg(QStringLiteral("请先在列表中选择一个会话。"), kMsgKindInfo);
        return;
    }
    // A copy, not a reference: while the question is open the timer can run Refresh, which refills
    // sessions_ and may put another session in this row.
    const SessionRow s = sessions_[size_t(row)];
    // The second button is the default, so pressing Enter at once does not confirm.
    if (ShowMsg(QStringLiteral("是否结束用户“%1”的会话（进程%2）？他还没有保存的修改将被撤销。").arg(s.role).arg(s.pid),
                kMsgKindYesNo, kMsgDefaultButton2) != kAnswerYes)
        return;
    waiting_ = true;
    const QString refused = EndSession(s.pid);
    // Must be lowered before the Refresh below, which would otherwise return at its first line.
    waiting_ = false;
    if (!refused.isEmpty()) ShowMsg(refused, kMsgKindError);
    // Read again after a refusal too, since the list may no longer match the server.
    Refresh();
}
