#pragma once
#include "db/DBTable.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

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
