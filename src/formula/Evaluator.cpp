// The expression evaluator of the aggregation engine: operator precedence over a text stack.
#include "appcore/ErrorTrap.h"
#include "formula/CellRefs.h"
#include "formula/CountUtils.h"
#include "formula/InfixCore.h"
#include "cell/CellFormula.h"

#include <optional>

namespace {

// Takes out every quote, inner ones as well as the outer pair: 'a'b' becomes ab.
QString WithoutQuotes(QString text) { return text.remove(QLatin1Char('\'')); }

}  // namespace

bool CCountUtils::CheckExp(const QString& expression) const { return HoldsNoOperatorCodes(expression); }

// Gives 0 for a number, 3 for a function, 1 for quoted text and 2 for a cell reference. A
// reference is whatever the other tests leave over, so an unknown word ends up in the cell
// look-up.
int CCountUtils::GetTokenType(const QString& token) const
{
    if (IsNumericText(token)) return 0;
    if (IsFunctionName(token)) return 3;
    if (token.trimmed().startsWith(QLatin1Char('\''))) return 1;
    return 2;
}

// The default is set as soon as the cell's type is known, so a numeric cell without data reads as
// "0" and a text cell as empty. An error caught before that gives the empty text and leaves isText
// as the caller passed it.
QString CCountUtils::GetCellValue(const QString& reference, bool& isText)
{
    QString value;
    failures_.TrapVoid(QStringLiteral("[GetCellValue]:"), [&] {
        const std::shared_ptr<CCell> def = GetCellCollect(cellAValue_, reference);
        if (!def) throw StandardError(kErrNoObject);
        const bool numeric = CellTypeIsNum2(def->CellType().toString());
        value = numeric ? QStringLiteral("0") : QString();
        isText = !numeric;
        // Only "N", in either case, means a fixed cell; an unset flag goes the floating way.
        if (def->IsFloatRow().toString().toUpper() != QLatin1String("N")) {
            const FloatListPtr rows = GetFloatCellValues(*unitFloatData_, def.get(), -1, QString());
            if (!rows) throw StandardError(kErrNoObject);
            // Each row overwrites value, so the last row of the list decides; an empty list keeps
            // the default.
            for (const auto& row : *rows) {
                const CollectionPtr items = numeric ? row->DouColValue() : row->StrColValue();
                const qint32 column = def->ColPos();
                // Column positions count from 1 and the list from 0: column 3 reads item 2, and
                // column 0 or one past the end is an error.
                if (column < 1 || column > items->size()) throw StandardError(kErrSubscript);
                const QVariant& item = items->at(column - 1);
                value = item.typeId() == QMetaType::Double ? NumberText(item.toDouble()) : item.toString();
            }
            return;
        }
        const FixListPtr records = GetFixCellValues(*unitFixData_, def.get(), -1, QString());
        if (!records) throw StandardError(kErrNoObject);
        for (const auto& r : *records) value = numeric ? NumberText(r->datavalue()) : r->TextValue().toString();
    });
    return value;
}

QString CCountUtils::OperandText(const QString& token, const QString& numberFormat, bool& isText)
{
    switch (GetTokenType(token)) {
    case 0: return token;
    case 1: isText = true; return WithoutQuotes(token);
    // The result of a failed step is empty: it reads as nothing rather than as a cell to look up.
    case 2: return token.trimmed().isEmpty() ? QString() : GetCellValue(token, isText);
    default: {
        bool success = false;
        return NumberText(CalFormula(token, numberFormat, success));
    }
    }
}

// Both operands become texts first, and one that is itself a function is calculated on the way. A
// caught error gives the empty text, by which CalcExpress knows that the step failed.
QString CCountUtils::Calc(const QString& left, const QString& right, const QString& op, const QString& numberFormat)
{
    return LoggedTrap(QStringLiteral("[Calc]:"), QString(), [&]() -> QString {
        bool isText = false;
        const QString l = OperandText(left, numberFormat, isText);
        const QString r = OperandText(right, numberFormat, isText);
        return ApplyOperator(op, l, r, isText);
    }, TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

double CCountUtils::CalcExpress(const QString& expression, const QString& numberFormat, bool& success)
{
    bool malformed = false;
    // A step that failed has been logged and gives an empty text; the whole evaluation then
    // fails, so that no value computed around the gap is stored as the cell's.
    bool stepFailed = false;
    const std::optional<double> value = LoggedTrap(QStringLiteral("[CalExpress]:"), std::optional<double>(), [&] {
        const InfixOutcome walk = ReduceInfix(
            EncodeOperators(expression), [this](const QString& token) { return IsFunctionName(token); },
            [&](const QString& l, const QString& r, const QString& op) {
                QString result = Calc(l, r, op, numberFormat);
                if (result.isEmpty()) stepFailed = true;
                return result;
            });
        if (walk.malformed) {
            malformed = true;
            return std::optional(0.0);
        }
        // Without an operator no step runs and the only token arrives here unresolved, so the
        // kinds are told apart again.
        const QString& last = walk.last;
        double v = 0;
        switch (GetTokenType(last)) {
        case 0: v = CellTextNumber(last); break;
        case 1: {
            const QString number = WithoutQuotes(last);
            // '12' gives the result 12, while 'abc' makes the evaluation fail.
            if (!IsNumericText(number)) throw StandardError(kErrTypeMismatch);
            v = CellTextNumber(number);
            break;
        }
        case 2: {
            bool isText = false;
            const QString cell = last.trimmed().isEmpty() ? QString() : GetCellValue(last, isText);
            v = isText ? 0 : OperandNumber(cell);
            break;
        }
        default: v = CalFormula(last, numberFormat, success); break;
        }
        // The value is formatted and read back, so the caller gets just the digits the mask
        // leaves: 2.34567 under "18.4" gives 2.3457.
        return std::optional(FormatNumByMask(v, numberFormat).toDouble());
    }, TrapWhen::UnlessDebug, TrapReport::LogOnly);
    // A malformed expression gives 0 without touching success, unlike a failed step, which sets it
    // to false.
    if (malformed) return 0;
    if (!value || stepFailed) {
        success = false;
        return 0;
    }
    success = true;
    return *value;
}
