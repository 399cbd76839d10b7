/*
 * Builds an upgrade package and an old installation in a temporary folder, runs the upgrade on
 * them in process and reads back what it left. SetUp writes the package once and then calls
 * MakeInstallation, which a test can call again to get back to the old state between runs. In,
 * Write, Read and MakeDatabaseIn take paths relative to the temporary folder, while MakeDatabase,
 * Value and Count need the full path. The installed path and version are user settings, not files
 * in that folder, so MakeInstallation saves them and TearDown blanks them.
 */
#pragma once
#include "ProgramFolderFixture.h"
#include "platform/SingleInstance.h"
#include "platform/UserSettings.h"
#include "upgrade/UpgradeRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <utility>
#include <vector>

// The fixture hands the same view to each Run, so steps accumulate over several runs in one test,
// while caption holds just the latest.
class RecordingView : public UpgradeView {
public:
    void SetCaption(const QString& c) override { caption = c; }
    void SetStep(int value, const QString& status) override { steps.push_back({value, status}); }
    QString caption;
    std::vector<std::pair<int, QString>> steps;
};

// A package of version 2026120101 (after 20261101) with a program file and a template, and an
// installation of 20261101 whose system database lists two local report databases, Quorvel the
// current one.
class UpgradeRunTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        ASSERT_TRUE(work_.isValid());
        for (const char* d : {"pkg/sp/rpt/ReportCell", "desktop", "menu"}) QDir().mkpath(In(QString::fromLatin1(d)));
        // PreviousV has to match the UpgradeVersion that MakeInstallation saves, here 20261101.
        Write(QStringLiteral("pkg/Version.ini"), "[V]\nVersion=2026120101\n[PreviousV]\nVersion=20261101\n");
        Write(QStringLiteral("pkg/sp/rpt/Quorvel"), "new program");
        Write(QStringLiteral("pkg/sp/rpt/ReportCell/1.cll"), "new template");
        MakeInstallation();
    }
    // The installation as it was before any upgrade.
    void MakeInstallation()
    {
        // Dropping the whole folder also clears staged files, a journal and changed databases from
        // an earlier run; pkg, desktop and menu stay as they are.
        QDir(In(QStringLiteral("inst"))).removeRecursively();
        for (const char* d : {"inst/ReportCell", "inst/script/Rpt", "inst/db", "inst/Cell", "inst/InI", "inst/Pic"})
            QDir().mkpath(In(QString::fromLatin1(d)));
        Write(QStringLiteral("inst/Quorvel"), "old program");
        Write(QStringLiteral("inst/ReportCell/1.cll"), "old template");
        Write(QStringLiteral("inst/main_access.ini"), "x");
        Write(QStringLiteral("inst/keep.txt"), "kept");
        SaveUserSetting(QStringLiteral("AppPath"), In(QStringLiteral("inst")));
        SaveUserSetting(QStringLiteral("UpgradeVersion"), QStringLiteral("20261101"));
        // Values follow the column order of sysset: Active is 1 for Quorvel and 0 for Second,
        // ConnType is 3, and ServerSource is the database's file name in inst/db without ".db".
        ListDatabases({QStringLiteral("(0, 1, 3, 'local', 'Quorvel', '', null)"),
                       QStringLiteral("(0, 0, 3, 'local', 'Second', '', null)")});
        MakeDatabaseIn(QStringLiteral("inst/db/Quorvel.db"), {QStringLiteral("create table t (a int)")});
        MakeDatabaseIn(QStringLiteral("inst/db/Second.db"), {QStringLiteral("create table t (a int)")});
    }
    // The installation's system database with these rows of sysset alone.
    void ListDatabases(const QStringList& rows)
    {
        // Without this, a second call would open the existing file and "create table sysset" would
        // fail.
        QFile::remove(In(QStringLiteral("inst/db/sys.db")));
        QStringList statements{QStringLiteral("create table sysset (SysModule int, Active int, ConnType int, "
                                              "ServerName text, ServerSource text, UserName text, UserPwd text)")};
        for (const QString& row : rows) statements << QStringLiteral("insert into sysset values ") + row;
        MakeDatabaseIn(QStringLiteral("inst/db/sys.db"), statements);
    }
    // The installation's main.ini: its [db] section, whose kind its listed databases of ConnType 3 are.
    void WriteDbSection(const QString& keys) { Write(QStringLiteral("inst/main.ini"), "[db]\n" + keys.toUtf8()); }
    void TearDown() override
    {
        SaveUserSetting(QStringLiteral("AppPath"), QString());
        SaveUserSetting(QStringLiteral("UpgradeVersion"), QString());
        ReleaseSingleInstance();
        ProgramFolderTest::TearDown();
    }
    QString In(const QString& rel) const { return work_.path() + QLatin1Char('/') + rel; }
    // Creates missing parent folders and replaces existing content. A failed assertion leaves only
    // this function, so the caller carries on.
    void Write(const QString& rel, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(In(rel)).absolutePath());
        QFile f(In(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A missing file and an empty one both give an empty array.
    QByteArray Read(const QString& rel) const
    {
        QFile f(In(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // An existing file is kept and the statements are applied to it, so a test can add a table to
    // a database made earlier.
    static void MakeDatabase(const QString& file, const QStringList& statements, const QString& conn = QStringLiteral("mk"))
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            for (const QString& s : statements) ASSERT_TRUE(QSqlQuery(db).exec(s)) << s.toStdString();
            db.close();
        }
        // Qt wants no QSqlDatabase or query still using the connection at this point, hence the
        // inner block.
        QSqlDatabase::removeDatabase(conn);
    }
    void MakeDatabaseIn(const QString& rel, const QStringList& statements) { MakeDatabase(In(rel), statements); }
    // The first value of a query; invalid when the query fails.
    static QVariant Value(const QString& file, const QString& sql)
    {
        QVariant v;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("value"));
            db.setDatabaseName(file);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(sql) && q.next()) v = q.value(0);
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("value"));
        return v;
    }
    // Tells a missing table from an empty one: a count(*) on tally gives -1 before the script
    // created it, 0 when it has no rows and 1 after one insert.
    static int Count(const QString& file, const QString& sql)
    {
        const QVariant v = Value(file, sql);
        return v.isValid() ? v.toInt() : -1;
    }
    // Files an unfinished run leaves in the installation: staged and replaced files, the journal.
    QStringList Leftovers() const
    {
        QStringList found;
        for (QDirIterator it(In(QStringLiteral("inst")), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString f = it.next();
            // Matches name endings, so Quorvel.upgrade-new counts but Quorvel.upgrade-new.AbCdEf
            // does not.
            if (f.endsWith(QLatin1String(".upgrade-new")) || f.endsWith(QLatin1String(".upgrade-old")) ||
                f.endsWith(QLatin1String("/UpgradeJournal.json")))
                found << f;
        }
        return found;
    }
    bool Run(UpgradeSteps steps = {})
    {
        UpgradeRun run(In(QStringLiteral("pkg")), view,
                       {In(QStringLiteral("desktop")), In(QStringLiteral("menu")), QString()}, std::move(steps));
        return run.Run();
    }

    QTemporaryDir work_;
    RecordingView view;
};

