/*
 * Picks the first name that is not blank after trimming; USER, the last resort, may be empty.
 */
#include "appcore/Operator.h"

#include "appcore/Globals.h"

QString OperatorName()
{
    if (!gCurrOperator.trimmed().isEmpty()) return gCurrOperator.trimmed();
    if (!gDBUser.trimmed().isEmpty()) return gDBUser.trimmed();
    return qEnvironmentVariable("USER");
}
