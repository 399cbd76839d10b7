/*
 * Keeps the clerks, the parent links of the units and the chosen clerk's held and assigned units
 * in memory, and sends his ticks to the server. Open comes first, as AssignedAbove walks the links
 * it loads. Tick ends by calling Choose, so that the sets follow what the server now says.
 */
#include "windows/admin/UnitRights.h"

bool UnitRights::Open(QString* why)
{
    if (!ReadClerks(clerks_, why) || !ReadUnitTree(units_, why)) return false;
    fathers_.clear();
    for (const UnitTreeRow& u : units_) fathers_.insert(u.code, u.father);
    return role_.isEmpty() || Choose(role_, why);
}

bool UnitRights::Choose(const QString& role, QString* why)
{
    role_ = role;
    QStringList held, assigned;
    if (!ReadClerkUnits(role, held, assigned, why)) return false;
    held_ = QSet<QString>(held.begin(), held.end());
    assigned_ = QSet<QString>(assigned.begin(), assigned.end());
    return true;
}

QString UnitRights::AssignedAbove(const QString& code) const
{
    QSet<QString> seen;  // a loop of parent links ends the walk
    // With only unit 1 assigned and 1 the parent of 11, code 11 gives 1. A code without a known
    // parent yields an empty string, which ends the walk.
    for (QString c = code; !c.isEmpty() && !seen.contains(c); c = fathers_.value(c)) {
        if (assigned_.contains(c)) return c;
        seen.insert(c);
    }
    return QString();
}

QString UnitRights::Tick(const QString& code, bool on)
{
    QString refused;
    if (on) refused = GiveUnit(role_, code);
    else if (const QString above = AssignedAbove(code); above == code) refused = WithdrawUnit(role_, code);
    else if (!above.isEmpty())
        refused =
            QStringLiteral("单位“%1”是随单位“%2”分配给用户“%3”的，要收回请取消单位“%2”。").arg(code, above, role_);
    QString why;
    // The server's refusal takes precedence over a failure to read the units again.
    if (!Choose(role_, &why) && refused.isEmpty()) refused = why;
    return refused;
}

QString UnitRights::HoldersText(const QString& code) const
{
    QStringList roles;
    QString why;
    if (!ReadUnitHolders(code, roles, &why)) return QStringLiteral("不能读出持有该单位的用户：") + why;
    return QStringLiteral("持有单位“%1”的用户：").arg(code) +
           (roles.isEmpty() ? QStringLiteral("无") : roles.join(QStringLiteral("、")));
}
