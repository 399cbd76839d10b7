#pragma once
#include <QString>

// The product title shown in captions and start-up messages.
inline const QString kProductTitle = QStringLiteral("Lumbrix-Quorvel");

// Program-wide settings, read once at start-up from main.ini and kept for the run.
extern QString gIniFile;
extern int gDBType;  // 0 local database file, 1 SQL Server, 2 Oracle, 3 PostgreSQL
// The kind of a PostgreSQL server (DBType=postgresql), reached through Qt's PostgreSQL driver.
inline constexpr int kDBTypePostgreSql = 3;
extern QString gDBTypeText;
extern QString gDBName, gDBUser, gDBPwd, gServerName;
extern bool gCryptoFlag;
extern int gConnectionTimeout, gCommandTimeout;
// A PostgreSQL server's TLS: the mode and the root certificate's file as main.ini gives them.
extern QString gSSLMode, gSSLRootCert;
extern bool gDebugFlag, gSQLLogFlag, gErrLogFlag;
extern QString gCurrUnitID, gCurrDeptID, gCurrOperator, gCurrRSID;
extern QString gCurYear, gYear;

// Message styles and titles of ShowMsg and the traps.
extern int gMsgStyleInfo, gMsgStyleYesNo, gMsgStyleYesNoCancel, gMsgStyleError;
extern QString gMsgTitle, gErrTitle;

// Window colours (red + 256*green + 65536*blue), read by the start-up sequence.
extern int gCellBorderColor, gCellErrBorderColor, gCellForeColor, gCellReadOnlyColor, gCellWndBkColor,
    gCellFixedColor, gCellGridLineColor, gFgColor, gCellCollectFontColor, gCellDefaultFontColor, gCellBKColor1,
    gCellBKColor2, gCellBKColor4, gCellBKColor8;

// The help file the program's context help opens (empty when none is installed).
extern QString gHelpFile;

// The last error text written by a logged trap.
extern QString gErrMsg;
