#include "platform/SqlScript.h"

// The splitting of SQL scripts: one pass over the text that knows quotes, bodies and comments.

namespace {

bool IsNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// The tag of a dollar quote starting at i ("$$" or "$tag$"), with both dollars; empty when none
// starts there (a "$1" parameter, a "$" inside a name).
QString DollarTag(const QString& s, qsizetype i)
{
    if (i > 0 && (IsNameChar(s[i - 1]) || s[i - 1] == QLatin1Char('$'))) return QString();
    qsizetype j = i + 1;
    while (j < s.size() && IsNameChar(s[j])) {
        if (j == i + 1 && s[j].isDigit()) return QString();
        ++j;
    }
    return j < s.size() && s[j] == QLatin1Char('$') ? s.mid(i, j - i + 1) : QString();
}

// A line that ends a statement by itself: "/" or "GO", in any letter case, blanks around.
bool IsSeparatorLine(QStringView line)
{
    const QStringView t = line.trimmed();
    return t == QLatin1String("/") || t.compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0;
}

}  // namespace

QStringList SplitScript(const QString& text, QString* refusal)
{
    if (refusal) refusal->clear();
    QString s = text;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList statements;
    QString current;
    const auto end = [&] {
        const QString statement = current.trimmed();
        if (!statement.isEmpty()) statements << statement;
        current.clear();
    };
    bool lineStart = true;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (lineStart) {
            lineStart = false;
            const qsizetype eol = s.indexOf(QLatin1Char('\n'), i);
            const QStringView line = QStringView(s).mid(i, (eol < 0 ? s.size() : eol) - i);
            if (IsSeparatorLine(line) || line.trimmed().startsWith(QLatin1Char('#'))) {
                if (IsSeparatorLine(line)) end();
                i = eol < 0 ? s.size() : eol + 1;
                lineStart = true;
                continue;
            }
        }
        if (c == QLatin1Char('\n')) {
            current += c;
            lineStart = true;
            ++i;
        } else if (c == QLatin1Char(';')) {
            end();
            ++i;
        } else if (c == QLatin1Char('-') && s.mid(i, 2) == QLatin1String("--")) {
            const qsizetype eol = s.indexOf(QLatin1Char('\n'), i);
            i = eol < 0 ? s.size() : eol;  // the line break stays
        } else if (c == QLatin1Char('/') && s.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype close = s.indexOf(QLatin1String("*/"), i + 2);
            if (close < 0) {
                if (refusal)
                    *refusal = QStringLiteral("第%1行的注释“/*”没有结束").arg(QStringView(s).left(i).count(QLatin1Char('\n')) + 1);
                return {};
            }
            i = close + 2;
            current += QLatin1Char(' ');  // what the comment parted stays parted
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quoted text or name, its quote doubled inside: read to the closing one.
            qsizetype j = i + 1;
            for (; j < s.size(); ++j) {
                if (s[j] != c) continue;
                if (j + 1 < s.size() && s[j + 1] == c) {
                    ++j;
                    continue;
                }
                break;
            }
            const qsizetype stop = qMin(j + 1, s.size());
            current += QStringView(s).mid(i, stop - i);
            i = stop;
        } else if (const QString tag = c == QLatin1Char('$') ? DollarTag(s, i) : QString(); !tag.isEmpty()) {
            const qsizetype close = s.indexOf(tag, i + tag.size());
            const qsizetype stop = close < 0 ? s.size() : close + tag.size();
            current += QStringView(s).mid(i, stop - i);
            i = stop;
        } else {
            current += c;
            ++i;
        }
    }
    return statements;  // what followed the last end was cut short: never a statement
}
