#pragma once
#include "exchange/BulkImport.h"
#include "exchange/PackageFormat.h"
#include "units/UnitTree.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

// Taking a package in: the collection of upload packages and the restore of backups. The header
// and unit list are read and checked before the database is touched; the data members are read
// once, each line checked as it is loaded, in one transaction that a bad line rolls back whole.
// Reads TBLUNIT, TBLASDE, TBLDETAIL; writes TBLASDE, TBLDETAIL and, for an upload, the collection
// flag of its units and the audit flags of the uploading unit's ancestors, and adds the rows of
// the collection record (TBLCOLLECT).

class MemberExtraction;

// A package as read from the scratch folder.
struct ReceivedPackage {
    PackageKind kind = PackageKind::Upload;
    PackageHeader header;
    std::vector<std::pair<QString, QString>> units;  // code, name
    QString kindCode;                                // upload: "" both kinds, "0", "1"; backup: ""
    QHash<QString, qint64> memberBytes;              // the members' expanded sizes, by name
    UnitParents parents;                             // TBLUNIT as the package was read
    QString file;                                    // the package's file name, without its folder
    QString checksum;                                // SHA-256 of the package's file, hex
    QString takenBy;  // the operator who takes it in, for the collection record (the caller's to set)
    // The data members go on being extracted into the scratch folder after the package is read,
    // while it is checked and the load begins; the last copy of the package lets the member under
    // way finish.
    std::shared_ptr<MemberExtraction> dataMembers;
};

// The kind code of a header's kinds text: "行政,事业" "", "行政" "0", "事业" "1"; false for any
// other text.
bool KindCodeOf(const QString& kinds, QString& code);

// Whose a reason for not reading or loading a package is: the package's (not a zip archive, a
// damaged one, unsafe or doubled member names, too large, bad header or unit list, a line that
// cannot be placed on a sheet), a member it lacks, a value its sender entered that its column
// cannot hold (the file is whole: the sender corrects the value and sends again), or this
// machine's (the scratch folder or the disk, the database): then the sender is not at fault.
enum class ReadFault { None, Package, MissingMember, Value, Local };

// Empties the scratch folder, checks that the package has its four members, each within what a
// real package holds (BoundedMember), extracts the header and the unit list there (nothing else of
// it) and checks them: a header of three lines with a known kinds text (upload) or of two lines
// (backup), and a unit list; notes the file's name and checksum. Once they are sound, the data members are extracted there while the
// caller goes on (out.dataMembers); LoadReceivedPackage waits for each and checks its lines, and
// refuses a member that inflates beyond its bound as this would. The empty text when sound, else
// the reason; fault, when given, tells whose it is.
QString ReadReceivedPackage(const QString& package, const QString& scratch, PackageKind kind, ReceivedPackage& out,
                            ReadFault* fault = nullptr, qint64 byteLimit = kMaxPackageBytes);

// The names of the package's units that TBLUNIT lacked as the package was read.
QStringList MissingUnits(const ReceivedPackage& package);

// Whether the package's units are its sender's to change. An upload: the header's unit is
// listed, lies below currentUnit (the collecting unit), and every listed unit is that unit or lies
// below it. A backup: every listed unit is in TBLUNIT and is currentUnit or lies below it. The
// empty text when they are, else the reason naming the first unit at fault.
QString CheckPackageOwner(const ReceivedPackage& package, const QString& currentUnit);

// Replaces the units' rows (of the package's kinds) by the package's rows read from the scratch
// folder; for an upload also sets the collection flag of every unit but currentUnit, records each
// of them in the collection record (when, package.takenBy, the package's file and checksum) and
// clears the audit flags of the kinds for each ancestor of the header unit. One transaction: all of it
// or nothing; on a server it first waits for other clerks' work on the package's units
// (db/UnitWorkLock.h). Every line of a data member must parse, hold in each field a value its column can
// hold (DeclarationColumns.h), name exactly one of the listed codes as its unit and, for an
// upload, belong to one of the header's kinds; a refusal names the column by its caption. On
// Oracle the bulk loader fills the work tables before the transaction with the rows as checked,
// and the transaction moves exactly those (WorkTableLoad): a loader that fails, or other work on
// the database that took or added rows of the work tables meanwhile, leaves every row as it was.
// The empty text when loaded, else the reason: the first line or statement at fault, with its
// cause in words when the cause lies on this machine (a full disk, a locked or read-only
// database). fault, when given, tells whose the reason is: Package for a line of the package that
// cannot be placed ("TBLASDE.txt第n行的字段数不对"), Value for a value its column cannot hold,
// named as its sender finds it in 数据录入 (MemberRowPlace: "单位110100（…）“行政单位申报处理明细表”
// 第3行的“项目名称”列超过…"), Local for this machine. The step names each member as its import
// begins; the bar's part fills as the members' lines are taken, by their bytes. On Oracle the
// members go through loader.
QString LoadReceivedPackage(const ReceivedPackage& package, const QString& scratch, const QString& currentUnit,
                            const ExchangeProgress& progress = {}, ReadFault* fault = nullptr,
                            const BulkLoader& loader = SqlLoader());

// Empties the scratch folder of whatever a package left there.
void ClearScratch(const QString& scratch);
