// quorvel-mkdemo <folder>: makes <folder> a program folder for trying Quorvel out. Files the
// folder already has are kept (settings and entered figures survive a second run); the database
// is filled only when it is new.
#include "appcore/Globals.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/DemoData.h"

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
        const QString dst = to + QLatin1Char('/') + QDir(from).relativeFilePath(src);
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvel-mkdemo <folder>\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString source = QStringLiteral(QUORVEL_SOURCE_DIR);
    const QString db = folder + QStringLiteral("/db/Quorvel.db");
    const bool fresh = !QFileInfo(db).exists() || QFileInfo(db).size() == 0;
    if (!CopyMissing(source + QStringLiteral("/programdir"), folder)) {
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
                                          source + QStringLiteral("/tests/fixtures/framework_tables.sql"),
                                          source + QStringLiteral("/tests/fixtures/inventory_demo.sql"),
                                          source + QStringLiteral("/tests/fixtures/demo_declared_units.sql")});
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
