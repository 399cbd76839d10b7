/*
 * Lists the database's clerks and carries out the owner's steps on them. A step on an existing
 * clerk takes the role from ChosenRole, calls the server function and passes its answer to Done,
 * which shows a refusal or reads the list again. Grid row r stands for clerks_[r], so the two must
 * be filled together and the grid must not be sorted by itself. New clerks and new passwords share
 * the two password boxes, which TypedPassword reads and empties.
 */
#include "windows/admin/ClerksWindow.h"

#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "windows/admin/AdminForms.h"
#include "windows/common/FormControls.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

ClerksWindow::ClerksWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
{
    // Makes the grid that Refresh fills, so it has to run before it.
    BuildForm();
    SetFormIcon(this);
    Refresh();
}

void ClerksWindow::BuildForm()
{
    setObjectName(QStringLiteral("Adm_用户管理"));
    setWindowTitle(QStringLiteral("用户管理"));
    resize(Px(11000), Px(7000));
    auto* layout = new QVBoxLayout(this);

    grid_ = NewListGrid("grdClerks",
                        {QStringLiteral("用户"), QStringLiteral("单位"), QStringLiteral("连接数上限"),
                         QStringLiteral("最近连接"), QStringLiteral("允许登录")},
                        this);
    layout->addWidget(grid_, 1);

    auto* steps = new QHBoxLayout;
    // The two login buttons have no step here because SetLoginAllowed takes an argument, which
    // this pointer type cannot carry; they are connected by lambdas after the loop.
    const struct {
        const char* name;
        const char* caption;
        void (ClerksWindow::*step)();
    } buttons[] = {{"cmdAllow", "允许登录", nullptr},
                   {"cmdRefuse", "禁止登录", nullptr},
                   {"cmdPassword", "设置密码", &ClerksWindow::SetPassword},
                   {"cmdRemove", "删除用户", &ClerksWindow::Remove},
                   {"cmdRefresh", "刷新", &ClerksWindow::Refresh}};
    for (const auto& b : buttons) {
        QPushButton* button = NewButton(b.name, QString::fromUtf8(b.caption), this);
        steps->addWidget(button);
        if (b.step) connect(button, &QPushButton::clicked, this, b.step);
    }
    // The lookup goes by object name, so the names here must match those in the table above;
    // findChild returns null for a name it does not find.
    connect(findChild<QPushButton*>(QStringLiteral("cmdAllow")), &QPushButton::clicked, this,
            [this] { SetLoginAllowed(true); });
    connect(findChild<QPushButton*>(QStringLiteral("cmdRefuse")), &QPushButton::clicked, this,
            [this] { SetLoginAllowed(false); });
    steps->addStretch();
    layout->addLayout(steps);

    // A new clerk, or the chosen one's new password (the two password boxes).
    auto* form = new QGridLayout;
    // The index ties everything together: box i takes caption i and form row i, 1 and 2 are the
    // masked passwords, and the unit in row 3 gets the pick button beside it. A box put in between
    // shifts all of these.
    const std::pair<QLineEdit**, const char*> boxes[] = {
        {&role_, "txtRole"}, {&password_, "txtPassword"}, {&again_, "txtPasswordAgain"}, {&unit_, "txtUnit"}};
    const QString captions[] = {QStringLiteral("用户名"), QStringLiteral("密码"), QStringLiteral("确认密码"),
                                QStringLiteral("第一个单位")};
    for (int i = 0; i < 4; ++i) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QLatin1String(boxes[i].second));
        if (i == 1 || i == 2) box->setEchoMode(QLineEdit::Password);
        form->addWidget(new QLabel(captions[i], this), i, 0);
        form->addWidget(box, i, 1);
        *boxes[i].first = box;
    }
    QPushButton* pick = NewButton("cmdPickUnit", QStringLiteral("选择…"), this);
    form->addWidget(pick, 3, 2);
    QPushButton* make = NewButton("cmdMake", QStringLiteral("新建用户"), this);
    form->addWidget(make, 4, 1);
    layout->addLayout(form);
    connect(pick, &QPushButton::clicked, this, &ClerksWindow::PickFirstUnit);
    connect(make, &QPushButton::clicked, this, &ClerksWindow::MakeClerk);

    QPushButton* close = NewButton("cmdClose", QStringLiteral("关闭"), this);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void ClerksWindow::Refresh()
{
    QString why;
    if (!ReadClerks(clerks_, &why)) {
        // The grid keeps its former rows when the read fails.
        ShowMsg(QStringLiteral("不能读出数据库的用户：") + why, kMsgKindError);
        return;
    }
    grid_->setRowCount(int(clerks_.size()));
    for (int r = 0; r < int(clerks_.size()); ++r) {
        const ClerkRow& c = clerks_[size_t(r)];
        SetGridRow(grid_, r,
                   {c.role, c.units.join(QStringLiteral("、")),
                    c.connectionLimit < 0 ? QStringLiteral("不限") : QString::number(c.connectionLimit),
                    c.lastConnection, c.loginAllowed ? QStringLiteral("是") : QStringLiteral("否")});
    }
}

QString ClerksWindow::ChosenRole()
{
    const int row = grid_->currentRow();
    // currentRow() is -1 when nothing is chosen. The upper bound keeps the index within clerks_
    // should grid and list differ in length.
    if (row < 0 || row >= int(clerks_.size())) {
        ShowMsg(QStringLiteral("请先在列表中选择一个用户。"), kMsgKindInfo);
        return QString();
    }
    return clerks_[size_t(row)].role;
}

bool ClerksWindow::Done(const QString& refused)
{
    if (!refused.isEmpty()) {
        ShowMsg(refused, kMsgKindError);
        return false;
    }
    // The row number is kept, not the clerk: if row 1 of three is removed and the order stays, the
    // former row 2 becomes current. When the last row is removed, the number lies outside the grid
    // and no row is current. The result is true even if the re-read fails, since the step itself
    // was done.
    const int row = grid_->currentRow();
    Refresh();
    grid_->setCurrentCell(row, 0);
    return true;
}

QString ClerksWindow::TypedPassword()
{
    // The boxes are emptied before the check, so a refused password does not stay in them and both
    // have to be typed again.
    const QString password = password_->text(), again = again_->text();
    password_->clear();
    again_->clear();
    if (const QString problem = NewPasswordProblem(password, again); !problem.isEmpty()) {
        ShowMsg(problem, kMsgKindError);
        return QString();
    }
    return password;
}

void ClerksWindow::PickFirstUnit()
{
    unit_->setText(PickUnitCode(unit_->text(), QStringLiteral("选择用户的第一个单位")));
}

void ClerksWindow::MakeClerk()
{
    const QString role = role_->text().trimmed(), unit = unit_->text().trimmed();
    if (role.isEmpty() || unit.isEmpty()) {
        ShowMsg(QStringLiteral("请输入新用户的用户名，并选择他的第一个单位。"), kMsgKindInfo);
        return;
    }
    // Read only after role and unit are known to be filled, because reading empties the password
    // boxes; a forgotten unit thus does not cost the typed password.
    const QString password = TypedPassword();
    if (password.isEmpty()) return;
    // The :: is needed because the member of the same name hides the server function. Role and
    // unit are cleared only on success, so after a refusal they can be corrected, while the
    // password must be typed again.
    if (Done(::MakeClerk(role, password, unit))) {
        role_->clear();
        unit_->clear();
    }
}

void ClerksWindow::SetLoginAllowed(bool allowed)
{
    const QString role = ChosenRole();
    // An empty role has already been told by ChosenRole, so nothing more is said here.
    if (!role.isEmpty()) Done(AllowLogin(role, allowed));
}

void ClerksWindow::SetPassword()
{
    const QString role = ChosenRole();
    if (role.isEmpty()) return;
    const QString password = TypedPassword();
    if (password.isEmpty()) return;
    // The list has no column that a new password would change, so success is told in words.
    if (Done(SetClerkPassword(role, password)))
        ShowMsg(QStringLiteral("用户“%1”的密码已修改。").arg(role), kMsgKindInfo);
}

void ClerksWindow::Remove()
{
    const QString role = ChosenRole();
    if (role.isEmpty()) return;
    // Any answer but yes, closing the question included, leaves the clerk in place.
    if (ShowMsg(QStringLiteral("是否删除用户“%1”？他的单位将被收回，他录入的数据和修改记录保留。").arg(role),
                kMsgKindYesNo, kMsgDefaultButton2) != kAnswerYes)
        return;
    Done(RemoveClerk(role));
}
