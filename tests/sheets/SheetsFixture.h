#pragma once
#include "../support/ProgramFolderFixture.h"
#include "db/DBTable.h"
#include "platform/CellBook.h"

#include <QStringList>
#include <ostream>

// Readable failure output for texts and lists of rows.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << "[" << l.join(QStringLiteral(" ; ")).toStdString() << "]"; }

// A program folder whose database holds the project's tables, the inventory demo data and the
// unit tree in TBLUNIT: summary 1101 over the reporting units 110100, 110110 (administrative),
// 110120, 110130 (institutions) and the summary 110141 over 11014110 and 11014120.
class SheetsTest : public ProgramFolderTest {
protected:
    void SetUp() override;

    void Exec(const QString& sql) { ASSERT_TRUE(gDBTable.ExecUpdate(sql)) << sql.toStdString() << gDBTable.LastUpdateError().toStdString(); }
    // Every row of a query, its columns joined with "|" (NULL as "<null>").
    QStringList Rows(const QString& sql);
    // Opens a shipped template (ReportCell/1.cll ...) into the book.
    static void OpenTemplate(CellBook& book, const QString& relative);
};
