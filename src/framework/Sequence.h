#pragma once
#include "db/Entity.h"

// The running numbers of table sysRecNum, one counter per record type: 1 check formulas,
// 2 rounding formulas. Each draw is a transaction of its own, so a number drawn for an insert
// that then fails stays used.
class CSequence {
public:
    // The next number, or 0 when none could be drawn (the error has been logged and shown).
    qint32 GetNextCheckFormulaSeq();
    qint32 GetNextRoundFormulaSeq();

private:
    qint32 GetNextSeq(qint32 recType);
};

extern CSequence gSequence;

// Inserts a record whose key, when unset, is first drawn from the sequence; the record keeps the
// number drawn. Without a number nothing is inserted.
template <class E>
bool InsertWithDrawnKey(const EntityDAO<E>& dao, E& record, int keyProp, qint32 (CSequence::*draw)())
{
    if (!record.IsSet(keyProp)) {
        const qint32 next = (gSequence.*draw)();
        if (next == 0) return false;
        record.SetValue(keyProp, next);
    }
    return dao.Insert(record);
}
