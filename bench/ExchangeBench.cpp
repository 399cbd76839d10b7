// quorvel-bench-exchange [lines [rounds]]: times the package writers (upload .KX, backup .VJ) of a
// summary unit with 100 reporting units against the SQLite shell's select of the same rows into
// files and zip's compression of them. `quorvel-bench-exchange upload|backup <folder> <package>`
// are those steps, each run in a process of its own so that its peak resident memory is its own.
#include "BenchSupport.h"
#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "exchange/PackageWriter.h"
#include "units/NewUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kUnits = 100;
const QString kTop = QStringLiteral("110001");

QString UnitCode(int i) { return QStringLiteral("11%1").arg(i, 3, 10, QLatin1Char('0')) + QStringLiteral("0"); }

// The units, the declaration rows of both kinds and lines detail lines shared by the units, as
// CSV files the shell imports.
void WriteCsvs(const QString& dir, int lines)
{
    QFile units(dir + QStringLiteral("/unit.csv")), fix(dir + QStringLiteral("/fix.csv")),
        detail(dir + QStringLiteral("/detail.csv"));
    units.open(QIODevice::WriteOnly);
    fix.open(QIODevice::WriteOnly);
    detail.open(QIODevice::WriteOnly);
    QTextStream u(&units), f(&fix), d(&detail);
    u << kTop << ",基准主管单位,1,1,,0,1,1\n";
    for (int i = 0; i < kUnits; ++i) {
        u << UnitCode(i) << ",基准单位" << i << ",0,2," << kTop << ",0,1,1\n";
        for (int kind = 0; kind < 2; ++kind)
            for (int pos = 1; pos <= 50; ++pos)
                f << UnitCode(i) << ',' << kind << ',' << pos << ',' << (i * 100 + pos) << ".5,1,2,3,4,5,6,7,8\n";
    }
    for (int n = 1; n <= lines; ++n) {
        // A unit's lines lie together, as a unit's save writes them.
        const int unit = int(qint64(n - 1) * kUnits / lines);
        d << n << ',' << UnitCode(unit) << ',' << (n % 2) << ",资产项目" << n << ',' << (n % 100000) << ".25,"
          << (n % 3) << ",1001,家具,P-" << n << ',' << (n % 9 + 1) << ",清查备注" << n << ',' << (n / 3) % 3 << '\n';
    }
}

QString Import(const QString& db, const QString& csv, const QString& table)
{
    return QStringLiteral("sqlite3 ") + db + QStringLiteral(" '.import --csv ") + csv + QLatin1Char(' ') + table +
           QStringLiteral("'");
}

// The program folder the packages are written from.
bool MakeSource(const QString& dir, const QString& folder)
{
    if (!MakeProgramFolder(folder)) return false;
    const QString db = folder + QStringLiteral("/db/Quorvel.db");
    for (const auto& [csv, table] : {std::pair{QStringLiteral("unit.csv"), QStringLiteral("TBLUNIT")},
                                     std::pair{QStringLiteral("fix.csv"), QStringLiteral("TBLASDE")},
                                     std::pair{QStringLiteral("detail.csv"), QStringLiteral("TBLDETAIL")}})
        if (TimeShell(Import(db, dir + QLatin1Char('/') + csv, table), "is the sqlite3 package installed?") < 0)
            return false;
    return true;
}

int WriteStep(PackageKind kind, const QString& folder, const QString& package)
{
    if (!OpenProgramFolder(folder)) return 1;
    auto top = std::make_shared<CNewUnit>();
    top->SetUnitID(kTop);
    top->SetUnitName(QStringLiteral("基准主管单位"));
    top->SetUnitType(QStringLiteral("1"));
    top->SetGrade(1);
    top->SetFatherID(QString());
    top->SetUnitFlag(0);
    top->SetXCheckFlag(1);
    top->SetSCheckFlag(1);
    PackageSpec spec;
    spec.kind = kind;
    spec.unit = top;
    for (int i = 0; i < kUnits; ++i) spec.units.push_back({UnitCode(i), QStringLiteral("基准单位%1").arg(i)});
    QElapsedTimer t;
    t.start();
    const QString error = WritePackage(spec, package, {});
    const qint64 ms = t.elapsed();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "package failed: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("ms=%lld mb=%.1f\n", ms, VmHwmMb());
    return 0;
}

// The reference: the shell selects the three tables into files, zip compresses them.
QString SelectAndZip(const QString& folder, const QString& out)
{
    const QString db = folder + QStringLiteral("/db/Quorvel.db");
    QString line;
    for (const QString& table : {QStringLiteral("TBLUNIT"), QStringLiteral("TBLASDE"), QStringLiteral("TBLDETAIL")})
        line += QStringLiteral("sqlite3 -separator '|' ") + db + QStringLiteral(" 'select * from ") + table +
                QStringLiteral("' > ") + out + QLatin1Char('/') + table + QStringLiteral(".txt && ");
    return line + QStringLiteral("zip -q -j ") + out + QStringLiteral("/ref.zip ") + out + QStringLiteral("/*.txt");
}

int Drive(int lines, int rounds)
{
    QTemporaryDir dir;
    WriteCsvs(dir.path(), lines);
    const QString source = dir.filePath(QStringLiteral("source"));
    if (!MakeSource(dir.path(), source)) return 1;
    std::vector<qint64> refMs, uploadMs, backupMs;
    double uploadMb = 0, backupMb = 0;
    for (int i = 0; i < rounds; ++i) {
        const QString out = dir.filePath(QStringLiteral("out%1").arg(i));
        QDir().mkpath(out);
        const qint64 ref = TimeShell(SelectAndZip(source, out), "are the sqlite3 and zip packages installed?");
        const StepResult up = RunStep({QStringLiteral("upload"), source, out + QStringLiteral("/p.KX")});
        const StepResult back = RunStep({QStringLiteral("backup"), source, out + QStringLiteral("/p.VJ")});
        if (ref < 0 || up.ms < 0 || back.ms < 0) return 1;
        refMs.push_back(ref);
        uploadMs.push_back(up.ms);
        backupMs.push_back(back.ms);
        uploadMb = std::max(uploadMb, up.mb);
        backupMb = std::max(backupMb, back.mb);
        QDir(out).removeRecursively();
    }
    const qint64 ref = Median(refMs);
    const qint64 rows = qint64(lines) + kUnits * 100 + kUnits + 1;
    PrintHeading(rounds, "rows");
    PrintRow("sqlite3 select + zip -q", rows, refMs, ref, QString());
    PrintRow("upload .KX (WritePackage)", rows, uploadMs, ref, QStringLiteral("%1 MB").arg(uploadMb, 0, 'f', 1));
    PrintRow("backup .VJ (WritePackage)", rows, backupMs, ref, QStringLiteral("%1 MB").arg(backupMb, 0, 'f', 1));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("upload")) return WriteStep(PackageKind::Upload, args[1], args[2]);
    if (args.size() == 3 && args[0] == QLatin1String("backup")) return WriteStep(PackageKind::Backup, args[1], args[2]);
    const int lines = args.isEmpty() ? 1000000 : args[0].toInt();
    const int rounds = args.size() < 2 ? 3 : args[1].toInt();
    if (lines < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: quorvel-bench-exchange [lines [rounds]]\n");
        return 2;
    }
    return Drive(lines, rounds);
}
