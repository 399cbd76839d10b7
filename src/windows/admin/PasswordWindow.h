#pragma once
#include <QDialog>

class QLineEdit;

// 修改密码: the connected clerk's own password on the shared server (PasswordChange). The
// passwords typed are cleared once used and never shown in a box.
class PasswordWindow : public QDialog {
    Q_OBJECT
public:
    explicit PasswordWindow(QWidget* parent = nullptr);
    // What 确定 does: the change, told in a box; the window closes when it is done.
    void Confirm();

private:
    void BuildForm();

    QLineEdit *oldPassword_ = nullptr, *newPassword_ = nullptr, *again_ = nullptr;
};

using Adm_修改密码 = PasswordWindow;
