/*
 * Answers whether a unit's own audit flags let its declaration be uploaded, by reading one flag
 * column of TBLUNIT per chosen kind and stopping at the first that fails.
 */
#include "exchange/UploadGate.h"

#include "db/DBTable.h"
#include "db/SqlText.h"

namespace {

// The flag column's value of the unit; false when the query failed or found no row.
bool ReadFlag(const QString& unitId, const QString& column, QVariant& flag)
{
    RecordsetPtr rs;
    // The column name goes into the SQL unquoted, so it must come from the fixed names below; only
    // the unit id is quoted.
    if (!gDBTable.ExecQuery(QStringLiteral("select ") + column + QStringLiteral(" from tblunit where unitid= ") + SqlQuote(unitId), rs, 3) ||
        rs->Eof())
        return false;
    flag = rs->Fields(0).Value();
    return true;
}

// Null, blank, "0" and text that is no whole number all count as not passed; " 1 " passes.
bool Passed(const QVariant& flag) { return !flag.isNull() && flag.toString().trimmed().toLongLong() != 0; }

}  // namespace

bool UploadAllowed(const QString& unitId, const QString& rptType, bool& readable)
{
    readable = true;
    for (const auto& [kind, column] : {std::pair{QStringLiteral("0"), QStringLiteral("xcheckflag")},
                                       std::pair{QStringLiteral("1"), QStringLiteral("Scheckflag")}}) {
        if (!rptType.isEmpty() && rptType != kind) continue;
        QVariant flag;
        if (!ReadFlag(unitId, column, flag)) {
            readable = false;
            return false;
        }
        // Here readable stays true: the flag was read and simply is not set.
        if (!Passed(flag)) return false;
    }
    return true;
}
