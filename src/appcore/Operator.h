#pragma once
#include <QString>

// Who works the program, for the records and printouts that name him: the operator main.ini names
// ([SysState] CurrOperator), else the database login, else the system's user.
QString OperatorName();
