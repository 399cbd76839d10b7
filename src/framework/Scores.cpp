/*
 * Maps the score table and builds the list of a unit's direct subordinates with their scores.
 * SelectFatherUnit first decides whether averages are needed, then reads one entry per joined row,
 * and finally, if needed, overwrites the scores of those entries with averages over a span of
 * years. Both passes fill the scores through ReadScores, which relies on the eleven score columns
 * standing together in the description.
 */
#include "framework/Scores.h"

#include "appcore/ErrorTrap.h"
#include "appcore/Settings.h"
#include "db/DBTable.h"
#include "db/Dialect.h"
#include "db/SqlText.h"
#include "framework/YearText.h"

#include <QHash>

// The columns from TotalScore to Score10 must stay adjacent and in this order: ScoreProp and the
// loops over the scores reach them by counting on from the first.
const TableDesc& CScore::Description()
{
    static const TableDesc d{
        .table = QStringLiteral("Score"),
        .props = {KeyColumn("UnitId"), KeyColumn("YearId"), KeyColumn("ScoreType"), Column("CommentMemo"),
                  Column("TotalScore", PropKind::Int32), Column("Score1", PropKind::Int32),
                  Column("Score2", PropKind::Int32), Column("Score3", PropKind::Int32),
                  Column("Score4", PropKind::Int32), Column("Score5", PropKind::Int32),
                  Column("Score6", PropKind::Int32), Column("Score7", PropKind::Int32),
                  Column("Score8", PropKind::Int32), Column("Score9", PropKind::Int32),
                  Column("Score10", PropKind::Int32)},
        .selectAllOrder = QStringLiteral("UnitId,YearId"),
        .selectsOrder = QStringLiteral("a.UnitId,a.YearId"),
        .termAlias = QString(),
        .keysInSet = true,
    };
    return d;
}

// The enum names only the first partial score and the others follow by position: 1 gives kScore1,
// 10 gives kScore1 + 9. A number outside 1 to 10 raises an error, as it would otherwise reach
// TotalScore or run past the last column.
int CScore::ScoreProp(int n)
{
    if (n < 1 || n > 10) throw StandardError(kErrSubscript);
    return kScore1 + n - 1;
}

namespace {

constexpr int kScoreColumns = 11;  // TotalScore, Score1 ... Score10

// An empty year names none: the statements then leave the year out.
QString CheckedYear(const QString& year)
{
    if (!year.isEmpty()) CheckYear(year);
    return year;
}

// The eleven scores of a row, NULL as 0, fractions rounded half to even.
void ReadScores(const Recordset& rs, CScore& score)
{
    for (int i = 0; i < kScoreColumns; ++i) {
        // The column name and the property come from the same index, so a value cannot land in a
        // different score than the one it was read from.
        const QString column = CScore::Description().props[CScore::kTotalScore + i].name;
        score.SetValue(CScore::kTotalScore + i,
                       qint32(ToWholeNumber(gDBTable.GetFieldValue(rs.Fields(column), QStringLiteral("Y")).toString())));
    }
}

// Both ends are included: "2019" to "2021" lists three years, each quoted as text. A start after
// the end gives an empty text.
QString YearList(const QString& startYear, const QString& endYear)
{
    QStringList years;
    for (int y = ToSmallWholeNumber(startYear), end = ToSmallWholeNumber(endYear); y <= end; ++y)
        years << SqlQuote(QString::number(y));
    return years.join(QLatin1Char(','));
}

}  // namespace

bool CScoreDAO::SelectFatherUnit(QueryScoreList& list, const QString& unitId, const QString& startYear,
                                 const QString& endYear, const QString& scoreType) const
{
    return entity_detail::Run(QStringLiteral("[SelectFatherUnit]:"), [&] {
        // The start year is checked before it enters any statement. The end year is checked
        // further down, and only when averages are wanted, so otherwise its content does not
        // matter.
        CheckedYear(startYear);
        const QString children = QStringLiteral("(select unitid from unit where fatherid=") + SqlQuote(unitId) +
                                 QLatin1Char(')');
        bool averages = false;
        if (scoreType == QLatin1String("1")) {
            RecordsetPtr rs;
            if (!gDBTable.ExecQuery(QStringLiteral("select * from score where ScoreType='1' and yearid=") +
                                        SqlQuote(startYear) + QStringLiteral(" and unitid in ") + children,
                                    rs, 3))
                throw RuntimeError(kErrUnspecified, QStringLiteral("类型1的得分不能统计"));
            // One type "1" score of that year under any of the children is enough to turn
            // averaging off for the whole list.
            averages = rs->RecordCount() == 0;
        }

        // Year and type are conditions of the join, not of the WHERE clause; there they would drop
        // the units without a matching score, which must still appear.
        QString sql = QStringLiteral("SELECT a.unitname,a.unitid as U , b.* from unit a left join score b on (a.unitid=b.unitid");
        if (!startYear.isEmpty()) sql += QStringLiteral(" and b.yearid=") + SqlQuote(startYear);
        if (!scoreType.isEmpty()) sql += QStringLiteral(" and b.ScoreType=") + SqlQuote(scoreType);
        sql += QStringLiteral(")where a.fatherid=") + SqlQuote(unitId) +
               QStringLiteral(" and a.isvalid=1 and 1=1  ORDER BY a.UnitID");
        RecordsetPtr rs;
        if (!gDBTable.ExecQuery(sql, rs, 3)) return false;

        QueryScoreList entries;
        // Shares the score records with the entries, so averages written through this table show
        // up in the list.
        QHash<QString, std::shared_ptr<CScore>> byUnit;
        const QString n = QStringLiteral("N");
        for (; !rs->Eof(); rs->MoveNext()) {
            auto entry = std::make_shared<QueryScore>();
            entry->SetUnitName(gDBTable.GetFieldValue(rs->Fields(QStringLiteral("UnitName")), n).toString());
            CScore score;
            // Taken from the unit table under the alias U, since the score table's own UnitId is
            // NULL for a unit without a score.
            score.SetUnitID(gDBTable.GetFieldValue(rs->Fields(QStringLiteral("U")), n));
            score.SetYearId(gDBTable.GetFieldValue(rs->Fields(QStringLiteral("YearId")), n));
            score.SetCommentMemo(gDBTable.GetFieldValue(rs->Fields(QStringLiteral("CommentMemo")), n));
            score.SetScoreType(gDBTable.GetFieldValue(rs->Fields(QStringLiteral("ScoreType")), n));
            ReadScores(*rs, score);
            entry->SetScore(score);
            // SetScore made a copy, so the entry's record is registered here and not the local
            // one, whose later changes nobody would see.
            byUnit.insert(CodeKey(score.UnitID().toString()), entry->Score());
            entries.push_back(std::move(entry));
        }

        // An end year before the start year names no year: the entries keep the zeros of the list.
        const QString years = averages ? YearList(startYear, CheckedYear(endYear)) : QString();
        if (!years.isEmpty()) {
            // One row per unit with the average of each score column. SQL averages skip NULL, so
            // years without a score do not count: 80 and 85 in two of three years average 82.5,
            // which ReadScores stores as 82 where the database keeps the fraction. A unit with no
            // scores at all gets zeros.
            QString avg = QStringLiteral("SELECT a.unitid as U,");
            for (int i = 0; i < kScoreColumns; ++i) {
                const QString column = CScore::Description().props[CScore::kTotalScore + i].name;
                avg += (i ? QStringLiteral(",avg(b.") : QStringLiteral("avg(b.")) + column + QStringLiteral(") as ") + column;
            }
            avg += QStringLiteral(" from unit a left join score b on (a.unitid=b.unitid and b.yearid in (") + years +
                   QStringLiteral(") and b.ScoreType='0')where a.fatherid=") + SqlQuote(unitId) +
                   QStringLiteral(" and a.isvalid=1 and 1=1 group by a.unitid ORDER BY a.UnitID");
            RecordsetPtr sums;
            if (!gDBTable.ExecQuery(avg, sums, 3)) return false;
            // Matched by the unit's code: each entry takes the averages of its own unit.
            for (; !sums->Eof(); sums->MoveNext()) {
                const QString unit = gDBTable.GetFieldValue(sums->Fields(QStringLiteral("U")), n).toString();
                if (const auto it = byUnit.constFind(CodeKey(unit)); it != byUnit.cend()) ReadScores(*sums, **it);
            }
        }
        // Handed over only after the last query has succeeded, so a failure midway never leaves
        // the caller a half-filled list.
        list = std::move(entries);
        return true;
    });
}
