// quorvel-bench-province [postgresql] [units [units2 [rounds]]]: generates a province of each size
// (ProvinceData) and times every operation a province clerk waits for against its reference on the
// same database, each operation in a process of its own so that its peak resident memory is its
// own: the audit of both kinds as the dialog runs it against the same passes without drawing, the
// Excel export of the province against the shell's csv of the same cells and zip, the query's
// detail tab against the same join in the shell, the upload and the backup against select and zip,
// the collection and the restore, into a fresh database and over the rows already there, against
// the shell's import of the rows their package holds (an upload holds only the detail lines of the
// handling types 上报 sends), the unit tree as the quick picker loads it against the shell's select of the
// units, the fill and the save of one reporting unit's declaration and detail sheets as 数据录入
// runs them against the same reads and writes as SQL in the shell, the start-up to the main
// window (after the program's own exit, and after other hands wrote the file, when the start checks
// it whole) and the current-unit dialog; for each run the clerk waits for in a window (the audit, the Excel export, the query, the
// package writers and readers, the unit tree, the start-up) the longest wall-clock gap between the
// window's events, as the clerk sees it. Then
// the growth exponent of each between the two sizes. With postgresql the province is generated on
// the local file, moved onto a database of a throw-away server (ServerMove), and every operation
// runs on that database against psql, the local file's reference beside it (from the first round);
// then, on a copy of it under the server's rights (Script/Rpt/ServerRights.sql), the start-up, the
// unit tree, the save, the audit and the collection as a clerk whose role holds the whole province
// against the same as the database's owner.
// `quorvel-bench-province <step> <folder> [<path>]` is one step.
#include "ProvinceBench.h"

#include "ProvinceData.h"
#include "ThrowAwayPgServer.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

using namespace province;

namespace {

// The longest gap between the window's events a clerk should see on a quiet machine.
constexpr qint64 kGapGoalMs = 100;
// The longest a clerk should wait for the current unit's dialog and the list of units it opens.
constexpr qint64 kUnitChoiceGoalMs = 50;
// The largest growth exponent of the start-up: nothing it reads may grow with the province.
constexpr double kStartupGrowthGoal = 0.1;

bool IsUnitChoice(Op op) { return op == CurrentUnit || op == Tree; }

struct Row {
    const char* name;
    Op op, reference;
    double goal;        // the largest ratio to the reference; 0: none
    double memoryGoal;  // MB; 0: none
};
// The largest ratio of the province's clerk's time to the owner's under the server's rights.
constexpr double kClerkGoal = 1.2;

// On the local file the audit's reference is the passes alone, on the server the grouped queries.
std::vector<Row> Rows(bool server)
{
    const Op audit = server ? Grouped : Passes;
    // What drawing the run may add to the passes alone; the server's grouped queries are another reference.
    const double auditGoal = server ? 1.2 : 1.05;
    std::vector<Row> rows = {
        {"generate (one transaction)", Generate, Generate, 0, 0},
        {"grouped queries (shell)", Grouped, Grouped, 0, 0},
        {"passes alone (RunAudit)", Passes, audit, 0, 0},
        {"audit, both kinds (dialog)", Audit, audit, auditGoal, 0},
        {"csv + zip (shell)", CsvZip, CsvZip, 0, 0},
        {"Excel导出 of the province", Excel, CsvZip, 2.0, 500},
        {"join (shell)", Join, Join, 0, 0},
        {"数据查询 top, detail tab", Query, Join, 1.0, 0},
        {"select + zip (shell)", SelectZip_, SelectZip_, 0, 0},
        {"上报 .KX of the province", Upload, SelectZip_, 1.0, 0},
        {"备份 .VJ of the province", Backup, SelectZip_, 1.0, 0},
        {"import of the upload (fresh, sh)", ImportUploadFresh, ImportUploadFresh, 0, 0},
        {"收集 .KX (fresh)", CollectFresh, ImportUploadFresh, 1.05, 0},
        {"import (fresh, shell)", ImportFresh, ImportFresh, 0, 0},
        {"恢复 .VJ (fresh)", RestoreFresh, ImportFresh, 1.05, 0},
        {"delete + import of the upload", ImportUploadOver, ImportUploadOver, 0, 0},
        {"收集 .KX (over the rows)", CollectOver, ImportUploadOver, 1.05, 0},
        {"delete + import (over, shell)", ImportOver, ImportOver, 0, 0},
        {"恢复 .VJ (over the rows)", RestoreOver, ImportOver, 1.05, 0},
        {"select of the units (shell)", TreeRef, TreeRef, 0, 0},
        {"unit tree (quick picker)", Tree, TreeRef, 0, 0},
        {"reads of one unit (shell)", FillRef, FillRef, 0, 0},
        {"数据录入 fill, one unit", Fill, FillRef, 1.2, 0},
        {"writes of one unit (shell)", SaveRef, SaveRef, 0, 0},
        {"数据录入 save, one unit", Save, SaveRef, 1.2, 0},
        {"start-up to the main window", Startup, Startup, 0, 0},
        // The whole check of a file that another hand wrote since the program last left it.
        {"start-up, file checked whole", StartupChecked, StartupChecked, 0, 0},
        {"current-unit dialog (登录)", CurrentUnit, CurrentUnit, 0, 0},
    };
    if (!server) return rows;
    rows.insert(rows.begin() + 1, Row{"move onto the server (COPY)", Move, Move, 0, 0});
    // Under the server's rights: the province's clerk against the owner.
    const Row underRights[] = {
        {"start-up, owner (rights)", OwnerStartup, OwnerStartup, 0, 0},
        {"start-up, province's clerk", ClerkStartup, OwnerStartup, kClerkGoal, 0},
        {"unit tree, owner (rights)", OwnerTree, OwnerTree, 0, 0},
        {"unit tree, province's clerk", ClerkTree, OwnerTree, kClerkGoal, 0},
        {"数据录入 save, owner (rights)", OwnerSave, OwnerSave, 0, 0},
        {"数据录入 save, province's clerk", ClerkSave, OwnerSave, kClerkGoal, 0},
        {"audit, owner (rights)", OwnerAudit, OwnerAudit, 0, 0},
        {"audit, province's clerk", ClerkAudit, OwnerAudit, kClerkGoal, 0},
        {"收集 .KX (over), owner (rights)", OwnerCollect, OwnerCollect, 0, 0},
        {"收集 .KX (over), province's clerk", ClerkCollect, OwnerCollect, kClerkGoal, 0},
    };
    rows.insert(rows.end(), std::begin(underRights), std::end(underRights));
    return rows;
}

// The operation's name padded to 30 columns of a terminal, where a Chinese character takes two.
QString Name(const Row& row)
{
    const QString name = QString::fromUtf8(row.name);
    const auto wide = std::count_if(name.begin(), name.end(), [](QChar c) { return c.unicode() >= 0x2E80; });
    return name + QString(std::max<qsizetype>(0, 30 - name.size() - wide), QLatin1Char(' '));
}

// The step in a process of its own, its figures into s under op; false when it failed.
bool TimeStep(Series& s, Op op, const QStringList& args)
{
    const StepResult r = RunStep(args);
    if (r.ms < 0) std::fprintf(stderr, "step %s failed\n", qPrintable(args.join(QLatin1Char(' '))));
    s[op].Add(r);
    return r.ms >= 0;
}

// The steps under the server's rights, the owner's and the province's clerk's in turns (which goes
// first changes with the round): start-up, the unit tree, a save, the audit and the collection of
// the province's upload.
bool RightsRound(const RightsStores& rights, int units, int round, const QString& out, const QString& kx, Series& s)
{
    struct Side {
        const Store& store;
        const QString& role;
        Op startup, tree, save, audit, collect;
    };
    const Side owner{rights.owner, kRightsOwner, OwnerStartup, OwnerTree, OwnerSave, OwnerAudit, OwnerCollect};
    const Side clerk{rights.clerk, kProvinceClerk, ClerkStartup, ClerkTree, ClerkSave, ClerkAudit, ClerkCollect};
    const Side* sides[] = {&owner, &clerk};
    if (round % 2) std::swap(sides[0], sides[1]);
    const auto step = [&](Op op, const QStringList& args) { return TimeStep(s, op, args); };
    for (const auto& [op, name] : {std::pair{&Side::startup, "startup"}, std::pair{&Side::tree, "tree"},
                                   std::pair{&Side::save, "save"}, std::pair{&Side::audit, "audit"}})
        for (const Side* side : sides) {
            QStringList args{QLatin1String(name), side->store.folder};
            if (op == &Side::tree) args << QString::number(units);
            if (!step(side->*op, args)) return false;
        }
    for (const Side* side : sides) {
        const Store target{out + QStringLiteral("/rights-take"), rights.owner.socket,
                           rights.owner.database + QStringLiteral("_take")};
        QDir(target.folder).removeRecursively();
        if (!MakeRightsReceiving(rights.owner, target, side->role) ||
            !step(side->collect, {QStringLiteral("collect"), target.folder, kx}) || !DropDatabase(target))
            return false;
    }
    return true;
}

// One round on the province: every step once, each reference beside its operation; given the local
// file's province, its references once as well, into localSeries; given the stores under the
// server's rights, their steps too.
bool Round(const Province& p, int units, int round, const QString& out, Series& s, const Province* local,
           Series* localSeries, const RightsStores* rights)
{
    QDir().mkpath(out);
    const QString& folder = p.store.folder;
    const auto step = [&](Op op, const QStringList& args) { return TimeStep(s, op, args); };
    References refs(p, out, s);
    std::unique_ptr<References> localRefs;
    if (local) localRefs = std::make_unique<References>(*local, out + QStringLiteral("/local"), *localSeries);
    QDir().mkpath(out + QStringLiteral("/local"));
    const auto reference = [&](Op op) { return refs.Run(op) && (!localRefs || localRefs->Run(op)); };
    const QString kx = out + QStringLiteral("/province.KX"), vj = out + QStringLiteral("/province.VJ");
    if (!step(Passes, {QStringLiteral("passes"), folder}) || !reference(Grouped) ||
        !step(Audit, {QStringLiteral("audit"), folder}) || !reference(CsvZip) ||
        !step(Excel, {QStringLiteral("excel"), folder, out + QStringLiteral("/excel")}) || !reference(Join) ||
        !step(Query, {QStringLiteral("query"), folder}) || !reference(SelectZip_) ||
        !step(Upload, {QStringLiteral("upload"), folder, kx}) || !step(Backup, {QStringLiteral("backup"), folder, vj}) ||
        !reference(TreeRef) || !step(Tree, {QStringLiteral("tree"), folder, QString::number(units)}) ||
        !reference(FillRef) || !step(Fill, {QStringLiteral("fill"), folder}) || !reference(SaveRef) ||
        !step(Save, {QStringLiteral("save"), folder}) || !Sh(p.entry.flagsBack) ||
        !step(StartupChecked, {QStringLiteral("startup"), folder}) || !step(Startup, {QStringLiteral("startup"), folder}) ||
        !step(CurrentUnit, {QStringLiteral("currentunit"), folder}) || !reference(ImportFresh) || !reference(ImportOver) ||
        !reference(ImportUploadFresh) || !reference(ImportUploadOver))
        return false;
    // Each package into a receiving database of its own.
    struct Take {
        Op op;
        const char* step;
        const QString& package;
        bool fresh;
    };
    for (const Take& take : {Take{CollectFresh, "collect", kx, true}, Take{RestoreFresh, "restore", vj, true},
                             Take{CollectOver, "collect", kx, false}, Take{RestoreOver, "restore", vj, false}}) {
        const Store target{out + QStringLiteral("/take"), p.store.socket, p.store.database + QStringLiteral("_take")};
        QDir(target.folder).removeRecursively();
        if (!MakeReceiving(p.store, target, take.fresh) ||
            !step(take.op, {QLatin1String(take.step), target.folder, take.package}) || !DropDatabase(target))
            return false;
    }
    if (rights && !RightsRound(*rights, units, round, out, kx, s)) return false;
    QDir(out).removeRecursively();
    return true;
}

// of it), its rows as csv files for the shell, the rounds. On the server, local holds the local
// file's references of the first round.
bool Size(const QTemporaryDir& dir, int units, int rounds, const QString& socket, Series& s, Series& local)
{
    Province file{{dir.filePath(QStringLiteral("p%1").arg(units)), {}, {}}, {}, {}};
    s.assign(kOps, {});
    local.assign(kOps, {});
    const StepResult generated = RunStep({QStringLiteral("generate"), file.store.folder, QString::number(units)});
    s[Generate].Add(generated);
    if (generated.ms < 0 || !PrepareReferences(file)) return false;
    Province server{{dir.filePath(QStringLiteral("pg%1").arg(units)), socket,
                     QStringLiteral("quorvel_province_%1").arg(units)},
                    {},
                    {}};
    const bool onServer = !socket.isEmpty();
    if (onServer) {
        if (!DropDatabase(server.store) ||
            !Sh(PsqlLine(socket, QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE ") + server.store.database)) ||
            !MakeServerFolder(file.store.folder, server.store))
            return false;
        const StepResult move = RunStep({QStringLiteral("topg"), server.store.folder, Db(file.store.folder)});
        s[Move].Add(move);
        if (move.ms < 0 || !PrepareReferences(server)) return false;
    }
    RightsStores rights;
    if (onServer && !MakeRightsStores(server.store, dir.filePath(QStringLiteral("rights%1").arg(units)), rights))
        return false;
    const Province& p = onServer ? server : file;
    for (int i = 0; i < rounds; ++i)
        if (!Round(p, ShapeOfProvince(units).Units(), i, dir.filePath(QStringLiteral("round%1-%2").arg(units).arg(i)), s,
                   onServer && i == 0 ? &file : nullptr, &local, onServer ? &rights : nullptr))
            return false;
    for (const Province* q : {&file, &server})
        for (const QString& made : {q->store.folder, q->csvs})
            if (!made.isEmpty()) QDir(made).removeRecursively();
    return !onServer || (DropDatabase(server.store) && DropDatabase(rights.owner));
}

void PrintSize(int units, int rounds, bool server, const Series& s, const Series& local)
{
    const ProvinceShape shape = ShapeOfProvince(units);
    std::printf("\n%d units (%d reporting, %d summary)%s, median of %d rounds\n", shape.Units(), shape.reporting,
                shape.Summary(), server ? " on PostgreSQL" : "", rounds);
    std::printf("%-30s %9s %9s %7s %9s %7s %-22s%s\n", "operation", "ms", "ref ms", "ratio", "peak MB", "gap ms", "goal",
                server ? "  local file's ref ms" : "");
    for (const Row& row : Rows(server)) {
        const StepSeries& own = s[row.op];
        const qint64 ms = Median(own.ms), ref = Median(s[row.reference].ms);
        const double ratio = double(ms) / std::max<qint64>(ref, 1);
        QString goal;
        if (row.goal > 0)
            goal = QStringLiteral("<=%1x %2")
                       .arg(row.goal)
                       .arg(ratio <= row.goal ? QStringLiteral("met") : QStringLiteral("MISSED"));
        if (IsUnitChoice(row.op))
            goal = QStringLiteral("<=%1 ms %2")
                       .arg(kUnitChoiceGoalMs)
                       .arg(ms <= kUnitChoiceGoalMs ? QStringLiteral("met") : QStringLiteral("MISSED"));
        if (row.memoryGoal > 0)
            goal += QStringLiteral(", <%1 MB %2")
                        .arg(row.memoryGoal)
                        .arg(own.mb < row.memoryGoal ? QStringLiteral("met") : QStringLiteral("MISSED"));
        // The longest gap between the window's events during the run, as the clerk sees it.
        QString gap = QStringLiteral("-");
        if (!own.gapMs.empty()) {
            const qint64 longest = Median(own.gapMs);
            gap = QString::number(longest);
            goal += QStringLiteral("%1gap <=%2 ms %3")
                        .arg(goal.isEmpty() ? QString() : QStringLiteral(", "))
                        .arg(kGapGoalMs)
                        .arg(longest <= kGapGoalMs ? QStringLiteral("met") : QStringLiteral("MISSED"));
        }
        const QString peak = own.mb > 0 ? QString::number(own.mb, 'f', 0) : QStringLiteral("-");
        // Where the server's reference is the reference, the local file's beside it.
        QString localRef;
        if (server && IsReference(row.op) && !local[row.op].ms.empty())
            localRef = QStringLiteral("  %1").arg(Median(local[row.op].ms), 9);
        std::printf("%s %9lld %9lld %7.2f %9s %7s %-22s%s\n", qPrintable(Name(row)), ms, ref, ratio, qPrintable(peak),
                    qPrintable(gap), qPrintable(goal), qPrintable(localRef));
    }
    std::fflush(stdout);  // a long run shows each size as it is done
}

// log(t2/t1)/log(n2/n1) of each operation's median; 1 is linear in the units. On the server each
// operation is held to growing no faster than the goal.
void PrintGrowth(int n1, int n2, bool server, const Series& a, const Series& b)
{
    constexpr double kServerGrowthGoal = 1.3;
    std::printf("\ngrowth exponent from %d to %d units (1: linear)\n", n1, n2);
    for (const Row& row : Rows(server)) {
        const double t1 = std::max<qint64>(Median(a[row.op].ms), 1), t2 = std::max<qint64>(Median(b[row.op].ms), 1);
        const double exponent = std::log(t2 / t1) / std::log(double(n2) / n1);
        QString goal;
        if (row.op == Startup)
            goal = QStringLiteral("<=%1 %2").arg(kStartupGrowthGoal).arg(exponent <= kStartupGrowthGoal ? "met" : "MISSED");
        else if (server && !IsReference(row.op))
            goal = QStringLiteral("<=%1 %2").arg(kServerGrowthGoal).arg(exponent <= kServerGrowthGoal ? "met" : "MISSED");
        else if (exponent > 1.1)
            goal = QStringLiteral("faster than linear");
        std::printf("%s %6.2f  %s\n", qPrintable(Name(row)), exponent, qPrintable(goal));
    }
}

int Drive(int n1, int n2, int rounds, const QString& socket)
{
    QTemporaryDir dir;
    const bool server = !socket.isEmpty();
    Series first, second, local1, local2;
    if (!Size(dir, n1, rounds, socket, first, local1)) return 1;
    PrintSize(n1, rounds, server, first, local1);
    if (n2 == n1) return 0;
    if (!Size(dir, n2, rounds, socket, second, local2)) return 1;
    PrintSize(n2, rounds, server, second, local2);
    PrintGrowth(ShapeOfProvince(n1).Units(), ShapeOfProvince(n2).Units(), server, first, second);
    return 0;
}

// The run on a throw-away PostgreSQL server of the bench's own, removed however the run ends.
int DriveOnServer(int n1, int n2, int rounds)
{
    const PgServerScope server;
    const QString socket = StartPgServerOrSayWhy();
    if (socket.isEmpty()) return 1;
    qputenv("PGUSER", kPgServerSuperuser.toUtf8());
    return Drive(n1, n2, rounds, socket);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString step = args.value(0);
    if (const int status = StepFromArguments(args); status >= 0) return status;
    const bool server = step == QLatin1String("postgresql");
    const QStringList sizes = server ? args.mid(1) : args;
    const int n1 = sizes.isEmpty() ? 500 : sizes[0].toInt(), n2 = sizes.size() < 2 ? n1 * 10 : sizes[1].toInt();
    const int rounds = sizes.size() < 3 ? 3 : sizes[2].toInt();
    if (n1 < 5 || n2 < 5 || rounds < 1) {
        std::fprintf(stderr, "usage: quorvel-bench-province [postgresql] [units [units2 [rounds]]]\n");
        return 2;
    }
    return server ? DriveOnServer(n1, n2, rounds) : Drive(n1, n2, rounds, QString());
}
