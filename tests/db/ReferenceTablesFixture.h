#pragma once
#include "../support/ProgramFolderFixture.h"
#include "db/DBTable.h"

#include <QStringList>

// A program folder whose database holds the reference tables, created empty; tests add rows.
class ReferenceTablesTest : public ProgramFolderTest {
protected:
    virtual int Kind() const { return 0; }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        CreateDatabase(QStringLiteral("Quorvel"), Schema(), Kind());
    }

    static QStringList Schema()
    {
        return {
            QStringLiteral("CREATE TABLE CodeInfoTable (CodeTableID TEXT COLLATE NOCASE PRIMARY KEY, CodeTableType TEXT, "
                           "CodeTableName TEXT, CodeRule TEXT, IsEdit TEXT, IsType TEXT, IsDept TEXT)"),
            QStringLiteral("CREATE TABLE CodeTable (CodeTableID TEXT COLLATE NOCASE NOT NULL, Code TEXT COLLATE NOCASE "
                           "NOT NULL, Name TEXT, Grade INTEGER, IsLeaf TEXT, FatherCode TEXT COLLATE NOCASE, "
                           "CodeType TEXT, PRIMARY KEY (CodeTableID, Code))"),
            // No key constraint here, so that names differing only in letter case can both be stored.
            QStringLiteral("CREATE TABLE GlobalSysConfig (SysCfgName TEXT COLLATE NOCASE, SysCfgValue TEXT, "
                           "DefaultValue TEXT, CommentMemo TEXT, ValidRange TEXT)"),
        };
    }
};
