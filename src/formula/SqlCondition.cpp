/*
 * Turns SQL fragments from formulas into text that can be placed in a statement. The input is cut
 * into tokens, Checker walks them by recursive descent, and Written builds the result from the
 * tokens, so the source text itself is not copied through. A text literal needs no grammar: it
 * must be a single token. Checker shares one position among its methods, and a caller has to
 * finish with End, since Condition and Sum simply stop at the first token they cannot use. A
 * refusal leaves as an exception, before any result is returned.
 */
#include "formula/SqlCondition.h"

#include "db/SqlText.h"
#include "platform/FormulaNesting.h"
#include "platform/RuntimeError.h"

#include <QRegularExpression>
#include <vector>

namespace {

// A default token is the End mark that closes each list.
struct Token {
    enum Kind { Word, Number, Text, Op, End } kind = End;
    QString text;  // a text literal without its quotes
    // A run of blanks or tabs is kept only as this flag and comes out as one space.
    bool blankBefore = false;
};

[[noreturn]] void Refuse(const QString& source, const QString& near)
{
    throw RuntimeError(kErrInvalidCall, QStringLiteral("公式中的SQL条件“%1”含有不允许的内容：%2").arg(source, near));
}

// "NUM1>=10" becomes Word NUM1, Op >=, Number 10 and End. Only space and tab count as blanks; a
// line break outside a text literal matches no branch and is refused.
std::vector<Token> SqlConditionTokens(const QString& s)
{
    std::vector<Token> tokens;
    const int n = s.size();
    int i = 0;
    bool blank = false;
    // Tests the bound before the character, so scans can run up to the end. The limit to ASCII is
    // needed because isLetter and isDigit also accept letters and digits of other scripts.
    auto ascii = [&](int at, auto test) { return at < n && s[at].unicode() < 128 && test(s[at]); };
    while (i < n) {
        const QChar c = s[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            blank = true;
            ++i;
            continue;
        }
        Token t;
        t.blankBefore = blank;
        blank = false;
        const int start = i;
        if (ascii(i, [](QChar ch) { return ch.isLetter() || ch == QLatin1Char('_'); })) {
            while (ascii(i, [](QChar ch) { return ch.isLetterOrNumber() || ch == QLatin1Char('_'); })) ++i;
            t.kind = Token::Word;
            t.text = s.mid(start, i - start);
        } else if (ascii(i, [](QChar ch) { return ch.isDigit() || ch == QLatin1Char('.'); })) {
            // \G ties the match to position i; without it the search could skip ahead and find a
            // later number. A lone "." does not match and is refused.
            static const QRegularExpression number(QStringLiteral("\\G(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
            const auto m = number.match(s, i);
            if (!m.hasMatch()) Refuse(s, s.mid(i));
            i += m.capturedLength();
            // A number run into a name (1abc) is no number.
            if (ascii(i, [](QChar ch) { return ch.isLetterOrNumber() || ch == QLatin1Char('_'); })) Refuse(s, s.mid(start));
            t.kind = Token::Number;
            t.text = m.captured(0);
        } else if (c == QLatin1Char('\'')) {
            QString value;
            ++i;
            for (;;) {
                // A literal that is still open at the end is refused, shown from its opening
                // quote.
                if (i >= n) Refuse(s, s.mid(start));
                if (s[i] == QLatin1Char('\'')) {
                    // A doubled quote stands for one quote inside the text: 'it''s' is stored as
                    // it's.
                    if (i + 1 < n && s[i + 1] == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += s[i++];
            }
            t.kind = Token::Text;
            t.text = value;
        } else {
            // The two-character operators come first, or "<=" would be read as "<" and "=", which
            // the grammar refuses.
            static const QStringList kOps = {QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<="),
                                             QStringLiteral(">="), QStringLiteral("||"), QStringLiteral("="),
                                             QStringLiteral("<"),  QStringLiteral(">"),  QStringLiteral("+"),
                                             QStringLiteral("-"),  QStringLiteral("*"),  QStringLiteral("/"),
                                             QStringLiteral("("),  QStringLiteral(")"),  QStringLiteral(",")};
            for (const QString& op : kOps) {
                if (s.mid(i, op.size()) != op) continue;
                t.kind = Token::Op;
                t.text = op;
                i += op.size();
                break;
            }
            if (t.kind != Token::Op) Refuse(s, s.mid(i));
        }
        tokens.push_back(t);
    }
    // With End in place Checker can read t_[pos_] without a bounds test: it moves on only over
    // tokens it has matched, and End is not among them.
    tokens.push_back(Token{});
    return tokens;
}

// The whole word has to match, in either case: STR12 is a column, STR and STR1A are not.
bool IsColumn(const QString& word)
{
    static const QRegularExpression numbered(QStringLiteral("^(STR|NUM)\\d+$"), QRegularExpression::CaseInsensitiveOption);
    static const QStringList named = {QStringLiteral("BaseRowPos"), QStringLiteral("IndexRowPos"), QStringLiteral("RowPos"),
                                      QStringLiteral("InitBaseRowPos"), QStringLiteral("InitBaseRowType"),
                                      QStringLiteral("AdjustType"), QStringLiteral("MemoNo"), QStringLiteral("SheetID"),
                                      QStringLiteral("RSID")};
    return numbered.match(word).hasMatch() || named.contains(word, Qt::CaseInsensitive);
}

bool IsSubstringFunction(const QString& word)
{
    return word.compare(QLatin1String("substr"), Qt::CaseInsensitive) == 0 ||
           word.compare(QLatin1String("substring"), Qt::CaseInsensitive) == 0 ||
           word.compare(QLatin1String("mid"), Qt::CaseInsensitive) == 0;
}

// Checks the tokens against the grammar; the text is written out from the tokens afterwards.
//   condition := and {OR and}      and := not {AND not}      not := NOT not | predicate
//   predicate := sum [compare sum | [NOT] IN (sum {, sum}) | [NOT] LIKE sum | IS [NOT] NULL]
//   sum := term {(+ | - | ||) term}     term := unary {(* | /) unary}    unary := (- | +) unary | primary
//   primary := number | text | column | substring (sum {, sum}) | ( condition )
// Parentheses, substring calls, NOT and signs nest at most kFormulaMaxNesting deep.
class Checker {
public:
    // Keeps references only, so the token list and the source must outlive the checker; a
    // temporary would leave them dangling.
    Checker(const std::vector<Token>& tokens, const QString& source) : t_(tokens), source_(source) {}

    void Condition()
    {
        And();
        while (Word("OR")) {
            ++pos_;
            And();
        }
    }
    // Public because an expression starts at this level, while a condition gets here through
    // Predicate.
    void Sum()
    {
        Term();
        while (Op("+") || Op("-") || Op("||")) {
            ++pos_;
            Term();
        }
    }
    // Catches what the grammar left over: in "NUM1=1 NUM2" Condition returns before NUM2, and the
    // refusal comes from here.
    void End()
    {
        if (t_[pos_].kind != Token::End) Fail();
    }

private:
    bool Op(const char* op) const { return t_[pos_].kind == Token::Op && t_[pos_].text == QLatin1String(op); }
    bool Word(const char* w) const
    {
        return t_[pos_].kind == Token::Word && t_[pos_].text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    // Shows the tokens from the current position on; if none are left, the message says that the
    // condition is incomplete.
    [[noreturn]] void Fail() const
    {
        QStringList rest;
        for (size_t i = pos_; i < t_.size() && t_[i].kind != Token::End; ++i) rest << t_[i].text;
        Refuse(source_, rest.isEmpty() ? QStringLiteral("条件不完整") : rest.join(QLatin1Char(' ')));
    }
    void Expect(const char* op)
    {
        if (!Op(op)) Fail();
        ++pos_;
    }
    // Each caller keeps the returned level in a local while it recurses, so that nested parts are
    // counted together. The limit keeps a deeply nested formula from exhausting the call stack.
    FormulaNestingLevel Nested()
    {
        return FormulaNestingLevel(depth_, [] { throw FormulaTooDeepError(); });
    }

    void And()
    {
        Not();
        while (Word("AND")) {
            ++pos_;
            Not();
        }
    }
    void Not()
    {
        if (Word("NOT")) {
            const FormulaNestingLevel level = Nested();
            ++pos_;
            Not();
            return;
        }
        Predicate();
    }
    // A sum without a comparison passes too. This is needed for "(NUM1=1) or (NUM2=2)", where each
    // group arrives as a primary and nothing follows it. At most one comparison is taken: in
    // "NUM1=1=2" the second "=" is left for End to refuse.
    void Predicate()
    {
        Sum();
        if (Op("=") || Op("<>") || Op("!=") || Op("<") || Op(">") || Op("<=") || Op(">=")) {
            ++pos_;
            Sum();
            return;
        }
        if (Word("IS")) {
            ++pos_;
            if (Word("NOT")) ++pos_;
            if (!Word("NULL")) Fail();
            ++pos_;
            return;
        }
        bool negated = false;
        // After a value NOT can only introduce LIKE or IN; "NUM1 NOT = 1" ends in the refusal
        // below.
        if (Word("NOT")) {
            ++pos_;
            negated = true;
        }
        if (Word("LIKE")) {
            ++pos_;
            Sum();
        } else if (Word("IN")) {
            ++pos_;
            ValueList();
        } else if (negated) {
            Fail();
        }
    }
    // "(" value {"," value} ")": the list of IN and the arguments of the substring function.
    void ValueList()
    {
        // At least one value is required, so "IN ()" is refused.
        Expect("(");
        Sum();
        while (Op(",")) {
            ++pos_;
            Sum();
        }
        Expect(")");
    }
    void Term()
    {
        Unary();
        while (Op("*") || Op("/")) {
            ++pos_;
            Unary();
        }
    }
    void Unary()
    {
        if (Op("-") || Op("+")) {
            const FormulaNestingLevel level = Nested();
            ++pos_;
            Unary();
            return;
        }
        Primary();
    }
    void Primary()
    {
        const Token& t = t_[pos_];
        if (t.kind == Token::Number || t.kind == Token::Text) {
            ++pos_;
            return;
        }
        // The inside is parsed as a full condition, so one branch serves both "(NUM1+NUM2)*2" and
        // grouped logic.
        if (Op("(")) {
            const FormulaNestingLevel level = Nested();
            ++pos_;
            Condition();
            Expect(")");
            return;
        }
        // Keywords and unknown names match neither this test nor the next and end in Fail.
        if (t.kind == Token::Word && IsColumn(t.text)) {
            ++pos_;
            return;
        }
        if (t.kind == Token::Word && IsSubstringFunction(t.text)) {
            const FormulaNestingLevel level = Nested();
            ++pos_;
            ValueList();
            return;
        }
        Fail();
    }

    const std::vector<Token>& t_;
    const QString& source_;
    // Index of the next token to be read; it does not pass the End token.
    size_t pos_ = 0;
    int depth_ = 0;
};

// Blanks before the first token are dropped. "NUM1--1" comes out as "NUM1- -1".
QString Written(const std::vector<Token>& tokens)
{
    QString out;
    const Token* previous = nullptr;
    for (const Token& t : tokens) {
        if (t.kind == Token::End) break;
        // Two minus signs run together would open a comment.
        const bool minusAfterMinus = previous && previous->kind == Token::Op && previous->text == QLatin1String("-") &&
                                     t.kind == Token::Op && t.text == QLatin1String("-");
        // Two neighbours that are not operators need a space even if the formula had none: like'A'
        // becomes like 'A'.
        const bool wordAfterWord = previous && previous->kind != Token::Op && t.kind != Token::Op;
        if (previous && (t.blankBefore || minusAfterMinus || wordAfterWord)) out += QLatin1Char(' ');
        out += t.kind == Token::Text ? SqlQuote(t.text) : t.text;
        previous = &t;
    }
    return out;
}

}  // namespace

// Whether the tokens are one group in parentheses: "(a) or (b)" is not.
bool Enclosed(const std::vector<Token>& tokens)
{
    // The count relies on balanced parentheses, so the tokens must have passed Checker first.
    // Parentheses inside a text literal are Text tokens and do not count. The loop leaves out the
    // End token, hence i + 2 for "more follows".
    int depth = 0;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].kind != Token::Op) continue;
        if (tokens[i].text == QLatin1String("(")) ++depth;
        if (tokens[i].text == QLatin1String(")") && --depth == 0 && i + 2 < tokens.size()) return false;
    }
    return tokens.size() > 1 && tokens[0].kind == Token::Op && tokens[0].text == QLatin1String("(");
}

// An empty condition is refused, because the grammar needs at least one value. "NUM1=1 or NUM2=2"
// comes back in parentheses, while "(NUM1=1)" gets no second pair.
QString CheckedSqlCondition(const QString& condition)
{
    const std::vector<Token> tokens = SqlConditionTokens(condition);
    Checker checker(tokens, condition);
    checker.Condition();
    checker.End();
    // The condition is joined to the unit's own filter with AND; an OR of its own must not
    // reach rows of other units.
    const QString written = Written(tokens);
    return Enclosed(tokens) ? written : QLatin1Char('(') + written + QLatin1Char(')');
}

QString CheckedSqlExpression(const QString& expression)
{
    const std::vector<Token> tokens = SqlConditionTokens(expression);
    // The operators are screened before the parse because Checker reads the inside of parentheses
    // as a condition and would accept the comparison in "(NUM1=1)".
    for (const Token& t : tokens)
        if (t.kind == Token::Op && (t.text == QLatin1String("(") || t.text == QLatin1String(")"))) continue;
        else if (t.kind == Token::Op && !QStringLiteral("+-*/").contains(t.text)) Refuse(expression, t.text);
    Checker checker(tokens, expression);
    checker.Sum();
    checker.End();
    return Written(tokens);
}

QString CheckedSqlText(const QString& literal)
{
    const std::vector<Token> tokens = SqlConditionTokens(literal.trimmed());
    // One literal and the End token make two; 'a' 'b' gives three and is refused.
    if (tokens.size() != 2 || tokens[0].kind != Token::Text) Refuse(literal, literal);
    return SqlQuote(tokens[0].text);
}
