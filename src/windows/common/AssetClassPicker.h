#pragma once
#include <QString>
#include <functional>
#include <optional>

// One asset class chosen in the code-table picker.
struct AssetClassChoice {
    QString name;
    QString code;
};
// Shows the code-table picker for one asset class of a kind ("0" administrative, "1"
// institution); nothing when the user cancelled. The windows that pick are handed it by the
// windows' registry, so that they need not know the picker's folder.
using AssetClassPicker = std::function<std::optional<AssetClassChoice>(const QString& kindText)>;
