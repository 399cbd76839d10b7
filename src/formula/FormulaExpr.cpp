/*
 * Computes the value of an arithmetic expression given as text, in three passes: the text is cut
 * into tokens, a recursive-descent parser builds a tree from them, and the tree is evaluated
 * recursively to a double. The whole text is parsed before anything is computed, so a syntax error
 * is raised even inside an IF branch that would not be chosen. Function names and argument counts,
 * in contrast, are checked when evaluation reaches the call. A failure at any stage leaves as an
 * exception, and nothing is kept between calls.
 */
#include "formula/FormulaExpr.h"

#include "platform/FormulaNesting.h"
#include "platform/RuntimeError.h"

#include <QLocale>
#include <QStringList>
#include <QVector>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Being noreturn lets functions such as Primary and CallFunction end in a call to it without a
// return value.
[[noreturn]] void Fail(long number, const QString& detail = QString()) { throw StandardError(number, detail); }

// `number` has meaning for the Number kind alone; the other kinds are told apart by `text`.
struct Token {
    enum Kind { Number, Name, Op, End } kind = End;
    QString text;
    double number = 0;
};

// The list ends with an End token, which lets the parser look at the current token without a
// bounds check. A sign is never part of a number: "2-1" gives 2, - and 1, and the parser decides
// whether a sign is unary.
std::vector<Token> FormulaTokens(const QString& s)
{
    std::vector<Token> tokens;
    int i = 0;
    const int n = s.size();
    // The bounds check lets callers probe i + 1 or j past the end. The limit of 128 keeps out the
    // digits of other scripts, which QChar::isDigit accepts.
    auto isDigit = [&](int at) { return at < n && s[at].isDigit() && s[at].unicode() < 128; };
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        // A point opens a number only before a digit, so ".5" is a number and a lone "." ends in
        // the syntax error below. "1.2.3" becomes 1.2 and .3, two numbers in a row, which the
        // parser rejects.
        if (isDigit(i) || (c == QLatin1Char('.') && isDigit(i + 1))) {
            const int start = i;
            while (isDigit(i)) ++i;
            if (i < n && s[i] == QLatin1Char('.')) {
                ++i;
                while (isDigit(i)) ++i;
            }
            if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
                int j = i + 1;
                if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-'))) ++j;
                // The exponent is taken only when a digit follows: "2e+3" is 2000, while in "2e"
                // the scan stops after the 2 and the letter becomes a name.
                if (isDigit(j)) {
                    i = j;
                    while (isDigit(i)) ++i;
                }
            }
            bool ok = false;
            // The C locale keeps the point as decimal separator whatever the user's locale is.
            const double v = QLocale::c().toDouble(s.mid(start, i - start), &ok);
            if (!ok || !std::isfinite(v)) Fail(kErrOverflow);
            tokens.push_back({Token::Number, s.mid(start, i - start), v});
            continue;
        }
        if ((c.isLetter() && c.unicode() < 128) || c == QLatin1Char('_')) {
            const int start = i;
            while (i < n && ((s[i].isLetterOrNumber() && s[i].unicode() < 128) || s[i] == QLatin1Char('_'))) ++i;
            // Upper case makes words and function names case-insensitive; the parser and
            // CallFunction compare with upper-case names only.
            tokens.push_back({Token::Name, s.mid(start, i - start).toUpper(), 0});
            continue;
        }
        static const QStringList kTwo = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">=")};
        // Pairs are tried before single characters, otherwise "<=" would be split into "<" and
        // "=". At the last character mid() gives one character, which matches no pair.
        if (kTwo.contains(s.mid(i, 2))) {
            tokens.push_back({Token::Op, s.mid(i, 2), 0});
            i += 2;
            continue;
        }
        if (QStringLiteral("+-*/\\^(),=<>").contains(c)) {
            tokens.push_back({Token::Op, QString(c), 0});
            ++i;
            continue;
        }
        Fail(kErrSyntax, QStringLiteral("“%1”").arg(c));
    }
    tokens.push_back({Token::End, QString(), 0});
    return tokens;
}

// A node owns its children. A chain has one operator fewer than operands, and Evaluate indexes by
// that rule.
struct Node {
    enum Kind { Number, Unary, Chain, Call } kind = Number;
    double number = 0;
    QString op;  // the unary operator or the function name
    // A call's arguments, a unary operator's operand, or a chain's operands with ops[i] between
    // args[i] and args[i + 1].
    std::vector<std::unique_ptr<Node>> args;
    QStringList ops;
};
using NodePtr = std::unique_ptr<Node>;

NodePtr MakeNode(Node::Kind kind, const QString& op, std::vector<NodePtr> args = {})
{
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->op = op;
    node->args = std::move(args);
    return node;
}

// Recursive descent with the precedence of the formulas' language, loosest first: Or, And, Not,
// comparisons, + -, Mod, \, * /, unary - +, ^. Parentheses, calls and signs nest at most
// kFormulaMaxNesting deep; the operands of one level form a chain, so that a long flat formula is
// walked in a loop rather than nested.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

    // One full expression must use up all tokens: "2 3" parses the 2, then fails because 3 is left
    // over.
    NodePtr Whole()
    {
        NodePtr e = Or();
        if (Peek().kind != Token::End) Fail(kErrSyntax, QStringLiteral("“%1”附近").arg(Peek().text));
        return e;
    }

private:
    // The position cannot run past the End token, because it moves on only after the current token
    // was recognised as a number, a name or an operator. Keep that check before any new Take().
    const Token& Peek() const { return t_[pos_]; }
    bool IsOp(const char* op) const { return Peek().kind == Token::Op && Peek().text == QLatin1String(op); }
    bool IsWord(const char* w) const { return Peek().kind == Token::Name && Peek().text == QLatin1String(w); }
    QString Take() { return t_[pos_++].text; }
    void Expect(const char* op)
    {
        if (!IsOp(op)) Fail(kErrSyntax, QStringLiteral("缺少“%1”").arg(QLatin1String(op)));
        ++pos_;
    }
    // Every recursion of the parser into itself on one level of nesting passes through here.
    // Callers hold the result in a named local until the nested part is parsed, so its lifetime
    // spans the recursion. The limit also bounds the recursion of Evaluate over the finished tree.
    FormulaNestingLevel Nested()
    {
        return FormulaNestingLevel(depth_, [] { throw FormulaTooDeepError(); });
    }

    // `first`, then operands read by `next` for as long as `joins` accepts the operator between.
    template <class Joins>
    NodePtr Chain(NodePtr first, NodePtr (Parser::*next)(), Joins joins)
    {
        // Without a joining operator the operand goes up unchanged, so a plain number passes
        // through all levels without wrapper nodes.
        if (!joins()) return first;
        auto chain = MakeNode(Node::Chain, QString());
        chain->args.push_back(std::move(first));
        while (joins()) {
            chain->ops << Take();
            chain->args.push_back((this->*next)());
        }
        return chain;
    }

    NodePtr Or()
    {
        // The first operand is parsed while the arguments are evaluated, so the current token is
        // already the one after it when Chain first asks `joins`.
        return Chain(And(), &Parser::And, [this] { return IsWord("OR"); });
    }
    NodePtr And()
    {
        return Chain(Not(), &Parser::Not, [this] { return IsWord("AND"); });
    }
    NodePtr Not()
    {
        // NOT covers a whole comparison: "NOT 1 = 2" negates the result 0 and gives -1.
        if (!IsWord("NOT")) return Comparison();
        const FormulaNestingLevel level = Nested();
        Take();
        std::vector<NodePtr> args;
        args.push_back(Not());
        return MakeNode(Node::Unary, QStringLiteral("NOT"), std::move(args));
    }
    NodePtr Comparison()
    {
        // Comparisons chain from left to right on their results: "3 > 2 > 1" becomes -1 > 1, which
        // is 0.
        return Chain(Additive(), &Parser::Additive,
                     [this] { return IsOp("=") || IsOp("<>") || IsOp("<") || IsOp(">") || IsOp("<=") || IsOp(">="); });
    }
    NodePtr Additive()
    {
        return Chain(Modulo(), &Parser::Modulo, [this] { return IsOp("+") || IsOp("-"); });
    }
    NodePtr Modulo()
    {
        return Chain(IntDivision(), &Parser::IntDivision, [this] { return IsWord("MOD"); });
    }
    NodePtr IntDivision()
    {
        return Chain(Multiplicative(), &Parser::Multiplicative, [this] { return IsOp("\\"); });
    }
    NodePtr Multiplicative()
    {
        return Chain(Signed(), &Parser::Signed, [this] { return IsOp("*") || IsOp("/"); });
    }
    NodePtr Signed()
    {
        // The sign wraps a whole power, so -2^2 is -(2^2) = -4.
        if (!IsOp("-") && !IsOp("+")) return Power();
        const FormulaNestingLevel level = Nested();
        const QString op = Take();
        std::vector<NodePtr> args;
        args.push_back(Signed());
        return MakeNode(Node::Unary, op, std::move(args));
    }
    // The exponent may carry its own sign (2^-1).
    NodePtr Exponent()
    {
        if (!IsOp("-") && !IsOp("+")) return Primary();
        const FormulaNestingLevel level = Nested();
        const QString op = Take();
        std::vector<NodePtr> args;
        args.push_back(Exponent());
        return MakeNode(Node::Unary, op, std::move(args));
    }
    NodePtr Power()
    {
        // Exponent reads one signed primary and not another power, so powers group from the left:
        // 2^3^2 is 8^2 = 64.
        return Chain(Primary(), &Parser::Exponent, [this] { return IsOp("^"); });
    }
    NodePtr Primary()
    {
        const Token& t = Peek();
        if (t.kind == Token::Number) {
            auto node = MakeNode(Node::Number, QString());
            node->number = t.number;
            ++pos_;
            return node;
        }
        // Parentheses leave no node of their own; the inner tree is returned as it is.
        if (IsOp("(")) {
            const FormulaNestingLevel level = Nested();
            ++pos_;
            NodePtr e = Or();
            Expect(")");
            return e;
        }
        if (t.kind == Token::Name) {
            const QString name = Take();
            // These words stand without parentheses, so they must be handled before the test for
            // "(" below. As -1 has all bits set, the bitwise NOT, AND and OR act on it as on a
            // truth value.
            if (name == QLatin1String("TRUE") || name == QLatin1String("FALSE")) {
                auto node = MakeNode(Node::Number, QString());
                node->number = name == QLatin1String("TRUE") ? -1 : 0;
                return node;
            }
            // A cell reference left in the text, or a word operator where an operand belongs, as
            // in "2 + OR", ends here.
            if (!IsOp("(")) Fail(kErrUnknownName, QStringLiteral("“%1”").arg(name));
            const FormulaNestingLevel level = Nested();
            ++pos_;
            std::vector<NodePtr> args;
            // An empty argument list is accepted; CallFunction checks the count.
            if (!IsOp(")")) {
                args.push_back(Or());
                while (IsOp(",")) {
                    ++pos_;
                    args.push_back(Or());
                }
            }
            Expect(")");
            return MakeNode(Node::Call, name, std::move(args));
        }
        Fail(kErrSyntax,
             t.kind == Token::End ? QStringLiteral("表达式不完整") : QStringLiteral("“%1”附近").arg(t.text));
    }

    std::vector<Token> t_;
    int pos_ = 0;
    int depth_ = 0;
};

// Catches infinities and NaN alike, so that neither travels on into later steps.
double Checked(double v)
{
    if (!std::isfinite(v)) Fail(kErrOverflow);
    return v;
}

// A number as the runtime's 32-bit whole number: halves to even, overflow outside the range.
qint32 ToLong(double v)
{
    const double r = std::nearbyint(v);
    // The range is tested on the double, because casting a value that does not fit would be
    // undefined behaviour.
    if (r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max()) Fail(kErrOverflow);
    return static_cast<qint32>(r);
}

// Rounds on the 15-digit decimal form of the scaled number, so that a figure such as 2.675 is
// rounded as written rather than as its nearest binary double.
double RoundHalfEven(double v, int decimals)
{
    if (decimals < 0) Fail(kErrInvalidCall);
    const double scale = std::pow(10.0, decimals);
    // For 1.015 and 2 decimals the product is 101.49999999999999, which would round to 101. Its
    // 15-digit form is 101.5, which rounds to 102 and gives 1.02.
    const double scaled = QString::number(v * scale, 'g', 15).toDouble();
    return Checked(std::nearbyint(scaled) / scale);
}

// Declared ahead because CallFunction and Evaluate call each other.
double Evaluate(const Node& n);

// Takes the node with its arguments unevaluated, so that IF can leave one branch out. Each
// function checks its argument count before indexing `args`.
double CallFunction(const Node& n)
{
    auto arity = [&](int min, int max) {
        const int count = static_cast<int>(n.args.size());
        if (count < min || count > max) Fail(kErrWrongArgs, n.op);
    };
    const QString& f = n.op;
    if (f == QLatin1String("IF")) {
        arity(3, 3);
        return Evaluate(*n.args[0]) != 0 ? Evaluate(*n.args[1]) : Evaluate(*n.args[2]);
    }
    if (f == QLatin1String("ROUND")) {
        arity(1, 2);
        // The number of decimals is itself rounded to a whole number, so 1.5 means 2 decimals.
        const int decimals = n.args.size() > 1 ? ToLong(Evaluate(*n.args[1])) : 0;
        return RoundHalfEven(Evaluate(*n.args[0]), decimals);
    }
    // INT goes down and FIX goes towards zero: -2.5 gives -3 and -2.
    const struct {
        const char* name;
        double (*apply)(double);
    } kOneArg[] = {
        {"ABS", [](double x) { return std::fabs(x); }},
        {"INT", [](double x) { return std::floor(x); }},
        {"FIX", [](double x) { return std::trunc(x); }},
        {"SGN", [](double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }},
        {"SQR",
         [](double x) {
             if (x < 0) Fail(kErrInvalidCall, QStringLiteral("Sqr"));
             return std::sqrt(x);
         }},
    };
    for (const auto& fn : kOneArg) {
        if (f != QLatin1String(fn.name)) continue;
        arity(1, 1);
        return fn.apply(Evaluate(*n.args[0]));
    }
    Fail(kErrUnknownName, QStringLiteral("“%1”").arg(f));
}

// One binary operator on its two evaluated sides; And and Or need both, like the runtime's
// bitwise operators.
double Apply(const QString& op, double a, double b)
{
    if (op == QLatin1String("+")) return Checked(a + b);
    if (op == QLatin1String("-")) return Checked(a - b);
    if (op == QLatin1String("*")) return Checked(a * b);
    if (op == QLatin1String("/")) {
        if (b == 0) Fail(kErrDivisionByZero);
        return Checked(a / b);
    }
    if (op == QLatin1String("\\") || op == QLatin1String("MOD")) {
        const qint64 x = ToLong(a), y = ToLong(b);
        if (y == 0) Fail(kErrDivisionByZero);
        return static_cast<double>(op == QLatin1String("MOD") ? x % y : x / y);
    }
    if (op == QLatin1String("^")) {
        const double v = std::pow(a, b);
        // A negative base with a fractional exponent gives NaN. It is caught before Checked, which
        // would report it as an overflow.
        if (std::isnan(v)) Fail(kErrInvalidCall, QStringLiteral("^"));
        return Checked(v);
    }
    if (op == QLatin1String("AND")) return ToLong(a) & ToLong(b);
    if (op == QLatin1String("OR")) return ToLong(a) | ToLong(b);
    bool truth = false;
    // Numbers are compared exactly, without a tolerance: 0.1 + 0.2 = 0.3 gives 0.
    if (op == QLatin1String("=")) truth = a == b;
    else if (op == QLatin1String("<>")) truth = a != b;
    else if (op == QLatin1String("<")) truth = a < b;
    else if (op == QLatin1String(">")) truth = a > b;
    else if (op == QLatin1String("<=")) truth = a <= b;
    else truth = a >= b;
    return truth ? -1 : 0;
}

double Evaluate(const Node& n)
{
    switch (n.kind) {
    case Node::Number: return n.number;
    case Node::Call: return CallFunction(n);
    case Node::Unary: {
        const double x = Evaluate(*n.args[0]);
        if (n.op == QLatin1String("-")) return -x;
        if (n.op == QLatin1String("+")) return x;
        // Works on bits, so NOT 5 is -6, which still counts as true in IF.
        return ~ToLong(x);  // NOT
    }
    case Node::Chain: break;
    }
    // Left to right, each operator on the value so far.
    double v = Evaluate(*n.args[0]);
    // 10 - 4 - 3 goes from 10 to 6 to 3.
    for (qsizetype i = 0; i < n.ops.size(); ++i) v = Apply(n.ops[i], v, Evaluate(*n.args[size_t(i) + 1]));
    return v;
}

}  // namespace

double EvaluateFormulaExpression(const QString& expression)
{
    const NodePtr tree = Parser(FormulaTokens(expression)).Whole();
    const double v = Evaluate(*tree);
    return v == 0 ? 0 : v;  // no negative zero in stored figures
}
