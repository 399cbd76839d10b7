#pragma once
// What the two package harnesses share: a program folder whose database holds a small unit tree,
// and the collection and restore of one package file as the windows take it in, at the top unit.
// A package may be refused for any reason; it must never crash, change a unit outside the sender's
// tree, bring a row that belongs to no unit or holds what its column cannot, or leave anything in the
// scratch folder.
#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "db/DemoData.h"
#include "exchange/PackageReceive.h"
#include "platform/MessageBox.h"
#include "platform/TempFiles.h"
#include "sheets/DeclarationColumns.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace packagefuzz {

// The demo's codes, so packages the program writes for them are taken in whole; 2201 is a unit of
// another tree whose rows no package may touch.
inline const char* const kUnits[] = {"'1101','汇总','1',0,NULL",         "'110100','机关','0',1,'1101'",
                                     "'110110','督导室','0',1,'1101'",   "'110141','学校汇总','1',1,'1101'",
                                     "'11014110','中学','0',2,'110141'", "'11014120','学校','0',2,'110141'",
                                     "'2201','外省','0',0,NULL"};

inline QString Home()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir home;
    static RecordingPresenter messages;
    static const bool ready = [] {
        qputenv("QUORVEL_HOME", QFile::encodeName(home.path()));
        QDir().mkpath(home.path() + QStringLiteral("/db"));
        QFile file(home.path() + QStringLiteral("/db/Fuzz.db"));
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.close();
        gDBType = 0;
        gDBName = QStringLiteral("Fuzz");
        if (!gDBTable.OpenDB()) return false;
        // A scratch database: no waiting for the disk on every commit.
        gDBTable.ExecUpdate(QStringLiteral("PRAGMA synchronous=OFF"));
        gDBTable.ExecUpdate(QStringLiteral("PRAGMA journal_mode=MEMORY"));
        if (!RunScriptFile(QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableLocalQV.sql"))
                 .isEmpty())
            return false;
        for (const char* unit : kUnits)
            if (!gDBTable.ExecUpdate(
                    QStringLiteral("insert into TBLUNIT(UNITID,UNITNAME,UNITTYPE,GRADE,FATHERID) values (") +
                    QString::fromUtf8(unit) + QLatin1Char(')')))
                return false;
        return gDBTable.ExecUpdate(QStringLiteral("insert into TBLASDE values ('2201',0,'1',1,1,1,1,1,1,1,1,1)"));
    }();
    if (!ready) abort();
    return home.path();
}

inline int RowsOfTheOtherTree()
{
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(QStringLiteral("select count(*) from TBLASDE where unitid='2201'"), rs, 3)) return -1;
    return rs->Fields(0).Value().toInt();
}

// Rows that belong to no unit or hold what their columns cannot: none may ever be taken in. A
// text must be one the database stores and as wide as its column in GBK bytes, as on the servers.
inline int RowsOutsideTheirColumns()
{
    const char* const checks[] = {
        "select count(*) from TBLASDE where unitid not in (select unitid from tblunit) or rpttype not in (0, 1) or "
        "typeof(bookvalue) not in ('integer', 'real', 'null') or typeof(verdpl) not in ('integer', 'real', 'null')",
        "select count(*) from TBLDETAIL where unitid not in (select unitid from tblunit) or rpttype not in (0, 1) or "
        "typeof(pjid) <> 'integer' or typeof(dpmoney) not in ('integer', 'real', 'null')"};
    int rows = 0;
    for (const char* sql : checks) {
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(QString::fromUtf8(sql), rs, 3)) return -1;
        rows += rs->Fields(0).Value().toInt();
    }
    for (const TableRules* rules : {&DeclarationTableRules(), &DetailTableRules()})
        for (const ColumnRule& column : rules->columns) {
            if (column.holds != ColumnHolds::Text) continue;
            DBCursor texts;
            if (!gDBTable.ExecQueryRows(
                    QStringLiteral("select ") + column.name + QStringLiteral(" from ") + rules->table, texts))
                return -1;
            while (texts.Next()) rows += !ColumnFault(column, texts.Value(0)).isEmpty();
        }
    return rows;
}

inline void TakeIn(const QString& package)
{
    Home();  // the program folder, made once
    const QString scratch = ScratchFolder();
    for (PackageKind kind : {PackageKind::Upload, PackageKind::Backup}) {
        {
            // The data members go on being extracted while the package is checked: the scratch
            // folder is cleared once the package's last copy has let the member under way finish.
            ReceivedPackage received;
            if (ReadReceivedPackage(package, scratch, kind, received).isEmpty() && MissingUnits(received).isEmpty() &&
                CheckPackageOwner(received, QStringLiteral("1101")).isEmpty())
                LoadReceivedPackage(received, scratch, QStringLiteral("1101"));
        }
        ClearScratch(scratch);
        if (!QDir(scratch).isEmpty()) __builtin_trap();   // something of the package stayed behind
        if (RowsOfTheOtherTree() != 1) __builtin_trap();  // a package changed another tree's rows
        if (RowsOutsideTheirColumns() != 0) __builtin_trap();  // a row no column or unit can hold
    }
}

}  // namespace packagefuzz
