#include "units/UnitTree.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "db/DBTable.h"
#include "db/RefCaches.h"
#include "db/SqlText.h"
#include "units/UnitGlobals.h"

#include <QSet>

namespace {

using Ptr = CNewUnitDao::Ptr;
using List = CNewUnitDao::List;

const QString kUnitInfoError = QStringLiteral("取单位信息出错");
const QString kSummary = QStringLiteral("1");

[[noreturn]] void NoObject()
{
    throw RuntimeError(kErrNoObject, QStringLiteral("Object variable or With block variable not set"));
}

// Codes compare without regard to case in the database, so the record of units seen does too.
QString SeenKey(const QString& code) { return code.toCaseFolded(); }

bool IsSummary(const CNewUnit& unit) { return unit.UnitType().toString() == kSummary; }

bool Descend(const Ptr& unit, int highestGrade, List& collection, const QString& filter, QSet<QString>& seen)
{
    return LoggedTrap(
        QStringLiteral("[InitUnitInfosByGrade2]:"), false,
        [&] {
            if (!unit || unit->Grade() >= highestGrade || !IsSummary(*unit)) return true;
            List children;
            if (!InitDirectUnitInfo(unit->UnitID().toString(), children)) return true;
            for (const Ptr& child : children) {
                const QString key = SeenKey(child->UnitID().toString());
                if (seen.contains(key)) continue;  // a cycle: this subtree is being walked already
                seen.insert(key);
                if (filter.isEmpty() || child->UnitType().toString() == filter) collection.push_back(child);
                Descend(child, highestGrade, collection, filter, seen);
            }
            return true;
        },
        TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

// A unit followed by the direct children of father.
bool ReadLevel(const Ptr& head, const QVariant& father, List& rows)
{
    CNewUnit probe;
    probe.SetFatherID(father);
    List children;
    if (!CNewUnitDao().SelectSubUnits(probe, children)) return false;
    List level{head};
    level.insert(level.end(), children.begin(), children.end());
    rows = std::move(level);
    return true;
}

}  // namespace

bool InitCurUnitInfo()
{
    return LoggedTrap(QStringLiteral("[InitCurUnitInfo]:"), false, [] {
        return RunInTransaction([] {
            CNewUnit key;
            key.SetUnitID(gCurUnit->UnitID());
            return CNewUnitDao().SelectByPK2(key, gCurUnit.Ref());
        });
    });
}

bool InitUnitInfo()
{
    return LoadCache(QStringLiteral("[InitUnitInfo]:"), gUnits, kUnitInfoError,
                     [](List& rows) { return ReadLevel(gCurUnit.Ref(), gCurUnit->UnitID(), rows); });
}

bool InitSelUnitInfo(const QString& code)
{
    return LoadCache(QStringLiteral("[InitSelUnitInfo]:"), gSelUnits, kUnitInfoError, [&](List& rows) {
        Ptr unit = GetUnitInfo(code, false);
        if (!unit) unit = std::make_shared<CNewUnit>();
        return ReadLevel(unit, code, rows);
    });
}

bool InitDirectUnitInfo(const QString& code, List& children)
{
    return LoggedTrap(QStringLiteral("[InitDirectUnitInfo]:"), false, [&] {
        CNewUnit probe;
        probe.SetFatherID(code);
        if (CNewUnitDao().SelectSubUnits(probe, children)) return true;
        ShowMsg(kUnitInfoError, 3);
        return false;
    });
}

bool InitUnitInfosByGrade2(const Ptr& unit, int highestGrade, List& collection, const QString& filter)
{
    QSet<QString> seen;
    if (unit) seen.insert(SeenKey(unit->UnitID().toString()));
    return Descend(unit, highestGrade, collection, filter, seen);
}

bool FindSelUnit(Ptr& unit, const QString& code)
{
    if (!gSelUnits.Loaded()) return false;
    // From element 1: an empty level keeps only its unset placeholder at 0.
    for (int i = 1; i <= gSelUnits.UBound(); ++i) {
        if (gSelUnits[i]->UnitID().toString() == code) {
            unit = gSelUnits[i];
            return true;
        }
    }
    return false;
}

Ptr GetUnitInfo(const QString& code, bool showError)
{
    return LoggedTrap(QStringLiteral("[GetUnitInfo]:"), Ptr(), [&] {
        for (int i = gUnits.LBound(); i <= gUnits.UBound(); ++i)
            if (gUnits[i]->UnitID().toString() == code) return gUnits[i];
        Ptr unit = GetUnitInfoFromDB(code, showError);
        return unit ? unit : std::make_shared<CNewUnit>();
    });
}

Ptr GetUnitInfoFromDB(const QString& code, bool showError)
{
    return LoggedTrap(QStringLiteral("[GetUnitInfoFromDB]:"), Ptr(), [&] {
        CNewUnit key;
        key.SetUnitID(code);
        Ptr found;
        if (CNewUnitDao().SelectByPK2(key, found)) return found;
        if (showError) ShowMsg(kUnitInfoError, 3);
        return Ptr();
    });
}

bool GetSubUnit(SubUnitArray& units, const UnitIdList& list, qint16 depth, const QString& kind)
{
    return LoggedTrap(
        QStringLiteral("[GetSubUnit]:"), false,
        [&] {
            // Position 0 of both lists is a placeholder that is never returned.
            QStringList codes{QString()}, names{QString()};
            List collection;
            auto take = [&](const CNewUnit& unit) {
                const QString id = unit.UnitID().toString();
                if (IsInArray(id, codes) == QLatin1String("True")) return;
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
                InitUnitInfosByGrade2(unit, highestGrade, collection, kind);
                for (const Ptr& u : collection) take(*u);
            }
            if (codes.size() == 1) return true;
            SubUnitArray found;
            for (int i = 1; i < codes.size(); ++i) found.push_back({codes[i], names[i]});
            units = std::move(found);
            return true;
        },
        TrapWhen::Always, TrapReport::LogOnly);
}

QString IsInArray(const QString& text, const QStringList& array)
{
    for (const QString& element : array)
        if (!element.isEmpty() && element == text) return QStringLiteral("True");
    return QStringLiteral("False");
}

void searchFather(const QString& code, AncestorChain& chain)
{
    LoggedTrapVoid(QStringLiteral("[searchFather]:"), [&] {
        const AncestorChain before = chain;
        QSet<QString> seen{SeenKey(code)};
        QString current = code;
        for (;;) {
            RecordsetPtr rs;
            if (!gDBTable.ExecQuery(QStringLiteral("select fatherid from TBLunit where unitid =") + SqlQuote(current), rs, 3))
                NoObject();
            if (rs->Eof()) return;
            const QString father = rs->Fields(0).Text();
            if (father.isEmpty()) return;
            if (seen.contains(SeenKey(father))) {
                chain = before;
                return;
            }
            seen.insert(SeenKey(father));
            chain += father + QLatin1Char(',');
            current = father;
        }
    });
}
