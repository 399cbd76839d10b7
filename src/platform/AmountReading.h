#pragma once
#include <QByteArrayView>
#include <QString>
#include <QVariant>

// The one reading of an amount, wherever it is held: a text typed, pasted or in a workbook, a
// value of the database or a package, a cell of a sheet. An amount is empty, a figure (its own
// decimal digits, never taken through a double) or no figure. Every fill, check, save, sum and
// writer asks this reading, so that no figure becomes another figure without a word.
class AmountReading {
public:
    enum class Kind { Empty, Figure, NoFigure };

    Kind kind() const { return kind_; }
    bool IsEmpty() const { return kind_ == Kind::Empty; }
    bool IsFigure() const { return kind_ == Kind::Figure; }
    bool IsNoFigure() const { return kind_ == Kind::NoFigure; }
    // A figure in plain decimal notation with its own digits: " +1,234.50 " gives "1234.50",
    // "1.5e3" gives "1500", "9999999999999.995" stays so. The null text for any other amount.
    QString Decimal() const;
    // A figure rounded to `decimals` places (0 to 15) on its own digits, halves to the even digit,
    // without trailing zeros after the point and with "-" only before a figure that did not round
    // to 0 ("0.125" gives "0.12"). The null text for any other amount.
    QString Rounded(int decimals) const;
    // The figure as the nearest double, for sums and comparisons; 0 for any other amount.
    double Number() const;
    // What a cell of the figure holds: PlainDecimalNumber(Decimal()) and
    // PlainDecimalNumber(Rounded(decimals)), without a text for a stored number that is its own
    // reading (a whole number, a real of whole cents), as a long sheet's figures are.
    double DecimalNumber() const;
    double RoundedNumber(int decimals) const;
    // The value as it is held (a typed text without the blanks around it): what a no figure is
    // shown and named as. A number that is not finite reads as "inf", "-inf" or "nan"; an empty
    // amount as the empty text.
    QString Held() const;
    // A no figure made only of a figure's characters (digits, a sign, "," and "."): a mistyped
    // figure ("1,5") rather than a free text.
    bool LooksLikeFigure() const;

private:
    friend AmountReading ReadAmountText(const QString& text);
    friend AmountReading ReadStoredAmount(const QVariant& value);
    friend AmountReading ReadStoredAmount(double number);
    friend AmountReading ReadStoredAmount(qint64 whole);
    friend AmountReading ReadStoredAmountUtf8(QByteArrayView text);
    static AmountReading NoFigure(QStringView held);
    static AmountReading Figure(QString held, QString decimal);

    // A number is held as it is and made text only when asked, so that readers of many stored
    // numbers pay for no text.
    enum class From { Text, Whole, Real };
    Kind kind_ = Kind::Empty;
    From from_ = From::Text;
    double number_ = 0;  // a number's
    qint64 whole_ = 0;
    QString held_, decimal_;  // a text's
};

// A text as a clerk writes a figure (typed, pasted, a workbook cell's text). Blanks (ASCII white
// space) around it aside, nothing is empty; a number as a whole is a figure: a sign, digits whose
// only commas group the digits before the point in threes after a first group of one to three
// digits that does not start with 0 ("1,234.50", "1,234,567"), a point, an exponent ("1.5e3"),
// its size judged on its digits (beyond a double's range it is no figure). Any other text is no
// figure: "1,5", "0,125", ",5", "abc", "１２", "inf", and digits with any other space around them
// ("　12" with U+3000, U+00A0).
AmountReading ReadAmountText(const QString& text);
// A value as the database, a package field or a sheet's cell holds it. NULL and a text of blanks
// (the empty text among them) are empty; a finite number is the figure of its shortest digits, any
// other number no figure; a text is a figure only in the plain decimal notation that the package
// writers use and every database reads as the same number ("-1234.5", "12."), and no figure in any
// other form ("1,5", "1,234.50", "1e3", "+1", " 1", "　12"), which a database's sum may read as
// another number.
AmountReading ReadStoredAmount(const QVariant& value);
// The same reading of a number the database holds, for readers of many rows that hold no variant.
AmountReading ReadStoredAmount(double number);
AmountReading ReadStoredAmount(qint64 whole);
// The same reading of a text the database holds, given as its UTF-8 bytes: a server's decimal
// ("-"? digits without a leading zero, "."? digits) is read without a look at each digit.
AmountReading ReadStoredAmountUtf8(QByteArrayView text);

// A number's text without the blanks around it: the white space of ASCII, which every database's
// reading of a number skips too.
QStringView WithoutBlanks(QStringView text);

// The nearest double of a plain decimal text ("-"? digits, "."? digits), as Decimal() and Rounded()
// give a figure: what QString::toDouble reads, at a fraction of its cost, which a long sheet pays
// once per line.
double PlainDecimalNumber(QStringView text);

// A database's decimal text ("-"? digits without a leading zero, "."? at most 15 places) appended
// to out as ReadStoredAmount(text).Rounded(15) gives it, without a text or a reading: a writer of
// many decimal fields pays for the trailing zeros alone. False, nothing appended, for any other text.
bool AppendDecimalRounded15(QByteArrayView text, QByteArray& out);

// The reading asked of the local database (SQLite) for a column, where a grouped query must judge
// more rows than it could read: conditions that hold exactly where ReadStoredAmount, given the
// value as the database returns it, reads it as empty or as no figure. A blob is read as the text
// of its bytes, as the database hands it over; a real is no figure only when infinite.
QString SqliteEmptyAmount(const QString& column);
QString SqliteNoFigure(const QString& column);

// What kind of number a value is (a bound or a read one): its type, not its content. Every place
// that tells numbers from texts asks this one list, so a value is a number to all of them or to none.
enum class NumberValue { None, Whole, Real };
NumberValue NumberValueOf(const QVariant& value);
inline bool IsNumberValue(const QVariant& value) { return NumberValueOf(value) != NumberValue::None; }
