#include "framework/Sequence.h"

#include "appcore/ErrorTrap.h"
#include "db/DBTable.h"

#include <limits>

CSequence gSequence;

qint32 CSequence::GetNextCheckFormulaSeq(QString* why)
{
    return ModelTrap(QStringLiteral("[GetNextCheckFormulaSeq]:"), qint32(0), why, [&] { return GetNextSeq(1); });
}

qint32 CSequence::GetNextRoundFormulaSeq(QString* why)
{
    return ModelTrap(QStringLiteral("[GetNextRoundFormulaSeq]:"), qint32(0), why, [&] { return GetNextSeq(2); });
}

qint32 CSequence::GetNextSeq(qint32 recType)
{
    const QString type = QString::number(recType);
    qint32 drawn = 0;
    // Counting up before reading takes the counter's row for this transaction at once, on every
    // kind of database, so two programs drawing together never hand out the same number.
    const bool done = RunInTransaction([&] {
        if (!gDBTable.ExecUpdate(QStringLiteral("UPDATE sysRecNum SET RecNum=COALESCE(RecNum,0)+1 WHERE RecType=") + type))
            return false;
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(QStringLiteral("SELECT RecNum FROM sysRecNum WHERE RecType=") + type, rs, 3)) return false;
        if (rs->Eof()) {
            // A record type without its counter row starts it.
            drawn = 1;
            return gDBTable.ExecUpdate(QStringLiteral("INSERT INTO sysRecNum(RecType,RecNum) VALUES(") + type +
                                       QStringLiteral(",1)"));
        }
        const qint64 next =
            gDBTable.GetFieldValue(rs->Fields(QStringLiteral("RecNum")), QStringLiteral("Y")).toLongLong();
        if (next > std::numeric_limits<qint32>::max()) throw StandardError(kErrOverflow);
        drawn = static_cast<qint32>(next);
        return true;
    });
    return done ? drawn : 0;
}
