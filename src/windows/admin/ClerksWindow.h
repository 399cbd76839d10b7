#pragma once
#include "db/ServerAdministration.h"

#include <QDialog>
#include <vector>

class QLineEdit;
class QTableWidget;

// 用户管理: the owner's list of the database's clerks (units, connection limit, last connection,
// whether his login is allowed), a new clerk with his password and first unit, his login allowed
// or refused, a new password, a clerk removed (his units withdrawn, his rows kept). Every step is
// an owner's function of the server (db/ServerAdministration.h), which tells a refusal in words.
class ClerksWindow : public QDialog {
    Q_OBJECT
public:
    explicit ClerksWindow(QWidget* parent = nullptr);

    // Reads the clerks again into the list; a failure is told.
    void Refresh();
    // What the buttons do, on the clerk chosen in the list.
    void MakeClerk();
    void PickFirstUnit();
    void SetLoginAllowed(bool allowed);
    void SetPassword();
    void Remove();

private:
    void BuildForm();
    // The chosen clerk's role; empty, told, when none is chosen.
    QString ChosenRole();
    // Tells the refusal, or reads the list again after a step that was done; whether it was.
    bool Done(const QString& refused);
    // The two password boxes' text when they agree and it is long enough; told and empty otherwise.
    QString TypedPassword();

    QTableWidget* grid_ = nullptr;
    QLineEdit *role_ = nullptr, *password_ = nullptr, *again_ = nullptr, *unit_ = nullptr;
    std::vector<ClerkRow> clerks_;
};

using Adm_用户管理 = ClerksWindow;
