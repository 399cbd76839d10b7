#pragma once
#include <QDateTime>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

// The collection flag (UNITFLAG of TBLUNIT): 1 once an upload of the unit was collected here,
// anything else not collected. Collecting an upload sets it, the collection-status window lists it.

// The statement that sets the flag, before " in (" and a list of quoted codes.
inline const QString kMarkCollected = QStringLiteral("update tblunit set Unitflag=1 where unitid");

// Whether the unit was collected before (its collection flag is 1). A failed query is an error.
bool CollectedBefore(const QString& code, bool& collected, QString& error);

// The units collected here (collected) or not, code and name in the order of their codes; false
// when the gateway refused the read, which it told.
bool ReadCollectedUnits(bool collected, std::vector<std::pair<QString, QString>>& units);

// The collection record (TBLCOLLECT): a row for each unit of an upload each time it is collected,
// written by the collection's transaction and by nothing else. The time is the collecting
// machine's, "yyyy-MM-dd HH:mm:ss", so that its first ten characters are the day on every kind.
struct CollectionStamp {
    QString collectingUnit;
    QString operatorId;
    QString file;      // the package's file name
    QString checksum;  // the package file's SHA-256, hex
    QDateTime at;
};
// The statement that records the units of tblunit, before " in (" and a list of quoted codes.
QString CollectionRecordHead(const CollectionStamp& stamp);
// Each row of the collection record, the unit and the time it was collected, read forward a block
// at a time; false when the gateway refused the read.
bool ReadCollectionTimes(const std::function<void(const QString& unit, const QString& at)>& each);
