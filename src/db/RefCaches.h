#pragma once
#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "db/CodeTables.h"
#include "db/DBTable.h"
#include "db/SysConfig.h"
#include "platform/RuntimeError.h"

#include <limits>
#include <memory>
#include <vector>

// A program-wide array of cached entities with the bounds its readers scan: indexes 1 to n
// after a load of n rows; the single index 0, an unset entity, after a load of none; no
// index at all before the first load (any access is then RuntimeError 9).
template <class E>
class RefArray {
public:
    using Ptr = std::shared_ptr<E>;

    bool Loaded() const { return !items_.empty(); }
    int LBound() const
    {
        Check(lbound_);
        return lbound_;
    }
    int UBound() const
    {
        Check(lbound_);
        return lbound_ + static_cast<int>(items_.size()) - 1;
    }
    const Ptr& operator[](int index) const
    {
        Check(index);
        return items_[index - lbound_];
    }

    // The array owns the entities from now on; the old contents are dropped.
    void Assign(std::vector<Ptr> rows)
    {
        if (rows.empty()) {
            lbound_ = 0;
            items_.assign(1, std::make_shared<E>());
        } else {
            lbound_ = 1;
            items_ = std::move(rows);
        }
    }
    void Clear() { items_.clear(); }

private:
    void Check(int index) const
    {
        if (index < lbound_ || index - lbound_ >= static_cast<int>(items_.size())) throw StandardError(kErrSubscript);
    }

    int lbound_ = 0;
    std::vector<Ptr> items_;
};

// The caches and their look-ups tell the clerk themselves, each failure in one box of the error
// style: a run-time error under the routine's tag ("[InitCodeTable]:" number "-" description, after
// the rollback for a loader), a failed read in the loader's own words.

// Reads rows into a cache inside a transaction of its own, under the logged trap of tag. A failed
// read leaves the cache as it was and is told here: the words its own trap handed over (read's
// second argument), then failMessage as an error unless the gateway's box has told it.
// The code-table caches keep the 16-bit indexes of the old runtime: 32,766 entries at most.
constexpr int kCodeCacheLimit = 32766;
constexpr int kNoCacheLimit = std::numeric_limits<int>::max();

template <class E, class Read>
bool LoadCache(const QString& tag, RefArray<E>& cache, const QString& failMessage, Read&& read,
               int maxRows = kCodeCacheLimit)
{
    return LoggedTrap(tag, false, [&] {
        return RunInTransaction([&] {
            std::vector<std::shared_ptr<E>> rows;
            QString readWhy;
            if (!read(rows, readWhy)) {
                TellFailure(readWhy);
                ShowReadFailure(failMessage);
                return false;
            }
            if (rows.size() > static_cast<size_t>(maxRows)) throw StandardError(kErrOverflow);
            cache.Assign(std::move(rows));
            return true;
        });
    }, TrapWhen::UnlessDebug, TrapReport::LogAndShow);
}

extern RefArray<CCodeInfoTable> gCodeInfoTables;  // by CodeTableID
extern RefArray<CCodeTable> gCodeTables;          // by CodeTableID, then Code
extern RefArray<CGlobalSysConfig> gSysConfigs;    // by SysCfgName

// Loaders, each in a transaction of its own; true also when the table is empty.
bool InitCodeInfo();
bool InitCodeTable();
// InitCodeInfo, then InitCodeTable when it succeeded.
bool InitReportSet();
bool InitGlobalSysConfig();

// The catalogue entry of a code table by its identifier, or with mode "Y" by its name; the
// cached entity itself, nullptr when none matches.
std::shared_ptr<CCodeInfoTable> GetCodeInfoTables(const QString& key, const QString& mode);
// The value of a configuration item, the empty text when there is none.
QString GetSysConfig(const QString& name);
// Whether the item "UnitShow" holds "all", in any letter case.
bool IsShowAllUnit();
// The names of codes of a code table; codes and names are CodeLists, joined with "^".
QString TransId(const QString& codeTableId, const QString& codes);
