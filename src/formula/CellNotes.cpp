/*
 * Reads and merges the items of cell notes as plain text, splitting the note again on every call.
 * Reading and merging both find an item through KeyOf and settle the sheet through SheetOf, so
 * they agree on what a key and a target sheet are. FactSheetIndex is a search over the sheets
 * built on GetCellNote.
 */
#include "formula/CellNotes.h"

#include "appcore/ErrorTrap.h"
#include "cell/CellBook.h"
#include "platform/RuntimeError.h"

#include <QStringList>
#include <algorithm>

namespace {

// An item without "=" is all key, and its value reads as empty.
QString KeyOf(const QString& item) { return item.section(QLatin1Char('='), 0, 0); }

int SheetOf(const CellBook& book, int sheet) { return sheet == -1 ? book.GetCurSheet() : sheet; }

}  // namespace

QString GetCellNote(const CellBook& book, const QString& key, int col, int row, int sheet, QString* why)
{
    return ModelTrap(QStringLiteral("[GetCellNote]:"), QString(), why, [&] {
        const QString note = book.GetCellNote(col, row, SheetOf(book, sheet));
        for (const QString& item : note.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            if (KeyOf(item).compare(key, Qt::CaseInsensitive) == 0) return item.section(QLatin1Char('='), 1);
        return QString();
    });
}

bool SetCellNote(CellBook& book, const QString& pairs, int col, int row, int sheet, QString* why)
{
    return ModelTrap(QStringLiteral("[SetCellNote]:"), false, why, [&] {
        const int target = SheetOf(book, sheet);
        if (!book.Cell(col, row, target)) throw StandardError(kErrSubscript);
        QString note = book.GetCellNote(col, row, target);
        if (note.isEmpty()) {
            note = pairs;
        } else {
            for (const QString& pair : pairs.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
                const QString key = KeyOf(pair);
                const QString item = key + QLatin1Char('=') + pair.section(QLatin1Char('='), 1);
                // Split anew for each pair so that a pair sees what earlier pairs changed. Empty
                // items are kept, so the join restores stray bars. The note "A=1|B=2" merged with
                // "b=5|C=3" becomes "A=1|b=5|C=3".
                QStringList items = note.split(QLatin1Char('|'));
                const auto same = std::find_if(items.begin(), items.end(), [&](const QString& i) {
                    return !i.isEmpty() && KeyOf(i).compare(key, Qt::CaseInsensitive) == 0;
                });
                if (same != items.end()) {
                    *same = item;
                    note = items.join(QLatin1Char('|'));
                } else {
                    note += (note.endsWith(QLatin1Char('|')) ? QString() : QStringLiteral("|")) + item;
                }
            }
        }
        book.SetCellNote(col, row, target, note);
        return true;
    });
}

int FactSheetIndex(const CellBook& book, int sheetId, QString* why)
{
    const QString id = QString::number(sheetId);
    QString failed;
    for (int s = 0; s < book.GetTotalSheets(); ++s) {
        // Ids are compared as text, so a note of "07" doesn't match sheet 7.
        if (GetCellNote(book, kNoteFactSheet, 0, 0, s, why ? &failed : nullptr) == id) return s;
        if (!failed.isEmpty()) break;
    }
    if (why) *why = failed;
    return -1;
}
