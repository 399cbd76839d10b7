#pragma once
#include "db/ServerAdministration.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <vector>

// 权限管理's logic: the unit tree, the units a chosen clerk holds (assigned to him and below), a
// unit given or withdrawn by its tick, and the clerks who hold a unit. The server decides every
// step (db/ServerAdministration.h); a refusal comes back in its words.
class UnitRights {
public:
    // Reads the clerks and the unit tree; false with why in *why.
    bool Open(QString* why);
    const std::vector<ClerkRow>& Clerks() const { return clerks_; }
    const std::vector<UnitTreeRow>& Units() const { return units_; }

    // Chooses the clerk whose units the tree ticks; false with why in *why.
    bool Choose(const QString& role, QString* why);
    const QString& Chosen() const { return role_; }
    bool Holds(const QString& code) const { return held_.contains(code); }

    // The chosen clerk's tick of the unit: given him, or withdrawn (only a unit assigned to him
    // itself: one he holds through a unit above is withdrawn with that one). Empty when done, else
    // why not; either way his units are read again.
    QString Tick(const QString& code, bool on);

    // "持有该单位的用户：" and the clerks who hold the unit, or why they cannot be read.
    QString HoldersText(const QString& code) const;

private:
    // The nearest unit above the code (or the code itself) assigned to the chosen clerk; empty when none.
    QString AssignedAbove(const QString& code) const;

    std::vector<ClerkRow> clerks_;
    std::vector<UnitTreeRow> units_;
    QHash<QString, QString> fathers_;
    QString role_;
    QSet<QString> held_, assigned_;
};
