/*
 * Takes rule texts apart, registers their sides with the figures and judges the values.
 * RuleTable's constructor does the splitting once; Evaluate then only looks up two handles per
 * rule and unit. CompareSides is the common end of a failed check, also used by the balance
 * checks.
 */
#include "audit/CheckRule.h"

#include "audit/UnitFigures.h"

#include "cell/CellFormula.h"
#include "sheets/CheckCell.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

const QString kNum1 = QStringLiteral("^num1");
const QString kNum2 = QStringLiteral("^num2");
const QString kUnknown = QStringLiteral("?");

}  // namespace

RuleSide ReadRuleSide(const QString& side)
{
    static const QRegularExpression alias(QStringLiteral("\\s+as\\s+vu\\s*$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const qsizetype at = side.indexOf(QLatin1Char('@'));
    RuleSide read;
    // Without an "@", at is -1 and left(-1) gives the whole text, so the side is all aggregate. "
    // -1*sum(DPMONEY) as vu" becomes "-1*sum(DPMONEY)".
    read.aggregate = side.left(at).trimmed().remove(alias);
    read.conditioned = at >= 0;
    if (read.conditioned) read.condition = side.mid(at + 1);
    return read;
}

bool SumsAgree(double a, double b)
{
    // The floor of 1.0 keeps sums near zero from needing an exact match: 0 and 1e-12 agree. At
    // 50000 the tolerance is 0.00005, so a difference of 0.01 still fails.
    const double scale = std::max({std::fabs(a), std::fabs(b), 1.0});
    return std::fabs(a - b) <= 1e-9 * scale;
}

QString QueryFailedMessage(const QString& message) { return QStringLiteral("审核语句执行失败，未能审核：") + message; }

bool CompareSides(CellBook& result, bool leftRan, double left, bool rightRan, double right, const CheckFinding& finding)
{
    if (leftRan && rightRan && SumsAgree(left, right)) return true;
    CheckFinding added = finding;
    added.message.replace(kNum1, leftRan ? PlainNumberText(left) : kUnknown);
    added.message.replace(kNum2, rightRan ? PlainNumberText(right) : kUnknown);
    // Wrapped after the replacements, so the text keeps the value of a side that was read.
    if (!leftRan || !rightRan) added.message = QueryFailedMessage(added.message);
    CheckCell::FillOrAdd(result, added);
    return false;
}

RuleTable::RuleTable(std::vector<CheckRule> rules, RulePass pass, UnitFigures& figures)
    : rules_(std::move(rules)), pass_(std::move(pass)), figures_(figures)
{
    // Handles and finding parts are pushed in rule order, since Evaluate finds both by the rule's
    // index.
    for (const CheckRule& rule : rules_) {
        sides_.push_back({figures_.Add(pass_.leftTable, rule.left), figures_.Add(pass_.rightTable, rule.right)});
        findings_.push_back(rule.finding.split(QLatin1Char('@')));
    }
}

bool RuleTable::Evaluate(CellBook& result, size_t unit, const QString& unitName) const
{
    bool passed = true;
    for (size_t r = 0; r < rules_.size(); ++r) {
        double left = 0, right = 0;
        const bool leftRan = figures_.Value(sides_[r].first, unit, left);
        const bool rightRan = figures_.Value(sides_[r].second, unit, right);
        // Spares building a finding for a rule that holds; CompareSides would decide the same.
        if (leftRan && rightRan && SumsAgree(left, right)) continue;
        const QStringList& parts = findings_[r];
        if (!CompareSides(result, leftRan, left, rightRan, right,
                          {unitName, pass_.report, parts.value(0), parts.value(1), parts.value(2), pass_.type}))
            passed = false;
    }
    return passed;
}
