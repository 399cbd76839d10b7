#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QtGlobal>
#include <optional>
#include <vector>

// What each column of TBLASDE and TBLDETAIL can hold, and the caption that names it to the user,
// described once: the saves of the sheets check every value they write against it, and the taking
// in of a package every field of its lines, so that a declaration row the database holds can
// always travel in a package and back, on every kind of database.

enum class ColumnHolds {
    Text,    // a text the database can store whose GBK form is at most `width` bytes
    Whole,   // a whole number from `min` to `max`, in plain decimal notation
    Amount,  // an amount of yuan of at most `wholeDigits` digits before the point once rounded to cents
};

struct ColumnRule {
    QString name;     // as in the table
    QString caption;  // the sheet's heading of the column, which refusals name
    ColumnHolds holds = ColumnHolds::Text;
    int width = 0;            // Text
    qint64 min = 0, max = 0;  // Whole
    bool required = false;    // NOT NULL
    int wholeDigits = 0;      // Amount
};

struct TableRules {
    QString table;
    std::vector<ColumnRule> columns;        // in the table's order
    int Column(const QString& name) const;  // -1 when the table has none of that name
    QStringList Names() const;
};

const TableRules& DeclarationTableRules();  // TBLASDE
const TableRules& DetailTableRules();       // TBLDETAIL

// What keeps the column from holding the value, worded to follow the column's caption in a
// refusal ("超过200个字节…"); the empty text when it can. A null value is NULL; an amount is read as
// a stored one (ReadStoredAmount: the empty text is an empty amount, as NULL is, and "1,5" or an
// infinite number no figure); any other value is read as its text, so a field of a package and a
// value of a save are judged alike. A text's width counts the bytes of its GBK form: the servers'
// text columns hold bytes, and packages are GBK.
QString ColumnFault(const ColumnRule& rule, const QVariant& value);

// A field as it is held where many are read or written, without a QVariant: none, a whole
// number, or a text in UTF-16 or as UTF-8 bytes (a row of the database, a writer's digits).
struct HeldField {
    enum class Is { Null, Whole, Text, Utf8 } is = Is::Null;
    qint64 whole = 0;
    QStringView text;
    QByteArrayView utf8;
    static HeldField Of(QStringView text) { return {Is::Text, 0, text, {}}; }
    static HeldField OfUtf8(QByteArrayView bytes) { return {Is::Utf8, 0, {}, bytes}; }
    static HeldField OfWhole(qint64 value) { return {Is::Whole, value, {}, {}}; }
};
// The column's rule, the one ColumnFault words: whether the column surely holds the field as it
// stands, true only where ColumnFault gives the empty text for the same value. False leaves the
// value to ColumnFault, which decides and words the refusal; a reader or a writer of many lines
// clears most fields here. A text's GBK width is taken as two bytes for each character beyond
// ASCII, the most any takes; a character beyond the Basic Multilingual Plane or a NUL is left to
// ColumnFault.
bool ColumnSurelyTakes(const ColumnRule& rule, const HeldField& field);

// The item of a declaration sheet of the kind (0 administrative, 1 institution) whose stored code
// (PJPOS) is exactly the text: its number in decimal without sign, blanks or leading zeros, as the
// saves write it. 0 for any other code ("2 ", "02", "99"), which no cell of the sheet shows: the
// fills show it nowhere and the audit and the package writers name it (NoItemFault).
int SheetItemOfCode(int kind, QStringView code);
// How a code that is no item of the sheet is named, as stored, to follow a row's place:
// "“项目”列“2 ”不是“行政单位资产核实申报表”的项目".
QString NoItemFault(int kind, const QString& code);

// How a refusal names a cell of the sheets, the same at entry, in a workbook and at the save: its
// place ("第4项的" of an item, "明细第3行的" of a detail line), then the column's caption and the
// fault: "第4项的“账面数”“1,5”不是数值".
QString PlaceOfItem(int item);
QString PlaceOfDetailLine(int line);
QString CellRefusal(const QString& place, const ColumnRule& rule, const QString& fault);

// The refusal of a figure beyond an amount column's range, naming the largest one it holds:
// "超出金额的范围（最多13位整数，即±9,999,999,999,999.99）".
QString AmountBeyondRange(const ColumnRule& rule);

// What keeps an amount column from holding a figure as a user typed it or a workbook shows it:
// the figure, a number or the plain decimal text of what was typed (AmountReading::Decimal), is
// judged as a save would store it and named as shown ("“99,999,999,999,999.98”超出金额的范围（最多13位
// 整数，即±9,999,999,999,999.99）"); the empty text when it can.
QString ShownAmountFault(const ColumnRule& rule, const QVariant& value, const QString& shown);

// Why an amount column does not take a text typed, pasted or brought by a workbook (or its number,
// when the cell holds one): the column's fault of the figure, judged on the text's own digits, or
// "“1,5”不是数值（“,”只用作每三位数字之间的分隔，小数点用“.”）"; empty when it takes it and for an
// empty text.
QString FigureFault(const ColumnRule& rule, const QString& text, std::optional<double> number = {});
