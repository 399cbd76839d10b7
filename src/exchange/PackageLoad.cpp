// The load of a received package: its data members checked row by row as they are read, and
// their rows taken into the declaration tables by the database's road (db/TakeInRoad), with the
// collection and audit flags of an upload, in one transaction.
#include "exchange/PackageReceive.h"

#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/SqlText.h"
#include "db/TakeInRoad.h"
#include "db/UnitWorkLock.h"
#include "exchange/BulkImport.h"
#include "exchange/CollectionFlag.h"
#include "exchange/ZipArchive.h"
#include "platform/ProgressText.h"
#include "platform/RuntimeError.h"
#include "sheets/DeclarationColumns.h"
#include "units/CheckFlags.h"
#include "units/UnitTree.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <array>
#include <memory>
#include <numeric>

namespace {

QString Member(const QString& scratch, const QString& name) { return scratch + QLatin1Char('/') + name; }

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

// The parent, grandparent, ... of the unit in TBLUNIT; false when a read failed, why in error.
bool Ancestors(const QString& code, QStringList& ancestors, QString& error)
{
    AncestorChain chain;
    QString why;
    const bool read = searchFather(code, chain, &why);
    ancestors = chain.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!read) error = why.isEmpty() ? gDBTable.LastQueryReason() : why;
    return read;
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
        for (const auto& unit : package.units) {
            unitIndex_.insert(CodeKey(unit.first), int(unitIndex_.size()));
            RepaintWhenDue();
        }
        keys_.Resize(size_t(unitIndex_.size()) * 2);
    }
    // A province's keys take a good part of a tenth of a second to let go: the windows repaint
    // just before.
    ~CheckedMember() { RepaintDuringWork(); }
    CheckedMember(const CheckedMember&) = delete;
    CheckedMember& operator=(const CheckedMember&) = delete;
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

// The lines of a member file, counted by their ends; 0 when it cannot be read (the import then
// says why).
qint64 MemberLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    qint64 lines = 0;
    QByteArray block;
    while (!(block = file.read(1 << 20)).isEmpty()) {
        lines += block.count('\n');
        RepaintWhenDue();  // a province's member is a good part of a gigabyte
    }
    return lines;
}

// A data member of the package as the road takes it in; whose tells whose fault a refusal is.
class PackageMember : public TakeInMember {
public:
    PackageMember(const DataMember& member, const ReceivedPackage& package, const QString& scratch,
                  const QSet<QString>& units, const ProgressText& step, const MeterSpan& bar, const BulkLoader& loader,
                  ReadFault& whose)
        : member_(member), package_(package), scratch_(scratch), units_(units), step_(step), bar_(bar), loader_(loader),
          whose_(whose)
    {}
    QString Table() const override { return member_.rules.table; }
    void Announce() override { ShowProgress(step_, member_.step); }
    bool Ready(QString& error) override
    {
        error = DataMemberReady(package_, member_.file, whose_);
        return error.isEmpty();
    }
    qint64 Lines() const override { return MemberLines(Member(scratch_, member_.file)); }
    bool Take(const QStringList& replacing, QString& error) override
    {
        checked_ = std::make_unique<CheckedMember>(scratch_, member_, package_, units_);
        const ImportResult r = ImportDataFromTxt(checked_->File(), member_.Table(), checked_->Check(), replacing,
                                                 checked_->Surely(), bar_);
        if (r.Complete()) return true;
        error = checked_->Failure(r, whose_);
        return false;
    }
    bool PrepareLoad(QString& error) override
    {
        load_ = std::make_unique<WorkTableLoad>(member_.rules, loader_);
        CheckedMember checked(scratch_, member_, package_, units_);
        if (const ImportResult r = load_->Prepare(checked.File(), checked.Check(), bar_); !r.error.isEmpty()) {
            error = checked.Failure(r, whose_);
            return false;
        }
        return true;
    }
    bool Load(QString& error) override
    {
        if (const ImportResult r = load_->Load(); !r.error.isEmpty()) {
            whose_ = ReadFault::Local;
            error = r.error;
            return false;
        }
        return true;
    }
    bool MoveLoaded(const TakeInUnits& units, QString& error) override
    {
        return load_->Move(units.codes, units.kinds, error);
    }
    bool Holds(const QString& unit, int kind, qint64 line) const override { return checked_->Holds(unit, kind, line); }
    qint64 Rows(const QString& unit, int kind) const override { return checked_->Rows(unit, kind); }

private:
    const DataMember& member_;
    const ReceivedPackage& package_;
    const QString& scratch_;
    const QSet<QString>& units_;
    const ProgressText& step_;
    const MeterSpan bar_;
    const BulkLoader& loader_;
    ReadFault& whose_;
    std::unique_ptr<CheckedMember> checked_;
    std::unique_ptr<WorkTableLoad> load_;  // the bulk loader's, removing its work rows when it goes
};
}  // namespace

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
    // Each member as the road takes it in; a loader's work rows go with them, after the transaction.
    std::vector<std::unique_ptr<PackageMember>> taken;
    std::vector<TakeInMember*> order;
    for (size_t i = 0; i < members.size(); ++i) {
        taken.push_back(std::make_unique<PackageMember>(members[i], package, scratch, units, progress.step, bars[i],
                                                        bulkLoader, whose));
        order.push_back(taken.back().get());
    }
    const TakeInRoad& road = CurrentDialect().takeInRoad();
    if (QString e; !road.Prepare(order, e)) return refuse(e);

    const bool upload = package.kind == PackageKind::Upload;
    const QString kindCondition = package.kindCode.isEmpty() ? QString() : QStringLiteral(" and rpttype=") + package.kindCode;
    const QStringList codes = units.values();
    const QList<int> kinds = package.kindCode.isEmpty() ? QList<int>{0, 1} : QList<int>{package.kindCode.toInt()};
    const std::optional<qint16> flagsKind =
        package.kindCode.isEmpty() ? std::nullopt : std::optional<qint16>(package.kindCode.toShort());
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
            const QStringList belowLists = SqlQuotedLists(below);
            const CollectionStamp stamp{currentUnit, package.takenBy, package.file, package.checksum,
                                        QDateTime::currentDateTime()};
            if (!UpdateUnits(kMarkCollected, belowLists, QString(), error) ||
                !UpdateUnits(CollectionRecordHead(stamp), belowLists, QString(), error))
                return false;
        }
        const TakeInUnits target{codes, lists, kinds, kindCondition};
        if (!road.ClearOldRows(target, error) || !road.TakeRows(order, target, error)) return false;
        if (!upload) return true;
        QStringList ancestors;
        if (!Ancestors(package.header.unitId, ancestors, error)) return false;
        return ResetCheckFlags(ancestors, flagsKind, error);
    };
    if (RunInTransaction(load, &why)) return QString();
    if (whose == ReadFault::None) whose = ReadFault::Local;
    if (!error.isEmpty()) return refuse(error);
    return refuse(why.isEmpty() ? QStringLiteral("数据库事务未能完成") : why);
}
