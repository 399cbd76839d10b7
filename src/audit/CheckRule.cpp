#include "audit/CheckRule.h"

#include "db/DBTable.h"
#include "db/SqlText.h"
#include "platform/CellFormula.h"
#include "sheets/CheckCell.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

const QString kNum1 = QStringLiteral("^num1");
const QString kNum2 = QStringLiteral("^num2");
const QString kUnknown = QStringLiteral("?");

}  // namespace

bool SumsAgree(double a, double b)
{
    const double scale = std::max({std::fabs(a), std::fabs(b), 1.0});
    return std::fabs(a - b) <= 1e-9 * scale;
}

QString QueryFailedMessage(const QString& message) { return QStringLiteral("审核语句执行失败，未能审核：") + message; }

QString RuleSideQuery(const QString& side, const QString& table, const QString& unitId, qint16 kind)
{
    const QStringList parts = side.split(QLatin1Char('@'));
    return QStringLiteral("select ") + parts.value(0) + QStringLiteral(" from ") + table + QStringLiteral(" where unitid=") +
           SqlQuote(unitId) + QStringLiteral(" and rpttype=") + QString::number(kind) + QStringLiteral(" and (") +
           parts.value(1) + QStringLiteral(")");
}

bool QueryNumbers(const QString& sql, const QStringList& fields, std::vector<double>& values)
{
    values.assign(size_t(fields.size()), 0.0);
    RecordsetPtr rs;
    if (!gDBTable.ExecQuery(sql, rs, 3) || !rs) return false;
    if (rs->RecordCount() == 0) return true;
    rs->MoveFirst();
    for (int i = 0; i < fields.size(); ++i) {
        const Field f = rs->Fields(fields[i]);
        if (!f.IsNull()) values[size_t(i)] = f.Value().toDouble();
    }
    return true;
}

bool QueryNumber(const QString& sql, const QString& field, double& value)
{
    std::vector<double> values;
    const bool ran = QueryNumbers(sql, {field}, values);
    value = values.at(0);
    return ran;
}

bool CompareSides(CellBook& result, const QString& leftSql, const QString& rightSql, const CheckFinding& finding)
{
    const QString vu = QStringLiteral("vu");
    double left = 0, right = 0;
    const bool leftRan = QueryNumber(leftSql, vu, left);
    const bool rightRan = QueryNumber(rightSql, vu, right);
    if (leftRan && rightRan && SumsAgree(left, right)) return true;

    CheckFinding added = finding;
    added.message.replace(kNum1, leftRan ? PlainNumberText(left) : kUnknown);
    added.message.replace(kNum2, rightRan ? PlainNumberText(right) : kUnknown);
    if (!leftRan || !rightRan) added.message = QueryFailedMessage(added.message);
    CheckCell::FillOrAdd(result, added);
    return false;
}

bool EvaluateRule(CellBook& result, const CheckRule& rule, const RulePass& pass, const QString& unitId,
                  const QString& unitName, qint16 kind)
{
    const QStringList parts = rule.finding.split(QLatin1Char('@'));
    return CompareSides(result, RuleSideQuery(rule.left, pass.leftTable, unitId, kind),
                        RuleSideQuery(rule.right, pass.rightTable, unitId, kind),
                        {unitName, pass.report, parts.value(0), parts.value(1), parts.value(2), pass.type});
}
