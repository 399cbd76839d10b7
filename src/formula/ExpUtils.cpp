/*
 * Reduces an audit expression operator by operator, carrying every value between steps as text.
 * CalcExpress drives the reduction, and Calc resolves the two operands of a step and applies its
 * operator. A cell's text comes from the open book when that holds the sheet, and otherwise from
 * the current year's tables through GetDBValue and ReadDB. The look-ups share the reported row,
 * which the first cell found fills in while it is still 0. Unit, department, sheet id and the book
 * or the IsDB switch must be set before an expression with cells is evaluated.
 */
#include "formula/ExpUtils.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Globals.h"
#include "framework/FrameworkGlobals.h"
#include "formula/CellNotes.h"
#include "formula/CellRefs.h"
#include "formula/DBTransact.h"
#include "formula/InfixCore.h"
#include "formula/UnitDataStore.h"
#include "cell/CellBook.h"
#include "cell/CellFormula.h"
#include "platform/RuntimeError.h"

#include <cmath>
#include <optional>

namespace {

enum TokenKind { kNumber = 0, kQuoted = 1, kReference = 2, kYear = 3 };

// YEAR is known in any letter case but only without blanks around it. Whatever is neither number
// nor quoted text counts as a reference.
TokenKind KindOf(const QString& token)
{
    if (token.toUpper() == QLatin1String("YEAR")) return kYear;
    if (IsNumericText(token)) return kNumber;
    if (token.trimmed().startsWith(QLatin1Char('\''))) return kQuoted;
    return kReference;
}

// Four decimals, a tie to the even digit.
double Round4(double v) { return std::nearbyint(v * 10000.0) / 10000.0; }

// A cell's value text as the audit reads it: four decimals (halves away from zero) for a number,
// other texts as they stand.
QString FourDecimals(const QString& text)
{
    // The text decides, not the cell's type, so a text cell that reads as a number is rounded too.
    if (!IsNumericText(text)) return text;
    return NumberText(Round4(FormatNumByMask(CellTextNumber(text), QStringLiteral("18.4")).toDouble()));
}

[[noreturn]] void NoObject() { throw StandardError(kErrNoObject); }

}  // namespace

// The plain copy still shares the formula with this record; storing it again gives the copy its
// own. The null test must come first because the pointer is dereferenced below.
CCheckCol CCheckCol::Clone() const
{
    if (!checkFormula_) NoObject();
    CCheckCol copy = *this;
    copy.SetCheckFormula(*checkFormula_);
    return copy;
}

// As long as this is false for every sheet, GetDBValue stops after the current year's tables.
bool IsOtherYearSheet(qint32, qint32) { return false; }

bool ExpUtils::CheckExp(const QString& expression) const { return HoldsNoOperatorCodes(expression); }

// Leaves the reported row alone, since CalcExpress sets that itself. Repeat() is true afterwards,
// because row 0 is not past last row 0.
void ExpUtils::InitCellData()
{
    repeatFirstRow_ = repeatLastRow_ = currRow_ = 0;
    sheetFlag_ = false;
}

bool ExpUtils::CalcExpress(const QString& expression, bool isTest, double& ret)
{
    QString leftValue, rightValue;
    const std::optional<double> value = LoggedTrap(QStringLiteral("[CalcExpress]:"), std::optional<double>(), [&] {
        // The finding is reported at the row of the first operand when it is a cell.
        qsizetype end = 0;
        while (end < expression.size() && !IsOperator(QString(expression.at(end)))) ++end;
        const QString first = expression.left(end);
        // In 3!C8=4!D12+4!D13 the text before the first operator is 3!C8, so the row is 8. With 0
        // the first cell looked up supplies the row.
        currAbsoluteRow_ = IsCellRef(first) ? GetRowNumber(GetCellLabel(first)) : 0;

        const InfixOutcome walk = ReduceInfix(EncodeOperators(expression), nullptr,
                                              [&](const QString& l, const QString& r, const QString& op) {
                                                  // Each step overwrites the sides, so the last one
                                                  // stays. With C8 = 30, D12 = 12 and D13 = 18 the sum
                                                  // leaves 12 and 18, then the comparison leaves 30
                                                  // and 30.
                                                  const QString result = Calc(l, r, op, isTest, leftValue, rightValue);
                                                  currCheekCol_.LeftValue = leftValue;
                                                  currCheekCol_.RightValue = rightValue;
                                                  return result;
                                              });
        if (walk.malformed) return std::optional<double>();
        // Starting from ret matters for a lone YEAR, which sets no value below: the caller's
        // number then stays.
        double v = ret;
        if (walk.fromStack) {
            // A result, or a raw operand left by parentheses: it must read as a number as it stands.
            if (!IsNumericText(walk.last)) throw StandardError(kErrTypeMismatch);
            v = CellTextNumber(walk.last);
        } else {
            switch (KindOf(walk.last)) {
            case kNumber: v = CellTextNumber(walk.last); break;
            case kQuoted: v = OperandNumber(QString(walk.last).remove(QLatin1Char('\''))); break;
            case kReference: v = OperandNumber(GetCellValue(walk.last, isTest)); break;
            case kYear: break;
            }
        }
        return std::optional(v);
    }, TrapWhen::UnlessDebug, TrapReport::LogOnly);
    if (!value) return false;
    ret = *value;
    // An expression without an operator never ran Calc; this clears the sides left over from the
    // formula before it.
    currCheekCol_.LeftValue = leftValue;
    currCheekCol_.RightValue = rightValue;
    return true;
}

// Only ever raises textual, so one quoted or YEAR operand marks the whole operation as text. A
// cell reference does not raise it, even for a text cell.
QString ExpUtils::OperandValue(const QString& token, bool isTest, bool& textual)
{
    QString value;
    switch (KindOf(token)) {
    case kNumber: value = token; break;
    case kQuoted: value = QString(token).remove(QLatin1Char('\'')); textual = true; break;
    case kReference: value = GetCellValue(token, isTest); break;
    case kYear: value = gCurYear; textual = true; break;
    }
    // A lone dash stands for zero, so that a cell showing it can be calculated with.
    if (value == QString(QChar(0x2014))) value = QStringLiteral("0");
    return value;
}

QString ExpUtils::Calc(const QString& left, const QString& right, const QString& op, bool isTest,
                       QString& leftValue, QString& rightValue)
{
    bool textual = false;
    leftValue = OperandValue(left, isTest, textual);
    rightValue = OperandValue(right, isTest, textual);
    const QString l = leftValue, r = rightValue;
    return LoggedTrap(QStringLiteral("[Calc]:"), QString(), [&] {
        // Round4 works on each step, not just the end: a third becomes 0.3333, and three times
        // that is 0.9999.
        return ApplyOperator(op, l, r, textual, Round4);
    }, TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

QString ExpUtils::GetCellValue(const QString& reference, bool isTest)
{
    // Answers before any look-up, so a test run needs neither book nor data.
    if (isTest) return QStringLiteral("1");
    // A failed step leaves an empty operand: it names no cell.
    if (reference.trimmed().isEmpty()) return QString();
    return LoggedTrap(QStringLiteral("[GetCellValue]:"), QString(), [&]() -> QString {
        const QString label = GetCellLabel(reference);
        const qint32 sheet = GetSheetId(reference, sheetid_);
        const std::shared_ptr<CCell> def = failures_.Keep([&](QString* why) { return GetCell(sheet, label, why); });
        if (!isDB_) {
            if (!CellObj) NoObject();
            const int s = failures_.Keep([&](QString* why) { return FactSheetIndex(*CellObj, sheet, why); });
            // A negative index means the book lacks the sheet; the tables are then read as in
            // database mode.
            if (s >= 0) {
                if (!def) return QString();
                if (currAbsoluteRow_ == 0) currAbsoluteRow_ = def->RowPos();
                return FourDecimals(CellObj->GetCellString(def->ColPos(), def->RowPos(), s));
            }
        }
        if (!def) return QString();
        // A copy, because GetDBValue may rewrite this argument and gYear must not change.
        QString otherYear = gYear;
        return FourDecimals(GetDBValue(sheet, label, CellTypeIsNum2(def->CellType().toString()), def.get(), otherYear));
    }, TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

QString ExpUtils::GetDBValue(qint32 sheetId, const QString& cellLabel, bool isNum, const CCell* cell,
                             QString& andFindOtherYear)
{
    QString value;
    failures_.TrapVoid(QStringLiteral("[GetDBValue]:"), [&] {
        if (!cell) NoObject();
        // "Y2023" and "2023" both become "2023", the digits-only form YearPrefix accepts.
        const QString otherYear = QString(andFindOtherYear).remove(QLatin1Char('Y'));
        const QString prefix = YearPrefix(gCurYear);
        bool found = false;
        value = ReadDB(sheetId, cellLabel, isNum, *cell, prefix, found);
        if (found) return;
        const qint32 rsid = gCurReportSet->rsid();
        if (!IsOtherYearSheet(rsid, sheetId)) return;
        if (otherYear.isEmpty()) {
            andFindOtherYear.clear();
            return;
        }
        const QString other = YearPrefix(otherYear);
        // The same year would only repeat the read that has just found nothing.
        if (other == prefix) return;
        andFindOtherYear = other;
        value = ReadDB(sheetId, cellLabel, isNum, *cell, other, found);
    });
    return value;
}

QString ExpUtils::ReadDB(qint32 sheetId, const QString& cellLabel, bool isNum, const CCell& cell,
                         const QString& prefix, bool& found)
{
    const QString none = isNum ? QStringLiteral("0") : QString();
    const qint32 rsid = gCurReportSet->rsid();
    CDBTransact db;
    currRow_ = cell.RowPos();
    if (cell.IsFloatRow().toString().toUpper() == QLatin1String("N")) {
        if (currAbsoluteRow_ == 0) currAbsoluteRow_ = cell.RowPos();
        CFixReportDataDAO::List records;
        // Column and row have the same type, so swapping them would compile and read another cell.
        db.GetFixValueFromYear(records, prefix, rsid, sheetId, currUnit_, currDept_, cell.ColPos(), cell.RowPos());
        // The reader and its failure list end with this call, so the words must be moved over
        // here.
        failures_.Add(db.TakeFailures());
        // Says that records came back, not that one matches the label. A failed read also counts
        // as not found and gives the default.
        found = !records.empty();
        if (!found) return none;
        QString value;
        for (const auto& r : records)
            if (r->cell().toString() == cellLabel) value = isNum ? NumberText(r->datavalue()) : r->TextValue().toString();
        return value;
    }
    CFloatReportDataDAO::List rows;
    // The cell's row serves as both row and base row, so only rows carrying it in both come back.
    db.GetFloatValueFromYear(rows, prefix, rsid, sheetId, currUnit_, currDept_, currRow_, currRow_);
    failures_.Add(db.TakeFailures());
    found = !rows.empty();
    if (!found) return none;
    if (currAbsoluteRow_ == 0) currAbsoluteRow_ = rows.front()->RowPos();
    QString value;
    for (const auto& row : rows) {
        if (row->RowPos() != currRow_) continue;
        value = isNum ? NumberText(ColumnNumber(row->DouColValue(), cell.ColPos()))
                      : ColumnText(row->StrColValue(), cell.ColPos());
    }
    return value;
}
