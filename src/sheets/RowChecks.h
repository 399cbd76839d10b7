#pragma once
#include <QString>
#include <QStringList>

class CellBook;
class CNewUnit;

// The checks of a detail sheet before it is saved. Findings (audit type 必输项判断) are appended
// to an audit-result sheet the caller has laid out (InitCheckCell), one per offending row and one
// per offending account group.

// Checks every filled row of sheet 0 of the detail sheet: the amount is a number within range, a
// typed asset class exists (its code is written into the note of column 5), the handling type is
// one of the three names and is 财政部处理 where the amount or the gain/loss type requires it; for
// the administrative kind also the account groups. True when no finding was written. A look-up of
// a class that failed counts as not found, and is not asked again for the later rows: the failure
// is told once. A run-time error, of the check or of the look-up, is logged and its words are in
// why (empty when told already) for the window to tell; without why its box shows here.
bool CheckValidFloat(const CNewUnit& unit, qint16 kind, CellBook& sheet, CellBook& checkCell, QString* why = nullptr);

// The message about one row's handling type; empty when the row is fine.
QString CheckDplTypeRule(qint16 kind, const QString& assetCode, double amount, const QString& palTypeName,
                         const QString& dplTypeName);

// The account groups of the administrative kind on the control's current sheet: every group whose
// absolute amounts add up to 500000 or more and that has a row not handled by the ministry gives
// one entry in both lists (its message, its comma-joined line numbers), in group order. True when
// there is none (always for an institution).
bool CheckClassSumRule(QStringList& messages, QStringList& lines, qint16 kind, const CellBook& sheet);
