/*
 * Fills declaration and detail sheets from the inventory tables, with the constant tables below
 * saying which source goes where. FetchFigures serves both declaration sheets: it clears the
 * target cells, then reads one figure per query into each. qcToShu works on a detail sheet
 * instead: InventoryItemsSql joins the gain and loss parts of a kind into a single query, and each
 * record becomes a numbered line. Errors raised on the way are caught by the trap around each
 * fetch and end it with false.
 */
#include "sheets/InventoryFetch.h"

#include "appcore/ErrorTrap.h"
#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/SqlText.h"
#include "cell/CellBook.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetRows.h"

namespace {

// Source columns of the summary sheet and where they go on the declaration sheet.
struct ColumnMap {
    // The source is compared with colpos in the query; the target is a column of the open sheet.
    int source, target;
};
constexpr ColumnMap kFigureColumns[] = {{3, 3}, {4, 4}, {5, 5}, {10, 14}, {11, 15}, {12, 16}};
// Source row 7 therefore fills sheet row 9, and so on down to the last item.
constexpr int kFirstSourceRow = 7, kRowShift = 2;

// Works on sheet 0 only. The trap turns an error thrown inside into false and puts its words into
// why.
bool FetchFigures(CellBook& cell, qint16 kind, const QString& unitId, const QString& tag, QString& why)
{
    return ModelTrap(tag, false, &why, [&] {
        const int rsid = kind == 0 ? 3 : 4;
        // LastItemRow is a row of the declaration sheet, so the shift is taken off to get the last
        // row to ask for.
        const int lastSource = SBFixSheet::LastItemRow(kind) - kRowShift;
        // Template totals (formula cells) and cells not for editing keep what they show.
        auto writable = [&](int c, int r) { return cell.IsFormulaCell(c, r, 0) < 1 && cell.GetCellInput(c, r, 0) != kCellInputDisplay; };
        // Clearing is a pass of its own before the first read, so a figure the inventory lacks
        // leaves an empty cell rather than an older amount, and a fetch that stops halfway leaves
        // no old figures among the new.
        for (int r = kFirstSourceRow; r <= lastSource; ++r)
            for (const ColumnMap& m : kFigureColumns)
                if (writable(m.target, r + kRowShift))
                    cell.ClearArea(m.target, r + kRowShift, m.target, r + kRowShift, 0, kCellClearContents);
        const QString unit = SqlQuote(unitId);
        for (int r = kFirstSourceRow; r <= lastSource; ++r) {
            for (const ColumnMap& m : kFigureColumns) {
                const QString fixed = m.source < 10 ? QStringLiteral(" and Rsid=%1 and sheetid=1 and rowpos =")
                                                    : QStringLiteral(" and  Rsid=%1 and sheetid=1 and rowpos =");
                // arg() works on the middle piece alone, so a percent sign in the unit id is not
                // taken for a place marker.
                const QString sql = QStringLiteral("Select DataValue from Y2007FixReportData where unitid=") + unit +
                                    fixed.arg(rsid) + QString::number(r) + QStringLiteral(" and colpos = ") +
                                    QString::number(m.source);
                RecordsetPtr rs;
                // A refused read ends the fetch (told once): the next would meet the same cause.
                if (!gDBTable.ExecQuery(sql, rs, 3)) return false;
                // No record, like a NULL below, leaves the cell empty; no zero is written for it.
                if (rs->Eof()) continue;
                const Field value = rs->Fields(0);
                const int row = r + kRowShift;
                if (value.IsNull() || !writable(m.target, row)) continue;
                const AmountReading figure = ReadStoredAmount(value.Value());
                // A stored value that is no figure ends the whole fetch through the trap; figures
                // written before it are not taken back here.
                if (figure.IsNoFigure()) throw StandardError(kErrTypeMismatch);
                cell.SetCellAmount(m.target, row, 0, figure);
            }
        }
        return true;
    });
}

// One fixed-asset class: its gain and loss sheets of both kinds.
struct FixedAssetSheets {
    // The class's codetableid in CodeTable. The arrays below are indexed by kind: 0
    // administrative, 1 institution.
    const char* table;
    int gain[2];
    const char* gainAmount[2];
    // The number of the Str column that must be filled for a gain row to count; loss rows have no
    // such condition.
    int required[2];
    int loss[2];
    const char* lossAmount[2];
};
// The first entry for an institution reads gains from sheet 17 (Num20, if Str36 is filled) and
// losses from sheet 18 (Num24, negated). A class may have several entries, as realtyassets has,
// each with its own sheets.
constexpr FixedAssetSheets kFixedAssets[] = {
    {"realtyassets", {10, 17}, {"Num16", "Num20"}, {29, 36}, {11, 18}, {"Num18", "Num24"}},
    {"realtyassets", {12, 19}, {"Num15", "Num19"}, {28, 34}, {13, 20}, {"Num17", "Num23"}},
    {"uniequassets", {14, 21}, {"Num11", "Num15"}, {14, 22}, {15, 22}, {"Num12", "Num18"}},
    {"speequassets", {16, 23}, {"Num11", "Num15"}, {14, 22}, {17, 24}, {"Num12", "Num18"}},
    {"vehicleassets", {18, 25}, {"Num19", "Num23"}, {22, 30}, {19, 26}, {"Num20", "Num26"}},
    {"wiringassets", {20, 27}, {"Num11", "Num15"}, {14, 22}, {21, 28}, {"Num12", "Num18"}},
    {"elecomequassets", {22, 29}, {"Num11", "Num15"}, {14, 22}, {23, 30}, {"Num12", "Num18"}},
    {"instruequassets", {24, 31}, {"Num11", "Num15"}, {14, 22}, {25, 32}, {"Num12", "Num18"}},
    {"artsptequassets", {26, 33}, {"Num11", "Num15"}, {14, 22}, {27, 34}, {"Num12", "Num18"}},
    {"culequassets", {28, 35}, {"Num15", "Num19"}, {20, 28}, {29, 36}, {"Num17", "Num23"}},
    {"furnitureassets", {30, 37}, {"Num13", "Num17"}, {18, 26}, {31, 38}, {"Num15", "Num21"}},
};

// One part of an account sheet: gain or loss, its amount column, negated or not.
struct AccountPart {
    const char* palName;
    const char* amount;
    // True puts -1 * before the amount in the query.
    bool negate;
};
struct AccountSheet {
    // Here kind selects the entry itself, so there are no arrays by kind as for the fixed assets.
    int kind, sheet;
    const char* nameColumn;
    AccountPart first, second;
    const char *code, *name;
};
// The sign depends on the account: for xzkm104 a gain counts as +Num9 and a loss as -Num10, while
// for the liability xzkm303 a gain is -Num9 and a loss +Num10. First and second also set the order
// of the parts in the query.
constexpr AccountSheet kAccounts[] = {
    {0, 6, "Str2", {"盘盈", "Num11", false}, {"损失", "Num12", true}, "xzkm103", "有价证券"},
    {0, 7, "Str2", {"盘盈", "Num9", false}, {"损失", "Num10", true}, "xzkm104", "暂付款"},
    {0, 8, "Str2", {"盘盈", "Num9", true}, {"损失", "Num10", false}, "xzkm303", "暂存款"},
    {1, 6, "Str1", {"盘盈", "Num4", false}, {"损失", "Num5", true}, "sykm117", "对外投资"},
    {1, 8, "Str2", {"盘盈", "Num9", false}, {"损失", "Num10", true}, "sykm106", "应收账款"},
    {1, 9, "Str2", {"盘盈", "Num9", false}, {"损失", "Num10", true}, "sykm108", "预付账款"},
    {1, 10, "Str2", {"盘盈", "Num9", false}, {"损失", "Num10", true}, "sykm110", "其他应收款"},
    {1, 11, "Str2", {"损失", "Num16", false}, {"盘盈", "Num15", true}, "sykm401", "借入款项"},
    {1, 12, "Str2", {"损失", "Num10", false}, {"盘盈", "Num9", true}, "sykm403", "应付账款"},
    {1, 13, "Str2", {"损失", "Num10", false}, {"盘盈", "Num9", true}, "sykm404", "预收账款"},
    {1, 14, "Str2", {"损失", "Num10", false}, {"盘盈", "Num9", true}, "sykm407", "其他应付款"},
};

// The quotes belong to the placeholder, because the quoted unit id replaces all of it.
const QString kUnitPlaceholder = QStringLiteral("'lunitid'");

// Expects the floating report table under the alias a, which both part builders give it.
QString Where(int rsid, int sheet)
{
    return QStringLiteral("WHERE a.unitid=") + kUnitPlaceholder + QStringLiteral(" and a.RSID = ") + QString::number(rsid) +
           QStringLiteral(" AND a.SheetID =") + QString::number(sheet) + QStringLiteral(" AND a.baserowpos =16");
}

// CodeTable is joined to turn the class code in Str2 into its name. A row whose code is not in
// this class's table drops out of the result.
QString FixedAssetPart(int rsid, int sheet, const QString& amount, const QString& palName, const QString& table)
{
    return QStringLiteral("SELECT a.Str5 AS A, ") + amount + QStringLiteral(" AS C, '") + palName +
           QStringLiteral("' AS D, a.str2 as E1,b.Name AS E2 FROM Y2007FloatReportData a, CodeTable b ") + Where(rsid, sheet) +
           QStringLiteral(" and a.Str2 = b.Code and b.codetableid='") + table + QLatin1Char('\'');
}

// Code and name are fixed texts of the entry, so no join is needed. The last condition drops zero
// amounts and NULL ones too, as a comparison with NULL is not true; FixedAssetPart has no such
// filter.
QString AccountPartSql(int rsid, const AccountSheet& a, const AccountPart& p)
{
    const QString column = QString::fromLatin1(p.amount);
    const QString amount = p.negate ? QStringLiteral("-1 * (a.") + column + QStringLiteral(" )") : QStringLiteral("a.") + column;
    return QStringLiteral("SELECT a.") + QString::fromLatin1(a.nameColumn) + QStringLiteral(" AS A, ") + amount +
           QStringLiteral(" AS C, '") + QString::fromUtf8(p.palName) + QStringLiteral("' AS D, '") +
           QString::fromLatin1(a.code) + QStringLiteral("' as E1,'") + QString::fromUtf8(a.name) +
           QStringLiteral("' AS E2 FROM Y2007FloatReportData a ") + Where(rsid, a.sheet) + QStringLiteral(" and a.") +
           column.toLower() + QStringLiteral("<>0");
}

}  // namespace

bool XZGetFRomQC(CellBook& cell, const QString& unitId, QString& why)
{
    return FetchFigures(cell, 0, unitId, QStringLiteral("[XZGetFRomQC]:"), why);
}

bool SYGetFRomQC(CellBook& cell, const QString& unitId, QString& why)
{
    return FetchFigures(cell, 1, unitId, QStringLiteral("[SYGetFRomQC]:"), why);
}

QString NonEmptyStrCond(int n)
{
    const QString column = QStringLiteral("a.Str") + QString::number(n);
    // Where the database keeps an empty text as NULL, the comparison with '' is never true, and
    // "is not null" alone decides.
    if (CurrentDialect().emptyTextIsNull)
        return QStringLiteral(" (") + column + QStringLiteral("<>'' or ") + column + QStringLiteral(" is not null )");
    // Where the empty text is kept apart from NULL, a NULL fails "<>''" by itself.
    return QStringLiteral(" (") + column + QStringLiteral("<>'' )");
}

// Every part must give the columns A, C, D, E1 and E2 in this order, since qcToShu reads the
// joined result by these names. The administrative kind has 28 parts (11 entries and 3 accounts,
// two each), the institution kind 38.
QString InventoryItemsSql(qint16 kind, const QString& unitId)
{
    const int k = kind == 0 ? 0 : 1;
    const int rsid = k + 1;
    QStringList parts;
    for (const FixedAssetSheets& f : kFixedAssets) {
        const QString table = QString::fromLatin1(f.table);
        parts << FixedAssetPart(rsid, f.gain[k], QStringLiteral("a.") + QString::fromLatin1(f.gainAmount[k]),
                                QStringLiteral("盘盈"), table) +
                     QStringLiteral(" and ") + NonEmptyStrCond(f.required[k]);
        parts << FixedAssetPart(rsid, f.loss[k], QStringLiteral("-1 * (a.") + QString::fromLatin1(f.lossAmount[k]) + QStringLiteral(" )"),
                                QStringLiteral("损失"), table);
    }
    for (const AccountSheet& a : kAccounts) {
        if (a.kind != k) continue;
        parts << AccountPartSql(rsid, a, a.first) << AccountPartSql(rsid, a, a.second);
    }
    // "Union all" keeps equal rows, so two items with the same name and amount stay two lines; a
    // plain union would merge them.
    QString sql = parts.join(QStringLiteral("  Union all  "));
    return sql.replace(kUnitPlaceholder, SqlQuote(unitId));
}

// The sheet must be a freshly opened template, as lines are written from the first line row on.
// The unit line is already written when a refused query gives false.
bool qcToShu(CellBook& cell, qint16 kind, const ProgressText& progress, const QString& unitName, bool editable,
             const SheetUnit& current)
{
    using S = SBFloatSheet;
    return NoticeTrap(QStringLiteral("qcToShu"), false, [&] {
        WriteDetailUnitLine(cell, 0, unitName, current.name);
        const QString& unitId = current.id;
        const QString sql = InventoryItemsSql(kind, unitId);
        ShowProgress(progress, QStringLiteral("清查数据提取..."));
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(sql, rs, 3)) return false;
        ShowProgress(progress, kProgressShowing);
        const int n = rs->RecordCount();
        // The rows are made before the loop, which only fills them, so the record count must be
        // known here.
        AppendRowsLikeLast(cell, 0, n);
        int i = 0;
        for (; !rs->Eof(); rs->MoveNext()) {
            const int r = S::RowOfLine(++i);
            cell.SetCellString(S::kUnitCol, r, 0, unitId);
            cell.SetCellString(S::kNameCol, r, 0, rs->Fields(QStringLiteral("A")).Text());
            cell.SetCellDouble(S::kLineCol, r, 0, i);
            const Field amount = rs->Fields(QStringLiteral("C"));
            // A NULL amount, possible in the fixed-asset parts, is written as 0.
            cell.SetCellAmount(S::kAmountCol, r, 0, ReadStoredAmount(amount.IsNull() ? QVariant(0) : amount.Value()));
            if (editable) SetDetailDropLists(cell, r, 0);
            cell.SetCellString(S::kPalTypeCol, r, 0, rs->Fields(QStringLiteral("D")).Text());
            const Field className = rs->Fields(QStringLiteral("E2"));
            cell.SetCellString(S::kAssetTypeCol, r, 0, className.Text());
            // The note carries the code belonging to the name shown in the cell; without a name it
            // is set empty.
            cell.SetCellNote(S::kAssetTypeCol, r, 0, className.IsNull() ? QString() : rs->Fields(QStringLiteral("E1")).Text());
        }
        // The rows were added to the template's own line row, so n lines leave one row over, the
        // last, which goes. With no lines that row stays and becomes the entry line if the sheet
        // is editable.
        if (n > 0)
            cell.DeleteRow(cell.GetRows(0) - 1, 1, 0);
        else if (editable) SetEntryLine(cell, S::kFirstLineRow, 0);
        return true;
    });
}
