#pragma once
#include "../support/DemoDatabase.h"
#include "cell/CellBook.h"

#include <QSize>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QStringList& rows, std::ostream* os) { *os << "[" << rows.join(QStringLiteral(" ; ")).toStdString() << "]"; }

// The demo database with TBLUNIT filled from the inventory units: summary 1101 (top) over the
// reporting units 110100, 110110 (administrative), 110120, 110130 (institutions) and the summary
// 110141 over 11014110 and 11014120.
class SheetsTest : public DemoDatabaseTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens a shipped template (ReportCell/1.cll ...) into the book.
    static void OpenTemplate(CellBook& book, const QString& relative);
    // Writes what a view of the book shows, scrolled to (col, row), to <build folder>/<name>.
    static void SavePng(CellBook& book, int col, int row, const QString& name, QSize size);
};
