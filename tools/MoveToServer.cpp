// quorvel-topg <local database file>: moves a county's local database file onto the PostgreSQL
// database that main.ini of the program folder names ([db] DBType=postgresql), which must hold no
// rows: every table and row of the file, in one transaction (db/ServerMove.h). Prints each table
// with its rows; a refusal leaves the server database as it was and ends with exit code 1.
#include "appcore/Globals.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/ServerMove.h"
#include "platform/CommandLine.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = ParseCommandLine(
        app, QStringLiteral("Moves a local database file onto the empty PostgreSQL database that main.ini of the "
                            "program folder names."),
        {{QStringLiteral("file"), QStringLiteral("the local database file, e.g. db/Quorvel.db"), QString()}});
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: quorvel-topg <local database file, e.g. db/Quorvel.db>\n");
        return 2;
    }
    const QString file = QFileInfo(args.first()).absoluteFilePath();
    if (const QString problem = PrepareUserProgramFolder(); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(problem));
        return 1;
    }
    InitParam();
    // Only a server is opened: the move refuses any other target before touching it.
    if (CurrentDialect().takesLocalFileMove && !gDBTable.OpenDB()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(gDBTable.OpenProblem().isEmpty() ? gErrMsg : gDBTable.OpenProblem()));
        return 1;
    }
    const ServerMove move = MoveToServer(file, [](const QString& table, qint64 rows) {
        std::printf("%s：%lld行\n", qUtf8Printable(table), static_cast<long long>(rows));
        std::fflush(stdout);
    });
    gDBTable.CloseDB();
    if (!move.refusal.isEmpty()) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(move.refusal));
        return 1;
    }
    for (const QString& left : move.left) std::printf("没有迁移（不含数据）：%s\n", qUtf8Printable(left));
    std::printf("迁移完成：%zu个表\n", move.tables.size());
    return 0;
}
