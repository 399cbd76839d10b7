#pragma once
#include "units/NewUnit.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <utility>
#include <vector>

// Unit codes joined by "|"; blanks around a code are ignored and empty parts skipped.
using UnitIdList = QString;
// Row i: column 0 the code, column 1 the name of the i-th unit found; each unit once.
using SubUnitArray = std::vector<std::array<QString, 2>>;
// The codes of the parent, the grandparent, ... up to the top unit, each followed by ",".
// A top unit has the empty chain.
using AncestorChain = QString;

// Shown when units cannot be read.
inline const QString kUnitReadError = QStringLiteral("取单位信息出错");

// The tree questions every window asks. Units are shared: the caches, gCurUnit and the callers
// hold the very objects CNewUnitDao read. The FATHERID links are followed with a record of the
// units seen, so a cycle in the stored data ends a look-up instead of looping.

// head followed by the direct children of the unit of code, in the database's order; false, rows
// kept, when the children cannot be read (the read's words in why, as SelectSubUnits gives them).
bool ReadUnitLevel(const CNewUnitDao::Ptr& head, const QString& code, CNewUnitDao::List& rows, QString* why = nullptr);
// Rebuilds gSelUnits: the unit of code and its direct children, in a transaction of its own.
bool InitSelUnitInfo(const QString& code);
// The direct children of code as new units; when they cannot be read, tells the read's own words
// and "取单位信息出错".
// A run-time error on the way is logged and its words left in why for the caller to tell.
bool InitDirectUnitInfo(const QString& code, CNewUnitDao::List& children, QString* why = nullptr);
// Appends, depth first, the descendants of a summary unit whose kind matches filter ("" for any),
// reading a summary unit's children only while its Grade is below highestGrade. The unit itself
// is never appended. The walk reads TBLUNIT once, whatever the number of summary units below.
bool InitUnitInfosByGrade2(const CNewUnitDao::Ptr& unit, int highestGrade, CNewUnitDao::List& collection,
                           const QString& filter);
// The same walk below the unit of code, whose record is read from TBLUNIT (fromDatabase) or through
// GetUnitInfo. False when that record cannot be read ("取单位信息出错" has been shown) or the walk
// fails (logged only); units appended before a failure stay.
bool InitUnitInfosByGrade(const QString& code, int highestGrade, CNewUnitDao::List& collection, const QString& filter,
                          bool fromDatabase);
// The element of gSelUnits with that code as the database compares codes (CodeKey); false when none.
bool FindSelUnit(CNewUnitDao::Ptr& unit, const QString& code);
// The cached unit of gUnits of that code (CodeKey), else the row of TBLUNIT, else a new unit with nothing set.
// Before gUnits was ever filled it fails through its trap and gives nullptr. The words of a
// run-time error caught on the way are left in why (cleared at entry) for the caller to tell.
CNewUnitDao::Ptr GetUnitInfo(const QString& code, bool showError, QString* why = nullptr);
// The row of TBLUNIT, or nullptr (after "取单位信息出错" when showError); why as for GetUnitInfo.
CNewUnitDao::Ptr GetUnitInfoFromDB(const QString& code, bool showError, QString* why = nullptr);
// The units of the wanted kind at or below the listed units, within depth levels of each listed
// unit; a listed unit of the wanted kind is itself a result. When nothing is found the array is
// left as it was. An unknown code fails the whole call: the error is logged, and its words are in
// why (empty when told already) for a caller that tells it.
bool GetSubUnit(SubUnitArray& units, const UnitIdList& list, qint16 depth, const QString& kind, QString* why = nullptr);
// "True" when a non-empty element equals text exactly, else "False".
QString IsInArray(const QString& text, const QStringList& array);
// Appends the AncestorChain of code to chain. A chain that leads back to a unit already on it
// never reaches a top unit: it counts as not found and nothing is appended.
// False when a read failed (the gateway has told why), the chain then incomplete; the words of a
// run-time error caught on the way are left in why for the caller to tell.
bool searchFather(const QString& code, AncestorChain& chain, QString* why = nullptr);

// The parent of every unit, read from TBLUNIT with one statement: for checks of many units, which
// would otherwise ask the table once for each unit and each of its parents.
class UnitParents {
public:
    // False, with the database's reason, when TBLUNIT cannot be read.
    bool Read(QString& error);
    // Whether TBLUNIT holds the unit, codes compared as the database compares them.
    bool Has(const QString& code) const;
    // The unit's AncestorChain, as searchFather gives it.
    AncestorChain Chain(const QString& code) const;
    // The rows TBLUNIT held.
    qint64 Rows() const { return rows_; }

private:
    QHash<QString, QString> fathers_;  // a code as the database matches it: its FATHERID as stored
    qint64 rows_ = 0;
};

// The units directly below the unit, code and name in the order of their codes; false when the
// gateway refused the read, which it told.
bool ReadUnitsBelow(const QString& code, std::vector<std::pair<QString, QString>>& units);
