#pragma once
#include "exchange/PackageFormat.h"
#include "units/UnitTree.h"

#include <QString>
#include <functional>
#include <memory>

class CNewUnit;

// What one package holds: the chosen unit, the reporting units under it and, for an upload, the
// declaration kinds and handling types.
struct PackageSpec {
    PackageKind kind = PackageKind::Upload;
    std::shared_ptr<const CNewUnit> unit;
    SubUnitArray units;
    QString rptType;       // upload: "" both kinds, "0" administrative, "1" institution
    QString handlingList;  // upload: DPLTYPE values joined by ","; "" every row
    // What the readers of the package will take at the most, all members together.
    qint64 byteLimit = kMaxPackageBytes;
};

// The upload's handling list from its two boxes: both ticked, no filter; 单位自处理 alone "0,2";
// 部门处理 alone "1,2"; neither "2". Rows handled by the ministry always travel.
QString HandlingList(bool unitHandles, bool departmentHandles);
// The header line of the kinds: "" gives "行政,事业", "0" "行政", "1" "事业".
QString KindsText(const QString& rptType);

// Writes the package at path: the members made row by row and deflated on a worker thread as
// they come (ArchiveStream), the archive as a temporary file beside path (TempClaim), checked to
// hold the four members and only then put in place over path (PutInPlace: flushed to the disk
// first). Every data row is checked as it is written, as the collection and the restore check it
// (MemberRowCheck): a row they would refuse stops the write, named by its unit, sheet, item or
// line and column. Members beyond spec.byteLimit, which no reader would take, are refused
// likewise. Nothing is left behind on failure, a killed write leaves only temporary names that the
// next write into the folder removes, and an earlier file at path stays whole. The bar's part
// fills a unit at a time as each of the three members takes the units' rows, its last quarter
// when the package is in place. The empty text when the package was written, else the reason.
QString WritePackage(const PackageSpec& spec, const QString& path, const ExchangeProgress& progress);
