#pragma once
#include <QString>
#include <QStringList>
#include <optional>

class CellBook;

// Saving an open sheet (sheet 0 of the control) into TBLASDE or TBLDETAIL for one unit.
//
// TBLASDE holds one row per unit, kind (RPTTYPE) and item (PJPOS, the item number as text) with
// the nine amounts; an item whose nine cells are all empty has no row. TBLDETAIL holds one row
// per unit, kind and line (PJID = sheet row - 9). The work tables TMPTBLASDE and TMPTBLDETAIL
// have the same columns in the same order: rows are copied with "select *". TMPTBLASDE keeps the
// last save of every unit and kind; TMPTBLDETAIL holds exactly the rows of the last detail save.
// Where the database takes a sheet's rows as one set (db/DBRowSet: PostgreSQL), a save goes
// without work tables: its rows go straight to TBLASDE or TBLDETAIL in one statement, so that
// clerks sharing the server share no work table, nothing of a save outlives its transaction, and
// no save writes the server's catalogue.
// Beside them, while a collection on Oracle runs, both hold the rows its bulk loader brought, with
// a mark added to RPTTYPE (db/BulkLoader.h): the saves, which write only kinds 0 and 1,
// neither delete nor take those, and a save's move takes only its own unit and kind.
//
// A save runs in one transaction: on a server it first waits for other clerks' work on the unit
// (db/UnitWorkLock.h), then the unit's rows of that kind are deleted, the sheet's rows are
// inserted through one prepared statement (or as one set), and the work table, where there is
// one, gets a copy of them in one statement. Any failing statement rolls everything back, so the stored declaration and the work
// tables stay as they were, and the saver returns false (the reason is in the error log).
// A text cell is stored without the blanks around it, an empty one as NULL: the form a package's
// take-in stores, so that a restored backup holds the saved rows as they were.
// Every value is checked against its column as a package's fields are (DeclarationColumns.h): a
// text the database cannot store (a NUL character, half a surrogate pair) or longer than its
// column, an amount the column cannot hold. The saver names the cell, and nothing of the save
// remains.
// On false, refusal holds the saver's words for the clerk (its tag, number and description, or
// the cause in words, as the trap's box gives them: TrapWords), which the window tells; empty when
// the failure has no words of the saver's own or was told before in the action.

bool SaveXZSBFix2(const QString& unitId, const CellBook& cell, QString& refusal);  // administrative declaration sheet
bool SaveSYSBFix2(const QString& unitId, const CellBook& cell, QString& refusal);  // institution declaration sheet
bool SaveSBFloat2(const QString& unitId, const CellBook& cell, qint16 kind, QString& refusal);  // a detail sheet

// A saved sheet needs a new audit: saves the sheet of the kind (a declaration sheet or a detail
// sheet) for the unit and resets the kind's audit flags of the listed units (the unit and its
// ancestors, SaveResetsFlags) in one transaction, the rows and the flags together or not at all.
// refusal as the savers give it (a box of its own, before the window's), why as RunInTransaction
// gives it.
bool SaveSheetForAudit(const QString& unitId, const QStringList& units, bool declaration, qint16 kind,
                       const CellBook& cell, QString& refusal, QString* why);
// The save's reset of the audit flags of the kind (units/CheckFlags: ResetCheckFlags) for the
// units; a refusal is logged as "[ModiCheckFlag]:" with its reason and gives false; refusal as
// the savers give it.
bool SaveResetsFlags(const QStringList& units, std::optional<qint16> kind, QString& refusal);

// An amount cell's value as it is bound (its amount as CellBook::GetCellAmount reads it): a figure
// rounded to cents on its own digits, halves to the even cent (0.125 gives 0.12, 0.375 gives
// 0.38), a number the cell holds that already is whole cents as that number; "0" for an empty
// cell of an item or line that is stored; a text that is no figure as it stands, which the
// column's check refuses, so that it is never stored as another figure.
QVariant AmountValue(const CellBook& cell, int col, int row);
// A value rounded to cents as the decimal text of the value the user sees (RoundedDecimalText).
QString RoundToCentsText(double value);
