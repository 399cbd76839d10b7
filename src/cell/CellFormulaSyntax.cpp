/*
 * Splits a formula into tokens and rewrites its references when rows or columns are inserted or
 * deleted. TokenizeCellFormula does not stop at a mistake: it marks the token Bad, goes on and
 * closes the list with End. ShiftCellFormula works on those tokens, using their start and end
 * offsets to replace references in the given text and leave the rest as typed. The column
 * conversions serve both directions, from letters to numbers when reading and back when writing.
 */
#include "cell/CellFormulaSyntax.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

QString CellColumnLetters(int column)
{
    QString s;
    while (column > 0) {
        // Letters have no zero digit, hence the minus one: 28 gives B and leaves 1, which gives A,
        // so "AB"; 26 gives Z and leaves 0. Zero or less gives an empty text.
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
        // Stops long words before the number can overflow. 0 means no column, as for an empty text
        // or a character outside A to Z. "AB" is 1 × 26 + 2 = 28.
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

namespace {

// The dollar sign and the point belong to words, so "$A$1" is scanned as one piece. Letters of any
// script count, which lets a sheet name in Chinese stand without quotes.
bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('$');
}

bool ParseRefText(const QString& s, CellToken& t)
{
    // At most three letters and seven digits, so the row fits an int and a longer word such as
    // "TOTAL1" is no reference.
    static const QRegularExpression re(QStringLiteral("^(\\$?)([A-Za-z]{1,3})(\\$?)([0-9]{1,7})$"));
    const auto m = re.match(s);
    if (!m.hasMatch()) return false;
    t.absCol = !m.captured(1).isEmpty();
    t.col = CellColumnNumber(m.captured(2));
    t.absRow = !m.captured(3).isEmpty();
    t.row = m.captured(4).toInt();
    return t.col > 0;
}

QString RefText(const CellToken& t, int col, int row, bool withPrefix)
{
    QString s;
    if (withPrefix && t.hasPrefix) {
        // A sheet name with other characters, such as a space, needs its quotes back, since the
        // token holds the name without them.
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

std::vector<CellToken> TokenizeCellFormula(const QString& f)
{
    std::vector<CellToken> out;
    int i = 0;
    const int n = f.size();
    // A reference after a sheet's prefix, whose "!" stands at bang; gives the position past it.
    const auto prefixedRef = [&](CellToken& t, const QString& prefix, int bang) {
        t.prefix = prefix;
        t.hasPrefix = true;
        int k = bang + 1;
        while (k < n && IsWordChar(f[k])) ++k;
        t.kind = ParseRefText(f.mid(bang + 1, k - bang - 1), t) ? CellTok::Ref : CellTok::Bad;
        return k;
    };
    while (i < n) {
        const QChar c = f[i];
        if (c.isSpace()) { ++i; continue; }
        CellToken t;
        t.start = i;
        if (c == QLatin1Char('"')) {
            QString s;
            ++i;
            bool closed = false;
            while (i < n) {
                if (f[i] == QLatin1Char('"')) {
                    // A doubled quote stands for one quote inside the text: "a""b" is read as a"b.
                    // Without a closing quote the rest of the formula becomes one Bad token.
                    if (i + 1 < n && f[i + 1] == QLatin1Char('"')) { s += QLatin1Char('"'); i += 2; continue; }
                    ++i; closed = true; break;
                }
                s += f[i++];
            }
            t.kind = closed ? CellTok::Text : CellTok::Bad;
            t.text = s;
        } else if (c == QLatin1Char('#')) {
            int j = i + 1;
            while (j < n && (f[j].isLetterOrNumber() || f[j] == QLatin1Char('/') || f[j] == QLatin1Char('!') ||
                             f[j] == QLatin1Char('?')))
                ++j;
            t.kind = CellTok::ErrorLit;
            t.text = f.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('\'')) {
            // 'sheet name'!A1
            const int close = f.indexOf(QLatin1Char('\''), i + 1);
            if (close < 0 || close + 1 >= n || f[close + 1] != QLatin1Char('!')) { t.kind = CellTok::Bad; i = n; }
            else i = prefixedRef(t, f.mid(i + 1, close - i - 1), close + 1);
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
                i = prefixedRef(t, f.mid(i, j - i), j);
            } else {
                bool ok = false;
                t.number = QLocale::c().toDouble(f.mid(i, j - i), &ok);
                t.kind = ok ? CellTok::Number : CellTok::Bad;
                i = j;
            }
        } else if (IsWordChar(c)) {
            int j = i;
            while (j < n && IsWordChar(f[j])) ++j;
            const QString word = f.mid(i, j - i);
            if (j < n && f[j] == QLatin1Char('!')) {
                i = prefixedRef(t, word, j);
            } else {
                int k = j;
                while (k < n && f[k].isSpace()) ++k;
                // The bracket is tested first, as a name like LOG10 also has the form of a cell
                // reference.
                if (k < n && f[k] == QLatin1Char('(')) { t.kind = CellTok::Func; t.text = word.toUpper(); }
                else if (ParseRefText(word, t)) t.kind = CellTok::Ref;
                else if (word.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) { t.kind = CellTok::Number; t.number = -1; }
                else if (word.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) { t.kind = CellTok::Number; t.number = 0; }
                else { t.kind = CellTok::Bad; t.text = word; }
                i = j;
            }
        } else {
            t.kind = CellTok::Op;
            // Two characters are tried first, or "<=" would split into "<" and "=".
            const QString two = f.mid(i, 2);
            if (two == QLatin1String("<>") || two == QLatin1String("<=") || two == QLatin1String(">=")) {
                t.text = two;
                i += 2;
            } else if (QStringLiteral("+-*/&(),:=<>^%").contains(c)) {
                t.text = QString(c);
                ++i;
            } else {
                t.kind = CellTok::Bad;
                ++i;
            }
        }
        t.end = i;
        out.push_back(t);
    }
    CellToken e;
    e.kind = CellTok::End;
    e.start = e.end = n;
    out.push_back(e);
    return out;
}

// Axis 1 means rows, any other value columns. A positive count inserts that many before `at`; a
// negative one deletes that many from `at` on. refersToSheet decides which references are adjusted
// and gets an empty prefix for one without a sheet name.
QString ShiftCellFormula(const QString& formula, int axis, int at, int count,
                         const std::function<bool(const QString& prefix)>& refersToSheet)
{
    if (count == 0) return formula;
    const std::vector<CellToken> toks = TokenizeCellFormula(formula);
    QString out;
    int copied = 0;
    auto shiftOne = [&](int v, bool& gone) {
        // With at 5 and count 2, row 5 becomes 7 and row 4 stays. With count -2, rows 5 and 6 are
        // gone and row 7 becomes 5.
        if (count > 0) return v >= at ? v + count : v;
        const int n = -count;
        if (v >= at + n) return v - n;
        if (v >= at) gone = true;
        return v;
    };
    for (size_t i = 0; i < toks.size(); ++i) {
        const CellToken& t = toks[i];
        if (t.kind != CellTok::Ref) continue;
        const bool isRange = i + 2 < toks.size() && toks[i + 1].kind == CellTok::Op && toks[i + 1].text == QLatin1String(":") &&
                             toks[i + 2].kind == CellTok::Ref;
        const bool mine = refersToSheet(t.hasPrefix ? t.prefix : QString());
        // Both corners are skipped together; otherwise the B3 of "Sheet2!A1:B3", having no prefix,
        // would be taken for a reference to the formula's own sheet.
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
            const CellToken& u = toks[i + 2];
            int a1 = axis == 1 ? t.row : t.col, a2 = axis == 1 ? u.row : u.col;
            const bool swapped = a1 > a2;
            int lo = std::min(a1, a2), hi = std::max(a1, a2);
            bool gone = false;
            if (count > 0) {
                // Inserting inside a range widens it: rows 3 to 8 with 2 added at 5 become 3 to
                // 10.
                if (lo >= at) lo += count;
                if (hi >= at) hi += count;
            } else {
                const int n = -count;
                // A deleted edge moves to the nearest row or column left inside the range.
                // Deleting 5 and 6 turns 3 to 6 into 3 to 4, and 5 to 8 into 5 to 6; 5 to 6 itself
                // becomes 5 to 4, which means nothing is left.
                const int newLo = lo < at ? lo : (lo >= at + n ? lo - n : at);
                const int newHi = hi < at ? hi : (hi >= at + n ? hi - n : at - 1);
                gone = newHi < newLo;
                lo = newLo;
                hi = newHi;
            }
            if (gone) replacement = QStringLiteral("#REF!");
            else {
                // Puts the ends back in the order typed, so A8:A3 stays reversed.
                const int n1 = swapped ? hi : lo, n2 = swapped ? lo : hi;
                const int c1 = axis == 1 ? t.col : n1, r1 = axis == 1 ? n1 : t.row;
                const int c2 = axis == 1 ? u.col : n2, r2 = axis == 1 ? n2 : u.row;
                replacement = RefText(t, c1, r1, true) + QLatin1Char(':') + RefText(u, c2, r2, true);
            }
            spanEnd = u.end;
            i += 2;
        }
        // Copies the text since the last replacement as typed, blanks and letter case included.
        out += formula.mid(copied, t.start - copied);
        out += replacement;
        copied = spanEnd;
    }
    out += formula.mid(copied);
    return out;
}
