// Translation of stored cell formulas into formulas of the sheet book.
#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "formula/CellNotes.h"
#include "formula/CellRefs.h"
#include "formula/CountUtils.h"
#include "formula/ExpUtils.h"
#include "cell/CellBook.h"
#include "cell/CellFormula.h"
#include "platform/RuntimeError.h"

namespace {

const QString kN = QStringLiteral("N");

[[noreturn]] void Subscript() { throw StandardError(kErrSubscript); }

// The text between a formula's first "(" and its last character.
QString Arguments(const QString& formula)
{
    // The last character is dropped unread and is expected to be the closing parenthesis.
    // "SUM(A1,B1)" gives mid(4, 5), which is "A1,B1". Unlike ArgumentText, this keeps nested
    // parentheses whole.
    const qsizetype open = formula.indexOf(QLatin1Char('('));
    if (open < 0) throw StandardError(kErrInvalidCall);
    return formula.mid(open + 1, formula.size() - open - 2);
}

QString ArgumentAt(const QStringList& args, int n)
{
    if (n >= args.size()) Subscript();
    return args.at(n);
}

// Book sheet of a report sheet: the one marked with its id, else the id taken as the position.
QString BookSheetName(const CellBook& book, qint32 sheetId, CaughtFailures& failures)
{
    // A negative index means that no sheet carries the mark.
    const int marked = failures.Keep([&](QString* why) { return FactSheetIndex(book, sheetId, why); });
    return book.GetSheetLabel(marked >= 0 ? marked : sheetId);
}

// Leaves a note on a source cell, at col and row, naming the formula cell that reads it. A failure
// is kept in failures and does not stop the translation.
void NoteFeeder(CellBook& book, qint32 col, qint32 row, qint32 sheet, const QString& formulaCell,
                CaughtFailures& failures)
{
    failures.Keep([&](QString* why) {
        return SetCellNote(book, kNoteReinFormulaRow + QLatin1Char('=') + formulaCell, col, row, sheet, why);
    });
}

// A sheet formula of the quotient that gives 0 where the divisor is 0, as the engine's averages do.
QString GuardedQuotient(const QString& numerator, const QString& divisor)
{
    // Both parts must come already in parentheses, since they are set next to "/" as they are:
    // "(B1*C1)" and "(B1)" give if((B1)<>0,(B1*C1)/(B1),0).
    return QStringLiteral("if(") + divisor + QStringLiteral("<>0,") + numerator + QLatin1Char('/') + divisor +
           QStringLiteral(",0)");
}

}  // namespace

// Returns false for a blank formula and for one that both IsUFormula and IsFunctionName accept.
// True does not promise a text: the functions listed in the last but one branch, and a SUMIF whose
// condition fails, give true with an empty returnS, so callers must look at both.
bool CCountUtils::TranslateFormula(QString& returnS, const QString& formula, CellBook& book, qint32 startRow,
                                   qint32 endRow, qint32 curCol, qint32 curRow, qint32 curSheet)
{
    // Cleared ahead of the trap, so a formula that is turned away or fails leaves no earlier text
    // behind.
    returnS.clear();
    return failures_.Trap(QStringLiteral("[ExplainFormual]:"), false, [&] {
        if (formula.trimmed().isEmpty()) return false;
        const QString head = HeadOf(formula).toUpper();
        if (IsUFormula(formula) && IsFunctionName(head)) return false;
        // This is the note on the formula's own cell, not on the cells it refers to. In the last
        // branch below, "N" passes row -1, which keeps the rows as written.
        const QString isFloat = failures_.Keep([&](QString* why) { return GetCellNote(book, kNoteIsFloatRow, curCol, curRow, curSheet, why); });
        const Place at{book, startRow, endRow, curCol, curRow, curSheet};
        QString out;
        if (head == QLatin1String("SUM")) out = ExplainSum(formula, at, isFloat);
        else if (head == QLatin1String("SUMIF")) out = ExplainSumIf(formula, at);
        else if (head == QLatin1String("SUMAVG")) out = ExplainSumAvg(formula, at);
        else if (head == QLatin1String("SUMAVG2")) out = ExplainSumAvg2(formula, at);
        else if (QStringList{"SUMIFSQLSUB", "SUMIFSQLSUBC", "COUNTIF", "COUNT", "SUMIFSQL"}.contains(head)) out.clear();
        else out = ExplainBasicFormula(formula, book, curSheet, isFloat == kN ? -1 : curRow);
        // Assigned only once the translation is complete, so a failure on the way leaves returnS
        // empty.
        returnS = out;
        return true;
    });
}

// Finds the book rows that were made from the reference's row: those whose base row note, in the
// reference's column, equals that row, without the ones marked DEL. For B5 with rows 10 to 12
// noted 5, 5 and 6 and row 11 marked DEL, the result is row 10 alone. Both bounds are included,
// and a start beyond the end gives no rows.
std::vector<qint32> CCountUtils::GroupRows(const QString& reference, const Place& at) const
{
    const QString label = GetCellLabel(reference);
    const qint32 col = GetColNumber(label);
    // Kept as text because the notes are compared as text.
    const QString base = QString::number(GetRowNumber(label));
    std::vector<qint32> rows;
    for (qint32 i = at.startRow; i <= at.endRow; ++i)
        if (failures_.Keep([&](QString* why) { return GetCellNote(at.book, kNoteBaseRow, col, i, at.curSheet, why); }) == base &&
            failures_.Keep([&](QString* why) { return GetCellNote(at.book, kNoteNewAdjustType, col, i, at.curSheet, why); }).toUpper() != QLatin1String("DEL"))
            rows.push_back(i);
    return rows;
}

// The order of the cases matters: a comma list and a sheet reference are settled before the kind
// of the formula cell or of the first operand is asked. Every path leaves its text in built, which
// lies outside the trap and is returned in the end.
QString CCountUtils::ExplainSum(const QString& formula, const Place& at, const QString& isFloat) const
{
    QString built;
    failures_.TrapVoid(QStringLiteral("[ExplainSum]:"), [&] {
        const QString args = Arguments(formula);
        const QString first = args.section(QLatin1Char(':'), 0, 0);
        const QString second = args.contains(QLatin1Char(':')) ? args.section(QLatin1Char(':'), 1) : QString();
        if (first.contains(QLatin1Char(','))) {
            // A list needs no SUM: "A1,B1" becomes "A1+B1".
            const QString list = QString(first).replace(QLatin1Char(','), QLatin1Char('+'));
            built = isFloat == kN ? list : ExplainBasicFormula(list, at.book, at.curSheet, at.curRow);
            return;
        }
        if (first.contains(QLatin1Char('!'))) {
            built = ExplainBasicFormula(first, at.book, at.curSheet, -1);
            return;
        }
        const auto sum = [](const QString& a, const QString& b) {
            return QStringLiteral("SUM(") + a + (b.isEmpty() ? QString() : QLatin1Char(':') + b) + QLatin1Char(')');
        };
        // A formula cell noted N keeps its labels as written.
        if (isFloat.toUpper() == kN) {
            built = sum(first, second);
            return;
        }
        const std::shared_ptr<CCell> def = GetCellCollect(cellAValue_, first);
        // The operand is a floating cell that may stand in several book rows, so the sum names
        // each of them: rows 10 and 12 of column B give "B10+B12". Each one gets a note pointing
        // back to the formula cell. If no row belongs to the group, built stays empty.
        if (def && def->IsFloatRow().toString().toUpper() == QLatin1String("Y")) {
            const qint32 col = GetColNumber(GetCellLabel(first));
            const QString formulaCell = at.book.GetCellName(at.curCol, at.curRow);
            QStringList names;
            for (qint32 row : GroupRows(first, at)) {
                names << at.book.GetCellName(col, row);
                NoteFeeder(at.book, col, row, at.curSheet, formulaCell, failures_);
            }
            built = names.join(QLatin1Char('+'));
            return;
        }
        // Both ends move to the row of the formula cell: in row 12, "B5:D5" becomes
        // "SUM(B12:D12)".
        built = sum(ReplaceRow(first, at.curRow), second.isEmpty() ? QString() : ReplaceRow(second, at.curRow));
    });
    return built;
}

// Builds the sums of x*y and of x over the rows of x's group; y lends only its column, its own row
// is not consulted. With x B5, y C5 and rows 10 and 12 the results are "(B10*C10+B12*C12)" and
// "(B10+B12)". Both strings must be empty on entry, and both kinds of source cell are noted as
// feeders.
void CCountUtils::GroupProducts(const QString& x, const QString& y, const Place& at, QString& numerator,
                                QString& divisor) const
{
    const qint32 xCol = GetColNumber(GetCellLabel(x)), yCol = GetColNumber(GetCellLabel(y));
    const QString formulaCell = at.book.GetCellName(at.curCol, at.curRow);
    for (qint32 row : GroupRows(x, at)) {
        const QString xi = at.book.GetCellName(xCol, row), yi = at.book.GetCellName(yCol, row);
        numerator += QLatin1Char('+') + xi + QLatin1Char('*') + yi;
        divisor += QLatin1Char('+') + xi;
        NoteFeeder(at.book, xCol, row, at.curSheet, formulaCell, failures_);
        NoteFeeder(at.book, yCol, row, at.curSheet, formulaCell, failures_);
    }
    // mid(1) removes the "+" that each term puts in front of itself. Without any row the strings
    // stay empty, with no bare parentheses, and the callers test for that.
    if (!numerator.isEmpty()) numerator = QLatin1Char('(') + numerator.mid(1) + QLatin1Char(')');
    if (!divisor.isEmpty()) divisor = QLatin1Char('(') + divisor.mid(1) + QLatin1Char(')');
}

// The first argument is the weight, the second the value. The weights become both factor and
// divisor, and without rows in the group the result is empty.
QString CCountUtils::ExplainSumAvg(const QString& formula, const Place& at) const
{
    QString built;
    failures_.TrapVoid(QStringLiteral("[ExplainSumAvg]:"), [&] {
        const QStringList args = Arguments(formula).split(QLatin1Char(','));
        QString numerator, divisor;
        GroupProducts(ArgumentAt(args, 0), ArgumentAt(args, 1), at, numerator, divisor);
        if (!numerator.isEmpty() && !divisor.isEmpty())
            built = GuardedQuotient(numerator, divisor);
    });
    return built;
}

// The divisor is a cell of its own, the first argument, and goes into the formula as written; only
// the other two arguments are spread over the group's rows. GroupProducts also builds a sum of its
// first factor, which is not needed here.
QString CCountUtils::ExplainSumAvg2(const QString& formula, const Place& at) const
{
    QString built;
    failures_.TrapVoid(QStringLiteral("[ExplainSumAvg2]:"), [&] {
        const QStringList args = Arguments(formula).split(QLatin1Char(','));
        const QString d = ArgumentAt(args, 0);
        QString numerator, unused;
        GroupProducts(ArgumentAt(args, 1), ArgumentAt(args, 2), at, numerator, unused);
        if (!d.isEmpty()) {
            const QString label = GetCellLabel(d);
            // The divisor cell is noted at its own row, because it is not repeated with the group.
            NoteFeeder(at.book, GetColNumber(label), GetRowNumber(label), at.curSheet,
                       at.book.GetCellName(at.curCol, at.curRow), failures_);
        }
        if (!numerator.isEmpty() && !d.isEmpty()) {
            const QString divisor = QLatin1Char('(') + d + QLatin1Char(')');
            built = GuardedQuotient(numerator, divisor);
        }
    });
    return built;
}

// The condition is decided now, from what the book holds at this moment, and does not become part
// of the sheet formula. If the cells it reads change, the formula has to be translated again. In
// row 12, "C5='01'" compares the value of C12 with 01, and only a match lets the expression
// through.
QString CCountUtils::ExplainSumIf(const QString& formula, const Place& at) const
{
    QString built;
    failures_.TrapVoid(QStringLiteral("[ExplainSumIf]:"), [&] {
        const QString args = Arguments(formula);
        const QString condition = args.section(QLatin1Char(','), 0, 0);
        // Only the first comma separates, so the expression may contain commas.
        const QString expression = args.section(QLatin1Char(','), 1);
        // Without a condition the expression is always translated.
        if (condition.trimmed().isEmpty()) {
            built = ExplainBasicFormula(expression, at.book, at.curSheet, at.curRow);
            return;
        }
        if (!condition.contains(QLatin1Char('='))) Subscript();
        const QString left = condition.section(QLatin1Char('='), 0, 0), right = condition.section(QLatin1Char('='), 1);
        // A cell of the condition is read in the current row: its code for a code cell, else its text.
        const auto valueOf = [&](const QString& reference, const QString& codeKey) {
            const QString label = ReplaceRow(GetCellLabel(reference), at.curRow);
            const qint32 col = GetColNumber(label), row = GetRowNumber(label);
            const QString type = failures_.Keep([&](QString* why) { return GetCellNote(at.book, kNoteCellType, col, row, at.curSheet, why); });
            if (type == QLatin1String("X") || type == QLatin1String("C"))
                return failures_.Keep([&](QString* why) { return GetCellNote(at.book, codeKey, col, row, at.curSheet, why); });
            // A negative sheet stands for the book's current one.
            return at.book.GetCellString(col, row, at.curSheet < 0 ? at.book.GetCurSheet() : at.curSheet);
        };
        const QString l = IsCellRef(left) ? valueOf(left, kNoteCodeId) : QString();
        QString r;
        // The quotes are removed so that the bare text can be compared with the cell's value.
        if (right.contains(QLatin1Char('\''))) r = QString(right).remove(QLatin1Char('\''));
        else if (IsCellRef(right)) r = valueOf(right, kNoteCode);
        // A condition that does not hold leaves the formula cell without a formula and the book as it is.
        if (l != r) return;
        built = ExplainBasicFormula(expression, at.book, at.curSheet, at.curRow);
    });
    return built;
}

// Rewrites the operands one by one and leaves the rest of the formula to MapOperands. With curRow
// 12, "B5+2" becomes "B12+2", but B5 stays if its definition says N. With curRow -1 the rows stay
// as written.
QString CCountUtils::ExplainBasicFormula(const QString& formula, const CellBook& book, qint32 curSheet,
                                         qint32 curRow) const
{
    // A reference's sheet is the engine's report sheet; curSheet is where the formula stands.
    (void)curSheet;
    const auto translate = [&](const QString& operand) -> QString {
        const QString label = GetCellLabel(operand);
        // Numbers and anything else that is not a cell reference pass through unchanged.
        if (IsNumericText(label) || !IsCellRef(label)) return operand;
        const qint32 sheet = GetSheetId(operand);
        // The sheet name is added only when the reference leaves this report sheet.
        const QString prefix = sheet != sheetid_ ? BookSheetName(book, sheet, failures_) + QLatin1Char('!') : QString();
        if (curRow == -1) return prefix + label;
        const std::shared_ptr<CCell> def = GetCellCollect(cellAValue_, operand);
        const QString isFloat = def ? def->IsFloatRow().toString() : QString();
        // A cell without a definition has an empty kind here and so moves to the current row like
        // a floating one.
        if (isFloat.toUpper() != kN) return prefix + GetColLetters(label) + QString::number(curRow);
        return prefix + label;
    };
    return MapOperands(formula, translate);
}

// Cuts formula down to its argument in the caller's variable and reads that cell through ExpUtils:
// "GETVALUE(3!B7)" leaves "3!B7" and reads B7 of sheet 3. There is no trap here, unlike in the
// Explain methods above, so the errors thrown below reach the caller.
QString CCountUtils::ExplainGetValue(QString& formula) const
{
    const qsizetype open = formula.indexOf(QLatin1Char('('));
    formula = open < 0 ? QString() : formula.mid(open + 1, formula.size() - open - 2).trimmed();
    if (formula.isEmpty()) return QString();
    const QStringList parts = formula.split(QLatin1Char('!'));
    // The "!" is required, even where the sheet before it is left empty.
    if (parts.size() < 2) Subscript();
    bool ok = true;
    // An empty sheet part, as in "!B7", means the calculator's own sheet; ok then keeps its
    // initial true.
    const qint32 sheet = parts.at(0).isEmpty() ? sheetid_ : parts.at(0).trimmed().toInt(&ok);
    if (!ok) throw StandardError(kErrTypeMismatch);
    const QString label = parts.at(1).trimmed();
    if (!IsCellRef(label)) return QString();
    const std::shared_ptr<CCell> def = failures_.Keep([&](QString* why) { return GetCell(sheet, label, why); });
    ExpUtils reader;
    reader.SetCurrUnit(translationUnit_);
    reader.SetCurrDept(translationDept_);
    // A local copy, so the call is not handed gYear itself.
    QString year = gYear;
    const QString value = reader.GetDBValue(sheet, label, true, def.get(), year);
    // The reader collects failures of its own; they must be taken over before it goes out of
    // scope, or they would be lost.
    failures_.Add(reader.TakeFailures());
    return value;
}
