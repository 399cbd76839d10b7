#pragma once
// The fixture of packages taken in, shared by the suites of the local file, every kind and the
// shared server.
#include "ExchangeFixture.h"
#include "ChildProcess.h"
#include "FakeLoader.h"
#include "PgTestServer.h"
#include "ServerRightsSupport.h"
#include "WaitFor.h"
#include "appcore/Globals.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "db/UnitWorkLock.h"
#include "exchange/ZipArchive.h"
#include "exchange/BulkImport.h"
#include "exchange/CollectionFlag.h"
#include "exchange/PackageReceive.h"
#include "platform/AnsiText.h"
#include "platform/PgConnection.h"
#include "cell/CellBook.h"
#include "cell/io/CellTemplate.h"
#include "platform/ProgramFolder.h"
#include "platform/TempFiles.h"
#include "sheets/DeclarationSave.h"
#include "sheets/SheetLayout.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <thread>

// Packages taken in by a supervising unit and by a restore: written by the upload or the backup,
// checked whole, loaded in one transaction.
class ReceiveTest : public ExchangeTest {
protected:
    // The run's own scratch folder: log/Tmp holds the claims of whoever else runs.
    static QString Scratch() { return ScratchFolder(); }

    QString Upload(const QString& code, const QString& rptType = QString())
    {
        PackageSpec spec = Spec(PackageKind::Upload, code);
        spec.rptType = rptType;
        const QString path = PathIn(QStringLiteral("up.KX"));
        EXPECT_EQ(WritePackage(spec, path, {}), QString());
        return path;
    }

    // Reads and loads a package; the empty text when both worked.
    QString Receive(const QString& path, PackageKind kind, const QString& current = QStringLiteral("1101"))
    {
        ReceivedPackage p;
        if (QString e = ReadReceivedPackage(path, Scratch(), kind, p); !e.isEmpty()) return e;
        return LoadReceivedPackage(p, Scratch(), current, {}, nullptr, *loader_);
    }
    // What loads the members on Oracle.
    const BulkLoader* loader_ = &SqlLoader();

    static QStringList Flags() { return Rows(QStringLiteral("SELECT UNITID,UNITFLAG,XCHECKFLAG,SCHECKFLAG FROM TBLUNIT ORDER BY UNITID")); }
    static QStringList State() { return Declarations() + Details() + Flags(); }
};

namespace {

// A detail sheet of the kind with the lines' names, each of amount 1; false when the template
// could not be read.
inline bool DetailSheet(CellBook& book, int kind, const QStringList& names)
{
    if (!LoadCellTemplate(book, QStringLiteral(QUORVEL_SOURCE_DIR "/programdir/") + SBFloatSheet::TemplatePath(kind)))
        return false;
    book.InsertRow(book.GetRows(0), SBFloatSheet::RowOfLine(int(names.size())) + 1 - book.GetRows(0), 0);
    for (int i = 0; i < names.size(); ++i) {
        book.SetCellString(SBFloatSheet::kNameCol, SBFloatSheet::RowOfLine(i + 1), 0, names[i]);
        book.SetCellString(SBFloatSheet::kAmountCol, SBFloatSheet::RowOfLine(i + 1), 0, QStringLiteral("1"));
    }
    return true;
}

// Such a sheet saved for the unit.
inline void SaveDetail(const QString& unit, int kind, const QStringList& names)
{
    QString words;  // what a saver hands the window
    CellBook book;
    ASSERT_TRUE(DetailSheet(book, kind, names));
    ASSERT_TRUE(SaveSBFloat2(unit, book, qint16(kind), words));
}

}  // namespace
