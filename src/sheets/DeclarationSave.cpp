#include "sheets/DeclarationSave.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Messages.h"
#include "db/DBTable.h"
#include "db/SqlText.h"
#include "platform/CellBook.h"
#include "platform/CellFormula.h"
#include "sheets/ItemCodes.h"
#include "sheets/SheetLayout.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

// Runs the statements in order; the first one the database refuses is logged under the tag and
// ends the run.
class Statements {
public:
    explicit Statements(QString tag) : tag_(std::move(tag)) {}
    bool Run(const QString& sql)
    {
        if (gDBTable.ExecUpdate(sql)) return true;
        LogErr(tag_ + gDBTable.LastUpdateError() + QStringLiteral("\r\n") + sql);
        return false;
    }

private:
    QString tag_;
};

QString TextSql(const QString& text) { return SqlQuote(text.trimmed()); }

const QString kUnitIdField = QStringLiteral("单位代码");

// Refuses, before any statement runs, a text that the database could not store.
void RequireStorable(const QString& text, const QString& field, const QString& where = QString())
{
    if (!IsStorableText(text)) throw RuntimeError(kErrInvalidCall, UnstorableTextMessage(field, where));
}

// Every text a detail save writes: the unit code and the text columns of the stored lines.
void RequireStorableDetail(const QString& unitId, const CellBook& cell)
{
    using S = SBFloatSheet;
    RequireStorable(unitId, kUnitIdField);
    const QStringList& captions = S::ColumnCaptions();
    for (int r = S::kFirstLineRow; r < cell.GetRows(0); ++r) {
        const QString where = QStringLiteral("明细第%1行的").arg(S::LineOfRow(r));
        for (const int c : {S::kNameCol, S::kPalTypeCol, S::kAssetTypeCol, S::kEvidenceIdCol, S::kEvidenceCntCol,
                            S::kMemoCol, S::kDplTypeCol})
            RequireStorable(cell.GetCellString(c, r, 0), captions[c - 1], where);
        RequireStorable(cell.GetCellNote(S::kAssetTypeCol, r, 0), captions[S::kAssetTypeCol - 1], where);
    }
}

QString CellTextSql(const CellBook& cell, int col, int row) { return TextSql(cell.GetCellString(col, row, 0)); }

// The statements of one declaration save; false at the first one the database refuses.
bool WriteDeclaration(const QString& tag, const QString& unitId, const CellBook& cell, int kind)
{
    const QString id = SqlQuote(unitId.trimmed());
    const QString k = QString::number(kind);
    const QString unitAndKind = QStringLiteral(" where UNITID=") + id + QStringLiteral(" and RPTTYPE=") + k;
    Statements run(tag);
    if (!run.Run(QStringLiteral("delete from TMPTBLASDE") + unitAndKind)) return false;
    for (int r = SBFixSheet::kFirstItemRow; r <= SBFixSheet::LastItemRow(kind); ++r) {
        for (const bool right : {false, true}) {
            QString amounts;
            bool any = false;
            for (int a = 1; a <= SBFixSheet::kAmountCount; ++a) {
                const int c = SBFixSheet::AmountCol(right, a);
                any = any || IsAmountFilled(cell, c, r);
                amounts += QLatin1Char(',') + AmountSql(cell, c, r);
            }
            if (!any) continue;
            const int item = right ? SBFixSheet::RightItem(kind, r) : SBFixSheet::LeftItem(r);
            if (!run.Run(QStringLiteral("INSERT INTO TMPTBLASDE VALUES(") + id + QLatin1Char(',') + k + QLatin1Char(',') +
                         SqlQuote(QString::number(item)) + amounts + QLatin1Char(')')))
                return false;
        }
    }
    return run.Run(QStringLiteral("delete from TBLASDE") + unitAndKind) &&
           run.Run(QStringLiteral("INSERT INTO TBLASDE select * from TMPTBLASDE") + unitAndKind);
}

bool SaveDeclaration(const QString& tag, const QString& unitId, const CellBook& cell, int kind)
{
    return LoggedTrap(tag, false, [&] {
        RequireStorable(unitId, kUnitIdField);
        return RunInTransaction([&] { return WriteDeclaration(tag, unitId, cell, kind); });
    });
}

// The statements of one detail save; false at the first one refused or at a line that cannot be stored.
bool WriteDetail(const QString& tag, const QString& unitId, const CellBook& cell, qint16 kind)
{
    using S = SBFloatSheet;
    const QString id = SqlQuote(unitId.trimmed());
    const QString k = QString::number(kind);
    const QString unitAndKind = QStringLiteral(" where UNITID=") + id + QStringLiteral(" and RPTTYPE=") + k;
    Statements run(tag);
    if (!run.Run(QStringLiteral("delete  from TMPTBLDETAIL"))) return false;
    const int last = cell.GetRows(0) - 1;
    for (int r = S::kFirstLineRow; r <= last; ++r) {
        bool stored = false;
        for (const int c : {S::kNameCol, S::kAmountCol, S::kPalTypeCol, S::kAssetTypeCol, S::kEvidenceIdCol,
                            S::kEvidenceCntCol, S::kMemoCol})
            stored = stored || !cell.GetCellString(c, r, 0).trimmed().isEmpty();
        if (!stored) continue;
        const QString palName = cell.GetCellString(S::kPalTypeCol, r, 0).trimmed();
        const QString dplName = cell.GetCellString(S::kDplTypeCol, r, 0).trimmed();
        const QString dplCode = TranDplType(dplName, false);
        // A handling name that is none of the three has no code: the line cannot be stored.
        if (!dplName.isEmpty() && dplCode.isEmpty()) return false;
        const QStringList values = {
            QString::number(S::LineOfRow(r)),
            id,
            k,
            CellTextSql(cell, S::kNameCol, r),
            AmountSql(cell, S::kAmountCol, r),
            palName.isEmpty() ? QStringLiteral("NULL") : SqlQuote(TranPalType(palName, false)),
            TextSql(cell.GetCellNote(S::kAssetTypeCol, r, 0)),
            CellTextSql(cell, S::kAssetTypeCol, r),
            CellTextSql(cell, S::kEvidenceIdCol, r),
            CellTextSql(cell, S::kEvidenceCntCol, r),
            CellTextSql(cell, S::kMemoCol, r),
            dplName.isEmpty() ? QStringLiteral("NULL") : dplCode,
        };
        if (!run.Run(QStringLiteral("INSERT INTO TMPTBLDETAIL (PJID, UNITID, RPTTYPE, PJNAME, DPMONEY, PALTYPE, ASSETSTYPE, "
                                    "ASSETSTYPENAME, EVIDENCEID, EVIDENCECNT, PMEMO, DPLTYPE) VALUES(") +
                     values.join(QLatin1Char(',')) + QLatin1Char(')')))
            return false;
    }
    // Only this unit's rows of this kind: the work table could hold others if a save elsewhere
    // left some behind.
    return run.Run(QStringLiteral("delete from TBLDETAIL") + unitAndKind) &&
           run.Run(QStringLiteral("insert into TBLDETAIL select * from Tmptbldetail") + unitAndKind);
}

}  // namespace

QString RoundToCentsText(double value)
{
    // The shortest text that reads back as the value is what the user typed; rounding its digits
    // keeps 2.675 a half rather than the binary 2.67499...
    const QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QString digits = negative ? text.mid(1) : text;
    const qsizetype dot = digits.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? digits : digits.left(dot);
    QString fraction = dot < 0 ? QString() : digits.mid(dot + 1);
    if (fraction.size() > 2) {
        const QChar next = fraction[2];
        const QString rest = fraction.mid(3);
        const bool restZero = rest.count(QLatin1Char('0')) == rest.size();
        fraction.truncate(2);
        const bool lastOdd = (fraction[1].unicode() - u'0') % 2 == 1;
        if (next > u'5' || (next == u'5' && (!restZero || lastOdd))) {
            QString all = whole + fraction;
            qsizetype i = all.size() - 1;
            for (; i >= 0 && all[i] == u'9'; --i) all[i] = u'0';
            if (i < 0)
                all.prepend(QLatin1Char('1'));
            else
                all[i] = QChar(all[i].unicode() + 1);
            whole = all.left(all.size() - 2);
            fraction = all.right(2);
        }
    }
    while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    QString result = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
    if (negative && result.contains(QRegularExpression(QStringLiteral("[1-9]")))) result.prepend(QLatin1Char('-'));
    return result;
}

bool IsAmountFilled(const CellBook& cell, int col, int row) { return IsNumericText(cell.GetCellString(col, row, 0)); }

QString AmountSql(const CellBook& cell, int col, int row)
{
    if (!IsAmountFilled(cell, col, row)) return QStringLiteral("0");
    return RoundToCentsText(cell.GetCellDouble(col, row, 0));
}

bool SaveXZSBFix2(const QString& unitId, const CellBook& cell)
{
    return SaveDeclaration(QStringLiteral("[SaveXZSBFix2]:"), unitId, cell, 0);
}

bool SaveSYSBFix2(const QString& unitId, const CellBook& cell)
{
    return SaveDeclaration(QStringLiteral("[SaveSYSBFix2]:"), unitId, cell, 1);
}

bool SaveSBFloat2(const QString& unitId, const CellBook& cell, qint16 kind)
{
    const QString tag = QStringLiteral("[SaveSBFloat2]:");
    return LoggedTrap(
        tag, false,
        [&] {
            RequireStorableDetail(unitId, cell);
            return RunInTransaction([&] { return WriteDetail(tag, unitId, cell, kind); });
        },
        TrapWhen::Always);
}
