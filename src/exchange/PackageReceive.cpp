#include "exchange/PackageReceive.h"

#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/SqlText.h"
#include "db/UnitWorkLock.h"
#include "exchange/BulkImport.h"
#include "exchange/CollectionFlag.h"
#include "exchange/ZipArchive.h"
#include "platform/RuntimeError.h"
#include "sheets/DeclarationColumns.h"
#include "units/CheckFlags.h"
#include "units/UnitTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <array>
#include <memory>
#include <numeric>

namespace {

QString Member(const QString& scratch, const QString& name) { return scratch + QLatin1Char('/') + name; }

bool IsDataMember(const QString& name) { return name == kFixMember || name == kFloatMember; }

// Waits for the data member to be extracted into the scratch folder; the empty text once it is,
// else why not, with whose fault it is.
QString DataMemberReady(const ReceivedPackage& package, const QString& name, ReadFault& fault)
{
    if (!package.dataMembers) return QString();
    UnzipFault unzip = UnzipFault::None;
    const QString error = package.dataMembers->Wait(name, &unzip);
    if (!error.isEmpty()) fault = unzip == UnzipFault::Local ? ReadFault::Local : ReadFault::Package;
    return error;
}

// The two data members with their tables, the step that names their import and how a refusal
// names a row.
struct DataMember {
    const QString& file;
    const TableRules& rules;
    QString step;
    QString (MemberRowPlace::*place)(const QVariantList&) const;
    QString Table() const { return rules.table.toLower(); }
};
std::vector<DataMember> DataMembers()
{
    return {{kFixMember, DeclarationTableRules(), QStringLiteral("导入固定表"), &MemberRowPlace::Declaration},
            {kFloatMember, DetailTableRules(), QStringLiteral("导入浮动表"), &MemberRowPlace::Detail}};
}

// The parent, grandparent, ... of the unit in TBLUNIT; false when a read failed.
bool Ancestors(const QString& code, QStringList& ancestors)
{
    AncestorChain chain;
    const bool read = searchFather(code, chain);
    ancestors = chain.split(QLatin1Char(','), Qt::SkipEmptyParts);
    return read;
}

// Whether the unit lies below ancestor in TBLUNIT (codes compared as the database does).
bool LiesBelow(const UnitParents& parents, const QString& code, const QString& ancestor)
{
    const QStringList codes = parents.Chain(code).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return std::any_of(codes.begin(), codes.end(), [&](const QString& c) { return SameCode(c, ancestor); });
}

QString UnitText(const QString& code, const QString& name) { return code + QStringLiteral("（") + name + QStringLiteral("）"); }

bool Update(const QString& sql, QString& error)
{
    if (gDBTable.ExecUpdate(sql)) return true;
    error = gDBTable.LastUpdateReason();
    if (error.isEmpty()) error = QStringLiteral("数据库拒绝了更新");
    return false;
}

// Lines of a unit's detail that one statement deletes at most.
constexpr qint64 kDeleteStep = 20000;

// Deletes the unit's rows of TBLDETAIL (of the kinds) in steps of some thousands of lines, by
// ranges of their line numbers within each kind, and lets the windows repaint between the steps:
// a unit of hundreds of thousands of lines is otherwise one statement of a second, during which
// no window repaints. What is left of the unit's rows goes with one last statement. Inside the
// caller's transaction; between two statements nothing of the connection is under way, so
// whatever the repaint runs finds it free.
bool DeleteUnitDetails(const QString& code, const QList<int>& kinds, const QString& kindCondition, QString& error)
{
    const QString unit = QStringLiteral(" where unitid=") + SqlQuote(code);
    for (const int kind : kinds) {
        const QString where = unit + QStringLiteral(" and rpttype=") + QString::number(kind);
        QList<qint64> bounds;
        try {
            DBCursor lines;
            if (!gDBTable.ExecQueryRows(QStringLiteral("select pjid from TBLDETAIL") + where + QStringLiteral(" order by pjid"),
                                        lines)) {
                error = QStringLiteral("无法查询单位") + code + QStringLiteral("的明细：") + gDBTable.LastQueryReason();
                return false;
            }
            for (qint64 n = 1; lines.Next(); ++n) {
                RepaintWhenDue();
                if (n % kDeleteStep == 0) bounds << lines.Integer(0);
            }
        } catch (const RuntimeError& e) {
            error = QStringLiteral("无法查询单位") + code + QStringLiteral("的明细：") + e.Description();
            return false;
        }
        for (const qint64 bound : bounds) {
            if (!Update(QStringLiteral("delete from TBLDETAIL") + where + QStringLiteral(" and pjid<=") + QString::number(bound),
                        error))
                return false;
            RepaintDuringWork();
        }
    }
    return Update(QStringLiteral("delete from TBLDETAIL") + unit + kindCondition, error);
}

// Deletes the rows of TBLDETAIL (of the kinds) of the units of the quoted lists, each statement
// taking at most some thousands of lines, so that the windows repaint between them. The lines are
// counted per unit with one grouped query per list; units whose lines together stay within the
// step go with one statement, a unit of more by steps of its own (DeleteUnitDetails). A statement
// and a query per unit had made a province's collection tens of thousands of round trips to the
// server.
bool DeleteDetails(const QStringList& lists, const QList<int>& kinds, const QString& kindCondition, QString& error)
{
    for (const QString& list : lists) {
        std::vector<std::pair<QString, qint64>> held;  // unit as stored, its lines
        try {
            DBCursor counts;
            if (!gDBTable.ExecQueryRows(QStringLiteral("select unitid, count(*) from TBLDETAIL where unitid in (") + list +
                                            QLatin1Char(')') + kindCondition + QStringLiteral(" group by unitid"),
                                        counts)) {
                error = QStringLiteral("无法查询单位的明细：") + gDBTable.LastQueryReason();
                return false;
            }
            while (counts.Next()) held.emplace_back(counts.Text(0), counts.Integer(1));
        } catch (const RuntimeError& e) {
            error = QStringLiteral("无法查询单位的明细：") + e.Description();
            return false;
        }
        QStringList group;
        qint64 lines = 0;
        const auto deleteGroup = [&] {
            if (group.isEmpty()) return true;
            const bool deleted = Update(QStringLiteral("delete from TBLDETAIL where ") +
                                            SqlInCondition(QStringLiteral("unitid"), group) + kindCondition,
                                        error);
            group.clear();
            lines = 0;
            RepaintDuringWork();
            return deleted;
        };
        for (const auto& [code, count] : held) {
            if (count > kDeleteStep) {
                if (!DeleteUnitDetails(code, kinds, kindCondition, error)) return false;
                continue;
            }
            if (lines + count > kDeleteStep && !deleteGroup()) return false;
            group << code;
            lines += count;
        }
        if (!deleteGroup()) return false;
    }
    return true;
}

QSet<QString> UnitCodes(const ReceivedPackage& package)
{
    QSet<QString> codes;
    for (const auto& unit : package.units) codes.insert(unit.first);
    return codes;
}

// The line a detail row shows on its sender's sheet, as the writer names it: the member holds
// the unit's lines of the kind, and the sheet numbers them in the order of their PJID.
QString LineInMember(const QString& file, const QString& unit, const QString& kind, const QString& pjid)
{
    bool whole = false;
    const qint64 id = pjid.toLongLong(&whole);
    if (!whole) return pjid;
    QSet<qint64> before;  // a PJID the member holds twice is one line
    ForEachMemberRow(file, [&](int, const QVariantList& row) {
        bool ok = false;
        if (row.size() > 2 && row[1].toString() == unit && row[2].toString().toInt() == kind.toInt()) {
            const qint64 line = row[0].toString().toLongLong(&ok);
            if (ok && line <= id) before.insert(line);
        }
        return QString();
    });
    return QString::number(before.size());
}

// The keys of a member's checked rows (CheckedMember::Key), kept per unit and kind: a bit per line
// number while the numbers stay within a few words of the rows counted, as a sheet numbers its
// lines from 1; a set shared by all for the others. Millions of lines then cost a bit each
// rather than a node of a hash, which at a province was an eighth of the restore's time.
class MemberKeys {
public:
    void Resize(size_t count) { slots_.resize(count); }
    // False when the key was kept before; else keeps it.
    bool Insert(quint64 key)
    {
        Slot& s = slots_[size_t(key >> 32)];
        if (Has(s, key)) return false;
        const quint32 line = quint32(key);
        if (size_t(line >> 6) < size_t(s.rows) + 4) {
            if (size_t(line >> 6) >= s.bits.size()) s.bits.resize(size_t(line >> 6) + 1);
            s.bits[line >> 6] |= quint64(1) << (line & 63);
        } else {
            sparse_.insert(key);
            ++s.sparse;
        }
        ++s.rows;
        return true;
    }
    bool Contains(quint64 key) const { return Has(slots_[size_t(key >> 32)], key); }
    // The keys kept of a slot: a unit's place and kind.
    qint64 Rows(size_t slot) const { return slots_[slot].rows; }

private:
    struct Slot {
        std::vector<quint64> bits;
        qint64 rows = 0, sparse = 0;
    };
    bool Has(const Slot& s, quint64 key) const
    {
        const quint32 line = quint32(key);
        if (size_t(line >> 6) < s.bits.size() && (s.bits[line >> 6] >> (line & 63) & 1)) return true;
        return s.sparse > 0 && sparse_.contains(key);
    }
    std::vector<Slot> slots_;
    QSet<quint64> sparse_;
};

// The rows of a member checked as they are read. The row of a value its sender must correct is
// kept, so that the refusal names it as the sender's clerk finds it rather than as a line of a
// damaged file. A row whose key (unit, kind and line or item) an earlier row of the member holds
// is refused before the database would refuse it in its own words: each key is kept in MemberKeys,
// so that a member of millions of rows needs a bit or a few bytes a row.
class CheckedMember {
public:
    CheckedMember(const QString& scratch, const DataMember& m, const ReceivedPackage& package,
                  const QSet<QString>& units)
        : scratch_(scratch), member_(m), package_(package), check_(m.rules, units, package.kindCode),
          keyColumns_{m.rules.Column(QStringLiteral("UNITID")), m.rules.Column(QStringLiteral("RPTTYPE")),
                      std::max(m.rules.Column(QStringLiteral("PJID")), m.rules.Column(QStringLiteral("PJPOS")))}
    {
        // Unit codes are keys as the database compares them.
        for (const auto& unit : package.units) unitIndex_.insert(CodeKey(unit.first), int(unitIndex_.size()));
        keys_.Resize(size_t(unitIndex_.size()) * 2);
    }
    QString File() const { return Member(scratch_, member_.file); }
    // Whether a checked row of the member has this key. The check lets only line numbers of 32
    // bits through, which the key holds one to one.
    bool Holds(const QString& unit, int kind, qint64 line) const
    {
        if ((kind != 0 && kind != 1) || line < INT32_MIN || line > INT32_MAX) return false;
        return keys_.Contains(quint64(UnitIndex(unit)) << 33 | quint64(kind) << 32 | quint32(line));
    }
    // The checked rows of a listed unit and kind (0 or 1).
    qint64 Rows(const QString& unit, int kind) const { return keys_.Rows(size_t(UnitIndex(unit)) * 2 + size_t(kind & 1)); }
    RowCheck Check()
    {
        return [this](int number, const QVariantList& row) {
            MemberRowCheck::Fault fault = MemberRowCheck::Fault::None;
            QString reason = check_(row, &fault);
            if (fault == MemberRowCheck::Fault::Value) {
                row_ = row;
                reason_ = reason;
            }
            if (!reason.isEmpty()) return reason;
            return keys_.Insert(Key(row)) ? QString() : Repeated(number, row);
        };
    }
    // The same for a row read as views of its fields, where the row surely passes: true when it
    // does and its key is new (then kept); false leaves the row to Check(), which words why not.
    FieldsCheck Surely()
    {
        return [this](const std::vector<QStringView>& row) {
            if (!check_.SurelyTakes(row)) return false;
            const quint64 key = Key(row[size_t(keyColumns_[0])], row[size_t(keyColumns_[1])].toLongLong(),
                                    row[size_t(keyColumns_[2])].toLongLong());
            return keys_.Insert(key);
        };
    }
    // Why the import failed, and whose the fault is: a value its sender must correct, a line of
    // the package, or this machine.
    QString Failure(const ImportResult& r, ReadFault& fault) const
    {
        if (!reason_.isEmpty()) {
            fault = ReadFault::Value;
            return Place(row_) + reason_;
        }
        fault = r.badLine ? ReadFault::Package : ReadFault::Local;
        return r.error.isEmpty() ? r.refused.join(QStringLiteral("\r\n")) : r.error;
    }

private:
    // Where the sender's clerk finds the row.
    QString Place(const QVariantList& row) const
    {
        QHash<QString, QString> names;
        for (const auto& [code, name] : package_.units) names.insert(code, name);
        const QString details = Member(scratch_, kFloatMember);
        ReadFault unused = ReadFault::None;
        DataMemberReady(package_, kFloatMember, unused);  // a row is placed without it where it cannot be
        const MemberRowPlace place(names, [&](const QString& unit, const QString& kind, const QString& pjid) {
            return LineInMember(details, unit, kind, pjid);
        });
        return (place.*member_.place)(row);
    }
    // The key of a checked row: its unit's place in the unit list, its kind (0 or 1) and its line
    // number (32 bits) or item.
    quint64 Key(QStringView unit, qint64 kind, qint64 line) const
    {
        return quint64(UnitIndex(unit)) << 33 | quint64(kind & 1) << 32 | quint32(line);
    }
    quint64 Key(const QVariantList& row) const
    {
        return Key(row[keyColumns_[0]].toString(), row[keyColumns_[1]].toString().toLongLong(),
                   row[keyColumns_[2]].toString().toLongLong());
    }
    // A member holds a unit's rows one after another: the last unit's place is kept.
    int UnitIndex(QStringView code) const
    {
        if (code != lastUnit_) {
            lastUnit_ = code.toString();
            lastIndex_ = unitIndex_.value(CodeKey(lastUnit_));
        }
        return lastIndex_;
    }
    // The refusal of a row whose key the earlier row of the member holds, naming both lines, the
    // key's columns and where the clerk finds the row.
    QString Repeated(int number, const QVariantList& row) const
    {
        const quint64 key = Key(row);
        int first = 0;
        ForEachMemberRow(File(), [&](int earlier, const QVariantList& read) {
            if (earlier < number && check_(read).isEmpty() && Key(read) == key) first = earlier;
            return first ? QStringLiteral("found") : QString();  // stops the reading there
        });
        QStringList captions;
        for (const int c : keyColumns_)
            captions << QStringLiteral("“") + member_.rules.columns[size_t(c)].caption + QStringLiteral("”");
        return QStringLiteral("与第%1行的").arg(first) + captions.join(QStringLiteral("、")) +
               QStringLiteral("都相同，同是") + Place(row);
    }

    QString scratch_;
    const DataMember& member_;
    const ReceivedPackage& package_;
    MemberRowCheck check_;
    std::array<int, 3> keyColumns_;  // UNITID, RPTTYPE, and PJID or PJPOS
    QHash<QString, int> unitIndex_;
    mutable QString lastUnit_;
    mutable int lastIndex_ = 0;
    MemberKeys keys_;
    QVariantList row_;
    QString reason_;
};

QString KindList(const QList<int>& kinds)
{
    QStringList texts;
    for (const int kind : kinds) texts << QString::number(kind);
    return texts.join(QLatin1Char(','));
}

// The rows of the kinds a declaration table holds of the units (quoted lists of SqlQuotedLists),
// and whether they are all its rows and this connection may clear the table at once
// (Dialect::clearTable); never where they are none. The key's index counts them without reading a
// row, and the table's rows are counted up to one more than theirs: a large table costs no more
// than the units' rows.
bool HeldRows(const QString& table, const QStringList& lists, const QList<int>& kinds, qint64& held, bool& all,
              QString& error)
{
    // Read as many rows are, so that the window repaints while the server counts.
    const auto value = [&](const QString& sql, qint64& rows) {
        try {
            DBCursor read;
            if (!gDBTable.ExecQueryRows(sql, read)) {
                error = QStringLiteral("无法查询单位的数据：") + gDBTable.LastQueryReason();
                return false;
            }
            rows = read.Next() ? read.Integer(0) : 0;
        } catch (const RuntimeError& e) {
            error = QStringLiteral("无法查询单位的数据：") + e.Description();
            return false;
        }
        RepaintDuringWork();  // a count on a thousand units takes tens of milliseconds
        return true;
    };
    // The table's rows, counted up to `most`.
    const auto tableRows = [&](qint64 most, qint64& rows) {
        return value(QStringLiteral("select count(*) from (select 1 from ") + table + QStringLiteral(" limit ") +
                         QString::number(most) + QStringLiteral(") t"),
                     rows);
    };
    held = 0;
    all = false;
    // An empty table, as a fresh database's, holds none of them: no list is counted.
    qint64 any = 0;
    if (!tableRows(1, any)) return false;
    if (any == 0) return true;
    for (const QString& list : lists) {
        qint64 rows = 0;
        if (!value(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where unitid in (") + list +
                       QStringLiteral(") and rpttype in (") + KindList(kinds) + QLatin1Char(')'),
                   rows))
            return false;
        held += rows;
    }
    const Dialect::ClearTable& clear = CurrentDialect().clearTable;
    if (held == 0 || clear.statement.isEmpty()) return true;
    qint64 allowed = 1;
    if (!clear.allowed.isEmpty() && !value(clear.allowed.arg(table), allowed)) return false;
    if (allowed != 1) return true;
    qint64 total = 0;
    if (!tableRows(held + 1, total)) return false;
    all = held == total;
    return true;
}

// The lines of a member file, counted by their ends; 0 when it cannot be read (the import then
// says why).
qint64 MemberLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    qint64 lines = 0;
    QByteArray block;
    while (!(block = file.read(1 << 20)).isEmpty()) lines += block.count('\n');
    return lines;
}

// On the local database the lines come in over a unit's old ones (ImportDataFromTxt replacing
// them in place), which costs a third of deleting them all first and inserting anew; what is left
// of the old are the lines of the package's units and kinds that the member does not hold. Only a
// unit and kind that now holds more lines than the member brought has such lines: they are
// counted for all the units with a statement per list, and only those units' rows are read, then
// deleted one by one: few, mostly none.
bool DeleteLinesNotHeld(const CheckedMember& member, const ReceivedPackage& package, const QStringList& lists,
                        const QList<int>& kinds, QString& error)
{
    QHash<QString, QString> listed;  // the unit's code as the member keys it: as the package lists it
    for (const auto& unit : package.units) listed.insert(CodeKey(unit.first), unit.first);
    std::vector<std::pair<QString, int>> over;  // units and kinds that hold lines the member does not
    try {
        for (const QString& list : lists) {
            DBCursor counts;
            if (!gDBTable.ExecQueryRows(
                    QStringLiteral("select unitid, rpttype, count(*) from TBLDETAIL where unitid in (") + list +
                        QStringLiteral(") and rpttype in (") + KindList(kinds) +
                        QStringLiteral(") group by unitid, rpttype"),
                    counts)) {
                error = QStringLiteral("无法查询单位的明细：") + gDBTable.LastQueryReason();
                return false;
            }
            while (counts.Next()) {
                const QString code = listed.value(CodeKey(counts.Text(0)));
                const int kind = int(counts.Integer(1));
                if (!code.isEmpty() && counts.Integer(2) > member.Rows(code, kind)) over.emplace_back(code, kind);
            }
            RepaintWhenDue();
        }
    } catch (const RuntimeError& e) {
        error = QStringLiteral("无法查询单位的明细：") + e.Description();
        return false;
    }
    DBStatement remove;
    if (!remove.Prepare(QStringLiteral("delete from TBLDETAIL where rowid=?"))) {
        error = remove.LastError();
        return false;
    }
    std::vector<qint64> stale;
    for (const auto& [code, kind] : over) {
        try {
            DBCursor lines;
            // A line number the column holds as no whole number is no line of the member.
            if (!gDBTable.ExecQueryRows(QStringLiteral("select rowid, case when typeof(pjid)='integer' then pjid end "
                                                       "from TBLDETAIL where unitid=") +
                                            SqlQuote(code) + QStringLiteral(" and rpttype=") + QString::number(kind),
                                        lines)) {
                error = QStringLiteral("无法查询单位") + code + QStringLiteral("的明细：") + gDBTable.LastQueryReason();
                return false;
            }
            while (lines.Next()) {
                RepaintWhenDue();
                if (lines.Kind(1) == DBCursor::Holds::Null || !member.Holds(code, kind, lines.Integer(1)))
                    stale.push_back(lines.Integer(0));
            }
        } catch (const RuntimeError& e) {
            error = QStringLiteral("无法查询单位") + code + QStringLiteral("的明细：") + e.Description();
            return false;
        }
    }
    for (const qint64 row : stale) {
        RepaintWhenDue();
        remove.Bind(0, row);
        if (!remove.Exec()) {
            error = remove.Reason();
            return false;
        }
    }
    return true;
}

// The statement run once for each quoted list of units; false, with the reason, at the first refused.
bool UpdateUnits(const QString& head, const QStringList& lists, const QString& tail, QString& error)
{
    for (const QString& list : lists) {
        if (!Update(head + QStringLiteral(" in (") + list + QLatin1Char(')') + tail, error)) return false;
        RepaintDuringWork();  // a statement on a thousand units takes a tenth of a second
    }
    return true;
}

// Deletes the rows of the units and kinds from a declaration table. Where they are all its rows
// (HeldRows), as when a province restores its own backup, the table is cleared at once.
bool DeleteHeldRows(const QString& table, const QStringList& lists, const QString& kindCondition, bool all,
                    QString& error)
{
    if (all) return Update(CurrentDialect().clearTable.statement.arg(table), error);
    return UpdateUnits(QStringLiteral("delete from ") + table + QStringLiteral(" where unitid"), lists, kindCondition,
                       error);
}

// TBLUNIT read once for the checks of a package's units; false, with the reason, when it cannot be.
bool ReadParents(UnitParents& parents, QString& error)
{
    if (parents.Read(error)) return true;
    error = QStringLiteral("无法查询单位：") + error;
    return false;
}

}  // namespace

bool KindCodeOf(const QString& kinds, QString& code)
{
    if (kinds == QStringLiteral("行政,事业")) code.clear();
    else if (kinds == QStringLiteral("行政")) code = QStringLiteral("0");
    else if (kinds == QStringLiteral("事业")) code = QStringLiteral("1");
    else return false;
    return true;
}

void ClearScratch(const QString& scratch)
{
    if (scratch.isEmpty()) return;  // QDir would take the working folder
    // Whatever a package brought: links are removed, never followed.
    for (const QFileInfo& entry : QDir(scratch).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink()) QDir(entry.filePath()).removeRecursively();
        else QFile::remove(entry.filePath());
    }
}

QString ReadReceivedPackage(const QString& package, const QString& scratch, PackageKind kind, ReceivedPackage& out,
                            ReadFault* fault, qint64 byteLimit)
{
    out = ReceivedPackage{};
    out.kind = kind;
    const auto refuse = [&](ReadFault f, const QString& reason) {
        if (fault) *fault = f;
        return reason;
    };
    if (fault) *fault = ReadFault::None;
    if (!QDir().mkpath(scratch) || !QFileInfo(scratch).isWritable())
        return refuse(ReadFault::Local, QStringLiteral("临时文件夹") + scratch + QStringLiteral("不能建立或写入"));
    ClearScratch(scratch);
    // Only the known members: nothing else of the archive reaches the disk. The data members come
    // after the checks, extracted while the caller goes on.
    UnzipFault unzip = UnzipFault::None;
    std::vector<WantedMember> members, data;
    for (const QString& name : PackageMembers()) {
        members.push_back(BoundedMember(name));
        if (IsDataMember(name)) data.push_back(members.back());
        members.back().later = IsDataMember(name);
    }
    if (QString e = UnzipFiles(package, scratch, members, &unzip, byteLimit); !e.isEmpty())
        return refuse(unzip == UnzipFault::Local ? ReadFault::Local : ReadFault::Package, e);
    QStringList names;
    QList<qint64> sizes;
    if (QString e = ArchiveMembers(package, names, &sizes); !e.isEmpty()) return refuse(ReadFault::Package, e);
    for (qsizetype i = 0; i < names.size(); ++i) out.memberBytes.insert(names[i], sizes[i]);
    for (const QString& name : {kHeadMember, kUnitMember, kFixMember, kFloatMember})
        if (IsDataMember(name) ? !names.contains(name) : !QFileInfo::exists(Member(scratch, name)))
            return refuse(ReadFault::MissingMember, QStringLiteral("文件缺失") + name);

    if (QString e = ReadPackageHeader(Member(scratch, kHeadMember), out.header); !e.isEmpty())
        return refuse(ReadFault::Package, e);
    const int headerLines = kind == PackageKind::Upload ? 3 : 2;
    if (out.header.lineCount != headerLines || out.header.unitId.trimmed().isEmpty())
        return refuse(ReadFault::Package, QStringLiteral("文件头不完整"));
    if (kind == PackageKind::Upload && !KindCodeOf(out.header.kinds, out.kindCode))
        return refuse(ReadFault::Package, QStringLiteral("套表类型不合法：") + out.header.kinds);

    // TBLUNIT once for every check of the units. A package cannot list more units than this
    // database knows, whatever the member's size.
    if (QString e; !ReadParents(out.parents, e)) return refuse(ReadFault::Local, e);
    if (QString e = ReadUnitMember(Member(scratch, kUnitMember), out.units, size_t(out.parents.Rows()));
        !e.isEmpty())
        return refuse(ReadFault::Package, e);
    if (out.units.empty()) return refuse(ReadFault::Package, QStringLiteral("单位文件没有单位"));
    for (const auto& unit : out.units)
        if (unit.first.isEmpty()) return refuse(ReadFault::Package, QStringLiteral("单位文件有空的单位编码"));
    out.dataMembers = std::make_shared<MemberExtraction>(package, scratch, std::move(data), byteLimit);
    return QString();
}

QStringList MissingUnits(const ReceivedPackage& package)
{
    QStringList names;
    for (const auto& [code, name] : package.units)
        if (!package.parents.Has(code)) names << name;
    return names;
}

QString CheckPackageOwner(const ReceivedPackage& package, const QString& currentUnit)
{
    const UnitParents& parents = package.parents;
    if (package.kind == PackageKind::Backup) {
        for (const auto& [code, name] : package.units) {
            RepaintWhenDue();
            if (!parents.Has(code))
                return QStringLiteral("单位") + UnitText(code, name) + QStringLiteral("在Quorvel系统中不存在");
            if (!SameCode(code, currentUnit) && !LiesBelow(parents, code, currentUnit))
                return QStringLiteral("单位") + UnitText(code, name) + QStringLiteral("不是当前单位") + currentUnit +
                       QStringLiteral("或其下级单位");
        }
        return QString();
    }
    const QString sender = package.header.unitId.trimmed();
    const QString sent = QStringLiteral("上报单位") + UnitText(sender, package.header.unitName);
    if (std::none_of(package.units.begin(), package.units.end(), [&](const auto& u) { return SameCode(u.first, sender); }))
        return sent + QStringLiteral("不在文件所列的单位中");
    if (!LiesBelow(parents, sender, currentUnit))
        return sent + QStringLiteral("不是当前单位") + currentUnit + QStringLiteral("的下级单位");
    for (const auto& [code, name] : package.units) {
        RepaintWhenDue();  // a province's tens of thousands of units
        if (!SameCode(code, sender) && !LiesBelow(parents, code, sender))
            return QStringLiteral("单位") + UnitText(code, name) + QStringLiteral("不是上报单位") + sender +
                   QStringLiteral("或其下级单位");
    }
    return QString();
}

QString LoadReceivedPackage(const ReceivedPackage& package, const QString& scratch, const QString& currentUnit,
                            const ExchangeProgress& progress, ReadFault* fault, const BulkLoader& bulkLoader)
{
    ReadFault whose = ReadFault::None;
    const auto refuse = [&](const QString& reason) {
        if (fault) *fault = whose;
        return reason;
    };
    if (fault) *fault = ReadFault::None;
    const QSet<QString> units = UnitCodes(package);
    const std::vector<DataMember> members = DataMembers();
    // Each member fills the part of the bar its bytes make of both.
    std::vector<MeterSpan> bars;
    {
        std::vector<qint64> sizes;
        for (const DataMember& m : members) sizes.push_back(std::max<qint64>(package.memberBytes.value(m.file), 0));
        const qint64 total = std::accumulate(sizes.begin(), sizes.end(), qint64(0));
        qint64 before = 0;
        for (const qint64 size : sizes) {
            bars.push_back(progress.bar.Part(before, before + size, total));
            before += size;
        }
    }
    // The bulk loader fills the work tables before the transaction, which then only moves their
    // rows; by the other roads the rows come in inside it.
    const Dialect::TakeIn takeIn = CurrentDialect().takeIn;
    const bool loader = takeIn == Dialect::TakeIn::Loader;
    // In place, the detail lines replace the old ones where they are (DeleteLinesNotHeld).
    const bool inPlace = takeIn == Dialect::TakeIn::InPlace;
    std::vector<std::unique_ptr<WorkTableLoad>> loads;
    if (loader) {
        // Every line of both members is checked before the loader runs for either: a refused
        // package never reaches a work table.
        for (const DataMember& m : members) {
            if (QString e = DataMemberReady(package, m.file, whose); !e.isEmpty()) return refuse(e);
            loads.push_back(std::make_unique<WorkTableLoad>(m.rules, bulkLoader));
            CheckedMember checked(scratch, m, package, units);
            if (const ImportResult r = loads.back()->Prepare(checked.File(), checked.Check(), bars[loads.size() - 1]);
                !r.error.isEmpty())
                return refuse(checked.Failure(r, whose));
        }
        for (size_t i = 0; i < members.size(); ++i) {
            ShowProgress(progress.step, members[i].step);
            if (const ImportResult r = loads[i]->Load(); !r.error.isEmpty()) {
                whose = ReadFault::Local;
                return refuse(r.error);
            }
        }
    }

    const bool upload = package.kind == PackageKind::Upload;
    const QString kindCondition = package.kindCode.isEmpty() ? QString() : QStringLiteral(" and rpttype=") + package.kindCode;
    const QStringList codes = units.values();
    const QList<int> kinds = package.kindCode.isEmpty() ? QList<int>{0, 1} : QList<int>{package.kindCode.toInt()};
    const QString flagsReset =
        CheckFlagsReset(package.kindCode.isEmpty() ? std::nullopt : std::optional<qint16>(package.kindCode.toShort()));
    QString error, why;
    const auto load = [&] {
        // Another clerk's save or collection of these units ends before this one starts.
        if (error = LockUnitWork(codes); !error.isEmpty()) return false;
        // A statement for many units at a time: tens of thousands of units are otherwise as many
        // statements of each kind.
        const QStringList lists = SqlQuotedLists(codes);
        if (upload) {
            QStringList below = codes;
            below.removeAll(currentUnit);
            if (!UpdateUnits(kMarkCollected, SqlQuotedLists(below), QString(), error)) return false;
        }
        // Where the kind clears a table at once, the units' rows are counted first: none is
        // nothing to delete, all of the table's are cleared with it.
        const bool counted = !CurrentDialect().clearTable.statement.isEmpty();
        bool all = false;
        qint64 held = 0;
        if (counted && !HeldRows(QStringLiteral("TBLASDE"), lists, kinds, held, all, error)) return false;
        if ((!counted || held > 0) && !DeleteHeldRows(QStringLiteral("TBLASDE"), lists, kindCondition, all, error))
            return false;
        if (!inPlace) {
            if (counted && !HeldRows(QStringLiteral("TBLDETAIL"), lists, kinds, held, all, error)) return false;
            if (all ? !DeleteHeldRows(QStringLiteral("TBLDETAIL"), lists, kindCondition, all, error)
                    : (!counted || held > 0) && !DeleteDetails(lists, kinds, kindCondition, error))
                return false;
        }
        for (size_t i = 0; i < members.size(); ++i) {
            if (loader) {
                if (!loads[i]->Move(codes, kinds, error)) return false;
                continue;
            }
            ShowProgress(progress.step, members[i].step);
            if (error = DataMemberReady(package, members[i].file, whose); !error.isEmpty()) return false;
            CheckedMember checked(scratch, members[i], package, units);
            // Over old lines, the new ones take their rows in place; where there are none, a plain
            // insert costs less than one that looks for a row to replace. A member of clearly fewer
            // lines than the units hold (an upload of some handling types) would leave many old
            // lines to find and delete one by one: the old lines then go first, a list of units
            // at a time, which costs a third of that a line. Where they are all the table's
            // lines, they go first at once.
            const bool details = &members[i].file == &kFloatMember;
            bool replacing = false;
            if (details && inPlace) {
                if (!HeldRows(QStringLiteral("TBLDETAIL"), lists, kinds, held, all, error)) return false;
                replacing = held > 0 && !all && MemberLines(checked.File()) * 10 >= held * 9;
                if (held > 0 && !replacing &&
                    !DeleteHeldRows(QStringLiteral("TBLDETAIL"), lists, kindCondition, all, error))
                    return false;
            }
            const QStringList key =
                replacing ? QStringList{QStringLiteral("UNITID"), QStringLiteral("RPTTYPE"), QStringLiteral("PJID")}
                          : QStringList();
            if (const ImportResult r = ImportDataFromTxt(checked.File(), members[i].Table(), checked.Check(), key,
                                                         checked.Surely(), bars[i]);
                !r.Complete()) {
                error = checked.Failure(r, whose);
                return false;
            }
            if (replacing && !DeleteLinesNotHeld(checked, package, lists, kinds, error)) return false;
        }
        if (!upload) return true;
        QStringList ancestors;
        if (!Ancestors(package.header.unitId.trimmed(), ancestors)) {
            error = gDBTable.LastQueryReason();
            return false;
        }
        if (ancestors.isEmpty()) return true;
        return UpdateUnits(QStringLiteral("update TBLunit set ") + flagsReset + QStringLiteral(" where UnitId"),
                           SqlQuotedLists(ancestors), QString(), error);
    };
    if (RunInTransaction(load, &why)) return QString();
    if (whose == ReadFault::None) whose = ReadFault::Local;
    if (!error.isEmpty()) return refuse(error);
    return refuse(why.isEmpty() ? QStringLiteral("数据库事务未能完成") : why);
}
