/*
 * Builds a small fixed-size dialog of three masked boxes and hands their texts to ChangePassword.
 * The constructor fills the member pointers through BuildForm before a click can reach Confirm,
 * which relies on them. The result's words go into a message box, and its flag decides whether the
 * dialog closes or stays for another try.
 */
#include "windows/admin/PasswordWindow.h"

#include "appcore/Messages.h"
#include "appui/FormHelpers.h"
#include "windows/admin/PasswordChange.h"
#include "windows/common/FormControls.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>

PasswordWindow::PasswordWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    BuildForm();
    SetFormIcon(this);
}

void PasswordWindow::BuildForm()
{
    setObjectName(QStringLiteral("Adm_修改密码"));
    setWindowTitle(QStringLiteral("修改密码"));
    auto* form = new QFormLayout(this);
    // Each entry holds the address of a member pointer, so the loop both makes a box and stores it
    // in the member. Captions are matched by index and must keep this order.
    const std::pair<QLineEdit**, const char*> boxes[] = {
        {&oldPassword_, "txtOldPassword"}, {&newPassword_, "txtNewPassword"}, {&again_, "txtNewPasswordAgain"}};
    const QString captions[] = {QStringLiteral("原密码"), QStringLiteral("新密码"), QStringLiteral("确认新密码")};
    for (int i = 0; i < 3; ++i) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QLatin1String(boxes[i].second));
        box->setEchoMode(QLineEdit::Password);
        form->addRow(captions[i], box);
        *boxes[i].first = box;
    }
    auto* buttons = new QHBoxLayout;
    auto* ok = NewButton("cmdOk", QStringLiteral("确定"), this);
    auto* cancel = NewButton("cmdCancel", QStringLiteral("取消"), this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    form->addRow(buttons);
    connect(ok, &QPushButton::clicked, this, &PasswordWindow::Confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void PasswordWindow::Confirm()
{
    const PasswordChangeResult result = ChangePassword(oldPassword_->text(), newPassword_->text(), again_->text());
    // Emptied before the message box waits for an answer; after a refusal all three are typed
    // again.
    for (QLineEdit* box : {oldPassword_, newPassword_, again_}) box->clear();
    ShowMsg(result.words, result.changed ? kMsgKindInfo : kMsgKindError);
    if (result.changed) accept();
    else oldPassword_->setFocus();
}
