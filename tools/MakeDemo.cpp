// quorvel-mkdemo <folder>: makes <folder> a program folder for trying Quorvel out. Files the
// folder already has are kept (settings and entered figures survive a second run); the database
// is filled only when it is new.
#include "appcore/Globals.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/DemoData.h"
#include "platform/CommandLine.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {
bool CopyMissing(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString relative = QDir(from).relativeFilePath(src);
        if (relative.startsWith(QLatin1String("demo/"))) continue;  // the installed demo data itself
        const QString dst = to + QLatin1Char('/') + relative;
        if (QFileInfo::exists(dst)) continue;
        QDir().mkpath(QFileInfo(dst).absolutePath());
        if (!QFile::copy(src, dst)) return false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = ParseCommandLine(
        app, QStringLiteral("Makes a program folder for trying Quorvel out: the shipped files and a database with "
                            "the inventory system's demo units and figures."),
        {{QStringLiteral("folder"), QStringLiteral("the program folder to make"), QString()}});
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: quorvel-mkdemo <folder>\n");
        return 2;
    }
    const QString folder = QDir(args.first()).absolutePath();
    // Installed, the shipped files and the demo data are the package's; in a build, the source tree's.
    const QString shipped = ShippedFolder();
    const QString programFiles = shipped.isEmpty() ? QStringLiteral(QUORVEL_SOURCE_DIR "/programdir") : shipped;
    const QString demoData =
        shipped.isEmpty() ? QStringLiteral(QUORVEL_SOURCE_DIR "/tests/fixtures") : shipped + QStringLiteral("/demo");
    const QString db = folder + QStringLiteral("/db/Quorvel.db");
    const bool fresh = !QFileInfo(db).exists() || QFileInfo(db).size() == 0;
    if (!CopyMissing(programFiles, folder)) {
        std::fprintf(stderr, "cannot copy the program files into %s\n", qPrintable(folder));
        return 1;
    }
    if (!fresh) return 0;

    qputenv("QUORVEL_HOME", folder.toLocal8Bit());
    InitParam();
    if (!gDBTable.OpenDB()) {
        std::fprintf(stderr, "%s\n", qPrintable(gErrMsg));
        return 1;
    }
    const QString failure = LoadDemoData({folder + QStringLiteral("/Script/Rpt/CreateTableLocalQV.sql"),
                                          demoData + QStringLiteral("/framework_tables.sql"),
                                          demoData + QStringLiteral("/inventory_demo.sql"),
                                          demoData + QStringLiteral("/demo_declared_units.sql")});
    gDBTable.CloseDB();
    if (!failure.isEmpty()) {
        QFile::resize(db, 0);  // a half-filled demo would be filled again next time
        std::fprintf(stderr, "demo data refused: %s\n", qPrintable(failure));
        return 1;
    }
    // The demo proposes the top unit of its tree at the first start.
    SetMainIniValue(kIniCurrUnit, QStringLiteral("1101"));
    std::printf("demo program folder ready: %s\n", qPrintable(folder));
    return 0;
}
