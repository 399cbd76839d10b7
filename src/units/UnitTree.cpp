#include "units/UnitTree.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/RefCaches.h"
#include "db/SqlText.h"
#include "platform/ProgressText.h"
#include "platform/RuntimeError.h"
#include "units/UnitGlobals.h"

#include <QHash>
#include <QSet>
#include <functional>

namespace {

using Ptr = CNewUnitDao::Ptr;
using List = CNewUnitDao::List;

const QString kSummary = QStringLiteral("1");

[[noreturn]] void NoObject() { throw StandardError(kErrNoObject); }

bool IsSummary(const CNewUnit& unit) { return unit.UnitType().toString() == kSummary; }

// The children of every unit, read with one statement on first need: a walk then asks no more
// of the database, however many summary units it passes. Siblings keep the database's order.
class UnitChildren {
public:
    // nullptr when the table cannot be read (reported once with "取单位信息出错").
    const List* Of(const QString& code)
    {
        if (!read_) Read();
        if (failed_) return nullptr;
        const auto it = byFather_.constFind(CodeKey(code));
        return it == byFather_.cend() ? &none_ : &*it;
    }
    // Lets the units go, the windows repainting meanwhile.
    void Clear() { ClearRepainting(byFather_); }

private:
    void Read()
    {
        read_ = true;
        List all;
        if (!CNewUnitDao().SelectWholeTree(all)) {
            failed_ = true;
            ShowReadFailure(kUnitReadError);
            return;
        }
        for (Ptr& unit : all) {
            RepaintWhenDue();  // a province has 50,000 units
            const QString father = unit->FatherID().toString();
            if (!father.isEmpty()) byFather_[CodeKey(father)].push_back(std::move(unit));
        }
    }

    bool read_ = false, failed_ = false;
    QHash<QString, List> byFather_;
    const List none_{};
};

// Depth first, every child before its own descendants, without recursion: a chain of tens of
// thousands of levels must not exhaust the stack.
bool Descend(UnitChildren& tree, const Ptr& unit, int highestGrade, List& collection, const QString& filter,
             QSet<QString>& seen)
{
    return LoggedTrap(
        QStringLiteral("[InitUnitInfosByGrade2]:"), false,
        [&] {
            struct Level {
                const List* children;
                size_t next;
            };
            std::vector<Level> stack;
            auto open = [&](const Ptr& u) {
                if (!u || u->Grade() >= highestGrade || !IsSummary(*u)) return;
                if (const List* children = tree.Of(u->UnitID().toString())) stack.push_back({children, 0});
            };
            open(unit);
            while (!stack.empty()) {
                RepaintWhenDue();
                Level& level = stack.back();
                if (level.next == level.children->size()) {
                    stack.pop_back();
                    continue;
                }
                const Ptr child = (*level.children)[level.next++];
                const QString key = CodeKey(child->UnitID().toString());
                if (seen.contains(key)) {
                    // A cycle in the parent links: this subtree is being walked already.
                    LogErr(QStringLiteral("[InitUnitInfosByGrade2]:") + child->UnitID().toString() +
                           QStringLiteral(" 的上级单位关系成环，未再次列出"));
                    continue;
                }
                seen.insert(key);
                if (filter.isEmpty() || child->UnitType().toString() == filter) collection.push_back(child);
                open(child);
            }
            return true;
        },
        TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

}  // namespace

bool ReadUnitLevel(const Ptr& head, const QString& code, List& rows, QString* why)
{
    CNewUnit probe;
    probe.SetFatherID(code);
    List children;
    if (!CNewUnitDao().SelectSubUnits(probe, children, why)) return false;
    List level{head};
    level.insert(level.end(), children.begin(), children.end());
    rows = std::move(level);
    return true;
}

bool InitSelUnitInfo(const QString& code)
{
    return LoadCache(QStringLiteral("[InitSelUnitInfo]:"), gSelUnits, kUnitReadError, [&](List& rows, QString& why) {
        Ptr unit = GetUnitInfo(code, false);
        if (!unit) unit = std::make_shared<CNewUnit>();
        return ReadUnitLevel(unit, code, rows, &why);
    }, kNoCacheLimit);
}

bool InitDirectUnitInfo(const QString& code, List& children, QString* why)
{
    return ModelTrap(QStringLiteral("[InitDirectUnitInfo]:"), false, why, [&] {
        CNewUnit probe;
        probe.SetFatherID(code);
        QString readWhy;
        if (CNewUnitDao().SelectSubUnits(probe, children, &readWhy)) return true;
        TellFailure(readWhy);
        ShowReadFailure(kUnitReadError);
        return false;
    });
}

bool InitUnitInfosByGrade2(const Ptr& unit, int highestGrade, List& collection, const QString& filter)
{
    QSet<QString> seen;
    if (unit) seen.insert(CodeKey(unit->UnitID().toString()));
    UnitChildren tree;
    return Descend(tree, unit, highestGrade, collection, filter, seen);
}

bool InitUnitInfosByGrade(const QString& code, int highestGrade, List& collection, const QString& filter,
                          bool fromDatabase)
{
    return LoggedTrap(
        QStringLiteral("[InitUnitInfosByGrade]:"), false,
        [&] {
            const Ptr unit = fromDatabase ? GetUnitInfoFromDB(code, true) : GetUnitInfo(code, true);
            // GetUnitInfo stands in an empty record for a unit it cannot find.
            if (!unit || !unit->IsSet(CNewUnit::kUnitID)) return false;
            return InitUnitInfosByGrade2(unit, highestGrade, collection, filter);
        },
        TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

bool FindSelUnit(Ptr& unit, const QString& code)
{
    if (!gSelUnits.Loaded()) return false;
    // From element 1: an empty level keeps only its unset placeholder at 0.
    const QString key = CodeKey(code);
    for (int i = 1; i <= gSelUnits.UBound(); ++i) {
        if (CodeKey(gSelUnits[i]->UnitID().toString()) == key) {
            unit = gSelUnits[i];
            return true;
        }
    }
    return false;
}

Ptr GetUnitInfo(const QString& code, bool showError, QString* why)
{
    return ModelTrap(QStringLiteral("[GetUnitInfo]:"), Ptr(), why, [&] {
        const QString key = CodeKey(code);
        for (int i = gUnits.LBound(); i <= gUnits.UBound(); ++i)
            if (CodeKey(gUnits[i]->UnitID().toString()) == key) return gUnits[i];
        Ptr unit = GetUnitInfoFromDB(code, showError, why);
        return unit ? unit : std::make_shared<CNewUnit>();
    });
}

Ptr GetUnitInfoFromDB(const QString& code, bool showError, QString* why)
{
    return ModelTrap(QStringLiteral("[GetUnitInfoFromDB]:"), Ptr(), why, [&] {
        CNewUnit key;
        key.SetUnitID(code);
        Ptr found;
        if (CNewUnitDao().SelectByPK2(key, found)) return found;
        if (showError) ShowReadFailure(kUnitReadError);
        return Ptr();
    });
}

bool GetSubUnit(SubUnitArray& units, const UnitIdList& list, qint16 depth, const QString& kind, QString* why)
{
    // Logged only: most callers give up quietly, the gateway or the unit read having told why.
    QString words;
    const bool gathered = ModelTrap(
        QStringLiteral("[GetSubUnit]:"), false, &words,
        [&] {
            // An empty code is never found among those taken, so it is taken each time it comes.
            QStringList codes, names;
            QSet<QString> taken;
            List collection;
            UnitChildren tree;
            auto take = [&](const CNewUnit& unit) {
                RepaintWhenDue();
                const QString id = unit.UnitID().toString();
                if (!id.isEmpty() && taken.contains(id)) return;
                taken.insert(id);
                codes << id;
                names << unit.UnitName().toString();
            };
            for (const QString& part : list.split(QLatin1Char('|'))) {
                const QString code = part.trimmed();
                if (code.isEmpty()) continue;
                const Ptr unit = GetUnitInfoFromDB(code, true);
                if (!unit) NoObject();
                const int highestGrade = unit->Grade() + depth;
                if (unit->UnitType().toString() == QLatin1String("0")) {
                    if (kind == QLatin1String("0")) take(*unit);
                    continue;
                }
                if (kind == kSummary) collection.push_back(unit);
                QSet<QString> seen{CodeKey(unit->UnitID().toString())};
                Descend(tree, unit, highestGrade, collection, kind, seen);
                for (const Ptr& u : collection) take(*u);
                ClearRepainting(seen);
            }
            // A province's units, records and sets are let go piece by piece: at once they would
            // hold the windows still.
            ClearRepainting(collection);
            tree.Clear();
            ClearRepainting(taken);
            if (codes.isEmpty()) return true;
            SubUnitArray found;
            found.reserve(codes.size());
            for (int i = 0; i < codes.size(); ++i) {
                found.push_back({std::move(codes[i]), std::move(names[i])});
                RepaintWhenDue();
            }
            units = std::move(found);
            return true;
        },
        TrapWhen::Always);
    if (why) *why = words;
    return gathered;
}

QString IsInArray(const QString& text, const QStringList& array)
{
    for (const QString& element : array)
        if (!element.isEmpty() && element == text) return QStringLiteral("True");
    return QStringLiteral("False");
}

namespace {

// Follows the parent links from code, appending each parent to chain; father gives a unit's
// FATHERID, false when the unit is not there. A cycle leaves chain as it was.
void WalkFathers(const QString& code, AncestorChain& chain, const std::function<bool(const QString&, QString&)>& father)
{
    const AncestorChain before = chain;
    QSet<QString> seen{CodeKey(code)};
    QString current = code, next;
    while (father(current, next) && !next.isEmpty()) {
        if (seen.contains(CodeKey(next))) {
            chain = before;
            return;
        }
        seen.insert(CodeKey(next));
        chain += next + QLatin1Char(',');
        current = next;
    }
}

}  // namespace

bool searchFather(const QString& code, AncestorChain& chain, QString* why)
{
    return ModelTrap(QStringLiteral("[searchFather]:"), false, why, [&] {
        // A read the database refused has been told by the gateway, once.
        bool read = true;
        // Where the database walks up the tree in a query, the parents come in one round trip; a
        // unit it did not reach is asked alone, as everywhere else.
        QHash<QString, QString> known;
        if (const auto up = CurrentDialect().ancestorsInOneQuery) {
            RecordsetPtr rs;
            if (!gDBTable.ExecQuery(up(code), rs, 3)) return false;
            for (; !rs->Eof(); rs->MoveNext()) known.insert(CodeKey(rs->Fields(0).Text()), rs->Fields(1).Text());
        }
        WalkFathers(code, chain, [&](const QString& unit, QString& father) {
            if (const auto it = known.constFind(CodeKey(unit)); it != known.cend()) {
                father = *it;
                return true;
            }
            RecordsetPtr rs;
            if (!gDBTable.ExecQuery(QStringLiteral("select fatherid from TBLunit where unitid =") + SqlQuote(unit), rs,
                                    3)) {
                read = false;
                return false;
            }
            if (rs->Eof()) return false;
            father = rs->Fields(0).Text();
            return true;
        });
        return read;
    });
}

bool UnitParents::Read(QString& error)
{
    fathers_.clear();
    rows_ = 0;
    try {
        DBCursor units;
        // The caller tells a failure in its own words.
        if (!gDBTable.ExecQueryRows(QStringLiteral("select unitid, fatherid from TBLunit"), units, TrapReport::LogOnly)) {
            error = gDBTable.LastQueryReason();
            return false;
        }
        for (; units.Next(); ++rows_) {
            fathers_.insert(CodeKey(units.Text(0)),
                            units.Kind(1) == DBCursor::Holds::Null ? QString() : units.Text(1));
            RepaintWhenDue();  // a province's tree is tens of thousands of units
        }
    } catch (const RuntimeError& e) {
        error = e.Description();
        return false;
    }
    return true;
}

bool UnitParents::Has(const QString& code) const { return fathers_.contains(CodeKey(code)); }

AncestorChain UnitParents::Chain(const QString& code) const
{
    AncestorChain chain;
    WalkFathers(code, chain, [this](const QString& unit, QString& father) {
        const auto it = fathers_.constFind(CodeKey(unit));
        if (it == fathers_.cend()) return false;
        father = *it;
        return true;
    });
    return chain;
}

bool ReadUnitsBelow(const QString& code, std::vector<std::pair<QString, QString>>& units)
{
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(QStringLiteral("select unitid,unitname from tblunit where fatherid=") + SqlQuote(code) +
                                QStringLiteral(" order by unitid"),
                            rs, 3))
        return false;
    for (; !rs->Eof(); rs->MoveNext()) units.emplace_back(rs->Fields(0).Text(), rs->Fields(1).Text());
    return true;
}
