// Times the unit operations that large provincial trees make slow, on generated trees of two
// sizes, and prints the growth between them: about 5 for an operation linear in the units.
#include "appcore/Globals.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/DemoData.h"
#include "db/RefCaches.h"
#include "db/SqliteStatement.h"
#include "cell/CellBook.h"
#include "cell/io/CellTemplate.h"
#include "platform/MessageBox.h"
#include "sheets/DeclarationFill.h"
#include "sheets/SheetLayout.h"
#include "unitpickers/QuickUnitPicker.h"
#include "unitpickers/UnitNodeTree.h"
#include "unitpickers/UnitPicker.h"
#include "units/UnitData.h"
#include "units/UnitGlobals.h"
#include "units/UnitTree.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

// The unit tree of a picker, found by its name as the help finds it.
UnitNodeTree* TreeOf(const QObject& picker) { return picker.findChild<UnitNodeTree*>(QStringLiteral("TreUnit")); }

const QString kTop = QStringLiteral("900000001");
// The largest growth exponent an operation may show between the sizes.
constexpr double kGrowthGoal = 1.15;
const QString kBig = QStringLiteral("900000011");  // the summary unit with N/5 direct children

struct Unit {
    QString id, type, father;
    int grade;
};

QString Code(int n, bool summary) { return QStringLiteral("9%1%2").arg(n, 7, 10, QLatin1Char('0')).arg(summary ? 1 : 0); }

// A top unit over a summary unit with n/5 reporting units, and 20 summary units with 20 summary
// units each, below which the rest lie at levels 3 and 4 (every sixth a summary unit of five).
std::vector<Unit> Tree(int n)
{
    std::vector<Unit> units{{kTop, "1", QString(), 0}, {kBig, "1", kTop, 1}};
    int next = 2;
    for (int i = 0; i < n / 5; ++i) units.push_back({Code(next++, false), "0", kBig, 2});
    std::vector<QString> level2;
    for (int a = 0; a < 20; ++a) {
        const QString aId = Code(next++, true);
        units.push_back({aId, "1", kTop, 1});
        for (int b = 0; b < 20; ++b) {
            level2.push_back(Code(next++, true));
            units.push_back({level2.back(), "1", aId, 2});
        }
    }
    for (int k = 0; static_cast<int>(units.size()) < n; ++k) {
        const QString& parent = level2[k % level2.size()];
        if (k % 6 == 0 && static_cast<int>(units.size()) + 6 <= n) {
            const QString c = Code(next++, true);
            units.push_back({c, "1", parent, 3});
            for (int i = 0; i < 5; ++i) units.push_back({Code(next++, false), "0", c, 4});
        } else {
            units.push_back({Code(next++, false), "0", parent, 3});
        }
    }
    return units;
}

bool Fill(const std::vector<Unit>& units)
{
    QSqlDatabase db = DBTable::Connection();
    db.transaction();
    QSqlQuery q(db);
    q.exec(QStringLiteral("DELETE FROM Unit"));
    QSqlQuery unit(db), inventory(db), asde(db), detail(db);
    unit.prepare(QStringLiteral("INSERT INTO TBLUNIT VALUES(?,?,?,?,?,?,?,?)"));
    inventory.prepare(QStringLiteral("INSERT INTO Unit(UnitID,UnitName,UnitType,Grade,CGrade,FatherID,IsValid) VALUES(?,?,?,?,?,?,1)"));
    asde.prepare(QStringLiteral("INSERT INTO TBLASDE(UNITID,RPTTYPE,PJPOS,BOOKVALUE,VERDPL) VALUES(?,0,?,?,?)"));
    detail.prepare(QStringLiteral("INSERT INTO TBLDETAIL(PJID,UNITID,RPTTYPE,PJNAME,DPMONEY,PALTYPE,DPLTYPE) VALUES(1,?,0,'item',10,'1',1)"));
    int i = 0;
    for (const Unit& u : units) {
        const QVariant father = u.father.isEmpty() ? QVariant() : QVariant(u.father);
        const QString name = QStringLiteral("单位") + u.id;
        const QVariant flag = i % 3 == 2 ? QVariant() : QVariant(i % 3);
        for (const QVariant& v : {QVariant(u.id), QVariant(name), QVariant(u.type), QVariant(u.grade), father, flag, flag, flag})
            unit.addBindValue(v);
        if (!unit.exec()) return false;
        for (const QVariant& v : {QVariant(u.id), QVariant(name), QVariant(u.type), QVariant(u.grade), QVariant(u.grade), father})
            inventory.addBindValue(v);
        if (!inventory.exec()) return false;
        if (u.type == QLatin1String("0")) {
            for (const char* pos : {"1", "2", "16"}) {
                for (const QVariant& v : {QVariant(u.id), QVariant(QString::fromLatin1(pos)), QVariant(100 + i % 7), QVariant(i % 5)})
                    asde.addBindValue(v);
                if (!asde.exec()) return false;
            }
            detail.addBindValue(u.id);
            if (!detail.exec()) return false;
        }
        ++i;
    }
    return db.commit();
}

struct Timing {
    const char* name;
    std::function<bool()> run;
    std::function<bool()> prepare = {};  // before each run, not timed; false stops the operation
};

// An operation of a few milliseconds is timed over as many runs as last this long together, so
// that the timer's grain and the processor's changes of speed weigh little on its figure.
constexpr double kBatchSeconds = 0.05;
// Batches per operation; the quickest batch's mean counts.
constexpr int kBatches = 5;

double Seconds(const std::function<bool()>& run, bool& ok)
{
    QElapsedTimer t;
    t.start();
    ok = run();
    return t.nsecsElapsed() / 1e9;
}

// The mean seconds of a run over one batch, negative when a run or its preparation failed.
double Batch(const Timing& op)
{
    double total = 0;
    int runs = 0;
    do {
        if (op.prepare && !op.prepare()) return -1;
        bool ok = false;
        total += Seconds(op.run, ok);
        if (!ok) return -1;
        ++runs;
    } while (total < kBatchSeconds);
    return total / runs;
}

// The local database file as it stands, kept in memory, put back before each run of an operation
// that changes it: every run then finds the same rows.
class DatabaseCopy {
public:
    DatabaseCopy() = default;
    DatabaseCopy(const DatabaseCopy&) = delete;
    DatabaseCopy& operator=(const DatabaseCopy&) = delete;
    ~DatabaseCopy() { sqlite3_close(copy_); }

    bool Restore()
    {
        sqlite3* live = SqliteStatement::HandleOf(DBTable::Connection());
        if (!live) return false;
        if (!copy_) {
            if (sqlite3_open(":memory:", &copy_) != SQLITE_OK) return false;
            return Copy(live, copy_);
        }
        return Copy(copy_, live);
    }

private:
    static bool Copy(sqlite3* from, sqlite3* to)
    {
        sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
        if (!backup) return false;
        const int stepped = sqlite3_backup_step(backup, -1);
        return sqlite3_backup_finish(backup) == SQLITE_OK && stepped == SQLITE_DONE;
    }

    sqlite3* copy_ = nullptr;
};

QTreeWidgetItem* NodeOf(UnitNodeTree& tree, const QString& code) { return tree.Find(UnitNodeTree::KeyOf(code)); }

// A tree of every unit without looks, shown and expanded as a user sees it.
std::unique_ptr<UnitNodeTree> ShownTree(const std::vector<Unit>& units)
{
    auto tree = std::make_unique<UnitNodeTree>();
    for (const Unit& u : units)
        tree->Add(u.father.isEmpty() ? QString() : UnitNodeTree::KeyOf(u.father), UnitNodeTree::KeyOf(u.id), u.id);
    tree->resize(400, 600);
    tree->show();
    tree->expandAll();
    QCoreApplication::processEvents();
    return tree;
}

// The operations in the order they run: the deletion last, since its last run leaves the declarations empty.
std::vector<Timing> Operations(const std::vector<Unit>& units)
{
    const QString someChild = units[2].id;  // a reporting unit of the big level
    auto shown = std::make_shared<std::unique_ptr<UnitNodeTree>>();
    auto database = std::make_shared<DatabaseCopy>();
    return {
        {"synchronisation into a full unit table", [] {
             QString refusal;
             return SyncTblUnit(refusal);
         }},
        {"reporting units below the top unit",
         [] {
             SubUnitArray found;
             return GetSubUnit(found, kTop, 99, QStringLiteral("0")) && !found.empty();
         }},
        {"reporting units below a big summary unit",
         [n = units.size()] {
             SubUnitArray found;
             return GetSubUnit(found, kBig, 99, QStringLiteral("0")) && found.size() == n / 5;
         }},
        {"declaration fill of the top unit",
         [] {
             CellBook book;
             if (!LoadCellTemplate(book, QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/") + SBFixSheet::TemplatePath(0)))
                 return false;
             return gdxzOut(book, 0, kTop, {}, QStringLiteral("汇总"), SheetUnit{kTop, QStringLiteral("汇总")});
         }},
        {"moving down into a level of N/5 units",
         [] {
             UnitPicker& picker = UnitPicker::Instance();
             picker.SetInitValue(UnitPickerMode{.multiSelect = true, .childChecksParent = true, .checkCascades = true});
             picker.Load();
             QTreeWidgetItem* node = NodeOf(*TreeOf(picker), kBig);
             if (!node) return false;
             TreeOf(picker)->Select(node);
             picker.MoveDown();
             return gSelUnits.UBound() > 1 && gSelUnits[1]->UnitID().toString() == kBig;
         }},
        // The head unit's box: the check travels to all N/5 units and from the tree to the list.
        {"ticking one box in the tree, level of N/5 units",
         [someChild] {
             UnitPicker& picker = UnitPicker::Instance();
             QTreeWidgetItem* head = NodeOf(*TreeOf(picker), kBig);
             if (!head) return false;
             UnitNodeTree::SetChecked(head, !UnitNodeTree::IsChecked(head));
             return UnitNodeTree::IsChecked(NodeOf(*TreeOf(picker), someChild)) == UnitNodeTree::IsChecked(head) &&
                    picker.ListBook()->GetCellDouble(1, 3, 0) == (UnitNodeTree::IsChecked(head) ? 1 : 0);
         }},
        {"ticking one box in the list, level of N/5 units",
         [] {
             UnitPicker& picker = UnitPicker::Instance();
             if (!picker.ListBook()->UserToggleCheck(1, 2, 0)) return false;
             return picker.ListBook()->GetCellDouble(1, 3, 0) == picker.ListBook()->GetCellDouble(1, 2, 0);
         }},
        {"the current-unit dialog's whole tree",
         [n = units.size()] {
             QuickUnitPicker::Instance().Load();
             return TreeOf(QuickUnitPicker::Instance())->Nodes().size() == n;
         }},
        // The events that follow let the view lay the tree out and draw it.
        {"colouring the nodes of a shown, expanded tree",
         [shown] {
             (*shown)->SetNodeLook();
             QCoreApplication::processEvents();
             return !NodeOf(**shown, kBig)->icon(0).isNull();
         },
         [shown, &units] {
             shown->reset();
             *shown = ShownTree(units);
             return true;
         }},
        // Each run on the rows as they stood before the first.
        {"deleting the top unit's data",
         [] {
             QString why;
             return DelUnit(kTop, why);
         },
         [database] { return database->Restore(); }},
    };
}

// Runs the operations on a fresh database of n units (only those whose names hold only, when
// given); the seconds per operation, negative when the operation failed.
std::vector<double> Measure(int n, const QString& only, std::vector<const char*>& names)
{
    QTemporaryDir dir;
    qputenv("QUORVEL_HOME", dir.path().toLocal8Bit());
    ResetUnitGlobals();
    gIniFile = dir.path() + QStringLiteral("/main.ini");
    {
        QFile ini(gIniFile);
        ini.open(QIODevice::WriteOnly);
        ini.write("[WindowInfo]\r\nCellBorderColor=192,192,192\r\nCellErrBorderColor=255,0,0\r\nCellForeColor=0,0,0\r\n"
                  "CellReadOnlyColor=236,233,216\r\nCellWndBkColor=255,255,255\r\nCellFixedColor=212,208,200\r\n"
                  "CellGridLineColor=192,192,192\r\nFgColor=0,0,128\r\nCellCollectFontColor=255,0,0\r\n"
                  "CellDefaultFontColor=0,0,0\r\nCellBKColor1=255,255,255\r\nCellBKColor2=255,255,225\r\n"
                  "CellBKColor4=225,255,225\r\nCellBKColor8=225,235,255\r\n");
    }
    QDir(dir.path()).mkpath(QStringLiteral("db"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(dir.path() + QStringLiteral("/db/Bench.db"));
        db.open();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    gDBType = 0;
    gDBName = QStringLiteral("Bench");
    std::vector<double> seconds;
    if (!gDBTable.OpenDB()) {
        std::fprintf(stderr, "cannot open the database: %s\n", qPrintable(gErrMsg));
        return seconds;
    }
    const QString loaded =
        LoadDemoData({QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/Script/Rpt/CreateTableLocalQV.sql"),
                      QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures/framework_tables.sql"),
                      QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures/inventory_demo.sql")});
    const std::vector<Unit> units = Tree(n);
    if (!loaded.isEmpty() || !Fill(units)) {
        std::fprintf(stderr, "cannot fill the database: %s\n", qPrintable(loaded));
        return seconds;
    }
    ReadWindowColours();
    InitReportSet();
    InitGlobalSysConfig();
    SetCurrentUnit(kTop);

    RecordingPresenter messages;  // no box may wait for an answer
    names.clear();
    for (const Timing& op : Operations(units)) {
        // An operation left out runs once, untimed, for those after it to find what it leaves.
        if (!only.isEmpty() && !QString::fromUtf8(op.name).contains(only)) {
            if (op.prepare) op.prepare();
            op.run();
            continue;
        }
        double best = -1;
        for (int i = 0; i < kBatches; ++i) {
            const double s = Batch(op);
            if (s < 0) {
                best = -1;
                break;
            }
            if (best < 0 || s < best) best = s;
        }
        names.push_back(op.name);
        seconds.push_back(best);
    }
    for (const auto& box : messages.boxes) std::fprintf(stderr, "message: %s\n", qPrintable(box.text));
    gDBTable.CloseDB();
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Two sizes may be given instead of 10,000 and 50,000, and the rounds whose medians are taken.
    const int small = argc > 2 ? std::atoi(argv[1]) : 10000, large = argc > 2 ? std::atoi(argv[2]) : 50000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    // And a part of the names of the operations to time, for a profile of one.
    const QString only = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();
    if (small < 1000 || large < 1000 || rounds < 1) return 2;
    // A single timing on a shared machine moves by a third, which an exponent magnifies: the sizes
    // take turns, and each operation's median over the rounds is compared.
    std::vector<const char*> names;
    std::vector<std::vector<double>> smallRounds, largeRounds;
    for (int r = 0; r < rounds; ++r) {
        smallRounds.push_back(Measure(small, only, names));
        largeRounds.push_back(Measure(large, only, names));
        if (smallRounds.back().size() != names.size() || largeRounds.back().size() != names.size()) return 1;
    }
    const auto medians = [&names](const std::vector<std::vector<double>>& all) {
        std::vector<double> out;
        for (size_t i = 0; i < names.size(); ++i) {
            std::vector<double> column;
            for (const std::vector<double>& round : all) column.push_back(round[i]);
            std::sort(column.begin(), column.end());
            // A failed operation (negative) in any round stays failed.
            out.push_back(column.front() < 0 ? column.front() : column[column.size() / 2]);
        }
        return out;
    };
    const std::vector<double> a = medians(smallRounds), b = medians(largeRounds);
    if (a.empty()) return 1;
    std::printf("%-50s %12s %12s %8s %8s  %s\n", "operation", qPrintable(QLocale(QLocale::English).toString(small)),
                qPrintable(QLocale(QLocale::English).toString(large)), "growth", "exponent", "goal");
    bool failed = false;
    for (size_t i = 0; i < names.size(); ++i) {
        if (a[i] < 0 || b[i] < 0) {
            std::printf("%-50s %12s\n", names[i], "FAILED");
            failed = true;
            continue;
        }
        const double growth = a[i] > 0 ? b[i] / a[i] : 0.0;
        const double exponent = growth > 0 ? std::log(growth) / std::log(double(large) / small) : 0.0;
        std::printf("%-50s %10.3f s %10.3f s %8.1f %8.2f  <=%.2f %s\n", names[i], a[i], b[i], growth, exponent,
                    kGrowthGoal, exponent <= kGrowthGoal ? "met" : "MISSED");
    }
    std::printf("(growth: seconds at %d units / seconds at %d; %.0f for an operation linear in the units, exponent 1; "
                "quadratic: %.0f, exponent 2)\n",
                large, small, double(large) / small, double(large) * large / small / small);
    return failed ? 1 : 0;
}
