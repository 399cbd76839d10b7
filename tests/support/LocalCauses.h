#pragma once
#include "WithoutFileOverride.h"
#include "db/DBTable.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

// Another program on the local database file, through a connection of its own.
class OtherProgram {
public:
    OtherProgram()
    {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
        db_.setDatabaseName(DBTable::LocalDatabaseFile());
        EXPECT_TRUE(db_.open());
    }
    ~OtherProgram()
    {
        Release();
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other program"));
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    // Reads in a transaction it keeps open: no other connection can commit a write meanwhile.
    void Read()
    {
        QSqlQuery q(db_);
        EXPECT_TRUE(q.exec(QStringLiteral("BEGIN")));
        EXPECT_TRUE(q.exec(QStringLiteral("select count(*) from sqlite_master")) && q.next());
    }
    // Begins to write: no other connection can write meanwhile.
    void Write() { EXPECT_TRUE(QSqlQuery(db_).exec(QStringLiteral("BEGIN IMMEDIATE"))); }
    void Release() { QSqlQuery(db_).exec(QStringLiteral("ROLLBACK")); }

private:
    QSqlDatabase db_;
};

// A cause on this machine that a test brings about and removes again, and the words that name it
// after a refused write.
struct LocalCause {
    const char* what;
    std::function<void()> bring, remove;
    QString words;
};

// On the open local database, whose waits for another program end at once: the disk full (the
// database may not grow), another program reading (a commit must wait) or writing (every write
// must wait), the database read-only.
inline std::vector<LocalCause> LocalCauses(OtherProgram& other, std::optional<ReadOnly>& readOnly)
{
    const auto exec = [](const char* sql) { EXPECT_TRUE(gDBTable.ExecUpdate(QLatin1String(sql))) << sql; };
    exec("PRAGMA busy_timeout=0");
    const QString db = DBTable::LocalDatabaseFile();
    const QString held = "数据库文件“" + db + "”正被其他程序使用（已锁定），请等它用完后再试。修改没有保存。";
    return {
        {"disk full", [=] { exec("PRAGMA max_page_count=1"); }, [=] { exec("PRAGMA max_page_count=1000000"); },
         "数据库文件“" + db + "”所在的磁盘已满。修改没有保存。"},
        {"another program reading at the commit", [&] { other.Read(); }, [&] { other.Release(); }, held},
        {"another program writing", [&] { other.Write(); }, [&] { other.Release(); }, held},
        {"read-only database", [&, db] { readOnly.emplace(db); }, [&] { readOnly.reset(); },
         "数据库文件“" + db + "”不能写入：只读，没有写入权限。修改没有保存。"},
    };
}
