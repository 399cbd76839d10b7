// The expression evaluator of the aggregation engine: operator precedence over a text stack.
#include "appcore/ErrorTrap.h"
#include "framework/formula/CStack.h"
#include "framework/formula/CellRefs.h"
#include "framework/formula/CountUtils.h"
#include "platform/CellFormula.h"

#include <optional>

namespace {

// A stack ran empty where a reduction needed an item: the expression is malformed.
struct StackRanEmpty {};

// The exception leaves the whole calculation at once; CalcExpress catches it at its end.
QString PopOrThrow(CStack& stack)
{
    QString item;
    if (!stack.Pop(item)) throw StackRanEmpty{};
    return item;
}

// Letters of any script count, so AND directly beside a Chinese character or a digit is part of a
// longer word and stays as it is.
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// AND and OR become their one-character codes where they stand as words outside quoted texts.
QString EncodeLogicalWords(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool quoted = false;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'')) quoted = !quoted;
        // A word can start only where no word character stands before it, which keeps the AND in
        // "BRAND"; the test of the end below keeps the OR in "ORDER". "A1>0 and B1>0" becomes
        // "A1>0 ^ B1>0".
        if (!quoted && (i == 0 || !IsWordChar(text.at(i - 1)))) {
            bool replaced = false;
            for (const auto& [word, code] : {std::pair{QLatin1String("AND"), QLatin1Char('^')},
                                             std::pair{QLatin1String("OR"), QLatin1Char('|')}}) {
                const qsizetype end = i + word.size();
                if (QStringView(text).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0 &&
                    (end >= text.size() || !IsWordChar(text.at(end)))) {
                    out += code;
                    i = end;
                    replaced = true;
                    break;
                }
            }
            // i already stands behind the word, so copying a character here would lose or double
            // text.
            if (replaced) continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// The level of an operator code in the precedence table; -1 for none.
enum Level { kEnd, kOpen, kClose, kLogical, kCompare, kAdd, kMul };
// The value returned is also the row in ComparePrecedence's table, so the order of the enumerators
// and that of the rows must change together.
int LevelOf(const QString& op)
{
    if (op.size() != 1) return -1;
    switch (op.at(0).unicode()) {
    case '#': return kEnd;
    case '(': return kOpen;
    case ')': return kClose;
    case '^': case '|': return kLogical;
    case '=': case '~': case '>': case '<': case ']': case '[': return kCompare;
    case '+': case '-': return kAdd;
    case '*': case '/': return kMul;
    default: return -1;
    }
}

// A value text read as a number; the empty text is 0, anything else that is no number an error.
double NumberOf(const QString& text)
{
    if (text.isEmpty()) return 0;
    if (!IsNumericText(text)) throw RuntimeError(kErrTypeMismatch, QStringLiteral("Type mismatch"));
    return CellTextNumber(text);
}

// Quotes inside the text go as well, not just the outer pair.
QString WithoutQuotes(QString text) { return text.remove(QLatin1Char('\'')); }

}  // namespace

// These characters are the codes CalcExpress puts in for AND, OR, <>, >= and <=. Typed by a user
// they would be taken for those operators, so an expression holding one is refused.
bool CCountUtils::CheckExp(const QString& expression) const
{
    const QString t = expression.trimmed();
    for (QChar code : {QLatin1Char('^'), QLatin1Char('|'), QLatin1Char('~'), QLatin1Char(']'), QLatin1Char('[')})
        if (t.contains(code)) return false;
    return true;
}

// "<" means the incoming operator is pushed and waits, ">" that the top one is calculated first,
// "=" that the two cancel out. With "+" on top and "*" incoming, row 5 and column 1 give "<", so
// the product comes first. Equal levels give ">" and so run from left to right; AND and OR share a
// level, so "1 OR 0 AND 0" is (1 OR 0) AND 0, which is 0.
QString CCountUtils::ComparePrecedence(const QString& top, const QString& incoming) const
{
    // Rows: the top of the operator stack; columns: the incoming operator, in the order
    // + -, * /, comparison, AND OR, (, ), #.
    static const char* const table[7] = {
        /* #   */ "<<<<<>=",
        /* (   */ "<<<<<=>",
        /* )   */ ">>>>>>>",
        /* AND */ "<<<><>>",
        /* cmp */ "<<>><>>",
        /* + - */ "><>><>>",
        /* * / */ ">>>><>>",
    };
    static const int column[7] = {/* kEnd */ 6, /* kOpen */ 4, /* kClose */ 5, /* kLogical */ 3, /* kCompare */ 2,
                                  /* kAdd */ 0, /* kMul */ 1};
    const int row = LevelOf(top), in = LevelOf(incoming);
    // An operator without a level leads to a reduction and is not pushed.
    if (row < 0 || in < 0) return QStringLiteral(">");
    return QString(QLatin1Char(table[row][column[in]]));
}

// Gives 0 for a number, 3 for a function call, 1 for a quoted text and 2 for the rest, which is
// read as a cell reference. OperandText and CalcExpress both switch on these values.
int CCountUtils::GetTokenType(const QString& token) const
{
    if (IsNumericText(token)) return 0;
    if (IsFunctionName(token)) return 3;
    if (token.trimmed().startsWith(QLatin1Char('\''))) return 1;
    return 2;
}

QString CCountUtils::GetCellValue(const QString& reference, bool& isText)
{
    QString value;
    LoggedTrapVoid(QStringLiteral("[GetCellValue]:"), [&] {
        const std::shared_ptr<CCell> def = GetCellCollect(cellAValue_, reference);
        if (!def) throw RuntimeError(kErrNoObject, QStringLiteral("Object variable or With block variable not set"));
        const bool numeric = CellTypeIsNum2(def->CellType().toString());
        // Set before any row is read, so a cell without data gives "0" when it is numeric and an
        // empty text otherwise.
        value = numeric ? QStringLiteral("0") : QString();
        isText = !numeric;
        // Any value but "N", in either case, takes the floating branch, an empty one included.
        if (def->IsFloatRow().toString().toUpper() != QLatin1String("N")) {
            const FloatListPtr rows = GetFloatCellValues(*unitFloatData_, def.get(), -1, QString());
            if (!rows) throw RuntimeError(kErrNoObject, QStringLiteral("Object variable or With block variable not set"));
            // Each row overwrites the one before, so the last row's value is the result; nothing
            // is summed.
            for (const auto& row : *rows) {
                const CollectionPtr items = numeric ? row->DouColValue() : row->StrColValue();
                // ColPos counts from 1, the list from 0.
                const qint32 column = def->ColPos();
                if (column < 1 || column > items->size())
                    throw RuntimeError(kErrSubscript, QStringLiteral("Subscript out of range"));
                const QVariant& item = items->at(column - 1);
                value = item.typeId() == QMetaType::Double ? NumberText(item.toDouble()) : item.toString();
            }
            return;
        }
        const FixListPtr records = GetFixCellValues(*unitFixData_, def.get(), -1, QString());
        if (!records) throw RuntimeError(kErrNoObject, QStringLiteral("Object variable or With block variable not set"));
        for (const auto& r : *records) value = numeric ? NumberText(r->datavalue()) : r->TextValue().toString();
    });
    return value;
}

// Gives the operand's value as text. A quoted text sets isText and a cell sets or clears it by its
// type, while a number or a function leaves it alone. Calc passes one flag for both operands, so
// the order in which it reads them matters.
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

// An error in a step gives an empty text, which the next step reads as 0, so the rest of the
// expression is still calculated.
QString CCountUtils::Calc(const QString& left, const QString& right, const QString& op, const QString& numberFormat)
{
    return LoggedTrap(QStringLiteral("[Calc]:"), QString(), [&]() -> QString {
        bool isText = false;
        const QString l = OperandText(left, numberFormat, isText);
        const QString r = OperandText(right, numberFormat, isText);
        // True is -1 and AND and OR test for anything but 0, so comparisons can feed them: "3>2
        // AND 1=1" becomes -1 ^ -1 and gives -1. In arithmetic the sign shows: (3>2)*5 is -5.
        const auto truth = [](bool b) { return b ? -1.0 : 0.0; };
        double result = 0;
        switch (op.size() == 1 ? op.at(0).unicode() : 0) {
        case '+': result = NumberOf(l) + NumberOf(r); break;
        case '-': result = NumberOf(l) - NumberOf(r); break;
        case '*': result = NumberOf(l) * NumberOf(r); break;
        case '/': {
            const double d = NumberOf(r), n = NumberOf(l);
            // Division by zero gives 0 and raises no error.
            result = d == 0 ? 0 : n / d;
            break;
        }
        case '^': { const double a = NumberOf(l), b = NumberOf(r); result = truth(a != 0 && b != 0); break; }
        case '|': { const double a = NumberOf(l), b = NumberOf(r); result = truth(a != 0 || b != 0); break; }
        case ']': { const double a = NumberOf(l), b = NumberOf(r); result = truth(a >= b); break; }
        case '[': { const double a = NumberOf(l), b = NumberOf(r); result = truth(a <= b); break; }
        case '>': { const double a = NumberOf(l), b = NumberOf(r); result = truth(a > b); break; }
        case '<': { const double a = NumberOf(l), b = NumberOf(r); result = truth(a < b); break; }
        // Only = and <> compare texts, and then exactly, case included. Without a text both sides
        // are compared as numbers, so 1.0 equals 1.
        case '=': result = isText ? truth(l == r) : truth(NumberOf(l) == NumberOf(r)); break;
        case '~': result = isText ? truth(l != r) : truth(NumberOf(l) != NumberOf(r)); break;
        default: break;
        }
        return NumberText(result);
    }, TrapWhen::UnlessDebug, TrapReport::LogOnly);
}

// Works with an operator stack and an operand stack. For "2+3*4", "+" and then "*" are pushed; the
// closing "#" first reduces 3*4 to 12, then 2+12 to 14, and meets the "#" at the bottom, which
// ends the loop.
double CCountUtils::CalcExpress(const QString& expression, const QString& numberFormat, bool& success)
{
    try {
        const std::optional<double> value = LoggedTrap(QStringLiteral("[CalExpress]:"), std::optional<double>(), [&] {
            // The loop reads one character at a time, so each operator of several characters must
            // become a single one first. The "#" added here marks the end and forces the
            // reductions still waiting.
            QString text = EncodeLogicalWords(expression + QLatin1Char('#'));
            text.replace(QLatin1String("<>"), QLatin1String("~"));
            text.replace(QLatin1String(">="), QLatin1String("]"));
            text.replace(QLatin1String("<="), QLatin1String("["));

            CStack operators, operands, parens;
            operators.Push(QStringLiteral("#"));
            QString top = QStringLiteral("#"), token;
            bool inCall = false;
            qsizetype pos = 0;
            const auto charAt = [&](qsizetype p) { return p < text.size() ? QString(text.at(p)) : QString(); };
            QString ch = charAt(pos);
            // Moves on one character; false when the operator stack ran empty.
            const auto advance = [&] {
                ch = charAt(++pos);
                return operators.Peek(top);
            };
            for (;;) {
                if (!inCall && top == QLatin1String("#") && ch == QLatin1String("#")) break;
                // A call takes in every character, the closing "#" too, so "SUM(1" runs past the
                // end of the text and is caught here.
                if (ch.isEmpty()) throw RuntimeError(kErrInvalidCall, QStringLiteral("Function call is not closed"));
                // A function call is gathered whole into token, its inner operators untouched, for
                // CalFormula to work out. Only the size of parens matters: in "MAX(A1,(2+3))" the
                // first ")" leaves one open and the second ends the call.
                if (inCall) {
                    if (ch == QLatin1String("(")) {
                        parens.Push(ch);
                    } else if (ch == QLatin1String(")")) {
                        QString open;
                        parens.Pop(open);
                        if (parens.size() == 0) inCall = false;
                    }
                    token += ch;
                    if (!advance()) break;
                    continue;
                }
                if (!IsOperator(ch)) {
                    token += ch;
                    if (!advance()) break;
                    continue;
                }
                // After a function name "(" opens a call; anywhere else it groups and goes through
                // the precedence table.
                if (ch == QLatin1String("(") && IsFunctionName(token)) {
                    inCall = true;
                    parens.Push(ch);
                    token += ch;
                    if (!advance()) break;
                    continue;
                }
                const QString operand = token.trimmed();
                if (!operand.isEmpty()) {
                    operands.Push(operand);
                    // A reduction below comes back here with the same character, and a token left
                    // in place would be pushed twice.
                    token.clear();
                }
                operators.Peek(top);
                const QString order = ComparePrecedence(top, ch);
                if (order == QLatin1String(">")) {
                    const QString op = PopOrThrow(operators);
                    // The right operand was pushed last and so comes off first; swapped, 7-2 would
                    // give -5. ch does not move on, as it must still be compared with the next
                    // operator on the stack.
                    const QString right = PopOrThrow(operands);
                    const QString left = PopOrThrow(operands);
                    operands.Push(Calc(left, right, op, numberFormat));
                    if (!operators.Peek(top)) break;
                } else if (order == QLatin1String("=")) {
                    // Only "(" meeting ")" gets here, since two "#" end the loop at its head. Both
                    // parentheses vanish and the value between them stays on the operand stack.
                    PopOrThrow(operators);
                    if (!advance()) break;
                } else {
                    operators.Push(ch);
                    if (!advance()) break;
                }
            }

            QString last;
            // An expression of one operand, such as "A1", meets the closing "#" before anything is
            // pushed, so its text is still in token.
            if (!operands.Pop(last)) last = token;
            double v = 0;
            switch (GetTokenType(last)) {
            case 0: v = CellTextNumber(last); break;
            case 1: {
                // A lone quoted text counts only when it holds a number: '12' gives 12, any other
                // is a type mismatch.
                const QString number = WithoutQuotes(last);
                if (!IsNumericText(number)) throw RuntimeError(kErrTypeMismatch, QStringLiteral("Type mismatch"));
                v = CellTextNumber(number);
                break;
            }
            case 2: {
                bool isText = false;
                const QString cell = last.trimmed().isEmpty() ? QString() : GetCellValue(last, isText);
                // A text cell standing alone counts as 0, whatever it holds.
                v = isText ? 0 : NumberOf(cell);
                break;
            }
            default: v = CalFormula(last, numberFormat, success); break;
            }
            // The mask shapes the value itself and not just its display, as the number is read
            // back from the masked result.
            return std::optional(FormatNumByMask(v, numberFormat).toDouble());
        }, TrapWhen::UnlessDebug, TrapReport::LogOnly);
        if (!value) {
            success = false;
            return 0;
        }
        success = true;
        return *value;
    } catch (const StackRanEmpty&) {
        // A malformed expression gives 0 and does not touch success here, unlike a trapped error,
        // which sets it to false.
        return 0;
    }
}
