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

QString CellColumnLetters(int column)
{
    QString s;
    while (column > 0) {
        const int m = (column - 1) % 26;
        s.prepend(QChar('A' + m));
        column = (column - 1) / 26;
    }
    return s;
}

int CellColumnNumber(const QString& letters)
{
    if (letters.isEmpty()) return 0;
    long n = 0;
    for (QChar ch : letters) {
        const char16_t c = QChar::toUpper(ch.unicode());
        if (c < 'A' || c > 'Z') return 0;
        n = n * 26 + (c - 'A' + 1);
        if (n > 1000000) return 0;
    }
    return static_cast<int>(n);
}

QString CellName(int column, int row) { return CellColumnLetters(column) + QString::number(row); }

bool ParseCellName(const QString& name, int& column, int& row)
{
    static const QRegularExpression re(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([0-9]{1,7})$"));
    const auto m = re.match(name.trimmed());
    if (!m.hasMatch()) return false;
    column = CellColumnNumber(m.captured(1));
    row = m.captured(2).toInt();
    return column > 0;
}

QString CellNumberText(double value)
{
    if (!std::isfinite(value)) return QStringLiteral("#NUM!");
    if (value == 0) return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

QString PlainNumberText(double value)
{
    if (!std::isfinite(value)) return CellNumberText(value);
    if (value == 0) return QStringLiteral("0");
    // The exponent form holds the 15 rounded digits; the point is then put where the exponent says.
    const QString e = QString::number(std::abs(value), 'e', 14);
    const qsizetype mark = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(mark).remove(QLatin1Char('.'));
    const int exponent = e.mid(mark + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0'))) digits.chop(1);
    QString s;
    if (exponent < 0)
        s = QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    else if (exponent + 1 >= digits.size())
        s = digits + QString(exponent + 1 - digits.size(), QLatin1Char('0'));
    else
        s = digits.left(exponent + 1) + QLatin1Char('.') + digits.mid(exponent + 1);
    return value < 0 ? QLatin1Char('-') + s : s;
}

double CellTextNumber(const QString& text)
{
    QString t = text;
    t.remove(QLatin1Char(' '));
    if (const AmountReading figure = ReadAmountText(t); figure.IsFigure()) return figure.Number();
    static const QRegularExpression lead(
        QStringLiteral("^[+-]?(([1-9]\\d{0,2}(,\\d{3})+(?![0-9,])|\\d+)\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const auto m = lead.match(t.trimmed());
    if (!m.hasMatch()) return 0;
    // A leading part beyond the range of a double ("1e400") is no amount either.
    const double lv = QLocale::c().toDouble(m.captured(0).remove(QLatin1Char(',')));
    return std::isfinite(lv) ? lv : 0;
}

bool IsNumericText(const QString& text) { return ReadAmountText(text).IsFigure(); }

namespace {

enum class Tok { Number, Text, Ref, Func, Op, ErrorLit, End, Bad };

struct Token {
    Tok kind = Tok::End;
    QString text;   // operator, function name, text value, error literal
    double number = 0;
    QString prefix; // sheet prefix of a reference, without "!"
    bool hasPrefix = false;
    int col = 0, row = 0;
    bool absCol = false, absRow = false;
    int start = 0, end = 0; // span in the source
};

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('$');
}

bool ParseRefText(const QString& s, Token& t)
{
    static const QRegularExpression re(QStringLiteral("^(\\$?)([A-Za-z]{1,3})(\\$?)([0-9]{1,7})$"));
    const auto m = re.match(s);
    if (!m.hasMatch()) return false;
    t.absCol = !m.captured(1).isEmpty();
    t.col = CellColumnNumber(m.captured(2));
    t.absRow = !m.captured(3).isEmpty();
    t.row = m.captured(4).toInt();
    return t.col > 0;
}

std::vector<Token> Tokenize(const QString& f)
{
    std::vector<Token> out;
    int i = 0;
    const int n = f.size();
    while (i < n) {
        const QChar c = f[i];
        if (c.isSpace()) { ++i; continue; }
        Token t;
        t.start = i;
        if (c == QLatin1Char('"')) {
            QString s;
            ++i;
            bool closed = false;
            while (i < n) {
                if (f[i] == QLatin1Char('"')) {
                    if (i + 1 < n && f[i + 1] == QLatin1Char('"')) { s += QLatin1Char('"'); i += 2; continue; }
                    ++i; closed = true; break;
                }
                s += f[i++];
            }
            t.kind = closed ? Tok::Text : Tok::Bad;
            t.text = s;
        } else if (c == QLatin1Char('#')) {
            int j = i + 1;
            while (j < n && (f[j].isLetterOrNumber() || f[j] == QLatin1Char('/') || f[j] == QLatin1Char('!') ||
                             f[j] == QLatin1Char('?')))
                ++j;
            t.kind = Tok::ErrorLit;
            t.text = f.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('\'')) {
            // 'sheet name'!A1
            const int close = f.indexOf(QLatin1Char('\''), i + 1);
            if (close < 0 || close + 1 >= n || f[close + 1] != QLatin1Char('!')) { t.kind = Tok::Bad; i = n; }
            else {
                t.prefix = f.mid(i + 1, close - i - 1);
                t.hasPrefix = true;
                int j = close + 2;
                while (j < n && IsWordChar(f[j])) ++j;
                t.kind = ParseRefText(f.mid(close + 2, j - close - 2), t) ? Tok::Ref : Tok::Bad;
                i = j;
            }
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && f[i + 1].isDigit())) {
            // A number, or a sheet number prefix ("2!A1").
            int j = i;
            while (j < n && (f[j].isDigit() || f[j] == QLatin1Char('.'))) ++j;
            if (j < n && (f[j] == QLatin1Char('e') || f[j] == QLatin1Char('E'))) {
                int k = j + 1;
                if (k < n && (f[k] == QLatin1Char('+') || f[k] == QLatin1Char('-'))) ++k;
                if (k < n && f[k].isDigit()) {
                    j = k;
                    while (j < n && f[j].isDigit()) ++j;
                }
            }
            if (j < n && f[j] == QLatin1Char('!')) {
                t.prefix = f.mid(i, j - i);
                t.hasPrefix = true;
                int k = j + 1;
                while (k < n && IsWordChar(f[k])) ++k;
                t.kind = ParseRefText(f.mid(j + 1, k - j - 1), t) ? Tok::Ref : Tok::Bad;
                i = k;
            } else {
                bool ok = false;
                t.number = QLocale::c().toDouble(f.mid(i, j - i), &ok);
                t.kind = ok ? Tok::Number : Tok::Bad;
                i = j;
            }
        } else if (IsWordChar(c)) {
            int j = i;
            while (j < n && IsWordChar(f[j])) ++j;
            const QString word = f.mid(i, j - i);
            if (j < n && f[j] == QLatin1Char('!')) {
                t.prefix = word;
                t.hasPrefix = true;
                int k = j + 1;
                while (k < n && IsWordChar(f[k])) ++k;
                t.kind = ParseRefText(f.mid(j + 1, k - j - 1), t) ? Tok::Ref : Tok::Bad;
                i = k;
            } else {
                int k = j;
                while (k < n && f[k].isSpace()) ++k;
                if (k < n && f[k] == QLatin1Char('(')) { t.kind = Tok::Func; t.text = word.toUpper(); }
                else if (ParseRefText(word, t)) t.kind = Tok::Ref;
                else if (word.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) { t.kind = Tok::Number; t.number = -1; }
                else if (word.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) { t.kind = Tok::Number; t.number = 0; }
                else { t.kind = Tok::Bad; t.text = word; }
                i = j;
            }
        } else {
            t.kind = Tok::Op;
            const QString two = f.mid(i, 2);
            if (two == QLatin1String("<>") || two == QLatin1String("<=") || two == QLatin1String(">=")) {
                t.text = two;
                i += 2;
            } else if (QStringLiteral("+-*/&(),:=<>^%").contains(c)) {
                t.text = QString(c);
                ++i;
            } else {
                t.kind = Tok::Bad;
                ++i;
            }
        }
        t.end = i;
        out.push_back(t);
    }
    Token e;
    e.kind = Tok::End;
    e.start = e.end = n;
    out.push_back(e);
    return out;
}

constexpr __int128 TenToThe(int n)
{
    __int128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Adds numbers on their shortest decimal digits, as a clerk adds the figures the cells show: a sum
// of doubles near the amount range, with items of both signs, can miss a cent. Exact while the
// terms have at most 18 decimals and the sum 37 digits; past that, the sum of the doubles.
class DecimalSum {
public:
    void Add(double x)
    {
        approximate_ += x;
        if (!exact_ || x == 0) return;
        exact_ = std::isfinite(x) && AddDigits(x);
    }
    double Value() const
    {
        if (!exact_) return approximate_;
        __int128 magnitude = Abs(units_);
        std::string digits;
        do {
            digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
            magnitude /= 10;
        } while (magnitude > 0);
        const std::string text = (units_ < 0 ? "-" : "") + digits + "e-" + std::to_string(scale_);
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }

private:
    static constexpr int kMostDecimals = 18;
    static constexpr __int128 kLimit = TenToThe(37);
    static __int128 Abs(__int128 n) { return n < 0 ? -n : n; }

    // The term's shortest digits "d.ddde±x" as digits × 10^exponent, put on the common scale.
    bool AddDigits(double x)
    {
        char buffer[64];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
        if (written.ec != std::errc()) return false;
        const std::string_view text(buffer, size_t(written.ptr - buffer));
        const size_t e = text.find('e');
        __int128 digits = 0;
        int count = 0;
        for (const char c : text.substr(0, e))
            if (c >= '0' && c <= '9') {
                digits = digits * 10 + (c - '0');
                ++count;
            }
        if (text[0] == '-') digits = -digits;
        int exponent = 0;
        const std::string_view power = text.substr(e + 1);
        std::from_chars(power.data() + (power[0] == '+' ? 1 : 0), power.data() + power.size(), exponent);
        exponent -= count - 1;
        if (-exponent > kMostDecimals || exponent > 36) return false;
        if (-exponent > scale_) {
            const __int128 widen = TenToThe(-exponent - scale_);
            if (Abs(units_) >= kLimit / widen) return false;
            units_ *= widen;
            scale_ = -exponent;
        }
        if (exponent + scale_ > 36) return false;
        const __int128 shift = TenToThe(exponent + scale_);
        if (Abs(digits) >= kLimit / shift) return false;
        units_ += digits * shift;
        return Abs(units_) < kLimit;
    }

    __int128 units_ = 0;  // the sum in units of 10^-scale_
    int scale_ = 0;
    bool exact_ = true;
    double approximate_ = 0;
};

struct EvalFailure {
    QString error;
};

// Nesting of the evaluations in progress on this thread; a formula read by another one continues
// its count.
thread_local int tNesting = 0;

class NestingGuard : public FormulaNestingLevel {
public:
    NestingGuard() : FormulaNestingLevel(tNesting, [] { throw EvalFailure{QStringLiteral("#ERROR")}; }) {}
};

// A value while evaluating: a scalar or a rectangular range.
struct Val {
    CellValue v;
    bool range = false;
    int sheet = 0, c1 = 0, r1 = 0, c2 = 0, r2 = 0;
};

class Evaluator {
public:
    Evaluator(const std::vector<Token>& toks, const CellFormulaContext& ctx) : t_(toks), ctx_(ctx) {}

    CellValue Run()
    {
        Val v = Comparison();
        if (Peek().kind != Tok::End) throw EvalFailure{QStringLiteral("#ERROR")};
        return Scalar(v);
    }

private:
    const Token& Peek() const { return t_[pos_]; }
    bool IsOp(const char* op) const { return Peek().kind == Tok::Op && Peek().text == QLatin1String(op); }
    void Expect(const char* op)
    {
        if (!IsOp(op)) throw EvalFailure{QStringLiteral("#ERROR")};
        ++pos_;
    }

    int SheetOf(const Token& tk) const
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
        if (v.c1 == v.c2 && v.r1 == v.r2) return Cell(v.c1, v.r1, v.sheet);
        throw EvalFailure{QStringLiteral("#ERROR")};
    }

    static double Num(const CellValue& v)
    {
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
        if (IsOp("-")) { ++pos_; return Val{CellValue::Num(-Num(Scalar(Unary())))}; }
        if (IsOp("+")) { ++pos_; return Val{CellValue::Num(Num(Scalar(Unary())))}; }
        Val v = Primary();
        while (IsOp("%")) { ++pos_; v = Val{CellValue::Num(Num(Scalar(v)) / 100)}; }
        return v;
    }

    Val Primary()
    {
        const Token tk = Peek();
        switch (tk.kind) {
        case Tok::Number: ++pos_; return Val{CellValue::Num(tk.number)};
        case Tok::Text: ++pos_; return Val{CellValue::Str(tk.text)};
        case Tok::ErrorLit: throw EvalFailure{tk.text.isEmpty() ? QStringLiteral("#ERROR") : tk.text};
        case Tok::Ref: {
            ++pos_;
            Val v;
            v.range = true;
            v.sheet = SheetOf(tk);
            v.c1 = v.c2 = tk.col;
            v.r1 = v.r2 = tk.row;
            if (IsOp(":")) {
                ++pos_;
                const Token second = Peek();
                if (second.kind != Tok::Ref) throw EvalFailure{second.kind == Tok::ErrorLit ? second.text : QStringLiteral("#ERROR")};
                ++pos_;
                v.c1 = std::min(tk.col, second.col);
                v.c2 = std::max(tk.col, second.col);
                v.r1 = std::min(tk.row, second.row);
                v.r2 = std::max(tk.row, second.row);
            }
            return v;
        }
        case Tok::Func: return Function();
        case Tok::Op:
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
                c2 = std::min(c2, cols - 1);
                r2 = std::min(r2, rows - 1);
            }
            if (c2 < a.c1 || r2 < a.r1) continue;
            rangeCells_ += long(c2 - a.c1 + 1) * long(r2 - a.r1 + 1);
            if (rangeCells_ > kCellFormulaMaxRangeCells) throw EvalFailure{QStringLiteral("#ERROR")};
            for (int r = a.r1; r <= r2; ++r)
                for (int c = a.c1; c <= c2; ++c) {
                    const CellValue v = Cell(c, r, a.sheet);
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
            DecimalSum s;
            ForEachValue(args, [&](const CellValue& v, bool) { s.Add(Num(v)); });
            return Val{CellValue::Num(s.Value())};
        }
        if (name == QLatin1String("AVERAGE") || name == QLatin1String("AVG")) {
            DecimalSum s;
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
            const double p = std::pow(10.0, d);
            return Val{CellValue::Num(std::round(x * p) / p)};
        }
        if (name == QLatin1String("IF")) {
            need(2, 3);
            const bool cond = Num(Scalar(args[0])) != 0;
            if (cond) return Val{Scalar(args[1])};
            return args.size() > 2 ? Val{Scalar(args[2])} : Val{CellValue::Num(0)};
        }
        throw EvalFailure{QStringLiteral("#ERROR")};
    }

    const std::vector<Token>& t_;
    const CellFormulaContext& ctx_;
    size_t pos_ = 0;
    long rangeCells_ = 0;
};

QString RefText(const Token& t, int col, int row, bool withPrefix)
{
    QString s;
    if (withPrefix && t.hasPrefix) {
        const bool plain = !t.prefix.isEmpty() && std::all_of(t.prefix.begin(), t.prefix.end(), IsWordChar);
        s = plain ? t.prefix : QLatin1Char('\'') + t.prefix + QLatin1Char('\'');
        s += QLatin1Char('!');
    }
    if (t.absCol) s += QLatin1Char('$');
    s += CellColumnLetters(col);
    if (t.absRow) s += QLatin1Char('$');
    s += QString::number(row);
    return s;
}

} // namespace

CellValue EvaluateCellFormula(const QString& formula, const CellFormulaContext& context)
{
    try {
        // A formula read by another one nests inside it, even though the reading happens outside
        // the parser's own recursion.
        const NestingGuard nesting;
        QString f = formula.trimmed();
        if (f.startsWith(QLatin1Char('='))) f.remove(0, 1);
        if (f.trimmed().isEmpty()) return CellValue::Err(QStringLiteral("#ERROR"));
        const std::vector<Token> toks = Tokenize(f);
        for (const Token& t : toks)
            if (t.kind == Tok::Bad) return CellValue::Err(QStringLiteral("#ERROR"));
        Evaluator e(toks, context);
        CellValue v = e.Run();
        if (v.kind == CellValue::Number && !std::isfinite(v.number)) return CellValue::Err(QStringLiteral("#NUM!"));
        return v;
    } catch (const EvalFailure& f) {
        return CellValue::Err(f.error);
    } catch (...) {
        return CellValue::Err(QStringLiteral("#ERROR"));
    }
}

QString ShiftCellFormula(const QString& formula, int axis, int at, int count,
                         const std::function<bool(const QString& prefix)>& refersToSheet)
{
    if (count == 0) return formula;
    const std::vector<Token> toks = Tokenize(formula);
    QString out;
    int copied = 0;
    auto shiftOne = [&](int v, bool& gone) {
        if (count > 0) return v >= at ? v + count : v;
        const int n = -count;
        if (v >= at + n) return v - n;
        if (v >= at) gone = true;
        return v;
    };
    for (size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (t.kind != Tok::Ref) continue;
        const bool isRange = i + 2 < toks.size() && toks[i + 1].kind == Tok::Op && toks[i + 1].text == QLatin1String(":") &&
                             toks[i + 2].kind == Tok::Ref;
        const bool mine = refersToSheet(t.hasPrefix ? t.prefix : QString());
        if (!mine) { if (isRange) i += 2; continue; }
        QString replacement;
        int spanEnd;
        if (!isRange) {
            bool gone = false;
            int c = t.col, r = t.row;
            if (axis == 1) r = shiftOne(r, gone); else c = shiftOne(c, gone);
            replacement = gone ? QStringLiteral("#REF!") : RefText(t, c, r, true);
            spanEnd = t.end;
        } else {
            const Token& u = toks[i + 2];
            int a1 = axis == 1 ? t.row : t.col, a2 = axis == 1 ? u.row : u.col;
            const bool swapped = a1 > a2;
            int lo = std::min(a1, a2), hi = std::max(a1, a2);
            bool gone = false;
            if (count > 0) {
                if (lo >= at) lo += count;
                if (hi >= at) hi += count;
            } else {
                const int n = -count;
                const int newLo = lo < at ? lo : (lo >= at + n ? lo - n : at);
                const int newHi = hi < at ? hi : (hi >= at + n ? hi - n : at - 1);
                gone = newHi < newLo;
                lo = newLo;
                hi = newHi;
            }
            if (gone) replacement = QStringLiteral("#REF!");
            else {
                const int n1 = swapped ? hi : lo, n2 = swapped ? lo : hi;
                const int c1 = axis == 1 ? t.col : n1, r1 = axis == 1 ? n1 : t.row;
                const int c2 = axis == 1 ? u.col : n2, r2 = axis == 1 ? n2 : u.row;
                replacement = RefText(t, c1, r1, true) + QLatin1Char(':') + RefText(u, c2, r2, true);
            }
            spanEnd = u.end;
            i += 2;
        }
        out += formula.mid(copied, t.start - copied);
        out += replacement;
        copied = spanEnd;
    }
    out += formula.mid(copied);
    return out;
}
