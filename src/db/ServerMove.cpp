#include "db/ServerMove.h"

#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/SqlText.h"
#include "db/TableSetup.h"
#include "platform/AnsiText.h"
#include "platform/PgConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <map>

namespace {

const QString kSourceConnection = QStringLiteral("quorvel-move-source");

// A name of the local file in SQL: between double quotes, inner ones doubled.
QString Quoted(const QString& name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); }

// Whether the server database has a table or index of that name, as an unquoted name reaches it.
bool OnServer(const QString& name, bool& exists, QString& refusal)
{
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(QStringLiteral("select to_regclass(") + SqlQuote(name) + QStringLiteral(") is not null"), rs, 3)) {
        refusal = gDBTable.LastQueryReason();
        return false;
    }
    exists = !rs->Eof() && rs->Fields(0).Value().toBool();
    return true;
}

// The table or index a creation statement makes; empty for any other statement.
QString CreatedName(const QString& statement)
{
    static const QRegularExpression created(
        QStringLiteral("^\\s*CREATE\\s+(?:UNIQUE\\s+)?(?:TABLE|INDEX)\\s+([A-Za-z_][A-Za-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = created.match(statement);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Runs a creation statement unless what it makes is there already (an empty table the program's
// start made); false with the refusal naming it.
bool Create(const QString& statement, QString& refusal)
{
    const QString name = CreatedName(statement);
    bool exists = false;
    if (!name.isEmpty() && !OnServer(name, exists, refusal)) return false;
    if (exists || gDBTable.ExecUpdate(statement)) return true;
    refusal = QStringLiteral("服务器不接受建表语句，没有迁移：") + gDBTable.LastUpdateReason() + QStringLiteral("\r\n") + statement;
    return false;
}

// The tables of the server database that hold rows, each "name（n行）".
bool TablesWithRows(QStringList& held, QString& refusal)
{
    RecordsetPtr tables;
    if (!gDBTable.ExecQuery(QStringLiteral("select table_name from information_schema.tables where table_schema = "
                                           "current_schema() and table_type = 'BASE TABLE' order by table_name"),
                            tables, 3)) {
        refusal = gDBTable.LastQueryReason();
        return false;
    }
    for (; !tables->Eof(); tables->MoveNext()) {
        const QString name = tables->Fields(0).Text();
        RecordsetPtr count;
        if (!gDBTable.ExecQuery(QStringLiteral("select count(*) from ") + Quoted(name), count, 3)) {
            refusal = gDBTable.LastQueryReason();
            return false;
        }
        if (const qint64 rows = count->Fields(0).Value().toLongLong(); rows > 0)
            held << name + QStringLiteral("（") + QString::number(rows) + QStringLiteral("行）");
    }
    return true;
}

// A column of a server table as the move needs it.
struct ServerColumn {
    QString type;
    int scale = -1;  // the decimals a numeric column keeps; -1 for every other column
};

bool ServerColumns(const QString& table, std::map<QString, ServerColumn>& columns, QString& refusal)
{
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(QStringLiteral("select column_name, data_type, numeric_scale from information_schema.columns "
                                           "where table_schema = current_schema() and table_name = lower(") +
                                SqlQuote(table) + QLatin1Char(')'),
                            rs, 3)) {
        refusal = gDBTable.LastQueryReason();
        return false;
    }
    for (; !rs->Eof(); rs->MoveNext()) {
        const QVariant scale = rs->Fields(2).Value();
        columns[rs->Fields(0).Text().toLower()] = {rs->Fields(1).Text(),
                                                   rs->Fields(1).Text() == QLatin1String("numeric") && !scale.isNull()
                                                       ? scale.toInt()
                                                       : -1};
    }
    return true;
}

// The decimals a number's text shows, its exponent counted ("1.5e-3" shows four).
int DecimalsOf(const QString& number)
{
    const QString t = number.trimmed();
    const qsizetype e = t.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    const QString mantissa = e < 0 ? t : t.left(e);
    const int exponent = e < 0 ? 0 : t.mid(e + 1).toInt();
    const qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    QString fraction = point < 0 ? QString() : mantissa.mid(point + 1);
    while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    return std::max(0, int(fraction.size()) - exponent);
}

// The value of a row of the local file as COPY takes it; empty text in *fault when the server's
// column would not hold it as it is.
QVariant CopyValue(const QVariant& value, const ServerColumn& column, QString& fault)
{
    if (value.isNull()) return QVariant();
    QString text;
    switch (value.typeId()) {
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d)) {
            fault = QStringLiteral("不是有限的数");
            return QVariant();
        }
        // The shortest digits that read back as the value, without an exponent.
        text = QString::number(d, 'f', QLocale::FloatingPointShortest);
        break;
    }
    case QMetaType::QByteArray:
        if (column.type != QLatin1String("bytea")) {
            fault = QStringLiteral("是二进制数据，服务器上的列（") + column.type + QStringLiteral("）不收");
            return QVariant();
        }
        return QStringLiteral("\\x") + QString::fromLatin1(value.toByteArray().toHex());
    default: text = value.toString();
    }
    // The server would round it to its column's decimals without a word.
    if (column.scale >= 0 && DecimalsOf(text) > column.scale) {
        fault = QStringLiteral("“") + text + QStringLiteral("”的小数多于服务器上的列所存的%1位").arg(column.scale);
        return QVariant();
    }
    return text;
}

// The rows of one table of the local file into the server's table of the same name; false with
// the refusal naming the table, and the row and column where one is at fault.
bool CopyTable(QSqlDatabase& source, const QString& table, qint64& rows, QString& refusal)
{
    const QString named = QStringLiteral("表") + table;
    QStringList columns;
    QSqlQuery info(source);
    if (!info.exec(QStringLiteral("PRAGMA table_info(") + Quoted(table) + QLatin1Char(')'))) {
        refusal = named + QStringLiteral("的列读不出：") + info.lastError().text();
        return false;
    }
    while (info.next()) columns << info.value(1).toString();
    std::map<QString, ServerColumn> server;
    if (!ServerColumns(table, server, refusal)) return false;
    std::vector<ServerColumn> kept;
    QStringList quoted;
    for (const QString& c : columns) {
        const auto it = server.find(c.toLower());
        if (it == server.end()) {
            refusal = QStringLiteral("服务器上的") + named + QStringLiteral("没有列") + c + QStringLiteral("，没有迁移。");
            return false;
        }
        kept.push_back(it->second);
        quoted << Quoted(c);
    }
    QSqlQuery read(source);
    read.setForwardOnly(true);
    if (!read.exec(QStringLiteral("select ") + quoted.join(QLatin1Char(',')) + QStringLiteral(" from ") + Quoted(table))) {
        refusal = named + QStringLiteral("读不出：") + read.lastError().text();
        return false;
    }
    DBCopy copy;
    if (!copy.Begin(table, columns)) {
        refusal = named + QStringLiteral("没有迁移：") + copy.Reason();
        return false;
    }
    QVariantList row(columns.size());
    rows = 0;
    while (read.next()) {
        ++rows;
        for (int c = 0; c < columns.size(); ++c) {
            QString fault;
            row[c] = CopyValue(read.value(c), kept[size_t(c)], fault);
            if (!fault.isEmpty()) {
                copy.Abandon();
                refusal = named + QStringLiteral("第%1行的").arg(rows) + columns[c] + fault + QStringLiteral("，没有迁移。");
                return false;
            }
        }
        if (!copy.Put(row)) {
            refusal = named + QStringLiteral("没有迁移：") + copy.Reason();
            return false;
        }
    }
    if (read.lastError().isValid()) {
        copy.Abandon();
        refusal = named + QStringLiteral("读不出：") + read.lastError().text();
        return false;
    }
    if (copy.End()) return true;
    refusal = named + (copy.RefusedRow() > 0 ? QStringLiteral("第%1行").arg(copy.RefusedRow()) : QString()) +
              QStringLiteral("没有迁移：") + copy.Reason();
    return false;
}

// What the local file holds: its tables and their index statements, and what holds no rows.
struct FileObjects {
    QStringList tables;
    std::map<QString, QStringList> tableDefinitions;  // a table's statement, then its indexes'
    QStringList left;
};

bool ReadObjects(QSqlDatabase& source, FileObjects& objects, QString& refusal)
{
    QSqlQuery q(source);
    if (!q.exec(QStringLiteral("select type, name, tbl_name, sql from sqlite_master where name not like 'sqlite\\_%' "
                               "escape '\\' order by case type when 'table' then 0 else 1 end, rowid"))) {
        refusal = QStringLiteral("读不出数据库文件的表：") + q.lastError().text();
        return false;
    }
    while (q.next()) {
        const QString type = q.value(0).toString(), name = q.value(1).toString(), sql = q.value(3).toString();
        if (type == QLatin1String("table")) {
            objects.tables << name;
            objects.tableDefinitions[name] << sql;
        } else if (type == QLatin1String("index")) {
            // An index the file made for a key of its own has no statement: the table's brings it.
            if (!sql.isEmpty()) objects.tableDefinitions[q.value(2).toString()] << sql;
        } else {
            objects.left << (type == QLatin1String("view") ? QStringLiteral("视图") : QStringLiteral("触发器")) + name;
        }
    }
    return true;
}

}  // namespace

QString ForPostgreSql(const QString& statement)
{
    static const QRegularExpression nocase(QStringLiteral("\\s+COLLATE\\s+NOCASE\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression number(QStringLiteral("\\bNUMBER\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dbl(QStringLiteral("\\bDOUBLE\\b(?!\\s+PRECISION)"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString s = statement;
    s.replace(nocase, QString());
    s.replace(number, QStringLiteral("NUMERIC"));
    s.replace(dbl, QStringLiteral("DOUBLE PRECISION"));
    return s;
}

ServerMove MoveToServer(const QString& localFile, const std::function<void(const QString&, qint64)>& moved)
{
    ServerMove out;
    if (!CurrentDialect().takesLocalFileMove) {
        out.refusal = QStringLiteral("迁移的目标须是PostgreSQL数据库：请在main.ini的[db]中写DBType=postgresql和服务器的设置。");
        return out;
    }
    const QString target = PgDatabaseName(gServerName, gDBName);
    if (!QFileInfo(localFile).isFile()) {
        out.refusal = QStringLiteral("找不到要迁移的数据库文件“%1”。").arg(localFile);
        return out;
    }
    QStringList held;
    if (!TablesWithRows(held, out.refusal)) return out;
    if (!held.isEmpty()) {
        out.refusal = target + QStringLiteral("中已有数据，没有迁移：") + held.join(QStringLiteral("、")) +
                      QStringLiteral("。请迁移到一个空的数据库。");
        return out;
    }
    {
        QSqlDatabase source = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kSourceConnection);
        source.setDatabaseName(localFile);
        source.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        [&] {
            if (!source.open()) {
                out.refusal = QStringLiteral("打不开数据库文件“%1”：").arg(localFile) + source.lastError().text();
                return;
            }
            // One snapshot of the whole file: a program still writing it waits until the move has read it.
            QSqlQuery snapshot(source);
            if (!snapshot.exec(QStringLiteral("BEGIN")) || !snapshot.exec(QStringLiteral("PRAGMA quick_check(1)")) ||
                !snapshot.next() || snapshot.value(0).toString() != QLatin1String("ok")) {
                out.refusal = QStringLiteral("数据库文件“%1”检查未通过，没有迁移：").arg(localFile) +
                              (snapshot.lastError().isValid() ? snapshot.lastError().text() : snapshot.value(0).toString());
                return;
            }
            snapshot.finish();
            FileObjects objects;
            if (!ReadObjects(source, objects, out.refusal)) return;
            QString why;
            const bool done = RunInTransaction(
                [&] {
                    // Quorvel's tables as the program makes them on a server, then the others as the
                    // file declares them.
                    const QString script = TableScriptPath();
                    QFile f(script);
                    if (!f.open(QIODevice::ReadOnly)) {
                        out.refusal = QStringLiteral("无法读取建库脚本“%1”，没有迁移。").arg(script);
                        return false;
                    }
                    for (const QString& statement : SplitScript(DecodeFileText(f.readAll())))
                        if (!Create(statement, out.refusal)) return false;
                    for (const QString& table : objects.tables)
                        for (const QString& statement : objects.tableDefinitions[table])
                            if (!Create(ForPostgreSql(statement), out.refusal)) return false;
                    for (const QString& table : objects.tables) {
                        qint64 rows = 0;
                        if (!CopyTable(source, table, rows, out.refusal)) return false;
                        out.tables.emplace_back(table, rows);
                        if (moved) moved(table, rows);
                    }
                    return true;
                },
                &why);
            snapshot.exec(QStringLiteral("ROLLBACK"));
            if (done) {
                out.left = objects.left;
                return;
            }
            out.tables.clear();
            if (out.refusal.isEmpty()) out.refusal = why.isEmpty() ? QStringLiteral("数据库事务未能完成，没有迁移。") : why;
        }();
        source.close();
    }
    QSqlDatabase::removeDatabase(kSourceConnection);
    return out;
}
