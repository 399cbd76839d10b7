#pragma once
#include "SystemClock.h"
#include "platform/MessageBox.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

// The day the program's clock shows in tests (a fixed clock: a test never reads the machine's date).
inline const QDate kTestDay(2026, 5, 20);

// A fresh program folder for each test: QUORVEL_HOME points at a temporary folder holding a
// main.ini, the program-wide variables start from nothing, the clock shows kTestDay, 09:30:15,
// and message boxes are recorded.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString Home() const { return dir_->path(); }
    QString PathIn(const QString& relative) const { return dir_->path() + QLatin1Char('/') + relative; }
    // Writes main.ini with the given text, as UTF-8, or as GBK when gbk is true.
    void WriteIni(const QString& text, bool gbk = false);
    void WriteFile(const QString& relative, const QByteArray& bytes);
    // Copies a file that ships in programdir/ to the same place in the program folder.
    void CopyShipped(const QString& relative);
    QByteArray ReadFile(const QString& relative) const;
    // Today's error log, decoded from GBK; empty when there is none.
    QString ErrorLogText() const;
    // Creates an empty database, runs the statements, and opens it as the program's connection of
    // the given kind: 0 directly (db/<name>.db), 1 (SQL Server) and 2 (Oracle) through ODBC, with
    // the SQLite ODBC driver standing in for the server's driver, and 3 a fresh database on the
    // test PostgreSQL server (the statements as ForPostgreSql gives them; the test is skipped on a
    // machine without the server).
    void CreateDatabase(const QString& name = QStringLiteral("Quorvel"), const QStringList& statements = {}, int kind = 0);
    // Settings for kind 0 on the given database name, as InitParam would leave them.
    void UseLocalDatabase(const QString& name = QStringLiteral("Quorvel"));
    // Settings for server kind 1 or 2 whose connection reaches a SQLite file through the test
    // ODBC driver; gives that file's path.
    QString UseOdbcDatabase(int kind, const QString& name = QStringLiteral("Quorvel"));
    // Settings for kind 3 on a fresh, empty database of the test server, dropped when the test
    // ends; gives its name. Empty, with the test skipped, when the machine has no server.
    QString UsePgDatabase();
    // Runs one statement through the gateway; the test fails when the database refuses it.
    static void Exec(const QString& sql);
    // Every row of a query, its columns joined with "|" (NULL as "<null>").
    static QStringList Rows(const QString& sql);

    RecordingPresenter messages;
    // The role that owns a database UsePgDatabase makes, and that the program connects as; made on
    // the test server when missing. Empty: the server's superuser.
    QString pgOwner;
    // The name UsePgDatabase gives the database (as an administrator's pages name it); empty: a
    // new name each time.
    QString pgName;
    // The system's calendar clock, at kTestDay 09:30:15 until a test moves it.
    std::optional<ClockAt> clock;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString workingDir_;
    QStringList pgDatabases_;
};

// For suites that run once on each database kind: 0 local, 1 SQL Server and 2 Oracle through ODBC,
// 3 PostgreSQL on the test server.
// INSTANTIATE_TEST_SUITE_P(Kinds, Suite, ::testing::Values(0, 1, 2, 3), DatabaseKindName);
std::string DatabaseKindName(const ::testing::TestParamInfo<int>& info);

// Registers the SQLite ODBC driver under the server kinds' default driver names ("FreeTDS",
// "Oracle") in a private ODBC configuration folder (ODBCSYSINI) for the rest of the process.
void RegisterOdbcTestDriver();

// Texts in test failures read as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// A minimal main.ini with all fourteen colour keys.
QString StandardIni(const QString& dbSection = QString());
