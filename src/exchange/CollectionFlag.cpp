/*
 * Reads and words the SQL for the mark that a unit's upload was collected. One query answers for a
 * single unit, one lists the units on either side of the flag, and one streams the collection
 * record to a callback. CollectionRecordHead runs nothing: it returns an unfinished statement for
 * the caller to complete and execute.
 */
#include "exchange/CollectionFlag.h"

#include "db/DBTable.h"
#include "db/SqlText.h"
#include "platform/ProgressText.h"

bool CollectedBefore(const QString& code, bool& collected, QString& error)
{
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(QStringLiteral("select unitflag from tblunit where unitid=") + SqlQuote(code), rs, 3)) {
        error = QStringLiteral("无法查询单位") + code + QStringLiteral("：") + gDBTable.LastQueryReason();
        return false;
    }
    // A code without a row in tblunit counts as not collected rather than as an error.
    collected = !rs->Eof() && rs->Fields(0).Value().toInt() == 1;
    return true;
}

bool ReadCollectedUnits(bool collected, std::vector<std::pair<QString, QString>>& units)
{
    RecordsetPtr rs;
    // In SQL a comparison with NULL is not true, so without "is null" a unit whose flag is NULL
    // would appear in neither list.
    const QString sql = collected
                            ? QStringLiteral("select unitid,unitname from TBLUNIT where UNITFLAG=1  order by unitid")
                            : QStringLiteral("select unitid,unitname from TBLUNIT where UNITFLAG<>1 or UNITFLAG is null order by unitid");
    if (!gDBTable.ExecQuery(sql, rs, 3)) return false;
    units.reserve(size_t(rs->RecordCount()));
    for (; !rs->Eof(); rs->MoveNext())
        units.emplace_back(gDBTable.GetFieldValue(rs->Fields(QStringLiteral("unitid")), QStringLiteral("N")).toString(),
                           gDBTable.GetFieldValue(rs->Fields(QStringLiteral("unitname")), QStringLiteral("N")).toString());
    return true;
}

QString CollectionRecordHead(const CollectionStamp& stamp)
{
    // The stamp's values are constants in the select, so each unit matched gets a row with the
    // same five. Their order must follow the column list after UNITID.
    return QStringLiteral("insert into TBLCOLLECT (UNITID,COLLECTTIME,COLLECTUNIT,OPERATOR,PACKAGEFILE,CHECKSUM) select unitid,") +
           QStringList{SqlQuote(stamp.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))), SqlQuote(stamp.collectingUnit),
                       SqlQuote(stamp.operatorId), SqlQuote(stamp.file), SqlQuote(stamp.checksum)}
               .join(QLatin1Char(',')) +
           QStringLiteral(" from tblunit where unitid");
}

bool ReadCollectionTimes(const std::function<void(const QString& unit, const QString& at)>& each)
{
    DBCursor record;
    if (!gDBTable.ExecQueryRowsInBlocks(QStringLiteral("select unitid,collecttime from tblcollect"), record)) return false;
    while (record.Next()) {
        RepaintWhenDue();
        each(record.Value(0).toString(), record.Value(1).toString());
    }
    return true;
}
