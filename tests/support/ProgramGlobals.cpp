/*
 * Puts the program's process-wide state back to empty so that tests sharing a process do not see
 * each other's values. One function assigns the settings variables directly; the other goes
 * through the report framework's setters.
 */
#include "ProgramGlobals.h"

#include "appcore/Globals.h"
#include "framework/FrameworkGlobals.h"

// The list is kept by hand: a variable added to the globals needs its line here, or its value
// carries over from one test to the next.
void ResetGlobals()
{
    gIniFile.clear();
    gDBType = 0;
    gDBTypeText.clear();
    gDBName.clear();
    gDBUser.clear();
    gDBPwd.clear();
    gServerName.clear();
    gSSLMode.clear();
    gSSLRootCert.clear();
    gCryptoFlag = false;
    gConnectionTimeout = gCommandTimeout = 0;
    gDebugFlag = gSQLLogFlag = gErrLogFlag = false;
    gCurrUnitID.clear();
    gCurrDeptID.clear();
    gCurrOperator.clear();
    gCurrRSID.clear();
    gCurYear.clear();
    gYear.clear();
    gMsgStyleInfo = gMsgStyleYesNo = gMsgStyleYesNoCancel = gMsgStyleError = 0;
    gMsgTitle.clear();
    gErrTitle.clear();
    gCellBorderColor = gCellErrBorderColor = gCellForeColor = gCellReadOnlyColor = gCellWndBkColor = 0;
    gCellFixedColor = gCellGridLineColor = gFgColor = gCellCollectFontColor = gCellDefaultFontColor = 0;
    gCellBKColor1 = gCellBKColor2 = gCellBKColor4 = gCellBKColor8 = 0;
    gErrMsg.clear();
    gHelpFile.clear();
}

void ResetFrameworkGlobals()
{
    SetTablePrefix(QString());
    SetMaxCol(0);
    SetSheets({});
    SetCells({});
    SetCurReportSet(nullptr);
}
