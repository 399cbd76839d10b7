#pragma once
#include <QString>

class CellBook;

// The formula engine keeps structured data in the notes of sheet cells: KEY=value items joined
// by "|" (the value is everything after the first "="). Keys compare without regard to case;
// empty items are passed over when reading; the first item with a key wins.

// The keys the engine reads and writes.
inline const QString kNoteIsFloatRow = QStringLiteral("IsFloatRow");          // "N": a fixed formula cell
inline const QString kNoteBaseRow = QStringLiteral("BaseRow");                // template row of a floating row's group
inline const QString kNoteNewAdjustType = QStringLiteral("NewAdjustType");    // "DEL": row deleted by an adjustment
inline const QString kNoteReinFormulaRow = QStringLiteral("ReinFormulaRow");  // A1 name of the aggregate using the cell
inline const QString kNoteCellType = QStringLiteral("CellType");              // type code of a SumIf condition cell
inline const QString kNoteCodeId = QStringLiteral("CodeId");                  // code of a left-hand code cell
inline const QString kNoteCode = QStringLiteral("Code");                      // code of a right-hand code cell
inline const QString kNoteFactSheet = QStringLiteral("FactSheet");            // report sheet id, on cell (0, 0)

// The value of the key in the note of a cell; the empty text when the note has no such item.
// Sheet -1 is the book's current sheet. A run-time error gives the empty text; it is logged and
// its words left in why (cleared at entry) for the caller to tell, its box shown here without why.
QString GetCellNote(const CellBook& book, const QString& key, int col, int row, int sheet, QString* why = nullptr);

// Merges KEY=value pairs joined by "|" into the note of a cell: an item with the same key takes
// the pair's key and value in its place, a new key is appended. A cell without a note takes the
// pairs as given; empty pairs are passed over. The book's current sheet stays as it is. False
// when the cell lies outside the book: a run-time error whose words are left in why as
// GetCellNote's.
bool SetCellNote(CellBook& book, const QString& pairs, int col, int row, int sheet, QString* why = nullptr);

// The book sheet whose cell (0, 0) carries the FactSheet note of that report sheet id; -1 when
// none does, or when a note could not be read (its words in why, as GetCellNote's).
int FactSheetIndex(const CellBook& book, int sheetId, QString* why = nullptr);
