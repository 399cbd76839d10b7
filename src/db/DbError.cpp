/*
 * Turns the errors of a database driver into run-time errors for the traps and into Chinese
 * sentences for the user. An error of the local file goes from its result code to a DbCause in
 * LocalDbCause, which also looks at the file on the disk, and from there to words in DbCauseText.
 * A server's refusal is matched with the wait codes of its dialect in WaitOf and worded in
 * ServerWaitText. No state is kept between calls: the texts for a lost or stopped connection read
 * the server and database names from the global settings when they are made.
 */
#include "db/DbError.h"

#include "appcore/Globals.h"
#include "db/Dialect.h"
#include "platform/FileProblem.h"
#include "platform/PgConnection.h"
#include "platform/RuntimeError.h"

#include <QFile>
#include <QRegularExpression>
#include <sqlite3.h>
#include <sys/stat.h>

// The description is never empty: the database's text comes first, then the driver's, then a fixed
// phrase. A code that is no number, such as "42P01", or that is 0 becomes kErrUnspecified, while
// "1205" is kept as 1205.
RuntimeError SqlRuntimeError(const QSqlError& error, const QString& userText)
{
    bool ok = false;
    const long code = error.nativeErrorCode().toLong(&ok);
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    if (text.isEmpty()) text = QStringLiteral("Unspecified error");
    return RuntimeError(ok && code != 0 ? code : kErrUnspecified, text, userText);
}

void ThrowSqlError(const QSqlError& error, const QString& userText) { throw SqlRuntimeError(error, userText); }

RuntimeError DatabaseError(const QSqlError& error, const QString& userText)
{
    const RuntimeError e = SqlRuntimeError(error, userText);
    // SqlRuntimeError reads the state "23505" as the number 23505 but fails on "42P01", so where
    // codes are states the number is dropped for both and only the description is carried over.
    if (!CurrentDialect().errorCodesAreStates) return e;
    return RuntimeError(kErrUnspecified, e.Description(), userText);
}

QString ConnectionLostText(bool write)
{
    return QStringLiteral("与") + PgDatabaseName(gServerName, gDBName) + QStringLiteral("的连接已断开") +
           (write ? QStringLiteral("，修改没有保存") : QString()) + QStringLiteral("，请再做一次（程序会重新连接）。");
}

QString CommitUnansweredText()
{
    return QStringLiteral("与") + PgDatabaseName(gServerName, gDBName) +
           QStringLiteral("的连接在提交修改时断开，不能确定修改是否已经保存，请再做一次（程序会重新连接）。");
}

QString StoppedText(bool write)
{
    return QStringLiteral("按您的要求停止了在") + PgDatabaseName(gServerName, gDBName) + QStringLiteral("上的操作") +
           (write ? QStringLiteral("，修改没有保存。") : QStringLiteral("。"));
}

FileIdentity IdentityOf(const QString& file)
{
    struct stat st {};
    // stat follows symbolic links, so the identity is that of the file linked to. Whatever makes
    // it fail gives the zero identity, which LocalDbCause reads as Missing.
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return {};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

DbCause LocalDbCause(const QSqlError& error, const QString& file, const FileIdentity& opened)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    if (!ok) return DbCause::None;
    DbCause cause = SqliteCodeCause(code);
    // This extended code is 1032, whose low byte 8 is the plain SQLITE_READONLY, so it is told
    // apart here, after the general mapping, and overrides it.
    if (code == SQLITE_READONLY_DBMOVED) cause = DbCause::Replaced;
    // A file deleted or swapped while open shows as read-only, unopenable or failing to write.
    if (cause == DbCause::ReadOnly || cause == DbCause::Missing || cause == DbCause::DiskError ||
        cause == DbCause::Replaced) {
        const FileIdentity now = IdentityOf(file);
        // Tested before the comparison below: a zero identity also differs from the opened one,
        // and a deleted file would be told as replaced.
        if (now == FileIdentity{}) return DbCause::Missing;
        // A zero `opened` means that no identity was had for the opened file, so nothing can be
        // concluded from a difference.
        if (opened != FileIdentity{} && now != opened) return DbCause::Replaced;
        // The file is there: what could not be opened is its journal beside it.
        if (cause == DbCause::Missing) return WhyNotWritable(file).isEmpty() ? DbCause::None : DbCause::ReadOnly;
    }
    // Causes that the file itself cannot decide, and a read-only, failing or moved one whose file
    // shows no change, stay as the code gave them.
    return cause;
}

QString DbCauseText(DbCause cause, const QString& file)
{
    switch (cause) {
    case DbCause::None: return QString();
    case DbCause::DiskFull: return QStringLiteral("数据库文件“%1”所在的磁盘已满。").arg(file);
    case DbCause::Busy: return QStringLiteral("数据库文件“%1”正被其他程序使用（已锁定），请等它用完后再试。").arg(file);
    case DbCause::ReadOnly: {
        // The reason is looked up only now, after the error, so it can come back empty when
        // nothing hinders writing any more; the general word then fills its place.
        const QString why = WhyNotWritable(file);
        return QStringLiteral("数据库文件“%1”不能写入：%2。").arg(file, why.isEmpty() ? QStringLiteral("只读") : why);
    }
    case DbCause::Missing: return QStringLiteral("数据库文件“%1”已不存在（被删除或移走）。").arg(file);
    case DbCause::Replaced: return QStringLiteral("数据库文件“%1”在程序运行时被移动或替换，请重新启动程序。").arg(file);
    case DbCause::NotDatabase: return QStringLiteral("文件“%1”不是数据库，可能已损坏，或是别的文件。").arg(file);
    case DbCause::Corrupt:
        return QStringLiteral("数据库文件“%1”已损坏，不能再使用。请退出程序，用这个文件的备份替换它后再启动。")
            .arg(file);
    case DbCause::DiskError: return QStringLiteral("读写数据库文件“%1”时磁盘出错。").arg(file);
    case DbCause::PathTooLong:
        // The length is counted in bytes of the encoded name, the unit of LocalDbPathLimit: in
        // UTF-8 a Chinese character usually counts three, so a path can be too long well before it
        // looks so.
        return QStringLiteral("数据库文件的路径“%1”太长（%2字节，最多%3字节），请把程序文件夹移到路径较短的位置。")
            .arg(file)
            .arg(QFile::encodeName(file).size())
            .arg(LocalDbPathLimit());
    }
    return QString();
}

namespace {

// None stands for a refusal whose code the dialect does not list; ServerWaitText turns it into the
// empty text.
enum class Wait { None, TimeLimit, Lock, Deadlock };

// The server's code for the refusal: one state, or numbers joined by ";" (newer ODBC drivers give
// several).
Wait WaitOf(const Dialect& dialect, const QSqlError& error)
{
    const bool numbers = !dialect.errorCodesAreStates;
    const Dialect::WaitCodes& codes = dialect.waitCodes;
    const QString code = error.nativeErrorCode().trimmed();
    // A state is compared whole; numbers are split, and the first part found in a list decides.
    // For "0;1222", "0" is looked up first and "1222" only if that is in no list.
    for (const QString& part : numbers ? code.split(QLatin1Char(';')) : QStringList{code}) {
        QString key = part;
        if (numbers) {
            bool ok = false;
            const int n = part.trimmed().toInt(&ok);
            if (!ok) continue;
            // Writing the number out again drops blanks, signs and leading zeros, so " 01222" is
            // looked up as "1222", the plain spelling.
            key = QString::number(n);
        }
        if (codes.timeLimit.contains(key)) return Wait::TimeLimit;
        if (codes.lock.contains(key)) return Wait::Lock;
        if (codes.deadlock.contains(key)) return Wait::Deadlock;
    }
    return Wait::None;
}

}  // namespace

QString ServerWaitText(const Dialect& dialect, const QSqlError& error, int commandTimeout, bool write)
{
    const QString notSaved = write ? QStringLiteral("修改没有保存。") : QString();
    switch (WaitOf(dialect, error)) {
    case Wait::None: return QString();
    case Wait::TimeLimit:
        // Without a limit of the program's own, CommandTimeout is not what ended the statement, so
        // the words name the server's setting and send the user to its administrator.
        if (commandTimeout <= 0)
            return QStringLiteral("数据库服务器上的一条语句超过了服务器的时间限制（statement_timeout），被服务器取消："
                                  "它可能在等待其他用户正在处理的数据，或要处理的数据很多。") +
                   notSaved + QStringLiteral("请稍后再试；经常这样时，请数据库管理员放宽这个限制。");
        return QStringLiteral("数据库服务器上的一条语句超过了时间限制（main.ini中[db]的CommandTimeout，%1秒），被服务器取消："
                              "它可能在等待其他用户正在处理的数据，或要处理的数据很多。")
                   .arg(commandTimeout) +
               notSaved + QStringLiteral("请稍后再试；经常这样时，请加大CommandTimeout。");
    case Wait::Lock: {
        // The rights functions refuse a held unit in their own words, naming the session that holds
        // it; those words are what the owner needs to end that session.
        QString server = error.databaseText().section(QLatin1Char('\n'), 0, 0).trimmed();
        // The pattern takes any unbroken word ending in a colon, so a translated severity goes
        // too: "错误:  单位…" becomes "单位…", which the test below needs at the very start.
        server.remove(QRegularExpression(QStringLiteral("^\\S+:\\s+")));  // the server's "ERROR:  "
        if (server.startsWith(QStringLiteral("单位")))
            return server + (server.endsWith(QChar(u'。')) ? QString() : QStringLiteral("。")) + notSaved;
        return QStringLiteral("数据库服务器上的一条语句等待其他用户正在处理的数据，超过了服务器的等待时限，被服务器取消。") +
               notSaved + QStringLiteral("请稍后再试。");
    }
    case Wait::Deadlock:
        return QStringLiteral("数据库服务器上的一条语句与其他用户的处理互相等待（死锁），被服务器取消。") + notSaved +
               QStringLiteral("请再试一次。");
    }
    return QString();
}

int LocalDbPathLimit()
{
    // The library refuses a file whose full path and its journal's ("-journal" added) do not fit
    // in a path of its own limit.
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    // sizeof counts the closing zero, hence the 1: "-journal" takes 8 bytes, and a limit of 512
    // leaves 504 for the database file. 512 also stands in when SQLite has no default VFS.
    return (vfs ? vfs->mxPathname : 512) - int(sizeof "-journal" - 1);
}
