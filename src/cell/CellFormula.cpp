/*
 * Evaluates a cell formula by recursive descent while parsing it, with no tree in between.
 * EvaluateCellFormula tokenizes the text, refuses bad tokens and runs an Evaluator, whose methods
 * call each other from the loosest binding to the tightest: comparison, joining, sums, products,
 * signs and percent, then single operands. They share one position in the token list. References
 * stay unread ranges until an operator or function needs their values, which come through the
 * context's callbacks. Failures are thrown as EvalFailure and become error values at the entry
 * point.
 */
#include "cell/CellFormula.h"

#include "platform/AmountReading.h"
#include "platform/FormulaNesting.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

struct EvalFailure {
    QString error;
};

// Nesting of the evaluations in progress on this thread; a formula read by another one continues
// its count.
thread_local int tNesting = 0;

// Counts one level on the thread's counter while it is in scope; the callback turns too deep a
// nesting into an EvalFailure.
class NestingGuard : public FormulaNestingLevel {
public:
    NestingGuard() : FormulaNestingLevel(tNesting, [] { throw EvalFailure{QStringLiteral("#ERROR")}; }) {}
};

// A value while evaluating: a scalar or a rectangular range.
struct Val {
    // Holds the value when range is false; otherwise the sheet and the corners count, with c1 <=
    // c2 and r1 <= r2.
    CellValue v;
    bool range = false;
    int sheet = 0, c1 = 0, r1 = 0, c2 = 0, r2 = 0;
};

class Evaluator {
public:
    // Both arguments are kept by reference and must outlive the evaluator. The token list must
    // close with an End token: parsing steps only past tokens it has matched, so End keeps Peek
    // inside the list.
    Evaluator(const std::vector<CellToken>& toks, const CellFormulaContext& ctx) : t_(toks), ctx_(ctx) {}

    CellValue Run()
    {
        Val v = Comparison();
        if (Peek().kind != CellTok::End) throw EvalFailure{QStringLiteral("#ERROR")};
        return Scalar(v);
    }

private:
    const CellToken& Peek() const { return t_[pos_]; }
    bool IsOp(const char* op) const { return Peek().kind == CellTok::Op && Peek().text == QLatin1String(op); }
    void Expect(const char* op)
    {
        if (!IsOp(op)) throw EvalFailure{QStringLiteral("#ERROR")};
        ++pos_;
    }

    int SheetOf(const CellToken& tk) const
    {
        if (!tk.hasPrefix) return ctx_.sheet;
        const int s = ctx_.sheetByName ? ctx_.sheetByName(tk.prefix) : -1;
        if (s < 0) throw EvalFailure{QStringLiteral("#REF!")};
        return s;
    }

    CellValue Cell(int c, int r, int s) const
    {
        if (!ctx_.cellValue) return CellValue::Str(QString());
        return ctx_.cellValue(c, r, s);
    }

    CellValue Scalar(const Val& v) const
    {
        if (!v.range) return v.v;
        // A one-cell range is read at this point, so "=A1" works as a scalar while "=A1:B2" is an
        // error.
        if (v.c1 == v.c2 && v.r1 == v.r2) return Cell(v.c1, v.r1, v.sheet);
        throw EvalFailure{QStringLiteral("#ERROR")};
    }

    static double Num(const CellValue& v)
    {
        // An error read from a cell is thrown on with its own text, so "#DIV/0!" in a cell shows
        // up unchanged in a formula that computes with it.
        if (v.kind == CellValue::Error) throw EvalFailure{v.text};
        if (v.kind == CellValue::Text) return CellTextNumber(v.text);
        return v.number;
    }
    static QString Txt(const CellValue& v)
    {
        if (v.kind == CellValue::Error) throw EvalFailure{v.text};
        if (v.kind == CellValue::Text) return v.text;
        return CellNumberText(v.number);
    }

    Val Comparison()
    {
        Val left = Concat();
        // Comparisons chain from the left, each result becoming the next left side: 3>2>1 is -1>1,
        // which gives 0.
        while (IsOp("=") || IsOp("<>") || IsOp("<") || IsOp(">") || IsOp("<=") || IsOp(">=")) {
            const QString op = Peek().text;
            ++pos_;
            const CellValue a = Scalar(left);
            const CellValue b = Scalar(Concat());
            if (a.IsError()) throw EvalFailure{a.text};
            if (b.IsError()) throw EvalFailure{b.text};
            int cmp;
            if (a.kind == CellValue::Number && b.kind == CellValue::Number) cmp = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
            else if (a.kind == CellValue::Text && b.kind == CellValue::Text) cmp = QString::compare(a.text, b.text, Qt::CaseInsensitive);
            else {
                // A number against a text: compare as numbers when the text is empty or numeric.
                const CellValue& t = a.kind == CellValue::Text ? a : b;
                // Just one side is a text here, errors having been thrown above. 5 against "12" is
                // compared as numbers and is smaller; as texts, "5" would come after "12".
                const bool ok = t.text.trimmed().isEmpty() || IsNumericText(t.text);
                if (ok) { const double x = Num(a), y = Num(b); cmp = x < y ? -1 : (x > y ? 1 : 0); }
                else cmp = QString::compare(Txt(a), Txt(b), Qt::CaseInsensitive);
            }
            bool r = false;
            if (op == QLatin1String("=")) r = cmp == 0;
            else if (op == QLatin1String("<>")) r = cmp != 0;
            else if (op == QLatin1String("<")) r = cmp < 0;
            else if (op == QLatin1String(">")) r = cmp > 0;
            else if (op == QLatin1String("<=")) r = cmp <= 0;
            else r = cmp >= 0;
            left = Val{CellValue::Num(r ? -1 : 0)};
        }
        return left;
    }

    Val Concat()
    {
        Val left = Additive();
        while (IsOp("&")) {
            ++pos_;
            const QString a = Txt(Scalar(left));
            const QString b = Txt(Scalar(Additive()));
            left = Val{CellValue::Str(a + b)};
        }
        return left;
    }

    Val Additive()
    {
        Val left = Term();
        while (IsOp("+") || IsOp("-")) {
            const bool plus = Peek().text == QLatin1String("+");
            ++pos_;
            const double a = Num(Scalar(left));
            const double b = Num(Scalar(Term()));
            left = Val{CellValue::Num(plus ? a + b : a - b)};
        }
        return left;
    }

    Val Term()
    {
        Val left = Unary();
        while (IsOp("*") || IsOp("/")) {
            const bool times = Peek().text == QLatin1String("*");
            ++pos_;
            const double a = Num(Scalar(left));
            const double b = Num(Scalar(Unary()));
            if (!times && b == 0) throw EvalFailure{QStringLiteral("#DIV/0!")};
            left = Val{CellValue::Num(times ? a * b : a / b)};
        }
        return left;
    }

    // Every recursion of the parser passes here: parentheses and arguments through Primary, signs
    // directly, other cells' formulas through their own evaluation.
    Val Unary()
    {
        const NestingGuard nesting;
        // The sign takes a whole Unary, percent included: -50% is -(50/100), or -0.5, and --2 is
        // 2.
        if (IsOp("-")) { ++pos_; return Val{CellValue::Num(-Num(Scalar(Unary())))}; }
        if (IsOp("+")) { ++pos_; return Val{CellValue::Num(Num(Scalar(Unary())))}; }
        Val v = Primary();
        while (IsOp("%")) { ++pos_; v = Val{CellValue::Num(Num(Scalar(v)) / 100)}; }
        return v;
    }

    Val Primary()
    {
        const CellToken tk = Peek();
        switch (tk.kind) {
        case CellTok::Number: ++pos_; return Val{CellValue::Num(tk.number)};
        case CellTok::Text: ++pos_; return Val{CellValue::Str(tk.text)};
        // An error written in the formula, such as the "#REF!" that ShiftCellFormula leaves for a
        // deleted cell, becomes the result.
        case CellTok::ErrorLit: throw EvalFailure{tk.text.isEmpty() ? QStringLiteral("#ERROR") : tk.text};
        case CellTok::Ref: {
            ++pos_;
            Val v;
            // A reference is kept as a range, even for one cell, so that functions can walk it and
            // tell it from a direct value.
            v.range = true;
            v.sheet = SheetOf(tk);
            v.c1 = v.c2 = tk.col;
            v.r1 = v.r2 = tk.row;
            if (IsOp(":")) {
                ++pos_;
                const CellToken second = Peek();
                if (second.kind != CellTok::Ref)
                    throw EvalFailure{second.kind == CellTok::ErrorLit ? second.text : QStringLiteral("#ERROR")};
                ++pos_;
                // The corners may be written in any order: B3:A1 becomes columns 1 to 2 and rows 1
                // to 3. The sheet is the first corner's, as in "Sheet2!A1:B3".
                v.c1 = std::min(tk.col, second.col);
                v.c2 = std::max(tk.col, second.col);
                v.r1 = std::min(tk.row, second.row);
                v.r2 = std::max(tk.row, second.row);
            }
            return v;
        }
        case CellTok::Func: return Function();
        case CellTok::Op:
            if (tk.text == QLatin1String("(")) {
                ++pos_;
                Val v = Comparison();
                Expect(")");
                return v;
            }
            break;
        default: break;
        }
        throw EvalFailure{QStringLiteral("#ERROR")};
    }

    // Every value of the arguments, ranges walked cell by cell; empty cells are left out, and so
    // is a cell whose text holds no figure, as a spreadsheet does: "1,5" is not counted as 1.
    template <typename F>
    void ForEachValue(const std::vector<Val>& args, F f)
    {
        for (const Val& a : args) {
            if (!a.range) { f(a.v, true); continue; }
            int c2 = a.c2, r2 = a.r2;
            if (ctx_.sheetSize) {
                const auto [cols, rows] = ctx_.sheetSize(a.sheet);
                // The counts include the headings, so the last index is one less. Clipping comes
                // before the limit is checked: A1:A9999999 on a sheet with a row count of 100
                // walks 99 cells.
                c2 = std::min(c2, cols - 1);
                r2 = std::min(r2, rows - 1);
            }
            if (c2 < a.c1 || r2 < a.r1) continue;
            // The total runs over all ranges of this evaluation, so many small ranges meet the
            // same limit as one large one. It is checked before any cell of the range is read.
            rangeCells_ += long(c2 - a.c1 + 1) * long(r2 - a.r1 + 1);
            if (rangeCells_ > kCellFormulaMaxRangeCells) throw EvalFailure{QStringLiteral("#ERROR")};
            for (int r = a.r1; r <= r2; ++r)
                for (int c = a.c1; c <= c2; ++c) {
                    const CellValue v = Cell(c, r, a.sheet);
                    // Only texts are filtered. An error cell still reaches the callback, where Num
                    // throws it, while COUNT passes over it.
                    if (v.kind == CellValue::Text && !ReadStoredAmount(v.text).IsFigure()) continue;
                    f(v, false);
                }
        }
    }

    Val Function()
    {
        const QString name = Peek().text;
        ++pos_;
        Expect("(");
        std::vector<Val> args;
        if (!IsOp(")")) {
            args.push_back(Comparison());
            while (IsOp(",")) { ++pos_; args.push_back(Comparison()); }
        }
        Expect(")");
        auto need = [&](size_t lo, size_t hi) {
            if (args.size() < lo || args.size() > hi) throw EvalFailure{QStringLiteral("#ERROR")};
        };
        if (name == QLatin1String("SUM")) {
            CellDecimalSum s;
            ForEachValue(args, [&](const CellValue& v, bool) { s.Add(Num(v)); });
            return Val{CellValue::Num(s.Value())};
        }
        if (name == QLatin1String("AVERAGE") || name == QLatin1String("AVG")) {
            CellDecimalSum s;
            int k = 0;
            ForEachValue(args, [&](const CellValue& v, bool) {
                s.Add(Num(v));
                ++k;
            });
            if (k == 0) throw EvalFailure{QStringLiteral("#DIV/0!")};
            return Val{CellValue::Num(s.Value() / k)};
        }
        if (name == QLatin1String("COUNT")) {
            int k = 0;
            ForEachValue(args, [&](const CellValue& v, bool direct) {
                // Counts number cells and every direct argument; texts and errors in cells are
                // left out, even texts that hold a figure.
                if (v.kind == CellValue::Number || direct) ++k;
            });
            return Val{CellValue::Num(k)};
        }
        if (name == QLatin1String("MIN") || name == QLatin1String("MAX")) {
            const bool isMin = name == QLatin1String("MIN");
            bool any = false;
            double m = 0;
            ForEachValue(args, [&](const CellValue& v, bool) {
                const double x = Num(v);
                // The first value is taken whatever it is, as the starting 0 would win over
                // positive values in MIN and negative ones in MAX. With no values the result stays
                // 0.
                if (!any || (isMin ? x < m : x > m)) m = x;
                any = true;
            });
            return Val{CellValue::Num(m)};
        }
        if (name == QLatin1String("ABS")) {
            need(1, 1);
            return Val{CellValue::Num(std::fabs(Num(Scalar(args[0]))))};
        }
        if (name == QLatin1String("ROUND")) {
            need(1, 2);
            const double x = Num(Scalar(args[0]));
            const int d = args.size() > 1 ? int(Num(Scalar(args[1]))) : 0;
            // Negative digits round left of the point: 1234 with -2 is scaled to 12.34, rounded to
            // 12 and scaled back to 1200. Halves go away from zero, so -2.5 gives -3.
            const double p = std::pow(10.0, d);
            return Val{CellValue::Num(std::round(x * p) / p)};
        }
        if (name == QLatin1String("IF")) {
            need(2, 3);
            // Any non-zero number counts as true, and so does the -1 of a comparison; when the
            // condition is false, a missing third argument gives 0.
            const bool cond = Num(Scalar(args[0])) != 0;
            if (cond) return Val{Scalar(args[1])};
            return args.size() > 2 ? Val{Scalar(args[2])} : Val{CellValue::Num(0)};
        }
        throw EvalFailure{QStringLiteral("#ERROR")};
    }

    const std::vector<CellToken>& t_;
    const CellFormulaContext& ctx_;
    size_t pos_ = 0;
    long rangeCells_ = 0;
};

} // namespace

CellValue EvaluateCellFormula(const QString& formula, const CellFormulaContext& context)
{
    // The guard must be built inside the try, since it may throw.
    try {
        // A formula read by another one nests inside it, even though the reading happens outside
        // the parser's own recursion.
        const NestingGuard nesting;
        QString f = formula.trimmed();
        if (f.startsWith(QLatin1Char('='))) f.remove(0, 1);
        if (f.trimmed().isEmpty()) return CellValue::Err(QStringLiteral("#ERROR"));
        const std::vector<CellToken> toks = TokenizeCellFormula(f);
        // Checked up front, so that a bad token fails the formula before any cell is read.
        for (const CellToken& t : toks)
            if (t.kind == CellTok::Bad) return CellValue::Err(QStringLiteral("#ERROR"));
        Evaluator e(toks, context);
        CellValue v = e.Run();
        // Overflow is caught on the final result only: 1e308*10 becomes infinite and gives
        // "#NUM!".
        if (v.kind == CellValue::Number && !std::isfinite(v.number)) return CellValue::Err(QStringLiteral("#NUM!"));
        return v;
    } catch (const EvalFailure& f) {
        return CellValue::Err(f.error);
    } catch (...) {
        return CellValue::Err(QStringLiteral("#ERROR"));
    }
}
