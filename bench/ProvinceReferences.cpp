// The references of the province benchmark: what the sqlite3 shell or psql does in place of each
// operation on the same data, timed beside it.
#include "ProvinceBench.h"

#include "ProvinceData.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "units/NewUnit.h"
#include "windows/entry/DataEntry.h"
#include "windows/exchange/PackageExport.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace province {

namespace {

// The shell's cells of the four workbooks: the province's declaration of each kind summed by item,
// and the detail lines of each kind with their unit, as csv files compressed by zip.
QString CsvAndZip(const Store& store, const QString& out)
{
    QString line;
    for (int kind = 0; kind < 2; ++kind) {
        line += store.Query(QStringLiteral("select pjpos, sum(bookvalue), sum(chkincrease), sum(chkreduce), "
                                           "sum(unitarddpl), sum(unitwaitdpl), sum(deptarddpl), sum(deptwaitdpl), "
                                           "sum(reqdpl), sum(verdpl) from tblasde where rpttype=%1 group by pjpos "
                                           "order by pjpos")
                                .arg(kind),
                            QStringLiteral("%1/f%2.csv").arg(out).arg(kind)) +
                QStringLiteral(" && ");
        line += store.Query(QStringLiteral("select u.unitname, d.* from tbldetail d join tblunit u on u.unitid = "
                                           "d.unitid where d.rpttype=%1 order by d.unitid, d.pjid")
                                .arg(kind),
                            QStringLiteral("%1/d%2.csv").arg(out).arg(kind)) +
                QStringLiteral(" && ");
    }
    return line + QStringLiteral("zip -q -j %1/ref.zip %1/*.csv").arg(out);
}

// The query's detail tab as the shell gives it.
QString QueryJoin(const Store& store, const QString& out)
{
    return store.Query(QStringLiteral("select u.unitname, d.* from tbldetail d join tblunit u on u.unitid = d.unitid "
                                      "where d.rpttype=1 order by d.unitid, d.pjid"),
                       out + QStringLiteral("/query.csv"));
}

// The package writers' reference: the unit, declaration and detail tables selected into files, zip.
QString SelectZip(const Store& store, const QString& out)
{
    if (!store.Server()) return SelectAndZip(store.folder, out);
    QString line;
    for (const QString& table : {QStringLiteral("TBLUNIT"), QStringLiteral("TBLASDE"), QStringLiteral("TBLDETAIL")})
        line += store.Query(QStringLiteral("select * from ") + table, out + QLatin1Char('/') + table + QStringLiteral(".txt")) +
                QStringLiteral(" && ");
    return line + QStringLiteral("zip -q -j ") + out + QStringLiteral("/ref.zip ") + out + QStringLiteral("/*.txt");
}

// The unit tree's reference: every unit in the picker's order.
QString TreeSelect(const Store& store, const QString& out)
{
    return store.Query(QStringLiteral("select * from TBLUNIT order by GRADE, UNITID"), out + QStringLiteral("/units.csv"));
}

// A field as an SQL literal both shells read back as the column holds it.
QString Literal(const QVariant& value) { return value.isNull() ? QStringLiteral("NULL") : SqlQuote(value.toString()); }

// An upload holds every declaration row of its units but only some of their detail lines.
bool UploadFilters(const QString& table) { return table == QLatin1String("TBLDETAIL"); }

// The csv file of a data table's rows: all of them, or those an upload of the province holds.
QString CsvOf(const Province& p, const QString& table, bool upload)
{
    return p.csvs + QLatin1Char('/') + table + (upload && UploadFilters(table) ? QStringLiteral("-upload") : QString()) +
           QStringLiteral(".csv");
}

// The fill's and the save's references as script files of dir: the rows of the entry unit that
// the fill reads (its unit, declaration, inventory summary and detail lines of its kind), and the
// save's writes as plain SQL in one transaction (the declaration and the detail lines replaced row
// by row, the kind's audit flag of the unit and the units above it reset); the statement that
// sets the flags again. Read through the gateway of the store's folder.
bool WriteEntryScripts(const Store& store, const QString& dir, EntryScripts& scripts)
{
    if (!OpenProgramFolder(store.folder)) return false;
    const int kind = EntryKind();
    const QString unit = SqlQuote(kEntryUnit), where = QStringLiteral(" where UNITID = %1 and RPTTYPE = %2").arg(unit).arg(kind);
    QString read = QStringLiteral("BEGIN;\nselect * from TBLUNIT where UNITID = ") + unit + QStringLiteral(";\n");
    read += QStringLiteral("select * from TBLASDE") + where + QStringLiteral(" order by PJPOS;\n");
    read += QStringLiteral("select * from Y2007FixReportData where UNITID = %1 and RSID = %2;\n").arg(unit).arg(kind + 3);
    read += QStringLiteral("select * from TBLDETAIL") + where + QStringLiteral(" order by PJID;\nCOMMIT;\n");
    QString save = QStringLiteral("BEGIN;\n");
    bool ok = kind >= 0;
    for (const auto& [table, order] : {std::pair{QStringLiteral("TBLASDE"), QStringLiteral("PJPOS")},
                                       std::pair{QStringLiteral("TBLDETAIL"), QStringLiteral("PJID")}}) {
        DBCursor rows;
        ok = ok && gDBTable.ExecQueryRows(QStringLiteral("select * from ") + table + where + QStringLiteral(" order by ") + order, rows);
        save += QStringLiteral("delete from ") + table + where + QStringLiteral(";\n");
        while (ok && rows.Next()) {
            QStringList fields;
            for (int c = 0; c < rows.Names().size(); ++c) fields << Literal(rows.Value(c));
            save += QStringLiteral("insert into ") + table + QStringLiteral(" values (") + fields.join(QLatin1Char(',')) +
                    QStringLiteral(");\n");
        }
    }
    const QString flag = kind == 0 ? QStringLiteral("XCHECKFLAG") : QStringLiteral("SCHECKFLAG");
    QString listed;
    if (!DataEntry::UnitAndAncestors(kEntryUnit, listed)) return false;
    const QString units = SqlQuotedLists(listed.split(QLatin1Char(','), Qt::SkipEmptyParts)).join(QLatin1Char(','));
    save += QStringLiteral("update TBLUNIT set %1 = 0 where UNITID in (%2);\nCOMMIT;\n").arg(flag, units);
    gDBTable.CloseDB();
    scripts = {dir + QStringLiteral("/read.sql"), dir + QStringLiteral("/save.sql"),
               store.Query(QStringLiteral("update TBLUNIT set %1 = 1 where UNITID in (%2)").arg(flag, units))};
    for (const auto& [path, text] : {std::pair{scripts.read, read}, std::pair{scripts.save, save}}) {
        QFile f(path);
        ok = ok && f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
    }
    return ok;
}

}  // namespace

bool References::Run(Op op)
{
    const Store& store = p_.store;
    switch (op) {
    case Grouped: return Time(op, store.Query(AuditGroupedQueries(store.Server()).join(QStringLiteral("; "))));
    case CsvZip: return Time(op, CsvAndZip(store, out_));
    case Join: return Time(op, QueryJoin(store, out_));
    case SelectZip_: return Time(op, SelectZip(store, out_));
    case TreeRef: return Time(op, TreeSelect(store, out_));
    case FillRef: return Time(op, store.Script(p_.entry.read));
    case SaveRef: return Time(op, store.Script(p_.entry.save)) && Sh(p_.entry.flagsBack);
    case ImportFresh:
    case ImportOver:
    case ImportUploadFresh:
    case ImportUploadOver: return Import(op);
    default: return false;
    }
}

bool References::Time(Op op, const QString& line)
{
    const qint64 ms = TimeSh(line);
    s_[op].Add(ms);
    return ms >= 0;
}

bool References::Import(Op op)
{
    const bool fresh = op == ImportFresh || op == ImportUploadFresh;
    const bool upload = op == ImportUploadFresh || op == ImportUploadOver;
    const Store& store = p_.store;
    Store target{out_ + (fresh ? QStringLiteral("/fresh") : QStringLiteral("/over")), store.socket,
                 store.database + (fresh ? QStringLiteral("_fresh") : QStringLiteral("_over"))};
    QDir(target.folder).removeRecursively();
    if (target.Server()) {
        if (!MakeReceiving(store, target, fresh)) return false;
    } else if (!(fresh ? MakeProgramFolder(target.folder) : Sh(QStringLiteral("cp -r %1 %2").arg(store.folder, target.folder))) ||
               !Sh(QStringLiteral("sync"))) {  // as MakeReceiving settles the operation's copy
        return false;
    }
    QString line = fresh ? QString() : target.Query(QStringLiteral("DELETE FROM TBLASDE; DELETE FROM TBLDETAIL;")) + QStringLiteral(" && ");
    for (const QString& table : DataTables())
        line += target.Import(CsvOf(p_, table, upload), table) + QStringLiteral(" && ");
    const bool timed = Time(op, line + QStringLiteral("true"));
    QDir(target.folder).removeRecursively();
    return DropDatabase(target) && timed;
}

bool IsReference(Op op)
{
    return op == Grouped || op == CsvZip || op == Join || op == SelectZip_ || op == ImportFresh || op == ImportOver ||
           op == ImportUploadFresh || op == ImportUploadOver || op == TreeRef || op == FillRef || op == SaveRef;
}

bool PrepareReferences(Province& p)
{
    p.csvs = p.store.folder + QStringLiteral("-csv");
    QDir().mkpath(p.csvs);
    const PackageExport upload(PackageKind::Upload, std::make_shared<CNewUnit>(), {});
    const QString handling = HandlingList(upload.UnitHandles(), upload.DepartmentHandles());
    for (const bool uploaded : {false, true})
        for (const QString& table : DataTables()) {
            if (uploaded && !UploadFilters(table)) continue;  // the same file as all the rows
            const QString where = uploaded && !handling.isEmpty()
                                      ? QStringLiteral(" where DPLTYPE in (") + handling + QLatin1Char(')')
                                      : QString();
            const QString csv = CsvOf(p, table, uploaded);
            if (!Sh(p.store.Query(QStringLiteral("select * from ") + table + where, csv))) return false;
            // psql's csv has a heading line, which the import would take for a row.
            if (p.store.Server() && !Sh(QStringLiteral("sed -i 1d ") + csv)) return false;
        }
    return WriteEntryScripts(p.store, p.csvs, p.entry);
}

}  // namespace province
