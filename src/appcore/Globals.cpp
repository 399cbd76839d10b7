/*
 * Holds the program-wide settings, each starting at zero, false or empty text until start-up code
 * fills it. InitParam sets the database, flag, unit and message variables, ReadWindowColours the
 * fourteen cell and window colours, so code that runs earlier sees only these start values.
 */
#include "appcore/Globals.h"

QString gIniFile;
int gDBType = 0;
QString gDBTypeText;
QString gDBName, gDBUser, gDBPwd, gServerName;
QString gSSLMode, gSSLRootCert;
bool gCryptoFlag = false;
int gConnectionTimeout = 0, gCommandTimeout = 0;
bool gDebugFlag = false, gSQLLogFlag = false, gErrLogFlag = false;
QString gCurrUnitID, gCurrDeptID, gCurrOperator, gCurrRSID;
QString gCurYear, gYear;
int gMsgStyleInfo = 0, gMsgStyleYesNo = 0, gMsgStyleYesNoCancel = 0, gMsgStyleError = 0;
QString gMsgTitle, gErrTitle;
int gCellBorderColor = 0, gCellErrBorderColor = 0, gCellForeColor = 0, gCellReadOnlyColor = 0, gCellWndBkColor = 0,
    gCellFixedColor = 0, gCellGridLineColor = 0, gFgColor = 0, gCellCollectFontColor = 0, gCellDefaultFontColor = 0,
    gCellBKColor1 = 0, gCellBKColor2 = 0, gCellBKColor4 = 0, gCellBKColor8 = 0;
QString gErrMsg;
QString gHelpFile;
