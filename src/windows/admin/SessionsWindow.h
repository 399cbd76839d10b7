#pragma once
#include "db/ServerAdministration.h"

#include <QDialog>
#include <vector>

class QLabel;
class QTableWidget;
class QTimer;

// 在线用户: the owner sees who is connected to the database now (role, address, program, since
// when, what the session does, how long it has been idle in a transaction, the units it holds
// locked), read again every few seconds, and ends a clerk's session after a question.
class SessionsWindow : public QDialog {
    Q_OBJECT
public:
    explicit SessionsWindow(QWidget* parent = nullptr);

    // Reads the sessions again into the list.
    void Refresh();
    // Ends the session chosen in the list, after a question.
    void EndChosen();

private:
    void BuildForm();

    QTableWidget* grid_ = nullptr;
    QLabel* problem_ = nullptr;
    QTimer* timer_ = nullptr;
    std::vector<SessionRow> sessions_;
    bool told_ = false;  // a failed read is told once, not at every turn of the timer
    // A wait on the server repaints the windows, and the timer may turn meanwhile: no second
    // statement is sent on the connection while one is awaited.
    bool waiting_ = false;
};

using Adm_在线用户 = SessionsWindow;
