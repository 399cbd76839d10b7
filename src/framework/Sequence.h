#pragma once
#include "db/Entity.h"

// The running numbers of table sysRecNum, one counter per record type: 1 check formulas,
// 2 rounding formulas. Each draw is a transaction of its own, so a number drawn for an insert
// that then fails stays used.
class CSequence {
public:
    // The next number, or 0 when none could be drawn: a run-time error is logged and its words
    // left in why (cleared at entry) for the caller to tell, its box shown here without why.
    qint32 GetNextCheckFormulaSeq(QString* why = nullptr);
    qint32 GetNextRoundFormulaSeq(QString* why = nullptr);

private:
    qint32 GetNextSeq(qint32 recType);
};

extern CSequence gSequence;

// Inserts a record whose key, when unset, is first drawn from the sequence; the record keeps the
// number drawn. Without a number nothing is inserted, the draw's words in why.
template <class E>
bool InsertWithDrawnKey(const EntityDAO<E>& dao, E& record, int keyProp, qint32 (CSequence::*draw)(QString*),
                        QString* why)
{
    if (why) why->clear();
    if (!record.IsSet(keyProp)) {
        const qint32 next = (gSequence.*draw)(why);
        if (next == 0) return false;
        record.SetValue(keyProp, next);
    }
    return dao.Insert(record);
}
