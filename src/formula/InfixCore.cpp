/*
 * Evaluates infix expressions with an operator stack and an operand stack, building no tree.
 * EncodeOperators must run first: the walk in ReduceInfix reads one character at a time, so each
 * operator has to be a single character and the text has to end in "#". For each operator
 * ReduceInfix asks OperatorPrecedence whether to push it, drop a matched pair or reduce, and hands
 * every reduction to the caller's function. ApplyOperator can serve as that step; it takes and
 * returns texts, so a result can be an operand again.
 */
#include "formula/InfixCore.h"

#include "formula/CStack.h"
#include "formula/CellRefs.h"
#include "cell/CellFormula.h"
#include "platform/FormulaNesting.h"
#include "platform/RuntimeError.h"

#include <utility>

namespace {

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// AND and OR become their one-character codes where they stand as words outside quoted texts.
QString EncodeLogicalWords(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool quoted = false;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        // A doubled quote inside a quoted text toggles twice and so leaves the state as it was.
        if (c == QLatin1Char('\'')) quoted = !quoted;
        // A word must begin and end at a boundary: "A1 AND B2" becomes "A1 ^ B2", while "BAND" and
        // "OR_1" stay. The look back reads the source text and not `out`, so earlier replacements
        // do not disturb it.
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
            if (replaced) continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// The level of an operator code in the precedence table; -1 for none.
enum Level { kEnd, kOpen, kClose, kLogical, kCompare, kAdd, kMul };
// The level is also the row number in the table of OperatorPrecedence, so the enum and the table
// rows must keep the same order.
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

// A stack ran empty where a reduction needed an item: the expression is malformed.
struct StackRanEmpty {};

// ReduceInfix catches the exception and reports the expression as malformed. In "1+" the "+" is
// reduced with only one operand there, and the second pop ends here.
QString PopOrThrow(CStack& stack)
{
    QString item;
    if (!stack.Pop(item)) throw StackRanEmpty{};
    return item;
}

}  // namespace

QString EncodeOperators(const QString& expression)
{
    // "A>=1 OR B<>2" comes out as "A]1 | B~2#".
    QString text = EncodeLogicalWords(expression + QLatin1Char('#'));
    text.replace(QLatin1String("<>"), QLatin1String("~"));
    text.replace(QLatin1String(">="), QLatin1String("]"));
    text.replace(QLatin1String("<="), QLatin1String("["));
    return text;
}

QString OperatorPrecedence(const QString& top, const QString& incoming)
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
    // The columns are ordered differently from the levels, so a level is translated before it is
    // used as a column.
    static const int column[7] = {/* kEnd */ 6, /* kOpen */ 4, /* kClose */ 5, /* kLogical */ 3, /* kCompare */ 2,
                                  /* kAdd */ 0, /* kMul */ 1};
    const int row = LevelOf(top), in = LevelOf(incoming);
    // A code outside the table is answered as a reduction.
    if (row < 0 || in < 0) return QStringLiteral(">");
    // With "+" on top, an incoming "*" gives "<" and is pushed, so 1+2*3 multiplies first. With
    // "-" on top, an incoming "+" gives ">", so equal levels are worked from left to right.
    return QString(QLatin1Char(table[row][column[in]]));
}

InfixOutcome ReduceInfix(const QString& text, const std::function<bool(const QString&)>& isCallHead,
                         const std::function<QString(const QString&, const QString&, const QString&)>& reduce)
{
    InfixOutcome outcome;
    try {
        CStack operators, operands, parens;
        operators.Push(QStringLiteral("#"));
        QString top = QStringLiteral("#"), token;
        bool inCall = false;
        // Parentheses open on the operator stack; with those of a call, at most the nesting limit.
        int openGroups = 0;
        const auto opened = [&] {
            // Parentheses inside a call never reach the operator stack, so the two counts are
            // added to get the real depth.
            if (openGroups + int(parens.Depth()) > kFormulaMaxNesting) throw FormulaTooDeepError();
        };
        qsizetype pos = 0;
        const auto charAt = [&](qsizetype p) { return p < text.size() ? QString(text.at(p)) : QString(); };
        QString ch = charAt(pos);
        // Moves on one character; false when the operator stack ran empty.
        const auto advance = [&] {
            // Past the end `ch` becomes the empty text, which the loop takes as a missing end
            // mark.
            ch = charAt(++pos);
            return operators.Peek(top);
        };
        for (;;) {
            // The walk is done when the end mark meets the bottom mark. Inside a call "#" is plain
            // text, so an unclosed call runs on to the empty character and raises the error below.
            if (!inCall && top == QLatin1String("#") && ch == QLatin1String("#")) break;
            if (ch.isEmpty()) throw RuntimeError(kErrInvalidCall, QStringLiteral("函数调用缺少右括号"));
            if (inCall) {
                if (ch == QLatin1String("(")) {
                    parens.Push(ch);
                    opened();
                } else if (ch == QLatin1String(")")) {
                    QString open;
                    parens.Pop(open);
                    // Only the parenthesis that closes the call itself ends it; the character
                    // still joins the token, so the operand holds the complete call.
                    if (parens.Depth() == 0) inCall = false;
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
            // The token holds the text since the last operator. If it names a call, everything up
            // to the matching parenthesis is kept as one operand, and operators inside it are not
            // reduced here.
            if (ch == QLatin1String("(") && isCallHead && isCallHead(token)) {
                inCall = true;
                parens.Push(ch);
                opened();
                token += ch;
                if (!advance()) break;
                continue;
            }
            const QString operand = token.trimmed();
            // After a closing parenthesis the token is empty, and the operand is already on the
            // stack.
            if (!operand.isEmpty()) {
                operands.Push(operand);
                token.clear();
            }
            operators.Peek(top);
            const QString order = OperatorPrecedence(top, ch);
            if (order == QLatin1String(">")) {
                const QString op = PopOrThrow(operators);
                // An unclosed "(" is popped here as well when "#" arrives, so the count has to
                // follow.
                if (op == QLatin1String("(")) --openGroups;
                // The right operand was pushed last and comes off first; swapping the two pops
                // would turn 5-3 into 3-5.
                const QString right = PopOrThrow(operands);
                const QString left = PopOrThrow(operands);
                operands.Push(reduce(left, right, op));
                // The incoming operator is not consumed but compared again with the new top. In
                // 2*3+4 the "+" first reduces 2*3 to 6 and is pushed on the next round.
                if (!operators.Peek(top)) break;
            } else if (order == QLatin1String("=")) {
                // The "(" and its ")" vanish together; the value between them stays on the operand
                // stack.
                if (PopOrThrow(operators) == QLatin1String("(")) --openGroups;
                if (!advance()) break;
            } else {
                operators.Push(ch);
                if (ch == QLatin1String("(")) {
                    ++openGroups;
                    opened();
                }
                if (!advance()) break;
            }
        }
        outcome.fromStack = operands.Pop(outcome.last);
        // For a text without operators, such as "5#", the loop ends before the operand is pushed,
        // so the token itself is the result. "1+2#" leaves its result on the stack.
        if (!outcome.fromStack) outcome.last = token;
    } catch (const StackRanEmpty&) {
        outcome.malformed = true;
    }
    return outcome;
}

double OperandNumber(const QString& text)
{
    if (text.isEmpty()) return 0;
    if (!IsNumericText(text)) throw StandardError(kErrTypeMismatch);
    return CellTextNumber(text);
}

QString ApplyOperator(const QString& op, const QString& l, const QString& r, bool textual, double (*arith)(double))
{
    const auto num = [arith](double v) { return arith ? arith(v) : v; };
    const auto truth = [](bool b) { return b ? -1.0 : 0.0; };
    // Both sides are converted before comparing, so a right side that is no number raises an error
    // even where the left side would decide.
    const auto both = [&](auto compare) {
        const double a = OperandNumber(l), b = OperandNumber(r);
        return truth(compare(a, b));
    };
    double result = 0;
    // An operator text that is not exactly one character long becomes 0 and falls to the default,
    // giving 0.
    switch (op.size() == 1 ? op.at(0).unicode() : 0) {
    case '+': result = num(OperandNumber(l) + OperandNumber(r)); break;
    case '-': result = num(OperandNumber(l) - OperandNumber(r)); break;
    case '*': result = num(OperandNumber(l) * OperandNumber(r)); break;
    case '/': {
        const double n = OperandNumber(l), d = OperandNumber(r);
        result = d == 0 ? 0 : num(n / d);
        break;
    }
    // This code is AND and not a power, and it tests truth instead of bits: 6 and 1 give -1,
    // although their bitwise AND is 0.
    case '^': result = both([](double a, double b) { return a != 0 && b != 0; }); break;
    case '|': result = both([](double a, double b) { return a != 0 || b != 0; }); break;
    case ']': result = both([](double a, double b) { return a >= b; }); break;
    case '[': result = both([](double a, double b) { return a <= b; }); break;
    case '>': result = both([](double a, double b) { return a > b; }); break;
    case '<': result = both([](double a, double b) { return a < b; }); break;
    // As texts "1" and "1.0" differ; as numbers they are equal.
    case '=': result = textual ? truth(l == r) : both([](double a, double b) { return a == b; }); break;
    case '~': result = textual ? truth(l != r) : both([](double a, double b) { return a != b; }); break;
    default: break;
    }
    return NumberText(result);
}

bool HoldsNoOperatorCodes(const QString& expression)
{
    const QString t = expression.trimmed();
    // Only the codes put in by EncodeOperators are looked for; ordinary operators such as + or >
    // do not count.
    for (QChar code : {QLatin1Char('^'), QLatin1Char('|'), QLatin1Char('~'), QLatin1Char(']'), QLatin1Char('[')})
        if (t.contains(code)) return false;
    return true;
}
