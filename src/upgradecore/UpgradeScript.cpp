#include "upgradecore/UpgradeScript.h"

#include "platform/AnsiText.h"
#include "platform/SqlScript.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

// Progress is kept in the database it describes rather than in the installation: a database that
// several installations list, or one restored from a backup, carries how far it got, and the
// record can be written in the same transaction as the statement.
const QString kProgressTable = QStringLiteral("UpgradeProgress");

bool HasProgressTable(QSqlDatabase& db)
{
    for (const QString& t : db.tables())
        if (t.compare(kProgressTable, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// A statement with values goes through the driver's prepared statement, which on PostgreSQL is
// one of the session (PREPARE, then EXECUTE): the upgrade needs a session of its own across its
// statements, and so runs straight on the server, never through a pooler in transaction mode
// (docs/administration.md).
bool Exec(QSqlDatabase& db, const QString& sql, const QVariantList& values, QString& error)
{
    QSqlQuery q(db);
    bool ok = values.isEmpty() ? q.exec(sql) : q.prepare(sql);
    if (ok && !values.isEmpty()) {
        for (const QVariant& v : values) q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok) error = q.lastError().text();
    return ok;
}

// Makes sure the database has a progress record of the script, at 0 when it is new.
bool StartRecord(QSqlDatabase& db, const UpgradeScript& script, bool exists, QString& error)
{
    if (!HasProgressTable(db) &&
        !Exec(db,
              QStringLiteral("create table ") + kProgressTable +
                  QStringLiteral(" (Script varchar(64) not null primary key, Version varchar(50), Done int not null)"),
              {}, error))
        return false;
    if (exists) return true;
    return Exec(db,
                QStringLiteral("insert into ") + kProgressTable +
                    QStringLiteral(" (Script, Version, Done) values (?, ?, 0)"),
                {script.key, script.version}, error);
}

bool Record(QSqlDatabase& db, const UpgradeScript& script, int done, QString& error)
{
    return Exec(
        db, QStringLiteral("update ") + kProgressTable + QStringLiteral(" set Done = ?, Version = ? where Script = ?"),
        {done, script.version, script.key}, error);
}

// The record, or -1 when there is none.
int RecordedDone(QSqlDatabase& db, const QString& key)
{
    if (!HasProgressTable(db)) return -1;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select Done from ") + kProgressTable + QStringLiteral(" where Script = ?"));
    q.addBindValue(key);
    if (!q.exec() || !q.next()) return -1;
    return q.value(0).toInt();
}

}  // namespace

bool UpgradeScript::Read(QString& error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        error = file + QStringLiteral(": ") + f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    key = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    QString refusal;
    statements = SplitScript(DecodeFileText(bytes), &refusal);
    if (refusal.isEmpty()) return true;
    error = file + QStringLiteral(": ") + refusal;
    return false;
}

OwnConnection::OwnConnection(const QString& driver) : name_(QUuid::createUuid().toString())
{
    db_ = QSqlDatabase::addDatabase(driver, name_);
}

OwnConnection::~OwnConnection()
{
    if (db_.isOpen()) db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

QStringList RecordedVersions(QSqlDatabase& db)
{
    QStringList versions;
    if (!HasProgressTable(db)) return versions;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("select Version from ") + kProgressTable))
        while (q.next()) versions << q.value(0).toString();
    return versions;
}

int StatementsDone(QSqlDatabase& db, const QString& key) { return qMax(0, RecordedDone(db, key)); }

bool RunSqlScript(QSqlDatabase& db, const UpgradeScript& script, bool inOpenTransaction, QString& error,
                  ScriptStatement statement)
{
    const int recorded = RecordedDone(db, script.key);
    const int n = static_cast<int>(script.statements.size());
    if (recorded >= n) return true;
    if (!StartRecord(db, script, recorded >= 0, error)) return false;
    // On Oracle a table definition commits on its own, so there only the record after it is a
    // transaction of its own; a kill between the two runs that statement again.
    const bool perStatement = !inOpenTransaction && db.driver()->hasFeature(QSqlDriver::Transactions);
    for (int i = qMax(0, recorded); i < n; ++i) {
        const QString& sql = script.statements[i];
        // An empty statement is refused here, as the server would refuse it.
        if (sql.trimmed().isEmpty()) {
            error = QStringLiteral("空语句");
            return false;
        }
        const bool open = perStatement && db.transaction();
        const bool ok = (statement ? statement(db, sql, error) : Exec(db, sql, {}, error)) &&
                        (inOpenTransaction || Record(db, script, i + 1, error));
        if (!ok) {
            if (open) db.rollback();
            return false;
        }
        if (open && !db.commit()) {
            error = db.lastError().text();
            return false;
        }
    }
    return !inOpenTransaction || Record(db, script, n, error);
}
