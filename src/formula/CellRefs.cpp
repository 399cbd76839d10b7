/*
 * Takes A1 labels apart and rebuilds them by text work, with the first digit as the border between
 * column and row. GetNextCell makes one step by replacing the row or the column, and RangeLabels
 * repeats that step under bounds of its own to list a range. GetSheetId and GetCellLabel divide a
 * reference at its first "!", each taking one side. GetCell searches the shared list gCells, and
 * the number functions at the end turn values into text.
 */
#include "formula/CellRefs.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Settings.h"
#include "framework/FrameworkGlobals.h"
#include "cell/CellFormula.h"

#include <cmath>

namespace {

// Position of the first digit of a label, -1 when it has none.
int FirstDigit(const QString& label)
{
    for (int i = 0; i < label.size(); ++i)
        if (label[i] >= QLatin1Char('0') && label[i] <= QLatin1Char('9')) return i;
    return -1;
}

[[noreturn]] void RangeError(const QString& first, const QString& last, const QString& why)
{
    throw RuntimeError(kErrInvalidCall, QStringLiteral("区域%1:%2%3").arg(first, last, why));
}

}  // namespace

qint32 LetterToNumber(const QString& letter)
{
    if (letter.isEmpty()) return 0;
    return letter.toUpper().at(0).unicode() - 64;
}

QString NumberToLetter(qint32 number) { return QString(QChar(char16_t(number + 64))); }

qint32 GetColNumber(const QString& label)
{
    const int digit = FirstDigit(label);
    if (digit < 0) return 0;
    const QString letters = label.left(digit);
    // Two letters count in base 26 with digits from 1 to 26: AA gives 1*26+1 = 27 and AZ gives
    // 1*26+26 = 52.
    if (letters.size() == 2) return LetterToNumber(letters.left(1)) * 26 + LetterToNumber(letters.mid(1, 1));
    return LetterToNumber(letters.left(1));
}

QString GetColLetters(const QString& label)
{
    const int digit = FirstDigit(label);
    return digit < 0 ? QString() : label.left(digit);
}

qint32 GetRowNumber(const QString& label)
{
    const int digit = FirstDigit(label);
    if (digit < 0) return 0;
    return ToWholeNumber(label.mid(digit));
}

bool IsCellRef(const QString& text)
{
    if (text.contains(QLatin1Char('\''))) return false;
    const QString upper = text.toUpper();
    if (upper.contains(QLatin1String("NUM")) || upper.contains(QLatin1String("STR"))) return false;
    const int bang = text.indexOf(QLatin1Char('!'));
    const QString part = bang < 0 ? text : text.mid(bang + 1);
    // The row is read first and on its own line so that a malformed row text raises its error even
    // when the column alone would have answered the question. B0 still passes as a reference, by
    // its column.
    const bool hasRow = GetRowNumber(part) != 0;
    return hasRow || GetColNumber(part) != 0;
}

QString ReplaceRow(const QString& label, qint32 row)
{
    const int digit = FirstDigit(label);
    if (digit < 0) return QString();
    return label.left(digit) + QString::number(row);
}

QString ReplaceCol(const QString& label, qint32 column)
{
    const int digit = FirstDigit(label);
    if (digit < 0) return QString();
    // There is no zero digit, hence the shift by one before dividing and back after it. Column 52
    // gives 51/26 = 1 and 51%26+1 = 26, which is AZ; column 53 gives 2 and 1, which is BA.
    const QString letters = column <= 26
        ? NumberToLetter(column)
        : NumberToLetter((column - 1) / 26) + NumberToLetter((column - 1) % 26 + 1);
    return letters + label.mid(digit);
}

QString GetNextCell(const QString& current, const QString& last, QString* why)
{
    QString next;
    ModelTrap(QStringLiteral("[GetNextCell]:"), false, why, [&] {
        if (current.isEmpty() || last.isEmpty() || current == last) return true;
        const qint32 c1 = GetColNumber(current), r1 = GetRowNumber(current);
        const qint32 c2 = GetColNumber(last), r2 = GetRowNumber(last);
        if (c1 == c2) next = ReplaceRow(current, r1 + 1);
        // Runs after the column test and overwrites its result, which is how the step to the right
        // wins when both row and column are shared.
        if (r1 == r2) next = ReplaceCol(current, c1 + 1);
        return true;
    });
    return next;
}

QStringList RangeLabels(const QString& first, const QString& last, QString* why)
{
    const qint32 c1 = GetColNumber(first), r1 = GetRowNumber(first);
    const qint32 c2 = GetColNumber(last), r2 = GetRowNumber(last);
    // Checked before the walk because a step depends on a shared row or column: A1 to C1 passes,
    // A1 to B2 raises the error.
    if (c1 != c2 && r1 != r2) RangeError(first, last, QStringLiteral("不在同一行或同一列"));
    if (c2 < c1 || r2 < r1) RangeError(first, last, QStringLiteral("的终点在起点之前"));
    QStringList labels{first};
    // GetNextCell ends only on an exact match of the end label; the bound ends the walk when
    // the end was written in other letter case.
    if (why) why->clear();
    // A step that fails ends the walk, so its words are the last the steps leave.
    for (QString at = GetNextCell(first, last, why); !at.isEmpty(); at = GetNextCell(at, last, why)) {
        // From B1 to "b3" the steps give B2 and B3. B3 is not the same text as "b3", so another
        // step is made; row and column are both shared by then, it gives C3, and column 3 lies
        // past column 2. The list is B1, B2, B3.
        if (GetColNumber(at) > c2 || GetRowNumber(at) > r2) break;
        labels << at;
    }
    return labels;
}

qint32 GetSheetId(const QString& reference, qint32 currentSheet)
{
    const int bang = reference.indexOf(QLatin1Char('!'));
    if (bang < 0) return currentSheet;
    const QString prefix = reference.left(bang);
    // Position 5 is just after the word "sheet", so "sheet3!B5" and "3!B5" both leave "3".
    const QString number = reference.toLower().contains(QLatin1String("sheet")) ? prefix.mid(5) : prefix;
    return ToSmallWholeNumber(number);
}

QString GetCellLabel(const QString& reference)
{
    const QString ref = reference.trimmed();
    if (ref.isEmpty()) return QString();
    const int bang = ref.indexOf(QLatin1Char('!'));
    return (bang < 0 ? ref : ref.mid(bang + 1)).trimmed();
}

bool IsOperator(const QString& text)
{
    static const QString kOperators = QStringLiteral("+-*/()#^|=~][><");
    return text.size() == 1 && kOperators.contains(text[0]);
}

// Collects characters into an operand until an operator or comma closes it. "A1+B2,3" calls map
// with A1, B2 and 3 and puts the "+" and "," back between the results. Neighbouring operators
// produce no call, since the operand between them is empty.
QString MapOperands(const QString& formula, const std::function<QString(const QString& operand)>& map)
{
    QString out, operand;
    for (const QChar c : formula) {
        if (IsOperator(QString(c)) || c == QLatin1Char(',')) {
            if (!operand.isEmpty()) out += map(operand);
            operand.clear();
            out += c;
        } else {
            operand += c;
        }
    }
    // The last operand has no operator behind it to close it, so it is mapped after the loop.
    if (!operand.isEmpty()) out += map(operand);
    return out;
}

std::shared_ptr<CCell> GetCell(qint32 sheetid, const QString& label, QString* why)
{
    return ModelTrap(QStringLiteral("[GetCell]:"), std::shared_ptr<CCell>(), why, [&]() -> std::shared_ptr<CCell> {
        const QString wanted = label.toUpper();
        for (const std::shared_ptr<CCell>& cell : gCells) {
            // Empty entries and definitions whose sheetid was never set are passed over before
            // their values are read.
            if (!cell || !cell->IsSet(CCell::kSheetid)) continue;
            if (cell->sheetid() == sheetid && cell->cell().toString().toUpper() == wanted) return cell;
        }
        return nullptr;
    });
}

bool CellTypeIsNum2(const QString& code)
{
    return code == QLatin1String("A") || code == QLatin1String("N") || code == QLatin1String("D") ||
           code == QLatin1String("M");
}

QString NumberText(double value)
{
    if (!std::isfinite(value)) throw StandardError(kErrOverflow);
    return CellNumberText(value).toUpper();
}

QString FormatNumByMask(double value, const QString& format)
{
    if (format.trimmed().isEmpty()) return NumberText(value);
    int decimals = 0;
    const int point = format.indexOf(QLatin1Char('.'));
    if (point < 0) {
        // Called for its error alone: a format without a point must still be a whole number, and
        // the decimals stay 0.
        ToSmallWholeNumber(format);
    } else {
        // The part before the point is checked but sets no width; "18.2" and "5.2" give the same
        // text.
        if (ToSmallWholeNumber(format.left(point)) < 0) throw StandardError(kErrInvalidCall);
        decimals = ToSmallWholeNumber(format.mid(point + 1));
        if (decimals < 0) throw StandardError(kErrInvalidCall);
    }
    // This path doesn't go through NumberText, so it needs its own test for infinity and NaN.
    if (!std::isfinite(value)) throw StandardError(kErrOverflow);
    // Rounded on the 15-digit decimal form so that 2.675 (stored as 2.67499...) rounds like the
    // figure the user sees.
    const double scaled = QString::number(std::fabs(value) * std::pow(10.0, decimals), 'g', 15).toDouble();
    const double rounded = std::round(scaled) / std::pow(10.0, decimals);
    const QString text = QString::number(rounded, 'f', decimals);
    return value < 0 ? QLatin1Char('-') + text : text;
}
